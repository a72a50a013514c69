// Derives the attacks of a harmony voice on a warped clip over 30 s of a
// vocal-like take: once from scratch, and once from the origin of the
// previous plan after one note's target moved a semitone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/render/render_target.hpp"
#include "engine/render/voice_origin.hpp"
#include "engine/service/engine_service.hpp"
#include "pitch/harmony/harmony_stem.hpp"
#include "pitch/synthesis/prepared_source.hpp"

namespace {

// Serves as the rate of the synthetic take and as the render rate of the context, so both must
// change together.
constexpr std::uint32_t kRate = 48000;
// The ull suffix makes the product 64-bit: 30 * 48000 = 1440000 frames.
constexpr std::uint64_t kFrames = 30ull * kRate;
// Half a second, 24000 frames, so the take holds 60 notes.
constexpr std::uint64_t kNoteFrames = kRate / 2;

// Steps through MIDI notes 57 to 61 and starts over: frame 0 gives 220 Hz, frame 24000 gives note
// 58, about 233 Hz.
double sung_hz(std::uint64_t i) {
    const double note = 57.0 + static_cast<double>((i / kNoteFrames) % 5);
    return 440.0 * std::exp2((note - 69.0) / 12.0);
}

resample::TimeMap map_of(std::vector<resample::WarpMarker> markers) {
    return *resample::time_map_from_markers(std::move(markers));
}

// Inputs shared by both benchmarks. The context points into the engine's render pool, so the
// engine is kept here to live as long as the context does.
struct Scene {
    std::shared_ptr<const engine::EngineService> engine;
    std::shared_ptr<const pitch::PreparedSource> prepared;
    engine::ClipRenderContext context;
    pitch::VoicePlan before;
    pitch::VoicePlan after;  // one note a semitone higher
    std::vector<pcm::FrameRange> dirty;
};

const Scene& scene() {
    // Built on the first call and reused. Both benchmarks call scene() before their loops, so this
    // work is not timed.
    static const Scene s = [] {
        Scene made;
        const auto token = concurrency::new_cancel_token();
        auto pcm = std::make_shared<pcm::AudioBuffer>(
            pcm::AudioBuffer{pcm::ChannelLayout::mono(), std::vector<float>(kFrames), kRate});
        auto points = std::make_shared<pitch::PitchCurve>(pitch::PitchCurve{kRate, kFrames, {}});
        double phase = 0.0;
        for (std::uint64_t i = 0; i < kFrames; ++i) {
            // A short gap before every note gives the stretcher attacks to keep.
            const double level = i % kNoteFrames < 2400 ? 0.0 : 1.0;
            // The two partials sum to at most 0.55, so the samples stay within full scale.
            pcm->samples[i] = static_cast<float>(level * (0.4 * std::sin(phase) + 0.15 * std::sin(2 * phase)));
            // Accumulating the phase, also through the gaps, avoids a jump in the waveform when
            // the note changes.
            phase += 2.0 * std::numbers::pi * sung_hz(i) / kRate;
        }
        // Unvoiced in the gaps, so a note's synthesis does not reach its neighbours.
        for (std::uint64_t p = 0; p < kFrames; p += 256) {
            // Same 2400-frame limit (50 ms) as the silence above; with points every 256 frames,
            // the first note's pitch starts at point 2560.
            if (p % kNoteFrames < 2400) {
                points->points.push_back({p, std::nullopt});
            } else {
                points->points.push_back({p, static_cast<float>(sung_hz(p))});
            }
        }
        made.prepared =
            std::make_shared<const pitch::PreparedSource>(*pitch::prepare_synthesis_source_whole(pcm, points, token));
        made.engine = *engine::create_engine(engine::default_engine_config());

        made.before.curve = *points;
        for (auto& point : made.before.curve.points) {
            // Up four semitones, a factor of about 1.26. Unvoiced points hold no pitch and are
            // left alone.
            if (point.pitch) *point.pitch *= static_cast<float>(std::exp2(4.0 / 12.0));
        }
        made.before.time_map = map_of({{0, 0}, {kFrames / 3, kFrames / 3 + 900}, {kFrames, kFrames}});
        // Copied after the time map is set, so the plans differ in the pitch curve alone.
        made.after = made.before;
        for (auto& point : made.after.curve.points) {
            // Note 20 covers frames 480000 up to 504000, starting right at the middle marker of
            // the plan's time map.
            if (point.pitch && point.position >= 20 * kNoteFrames && point.position < 21 * kNoteFrames) {
                *point.pitch *= static_cast<float>(std::exp2(1.0 / 12.0));
            }
        }
        made.dirty = *pitch::changed_voice_regions(made.after, made.before, pitch::VoiceRenderWindow{*points});

        made.context.render_rate = kRate;
        made.context.decoded = pcm;
        made.context.method = engine::synthesis_method_for(codec::RenderEngine::Natural);
        // A raw pointer into the engine, which stays valid when the scene is returned because the
        // shared engine moves along with it.
        made.context.render_pool = &made.engine->render_pool();
        // The first half pairs 720000 frames with 768000; the second half has equal lengths on
        // both sides, only offset by 48000.
        made.context.clip.time_map = map_of({{0, 0}, {kFrames / 2, kFrames / 2 + kRate}, {kFrames, kFrames + kRate}});
        return made;
    }();
    return s;
}

void BM_FullDerivation(benchmark::State& state) {
    const Scene& s = scene();
    const auto plan = std::make_shared<const pitch::VoicePlan>(s.after);
    for (auto _ : state) {
        auto derived =
            engine::derive_voice_origin(s.context, *s.prepared, plan, true, nullptr, concurrency::new_cancel_token());
        benchmark::DoNotOptimize(derived);
    }
}

void BM_IncrementalDerivation(benchmark::State& state) {
    const Scene& s = scene();
    const auto token = concurrency::new_cancel_token();
    auto first = engine::derive_voice_origin(s.context, *s.prepared, std::make_shared<const pitch::VoicePlan>(s.before),
                                             true, nullptr, token);
    // Every pass starts from this same earlier origin, not from the last pass's result, so the
    // amount of work stays constant between iterations.
    const engine::StaleOrigin stale{first->origin, s.dirty};
    const auto plan = std::make_shared<const pitch::VoicePlan>(s.after);
    for (auto _ : state) {
        auto derived = engine::derive_voice_origin(s.context, *s.prepared, plan, true, &stale, token);
        benchmark::DoNotOptimize(derived);
        // Assigned rather than added up, so the report shows the page counts of the last pass.
        state.counters["origin_pages"] = static_cast<double>(derived->rebuilt_origin_pages);
        state.counters["mapped_pages"] = static_cast<double>(derived->rebuilt_mapped_pages);
    }
}

}  // namespace

BENCHMARK(BM_FullDerivation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncrementalDerivation)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
