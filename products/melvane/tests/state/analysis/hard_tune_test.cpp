// Hard Tune as the window applies it (the preset's knobs over the imported
// take's correction), rendered through the engine, read back by aubio's yin
// tracker: a peer that is not ours, unbiased on a steady pitch (aubio's
// yinfft reads voices rich in harmonics several cents sharp). On real held
// notes cut from sung recordings (a female voice's C#4 and a male voice's D3
// sung off their notes) every voiced frame of a note's steady part is within
// 10 cents of its target; on the demo take every note sits within 5 cents.
// Both with the neural detector (when the build has its runtime) and YIN.
// The held notes are cut from two recordings of the HUST_Solfege data set
// (MIT licence).

#include <aubio/aubio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/state/analysis/demo_session.hpp"
#include "app/state/custom_presets/knob_values.hpp"
#include "app/state/jobs/job_bodies.hpp"
#include "app/state/jobs/loaded_session.hpp"
#include "engine/correction/clip_correction.hpp"
#include "engine/edits/edit_op.hpp"
#include "engine/render/project_render.hpp"
#include "state/jobs/take_fixtures.hpp"

namespace app {
namespace {

using testing::TestFolder;

constexpr std::uint32_t kWindow = 2048;
constexpr std::uint32_t kHop = 256;

struct QuietSink final : codec::JobProgressSink {
    void post_job_progress(std::uint8_t, float) override {}
};

// aubio yin, one pitch a hop (0: none); frame i reads the window that ends
// at (i + 1) hops.
std::vector<float> yin_pitches(const std::vector<float>& samples, std::uint32_t rate) {
    aubio_pitch_t* tracker = new_aubio_pitch("yin", kWindow, kHop, rate);
    aubio_pitch_set_unit(tracker, "Hz");
    aubio_pitch_set_tolerance(tracker, 0.15f);
    aubio_pitch_set_silence(tracker, -60.0f);
    fvec_t* in = new_fvec(kHop);
    fvec_t* out = new_fvec(1);
    std::vector<float> hz;
    for (std::size_t start = 0; start < samples.size(); start += kHop) {
        for (std::uint32_t k = 0; k < kHop; ++k) in->data[k] = start + k < samples.size() ? samples[start + k] : 0.0f;
        aubio_pitch_do(tracker, in, out);
        hz.push_back(std::max(out->data[0], 0.0f));
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_pitch(tracker);
    return hz;
}

// The session corrected with the Hard Tune preset, its lead rendered (left
// channel), and the notes with their targets as the canvas shows them.
struct HardTuned {
    std::vector<float> lead;
    std::vector<engine::NoteView> notes;
    std::uint32_t rate = 0;
};

std::optional<HardTuned> hard_tune(const engine::EngineService& engine, LoadedSession loaded) {
    const auto token = concurrency::new_cancel_token();
    const engine::Project& project = *loaded.session.state->project;
    const pitch::CorrectionParams hard =
        apply_knobs_to_correction(builtin_preset_knobs(BuiltinPreset::HardTune), project.correction);
    auto applied = engine::apply_edit_batch(
        loaded.session, {loaded.session.revision, {engine::edit::SetProjectCorrection{hard}}, std::nullopt});
    EXPECT_TRUE(applied) << applied.error().message();
    if (!applied) return std::nullopt;
    const engine::SessionSnapshot snapshot = engine::snapshot_project_session(loaded.session);
    engine::RenderRequest request;
    request.lead_only = true;
    auto rendered = engine::render_project(engine, snapshot, request, std::nullopt, std::nullopt, token);
    EXPECT_TRUE(rendered) << rendered.error().message();
    auto view = engine::prepare_clip_correction(engine, snapshot, loaded.clip_id, nullptr, token);
    EXPECT_TRUE(view) << view.error().message();
    if (!rendered || !view) return std::nullopt;
    HardTuned out;
    out.rate = rendered->mix->sample_rate;
    const auto& mix = rendered->mix->samples;
    for (std::size_t i = 0; i + 1 < mix.size(); i += 2) out.lead.push_back(mix[i]);
    out.notes = view->notes;
    return out;
}

// Offsets in cents from the note's target of the voiced frames whose window
// lies in the note's steady part (100 ms in from both ends).
struct NoteReading {
    std::vector<double> cents;
    std::size_t frames = 0;  // in the steady part, voiced or not
};

NoteReading read_note(const HardTuned& tuned, const std::vector<float>& hz, const engine::NoteView& note) {
    NoteReading reading;
    const double target_hz = 440.0 * std::exp2((static_cast<double>(note.target_pitch) - 69.0) / 12.0);
    const double from = static_cast<double>(note.start) + 0.1 * tuned.rate;
    const double to = static_cast<double>(note.end) - 0.1 * tuned.rate;
    for (std::size_t i = 0; i < hz.size(); ++i) {
        const double end = static_cast<double>((i + 1) * kHop);
        if (end - kWindow < from || end > to) continue;
        ++reading.frames;
        if (hz[i] > 0.0f) reading.cents.push_back(1200.0 * std::log2(hz[i] / target_hz));
    }
    return reading;
}

std::vector<engine::EngineConfig> detector_configs(const TestFolder& folder) {
    std::vector<engine::EngineConfig> configs{testing::small_config(folder.path())};  // YIN alone
    if (const auto runtime = testing::build_runtime()) configs.push_back(testing::small_config(folder.path(), runtime));
    return configs;
}

TEST(HardTune, RealHeldNotesAreFlatOnTheirTargets) {
    TestFolder folder;
    struct Case {
        const char* take;
    };
    const Case cases[] = {{"held_c_sharp.flac"}, {"held_d.flac"}};
    for (const engine::EngineConfig& config : detector_configs(folder)) {
        const auto engine = testing::make_engine(config);
        ASSERT_NE(engine, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.take) +
                         (config.onnx_runtime_path == folder / "no-runtime.so.1" ? ", YIN" : ", neural"));
            const auto path = std::filesystem::path(build_paths::kHardTuneFixtureDir) / c.take;
            QuietSink sink;
            auto loaded = run_take_import_job(*engine, path, concurrency::new_cancel_token(), sink);
            ASSERT_TRUE(loaded) << loaded.error().text;
            const auto tuned = hard_tune(*engine, *std::move(loaded));
            ASSERT_TRUE(tuned);
            const std::vector<float> hz = yin_pitches(tuned->lead, tuned->rate);
            std::size_t held = 0;
            for (const engine::NoteView& note : tuned->notes) {
                if (note.end - note.start < tuned->rate * 7 / 10) continue;  // held: 0.7 s and longer
                ++held;
                const NoteReading reading = read_note(*tuned, hz, note);
                SCOPED_TRACE("note at " + std::to_string(note.start_seconds) + " s, target " +
                             std::to_string(note.target_pitch));
                // Most of the steady part reads a pitch, so the check below is not empty.
                EXPECT_GE(reading.cents.size() * 10, reading.frames * 8)
                    << reading.cents.size() << " of " << reading.frames;
                // 10 cents: a held note heard flat on its pitch (yin reads a
                // steady tone within a tenth of a cent).
                for (std::size_t i = 0; i < reading.cents.size(); ++i) {
                    EXPECT_LE(std::abs(reading.cents[i]), 10.0) << "voiced frame " << i;
                }
            }
            EXPECT_GE(held, 1u);
        }
    }
}

TEST(HardTune, DemoNotesSitOnTheirTargets) {
    TestFolder folder;
    for (const engine::EngineConfig& config : detector_configs(folder)) {
        SCOPED_TRACE(config.onnx_runtime_path == folder / "no-runtime.so.1" ? "YIN" : "neural");
        const auto engine = testing::make_engine(config);
        ASSERT_NE(engine, nullptr);
        auto loaded = build_demo_session(*engine, folder.path(), concurrency::new_cancel_token());
        ASSERT_TRUE(loaded) << loaded.error().message();
        const auto tuned = hard_tune(*engine, *std::move(loaded));
        ASSERT_TRUE(tuned);
        ASSERT_FALSE(tuned->notes.empty());
        const std::vector<float> hz = yin_pitches(tuned->lead, tuned->rate);
        for (const engine::NoteView& note : tuned->notes) {
            const NoteReading reading = read_note(*tuned, hz, note);
            if (reading.cents.empty()) continue;  // shorter than its edges
            std::vector<double> sorted = reading.cents;
            std::sort(sorted.begin(), sorted.end());
            // 5 cents: where a note sits, its median over the steady part.
            EXPECT_LE(std::abs(sorted[sorted.size() / 2]), 5.0)
                << "note at " << note.start_seconds << " s, target " << note.target_pitch;
        }
    }
}

}  // namespace
}  // namespace app
