#pragma once
// Clip windows: a frame range on the render clock at an output rate, planned
// through a source's time map (WSOLA stretching that keeps attacks) and a
// rate change, and built from source PCM. Also the attack lists the
// stretching reads, their detection cache, and the two PCM operations that
// cut and extend a rendered window.
//
//   1. Attack lists and their costs
//   2. Planning
//   3. Building
//   4. Cutting and extending windows

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "engine/cache/artifact_cache_set.hpp"
#include "engine/model/project.hpp"
#include "engine/render/render_pool.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "resample/offline_resample.hpp"
#include "resample/stretch_source.hpp"
#include "resample/time_map.hpp"
#include "resample/wsola.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// ---- 1. Attack lists and their costs ----------------------------------------------------------

// An attack list: ascending onset positions, the length of their timeline
// and its rate. Shared read-only once built.
using AttackList = resample::StretchSource;

// The value of the "melvane/attacks-v1" cache: a take's attack list.
struct SourceAttacks : resample::StretchSource {};

// The attacks of one harmony voice: on its own timeline, and (when the voice
// has timing of its own on a warped clip) after its plan's time map, on the
// clip's source timeline.
struct VoiceAttacks {
    std::shared_ptr<const AttackList> origin_attacks;
    std::shared_ptr<const AttackList> mapped_attacks;  // may be null
};

// 8 x positions + 40 bytes, saturating.
std::uint64_t attack_list_cost(const AttackList& list);
// 16 + the cost of each list present, saturating.
std::uint64_t voice_attacks_cost(const VoiceAttacks& attacks);

// [job-thread or worker-thread] The shared attack list of `decoded` (the take
// of the asset with `fingerprint`), detected with `profile` (of the take's
// rate) and kept in the `attacks` cache under "melvane/attacks-v1" with the
// list's cost; nothing is stored when `cancel` is set by the end. Errors:
// Json (the key); Stretch from detection, "time stretch cancelled" included.
[[nodiscard]] std::expected<std::shared_ptr<const AttackList>, EngineFault> detect_attacks_cached(
    const ArtifactCacheSet& caches, const AssetFingerprint& fingerprint, const pcm::AudioBuffer& decoded,
    const resample::WsolaProfile& profile, const concurrency::CancelToken& cancel);

// ---- 2. Planning -------------------------------------------------------------------------------

// An output window: frames [start, end) at `rate`.
struct WindowRequest {
    std::uint32_t rate = 0;  // Hz
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

struct ClipWindowPlan {
    std::optional<resample::WsolaProfile> stretch;  // absent for an identity map
    std::optional<resample::WsolaPlan> pages;       // present exactly with `stretch`
    pcm::FrameRange render_span;                    // render frames at the source rate to produce
    pcm::FrameRange source_span;                    // source frames the stretch reads (the render span without one)
    std::optional<resample::ResamplingWindow> resample;  // absent at equal rates
    std::uint64_t output_frames = 0;                     // end - start of the request
};

// Which attacks a plan takes. Source: the voice window of a voice, which
// stretches the raw stem (origin attacks, or the take's). Mapped: the clip
// window of a voice, whose audio has passed the voice plan's time map
// (mapped attacks when present, else origin attacks; the take's attacks
// moved through the voice map unless it is the identity).
enum class AttackTimeline : std::uint8_t { Source, Mapped };

// What detection on demand needs when no voice attacks are at hand.
struct AttackSource {
    std::shared_ptr<const VoiceAttacks> voice_attacks;  // taken when present
    const ArtifactCacheSet* caches = nullptr;
    const AudioAsset* asset = nullptr;
    std::shared_ptr<const pcm::AudioBuffer> decoded;  // the clip's take
    const resample::TimeMap* voice_map = nullptr;     // the voice plan's; null counts as the identity
};

// [any-thread] Plans `request` over a source of `source_rate` stretched by
// `map`, the attacks taken from `attacks` as `timeline` says. Errors:
// InvalidInput "ordered clip window" (start after end); ResampleWindow from
// the input span; Stretch from the WSOLA profile, detection, moving the
// attacks, a list of another rate or length than the map wants
// ("time map source length, prepared sample rate and finite mono/stereo PCM
// must agree"), a span past the map ("requested render range lies outside
// the time map") and cancellation; Json from the attack key.
[[nodiscard]] std::expected<ClipWindowPlan, EngineFault> plan_clip_window(
    AttackTimeline timeline, std::uint32_t source_rate, const resample::TimeMap& map, const WindowRequest& request,
    const AttackSource& attacks, const concurrency::CancelToken& cancel);
// The same with ready-made lists (a cached voice origin's).
[[nodiscard]] std::expected<ClipWindowPlan, EngineFault> plan_clip_window(
    AttackTimeline timeline, std::uint32_t source_rate, const resample::TimeMap& map, const WindowRequest& request,
    const VoiceAttacks& attacks, const concurrency::CancelToken& cancel);

// ---- 3. Building -------------------------------------------------------------------------------

// Source PCM handed to a build: owned, or shared with a cache.
using WindowPcm = std::variant<pcm::AudioBuffer, std::shared_ptr<const pcm::AudioBuffer>>;

// [job-thread or worker-thread] The window at the output rate from `source`,
// which holds exactly the frames of the plan's source span (stretched plans)
// or render span. A stretched plan renders its render span in ordered blocks
// of 24 WSOLA grains (at least 8 per block) on `pool` (null: serially).
// Errors: Stretch (binding the PCM, a map that is not the one planned, a
// block); Cancelled "operation cancelled"; Io "audio rendering worker
// failed"; ResampleWindow from the conversion; Audio from the join.
[[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> build_clip_window(const ClipWindowPlan& plan,
                                                                             WindowPcm source,
                                                                             const resample::TimeMap& map,
                                                                             const RenderPool* pool,
                                                                             const concurrency::CancelToken& cancel);

// [job-thread or worker-thread] `profile`'s stretched output of `pages`'
// selection from `pcm`, which starts at source frame `offset` and covers the
// pages' support, in the ordered blocks of build_clip_window. The request
// is bound (checked) before any block. Errors as build_clip_window's.
[[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> render_stretch_blocks(
    const resample::WsolaProfile& profile, const resample::WsolaPlan& pages, const pcm::AudioBuffer& pcm,
    std::uint64_t offset, const RenderPool* pool, const concurrency::CancelToken& cancel);

// ---- 4. Cutting and extending windows ---------------------------------------------------------

// [any-thread] Selection [start, end) relative to a buffer whose first frame
// is `origin`. Error: InvalidInput "PCM selection precedes its source".
[[nodiscard]] std::expected<pcm::FrameRange, EngineFault> check_pcm_selection(std::uint64_t start, std::uint64_t end,
                                                                              std::uint64_t origin);

// [any-thread] The frames [start, end) of `buffer`, whose first frame is
// `origin` (not null): the buffer itself when the selection is all of it,
// else a slice. Errors: those of check_pcm_selection; Audio when the selection
// passes the buffer's end.
[[nodiscard]] std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> select_pcm_window(
    const std::shared_ptr<const pcm::AudioBuffer>& buffer, std::uint64_t origin, std::uint64_t start,
    std::uint64_t end);

// An earlier rendered lead window and the source range it covers.
struct RenderedWindow {
    std::shared_ptr<const pcm::AudioBuffer> pcm;
    pcm::FrameRange covered;
};

// Renders the clip's corrected lead over a source range.
using LeadRenderer =
    std::function<std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault>(pcm::FrameRange)>;

// [job-thread] A buffer of exactly [start, end): the part `window` covers cut
// out of it, the missing head and tail rendered with `render_lead`, joined in
// order; all of it rendered when the two do not overlap, nothing when they
// are equal. Errors: `render_lead`'s; those of check_pcm_selection; Audio
// from a slice or the join.
[[nodiscard]] std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> extend_prepared_window(
    const RenderedWindow& window, std::uint64_t start, std::uint64_t end, const LeadRenderer& render_lead);

// Channels of a buffer's layout (mono 1, stereo 2, else its count).
std::uint64_t layout_channels(const pcm::AudioBuffer& buffer);

}  // namespace engine
