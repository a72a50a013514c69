#pragma once
// The sung take analysed with YIN and prepared for synthesis once, and the
// contexts, plans and maps the voice tests render it with.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "../fixtures/sung_take.hpp"
#include "engine/analysis/asset_analysis.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/project/source_link.hpp"
#include "engine/render/clip_render_context.hpp"
#include "engine/render/prepared_clip_source.hpp"
#include "engine/render/render_target.hpp"
#include "engine/service/engine_service.hpp"
#include "pitch/harmony/harmony_voice.hpp"
#include "render_fixtures.hpp"

namespace engine::testing {

struct VoiceTake {
    VoiceTake() {
        const EngineConfig config = default_engine_config();
        const auto token = concurrency::new_cancel_token();
        auto linked = link_audio_asset(engine_test::sung_take()->wav, import_decode_limits(config),
                                       config.packet_frame_capacity, token);
        if (!linked) return;
        asset = *linked;
        project.assets = {asset};
        engine = engine_reporting(2);
        if (engine == nullptr) return;
        auto pcm = decode_asset_cached(*engine, project, asset, token);
        PitchAnalysisSettings yin;
        yin.use_yin = 1;
        auto result =
            analyze_asset_pitch_cached(*engine, project, asset.id, yin, pitch::kImportedTakeSegmentation, token);
        if (!pcm || !result) return;
        decoded = *pcm;
        analysis = std::make_shared<const AnalysisResult>(*std::move(result));
        auto ready = prepare_clip_source_cached(*engine, decoded, asset, analysis, std::nullopt, token);
        if (!ready) return;
        prepared = *ready;
    }

    std::uint64_t frames() const { return decoded->frame_count(); }

    AudioAsset asset;
    Project project;
    std::shared_ptr<const EngineService> engine;
    std::shared_ptr<const pcm::AudioBuffer> decoded;
    std::shared_ptr<const AnalysisResult> analysis;
    std::shared_ptr<const pitch::PreparedSource> prepared;
};

inline const VoiceTake* voice_take() {
    if (!engine_test::sung_take()) return nullptr;
    static const VoiceTake take;
    return take.prepared != nullptr ? &take : nullptr;
}

#define VOICE_TAKE()                                                            \
    const ::engine::testing::VoiceTake* take = ::engine::testing::voice_take(); \
    if (take == nullptr) GTEST_SKIP() << "the sung take could not be made or analysed"

// A render of the take's clip at its own rate through `clip_map`.
ClipRenderContext voice_context(const VoiceTake& take, const EngineService& engine, resample::TimeMap clip_map,
                                codec::RenderEngine kind = codec::RenderEngine::Natural);

// A voice a major third above the lead.
pitch::VoiceSpec third_above(const VoiceTake& take, std::uint64_t seed, std::uint32_t timing_jitter_frames,
                             float formant_semitones);

std::optional<pitch::VoicePlan> plan_voice(const VoiceTake& take, const pitch::VoiceSpec& spec);

resample::TimeMap warp_of(std::vector<resample::WarpMarker> markers);

// The take's clip stretched by a tenth in its first half and played straight after.
resample::TimeMap warped_clip(std::uint64_t frames);

}  // namespace engine::testing
