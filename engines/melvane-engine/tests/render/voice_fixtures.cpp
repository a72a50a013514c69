/*
 * Builds the inputs of a voice render from an analysed take: a clip context, a voice spec, the
 * plan made from that spec, and the time maps a clip is warped with. The take must have come
 * through its preparation, since its buffers and curve are dereferenced unchecked.
 */
#include "render/voice_fixtures.hpp"

namespace engine::testing {

ClipRenderContext voice_context(const VoiceTake& take, const EngineService& engine, resample::TimeMap clip_map,
                                codec::RenderEngine kind) {
    ClipRenderContext context;
    context.render_rate = take.decoded->sample_rate;
    context.engine = kind;
    context.decoded = take.decoded;
    context.method = synthesis_method_for(kind);
    // Borrowed from the engine, which must therefore outlive the context.
    context.render_pool = &engine.render_pool();
    context.clip.asset = take.asset.id;
    context.clip.time_map = std::move(clip_map);
    context.analysis = take.analysis;
    return context;
}

pitch::VoiceSpec third_above(const VoiceTake& take, std::uint64_t seed, std::uint32_t timing_jitter_frames,
                             float formant_semitones) {
    pitch::VoiceSpec spec;
    spec.id = 7;
    spec.asset = take.asset.id.uuid;
    spec.mode.value = pitch::VoiceMode::Fixed{4};
    spec.settings.seed = seed;
    spec.settings.timing_jitter_frames = timing_jitter_frames;
    spec.settings.pitch_jitter_cents = 8.0f;
    spec.settings.formant_semitones = formant_semitones;
    return spec;
}

std::optional<pitch::VoicePlan> plan_voice(const VoiceTake& take, const pitch::VoiceSpec& spec) {
    // The spec carries the seed and jitter, so two plans of one take differ only by what the spec
    // changes.
    auto plan = pitch::plan_harmony_voices(spec, take.analysis->notes, *take.prepared->source.curve, 440.0,
                                           concurrency::new_cancel_token());
    if (!plan) {
        ADD_FAILURE() << "voice planning failed";
        return std::nullopt;
    }
    return *std::move(plan);
}

resample::TimeMap warp_of(std::vector<resample::WarpMarker> markers) {
    auto map = resample::time_map_from_markers(std::move(markers));
    EXPECT_TRUE(map);
    return map ? *map : resample::TimeMap{};
}

resample::TimeMap warped_clip(std::uint64_t frames) {
    // For 100000 frames the markers are 0 to 0, 50000 to 55000 and 100000 to 105000: the first
    // half gains 5000 frames and the second keeps its length.
    return warp_of({{0, 0}, {frames / 2, frames / 2 + frames / 20}, {frames, frames + frames / 20}});
}

}  // namespace engine::testing
