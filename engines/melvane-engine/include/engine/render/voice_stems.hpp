#pragma once
// The synthesis side of a harmony voice span: the voice's stem from the
// prepared clip source and the voice plan, muted where lead notes were
// deleted, and placed through the voice plan's and the clip's time maps at
// the render rate.

#include <cstdint>
#include <expected>
#include <memory>

#include "engine/render/clip_render_context.hpp"
#include "engine/render/clip_window.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/harmony/harmony_voice.hpp"
#include "pitch/synthesis/prepared_source.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// The two windows of one voice span and the source range its prepared
// source must cover.
struct VoiceWindows {
    // At the plan's rate through the plan's time map; its request is the clip
    // window's source span.
    ClipWindowPlan voice;
    // The span at the render rate through the clip's time map.
    ClipWindowPlan clip;
    // The voice window's source span, widened to whole formant blocks when
    // the plan shifts formants.
    pcm::FrameRange region;
};

// [job-thread or worker-thread] The windows of span [from, to) on the render
// clock (frames at `context.render_rate` from the clip's start): the clip
// window through the clip's time map taking mapped attacks, then the voice
// window through the plan's map taking origin attacks. Both windows' source
// rate is the plan's. Errors: plan_clip_window's; Harmony "voice selection is
// outside the recording" or Formant from the voice region.
[[nodiscard]] std::expected<VoiceWindows, EngineFault> plan_voice_windows(const ClipRenderContext& context,
                                                                          const pitch::VoicePlan& plan,
                                                                          std::uint64_t from, std::uint64_t to,
                                                                          const AttackSource& attacks,
                                                                          const concurrency::CancelToken& cancel);
// The same with ready-made lists.
[[nodiscard]] std::expected<VoiceWindows, EngineFault> plan_voice_windows(const ClipRenderContext& context,
                                                                          const pitch::VoicePlan& plan,
                                                                          std::uint64_t from, std::uint64_t to,
                                                                          const VoiceAttacks& attacks,
                                                                          const concurrency::CancelToken& cancel);

// [job-thread or worker-thread] The voice stem at the plan's rate over voice
// frames [start, end). Plain (one synthesis pass) for the "classic" engine
// or a formant shift of exactly 0; otherwise in ordered blocks of whole
// formant blocks (at least 4 per block) on the context's render pool (none:
// plainly), with the channel count of the decoded take. Regions of deleted lead notes are
// muted. Errors: Harmony from synthesis (voice region, plan mismatch,
// cancellation included); Formant from the block geometry; Cancelled
// "operation cancelled"; Io "audio rendering worker failed".
[[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> render_voice_stems(const ClipRenderContext& context,
                                                                              const pitch::PreparedSource& prepared,
                                                                              const pitch::VoicePlan& plan,
                                                                              std::uint64_t start, std::uint64_t end,
                                                                              const concurrency::CancelToken& cancel);

// [job-thread or worker-thread] The span at the render rate from `stem`,
// which covers the voice window's source span: the voice window, then the
// clip window. Errors: build_clip_window's.
[[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> build_voice_windows(const VoiceWindows& windows,
                                                                               const ClipRenderContext& context,
                                                                               const pitch::VoicePlan& plan,
                                                                               WindowPcm stem,
                                                                               const concurrency::CancelToken& cancel);

// [job-thread or worker-thread] render_voice_stems over the voice window's
// source span, then build_voice_windows. Errors pass on.
[[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> render_voice_window(const VoiceWindows& windows,
                                                                               const ClipRenderContext& context,
                                                                               const pitch::PreparedSource& prepared,
                                                                               const pitch::VoicePlan& plan,
                                                                               const concurrency::CancelToken& cancel);

}  // namespace engine
