// Segmenting the contour of ten minutes of singing with a precomputed note spectrum.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "pitch/notes/note_segmentation.hpp"

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr double kFrameSeconds = 256.0 / 16000.0;
// One frame is 256 / 16000 = 0.016 s, so this is 600 / 0.016 = 37500 frames.
constexpr std::size_t kFrames = static_cast<std::size_t>(600.0 / kFrameSeconds);

// Phrases of notes 0.2 to 0.8 s long with vibrato, glides into each note,
// level dips at re-attacks, short breaths between phrases; fixed seed.
struct Take {
    pitch::PitchTrack track;
    pitch::NoteSpectrum spectrum;
};

Take synthetic_take() {
    // Every random value comes from this one generator, so adding, dropping or reordering a draw
    // changes the rest of the take, and with it the figures.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> note_frames(12, 50), degree(-5, 7), phrase_notes(3, 9), breath(4, 30);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Take take;
    pitch::PitchTrack& track = take.track;
    track.source_rate = kRate;
    track.source_frames = *pitch::analysis_to_source_position(kFrames * 256, kRate, 16000);
    take.spectrum = {{}, {}, track.source_frames, kRate, 16000, 256};

    // Cents above 220 Hz, carried across notes and breaths so each glide starts where the last
    // note ended. A target of 300 gives about 261.6 Hz.
    double cents = 0.0;
    int left_in_phrase = phrase_notes(rng);
    while (track.frames.size() < kFrames) {
        const double target = 100.0 * degree(rng);
        const int length = note_frames(rng);
        // About half the notes get vibrato, 40 to 80 cents deep; the others get none.
        const double depth = unit(rng) < 0.5 ? 40.0 + 40.0 * unit(rng) : 0.0;
        const bool reattack = unit(rng) < 0.2;
        for (int k = 0; k < length && track.frames.size() < kFrames; ++k) {
            // Each frame covers 45% of the remaining distance: from 0 towards 300 the values run
            // 135, 209, 250.
            cents += (target - cents) * 0.45;  // glide into the note
            const double vib = depth * std::sin(2.0 * std::numbers::pi * 5.5 * k * kFrameSeconds);
            pitch::PitchFrame frame;
            frame.analysis_position = track.frames.size() * 256;
            frame.source_position = *pitch::analysis_to_source_position(frame.analysis_position, kRate, 16000);
            frame.pitch = static_cast<float>(220.0 * std::exp2((cents + vib + 4.0 * unit(rng)) / 1200.0));
            frame.raw_pitch_hz = *frame.pitch;
            frame.confidence = frame.raw_confidence = 0.9f;
            // A re-attack dips for its first two frames, 32 ms; other frames lie between -18 and
            // -20 dB.
            frame.level_dbfs = reattack && k < 2 ? -32.0f : -18.0f - static_cast<float>(2.0 * unit(rng));
            track.frames.push_back(frame);
            // The flux peaks on a note's first frame and stays below 0.05 on the rest. One value
            // is pushed per frame, here and in the breath loop, to keep both lists the same
            // length.
            take.spectrum.flux.push_back(k == 0 ? 0.6f : static_cast<float>(0.05 * unit(rng)));
        }
        if (--left_in_phrase == 0) {
            left_in_phrase = phrase_notes(rng);
            // A breath lasts 4 to 30 frames, 64 to 480 ms. Its frames are given no pitch, so the
            // last loop marks them unvoiced.
            for (int k = breath(rng); k > 0 && track.frames.size() < kFrames; --k) {
                pitch::PitchFrame frame;
                frame.analysis_position = track.frames.size() * 256;
                frame.source_position = *pitch::analysis_to_source_position(frame.analysis_position, kRate, 16000);
                frame.level_dbfs = -70.0f;
                track.frames.push_back(frame);
                take.spectrum.flux.push_back(0.0f);
            }
        }
    }
    for (const pitch::PitchFrame& frame : track.frames) take.spectrum.voiced.push_back(frame.pitch.has_value());
    return take;
}

void BM_SegmentTenMinutes(benchmark::State& state) {
    // Built before the timed loop, so the cost of making the take is not measured.
    const Take take = synthetic_take();
    const auto token = concurrency::new_cancel_token();
    std::size_t notes = 0;
    for (auto _ : state) {
        auto result = pitch::analyze_notes(take.track, take.spectrum, std::nullopt, pitch::kImportedTakeSegmentation,
                                           token);
        if (!result) {
            state.SkipWithError(result.error().message().c_str());
            return;
        }
        // Each iteration segments the same input, so the count of the last one serves for the
        // report.
        notes = result->notes.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["frames"] = static_cast<double>(take.track.frames.size());
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_SegmentTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
