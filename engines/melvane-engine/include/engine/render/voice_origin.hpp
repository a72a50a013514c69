#pragma once
// Harmony voice origins: the attack lists of a voice on a warped clip (on
// its own timeline and after its plan's time map), derived from page-wise
// attack analyses kept in a VoiceOrigin, so that after an edit only the
// changed pages are synthesised and analysed again; whether a range preview
// may answer from a stale origin; and the voice audio a derivation rendered
// anyway, handed back for reuse.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/render/clip_render_context.hpp"
#include "engine/render/clip_window.hpp"
#include "engine/render/voice_stems.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/harmony/harmony_voice.hpp"
#include "pitch/synthesis/prepared_source.hpp"
#include "resample/stretch_pages.hpp"
#include "resample/wsola.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// The value of the `voice_origins` cache; it holds no audio. Shared
// read-only: a derivation works on copies of its profiles, whose pages are
// shared handles.
struct VoiceOrigin {
    // Of the voice stem over [0, source end of the plan's map) at the plan's rate.
    resample::StretchPages origin_profile;
    std::shared_ptr<const AttackList> origin_attacks;
    // Of the voice stretched through the plan's map, over [0, render end).
    std::optional<resample::StretchPages> mapped_profile;
    std::shared_ptr<const AttackList> mapped_attacks;  // present with `mapped_profile`
    std::shared_ptr<const pitch::VoicePlan> plan;      // the plan it describes
};

// The plan's weight, each profile's heap bytes, 8 x length + 40 per attack
// list and 120, saturating.
std::uint64_t voice_origin_cost(const VoiceOrigin& origin);

// Voice audio a derivation rendered, frames [start, end) of its timeline.
struct VoiceAudioWindow {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    pcm::AudioBuffer pcm;
    // True on the clip's source timeline (after the plan's map, or that map
    // is the identity); false on the voice's own timeline.
    bool on_clip_timeline = false;
};

// A cached origin with the voice source ranges where the current plan
// differs from the origin's.
struct StaleOrigin {
    std::shared_ptr<const VoiceOrigin> origin;
    std::vector<pcm::FrameRange> dirty;
};

struct DerivedVoice {
    VoiceAttacks attacks;
    std::optional<VoiceAudioWindow> audio;
    std::shared_ptr<const VoiceOrigin> origin;  // only with the origin cache in use
    // Profile pages analysed again from new audio (a full analysis counts none).
    std::uint64_t rebuilt_origin_pages = 0;
    std::uint64_t rebuilt_mapped_pages = 0;
};

// [any-thread] The page-aligned covers of `ranges` in `profile`, empty ones
// dropped, sorted and merged (touching covers merge). Errors: Stretch when
// a range passes the profile or is reversed; InvalidInput "ordered union of
// profile pages" (an internal invariant).
[[nodiscard]] std::expected<std::vector<pcm::FrameRange>, EngineFault> union_profile_pages(
    const resample::StretchPages& profile, std::span<const pcm::FrameRange> ranges);

// [job-thread or worker-thread] The stretched output of `pages` (of the
// plan's map) at the plan's rate: the voice audio of the pages' support from
// `window` where a voice-timeline window holds it, the rest synthesised with
// render_voice_stems; then the WSOLA blocks. Errors: those of
// render_voice_stems and render_stretch_blocks; Audio from a join.
[[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> render_mapped_voice(
    const ClipRenderContext& context, const pitch::PreparedSource& prepared, const pitch::VoicePlan& plan,
    const resample::WsolaProfile& profile, const resample::WsolaPlan& pages, const VoiceAudioWindow* window,
    const concurrency::CancelToken& cancel);

// [job-thread] The attacks of `plan`'s voice, from `stale` (only its dirty
// pages rebuilt) or from scratch; with `origin_cache_in_use`, a new origin
// for the cache (without, attacks are detected directly and no profile is
// kept). Mapped attacks exist only when the clip's and the plan's maps are
// both not the identity. `stale` is read only with the origin cache in use;
// one of another voice length or rate counts as none. Errors: Stretch
// (WSOLA profile, pages, comparison, analysis, cancellation); those of
// render_voice_stems and render_stretch_blocks; InvalidInput "ordered clip
// window" (an internal invariant).
[[nodiscard]] std::expected<DerivedVoice, EngineFault> derive_voice_origin(const ClipRenderContext& context,
                                                                           const pitch::PreparedSource& prepared,
                                                                           std::shared_ptr<const pitch::VoicePlan> plan,
                                                                           bool origin_cache_in_use,
                                                                           const StaleOrigin* stale,
                                                                           const concurrency::CancelToken& cancel);

// [job-thread] The windows of span [from, to) planned with `origin`'s
// attacks when the edits in `dirty` lie where the span's windows do not
// look; none when the origin cannot answer the span. Errors: those of
// plan_voice_windows; Stretch from the WSOLA profile, pages and comparison.
[[nodiscard]] std::expected<std::optional<VoiceWindows>, EngineFault> rewindow_voice_origin(
    const VoiceOrigin& origin, const ClipRenderContext& context, const pitch::VoicePlan& plan, std::uint64_t from,
    std::uint64_t to, std::span<const pcm::FrameRange> dirty, const concurrency::CancelToken& cancel);

}  // namespace engine
