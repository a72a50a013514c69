#pragma once
// Harmony voice spans of a project render: the content identity of a voice,
// whether a span is already rendered, and one span's stem through the
// voice-input, rendered-audio, voice-attack and voice-origin caches; and the
// gain-scaled copy of rendered PCM.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "engine/cache/artifact_cache_set.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/model/project.hpp"
#include "engine/render/clip_lead.hpp"
#include "engine/render/clip_render_context.hpp"
#include "engine/render/render_target.hpp"
#include "engine/service/engine_fault.hpp"
#include "mix/stem_mix.hpp"
#include "pcm/audio_buffer.hpp"
#include "pitch/harmony/harmony_voice.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// [any-thread] A copy of `buffer` scaled by `gain`. Errors (Audio, checked in
// this order): "PCM needs a sample rate and complete mono or stereo frames";
// "PCM contains a nonfinite sample"; "gain is nonfinite or would overflow the
// PCM sample" (also for an empty buffer, and when a product overflows).
[[nodiscard]] std::expected<pcm::AudioBuffer, EngineFault> scale_pcm_gain(const pcm::AudioBuffer& buffer, float gain);

struct VoiceInputs {
    ArtifactKey input_digest;                      // "melvane/voice-input-v3"
    ArtifactKey origin_digest;                     // "melvane/voice-origin-v1"
    std::shared_ptr<const pitch::VoicePlan> plan;  // only when just computed
};

// [any-thread] "melvane/voice-request-v1" of `voice` on the context's clip.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> digest_voice_request(const ContentDigests& digests,
                                                                           const AssetFingerprint& fingerprint,
                                                                           const ClipRenderContext& context,
                                                                           const pitch::VoiceSpec& voice);

// [job-thread or worker-thread] The voice's plan from the analysis's pitch
// points and the lead notes (the clip's own, else the analysis's). Errors:
// Analysis or Cancelled from the points; Harmony from planning.
[[nodiscard]] std::expected<pitch::VoicePlan, EngineFault> plan_voice(const ClipRenderContext& context,
                                                                      const AnalysisResult& analysis,
                                                                      const pitch::VoiceSpec& voice,
                                                                      const concurrency::CancelToken& cancel);

// [job-thread or worker-thread] The voice's two content keys, from
// `voice_inputs` or computed (with the plan) and stored unless `cancel` is
// set. Errors: Json; those of plan_voice.
[[nodiscard]] std::expected<VoiceInputs, EngineFault> prepare_voice_inputs_cached(
    const ArtifactCacheSet& caches, const AssetFingerprint& fingerprint, const ClipRenderContext& context,
    const std::shared_ptr<const AnalysisResult>& analysis, const pitch::VoiceSpec& voice,
    const concurrency::CancelToken& cancel);

// [any-thread] Whether `rendered_audio` holds span [from, to) of the voice;
// false also when its inputs are not cached yet. Error: Json.
[[nodiscard]] std::expected<bool, EngineFault> render_voice_cached(
    const ArtifactCacheSet& caches, const AssetFingerprint& fingerprint, const ClipRenderContext& context,
    const std::shared_ptr<const AnalysisResult>& analysis, const pitch::VoiceSpec& voice, std::uint64_t from,
    std::uint64_t to);

// [job-thread or worker-thread] The stem of one voice span at the render
// rate, with the voice's mix on the track's: fader = voice gain x track gain
// (above 16 the PCM is scaled by fader / 16 and the fader is 16), pan = the
// sum clamped to [-1, 1], never muted or soloed. Errors: InvalidInput
// "analyze the clip asset before rendering harmonies"; InvalidInput "mix
// position exceeds its signed frame range"; ImportLimit; Json; Cancelled;
// Audio from the scaling; those of planning, attack derivation and the
// windows.
[[nodiscard]] std::expected<mix::MixStem, EngineFault> render_clip_window(const EngineService& engine,
                                                                          const ClipRenderContext& context,
                                                                          const AudioAsset& asset,
                                                                          const VoiceSpan& span, TrackMix track,
                                                                          const concurrency::CancelToken& cancel);

}  // namespace engine
