/*
 * Runs the SwiftF0 detector end to end, against small fixture models whose outputs are known in
 * advance and once against the real model. A take is cut into runs of at most 1875 frames with
 * context around them, the model gives pitch and confidence per frame, and the detector turns
 * these into a PitchTrack with its own voicing decision. Tests on fixture models first skip if the
 * fixtures could not be made, then open a model and call detect. Cancellation, progress reports
 * and use from several threads go through that same call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numbers>
#include <thread>
#include <vector>

#include "analysis/swiftf0_fixtures.hpp"

namespace pitch::testing {
namespace {

using detail::SwiftF0Chunk;

// The short detect passes a new token that is not cancelled and no progress callback, for tests
// that look at the result alone.
class SwiftF0DetectorTest : public SwiftF0Test {
protected:
    static std::expected<PitchTrack, PitchAnalysisError> detect(const SwiftF0Detector& detector,
                                                                const pcm::AudioBuffer& take,
                                                                const DetectionThresholds& thresholds = {}) {
        return detector.detect(take, thresholds, concurrency::new_cancel_token(), {});
    }
};

// A take has one frame per whole 256-sample hop, and at least one. Expected entries read: first
// frame, frame past the last, frame where the input starts, then first and end sample of that
// input. A later run starts its input 11 frames early, and input goes on 10 frames past the run
// where the take allows: 1875 - 11 = 1864, 1864 x 256 = 477184, and 1885 x 256 = 482560.
TEST(SwiftF0ChunkPlan, RunsCoverTheFramesWithContext) {
    struct Case {
        const char* name;
        std::uint64_t samples;
        std::vector<SwiftF0Chunk> expected;
    };
    // 1875 x 256 + 255 samples still make 1875 frames, so they stay one run and the odd samples go
    // in with it. At 1876 x 256 = 480256 the take ends before 482560, so the first run's input is
    // cut there.
    const Case cases[] = {
        {"shorter than one hop", 100, {{0, 1, 0, 0, 100}}},
        {"exactly one run", 1875 * 256 + 255, {{0, 1875, 0, 0, 1875 * 256 + 255}}},
        {"one frame more: the first run stops at the end of the take", 1876 * 256,
         {{0, 1875, 0, 0, 1876 * 256}, {1875, 1876, 1864, 477184, 1876 * 256}}},
        {"2000 frames", 2000 * 256, {{0, 1875, 0, 0, 482560}, {1875, 2000, 1864, 477184, 2000 * 256}}},
        {"three runs", 4000 * 256,
         {{0, 1875, 0, 0, 482560}, {1875, 3750, 1864, 477184, 962560}, {3750, 4000, 3739, 957184, 4000 * 256}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::plan_swiftf0_chunks(c.samples), c.expected);
    }
}

// The probe model reports, per frame, the input sample it started at and the
// length of its run: both show which samples each run was given.
TEST_F(SwiftF0DetectorTest, A2000FrameTakeRunsInTwoChunksWithContext) {
    SKIP_WITHOUT_FIXTURES();
    const auto detector = open_fixture("probe");
    ASSERT_TRUE(detector);
    // Sample i holds i + 1, which a float stores exactly up to 2^24, so a reported pitch names the
    // sample its frame started at. The extra 100 samples make no further frame but must reach the
    // last run.
    const pcm::AudioBuffer take = analysis_take(2000 * 256 + 100, [](std::uint64_t i) { return float(i + 1); });

    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    const auto track = detector->detect(take, {}, concurrency::new_cancel_token(),
                                        [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); });
    ASSERT_TRUE(track.has_value()) << track.error().message();
    EXPECT_EQ(track->detector, PitchDetectorKind::SwiftF0);
    ASSERT_EQ(track->frames.size(), 2000u);
    for (std::uint64_t j = 0; j < 2000; ++j) {
        const PitchFrame& frame = track->frames[j];
        // Frame 1875 must report 480001. If the second run's leading context were not dropped, it
        // would report the start of frame 1864, which is 477185.
        ASSERT_EQ(frame.raw_pitch_hz, double(256 * j + 1)) << j;
        // The second run gets 512100 - 477184 = 34916 samples. Scaling by a power of two is exact,
        // so plain equality is enough.
        const double run_samples = j < 1875 ? 482560.0 : 2000.0 * 256 + 100 - 477184;
        ASSERT_EQ(frame.raw_confidence * 1048576.0, run_samples) << j;
    }
    // Progress counts finished frames, with one report before the first run and one after each
    // run.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected{{0, 2000}, {1875, 2000}, {2000, 2000}};
    EXPECT_EQ(progress, expected);
}

TEST_F(SwiftF0DetectorTest, ATakeShorterThanOneHopGivesOneFrame) {
    SKIP_WITHOUT_FIXTURES();
    const auto detector = open_fixture("probe");
    ASSERT_TRUE(detector);
    const auto track = detect(*detector, analysis_take(100, [](std::uint64_t) { return 0.25f; }));
    ASSERT_TRUE(track.has_value()) << track.error().message();
    ASSERT_EQ(track->frames.size(), 1u);
    EXPECT_EQ(track->frames[0].raw_pitch_hz, 0.25);
    // The probe saw 100 samples, so the take was not padded up to a whole hop.
    EXPECT_EQ(track->frames[0].raw_confidence * 1048576.0f, 100.0f);
}

// The real model returns 1.00000012 for some confidently voiced frames.
TEST_F(SwiftF0DetectorTest, ConfidenceRoundedPastOneCountsAsOne) {
    SKIP_WITHOUT_FIXTURES();
    const auto detector = open_fixture("rounded_confidence");
    ASSERT_TRUE(detector);
    const auto track = detect(*detector, analysis_take(1024, [](std::uint64_t) { return 300.0f; }));
    ASSERT_TRUE(track.has_value()) << track.error().message();
    ASSERT_EQ(track->frames.size(), 4u);
    for (const PitchFrame& frame : track->frames) {
        // The tiny excess is clipped and the frame kept, while a confidence far above 1 fails the
        // whole detection, as the invalid_confidence case shows.
        EXPECT_EQ(frame.raw_confidence, 1.0f);
        EXPECT_EQ(frame.pitch, 300.0f);
    }
}

TEST_F(SwiftF0DetectorTest, TheRangeIsNarrowedToTheModelsForVoicing) {
    SKIP_WITHOUT_FIXTURES();
    const auto detector = open_fixture("probe");
    ASSERT_TRUE(detector);
    // The probe's confidence is tiny, so every threshold but the range lets frames through.
    const DetectionThresholds wide{16.0f, 8000.0f, 0.0f, -140.0f, false};
    struct Case {
        const char* name;
        float pitch_hz;  // the probe's raw pitch: the samples' value
        bool voiced;
    };
    const Case cases[] = {
        {"inside the model's range", 1000.0f, true},
        {"above the model's range, inside the caller's", 3000.0f, false},
        {"below the model's range, inside the caller's", 30.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto track = detect(*detector, analysis_take(4096, [&](std::uint64_t) { return c.pitch_hz; }), wide);
        ASSERT_TRUE(track.has_value()) << track.error().message();
        ASSERT_EQ(track->frames.size(), 16u);
        for (const PitchFrame& frame : track->frames) EXPECT_EQ(frame.pitch.has_value(), c.voiced);
    }
}

// A model sure of 200 Hz everywhere: a frame is as sure as its own audio
// repeats at that period, so noise and another pitch are unvoiced while the
// raw confidence stays the model's.
TEST_F(SwiftF0DetectorTest, AFrameIsAsSureAsItsAudioRepeatsAtTheModelsPeriod) {
    SKIP_WITHOUT_FIXTURES();
    const auto detector = open_fixture("sure_200hz");
    ASSERT_TRUE(detector);
    // The fixed seed and unsigned wrap-around repeat the same noise on each test run. Its top 24
    // bits, scaled to -0.5 up to 0.5 and multiplied by 0.6, give the same 0.3 peak as the tones.
    std::uint32_t noise = 12345;
    // 8192 samples are 32 frames, so the stretches start at frames 0, 32 and 64. A 200 Hz period
    // is 80 samples; in that time the 310 Hz tone makes 1.55 cycles and comes back almost upside
    // down, so it does not repeat there.
    const auto take = analysis_take(3 * 8192, [&](std::uint64_t i) {
        const double t = static_cast<double>(i) / kAnalysisRate;
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / double(1u << 24) - 0.5;
        if (i < 8192) return static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 200.0 * t));
        if (i < 16384) return static_cast<float>(0.6 * white);
        return static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 310.0 * t));
    });
    const DetectionThresholds thresholds{46.875f, 2093.75f, 0.5f, -65.0f, false};
    const auto track = detect(*detector, take, thresholds);
    ASSERT_TRUE(track.has_value()) << track.error().message();
    struct Case {
        const char* name;
        std::uint64_t first, last;  // frames away from the stretches' edges
        bool voiced;
    };
    const Case cases[] = {
        {"200 Hz tone", 2, 29, true},
        {"white noise", 34, 61, false},
        {"310 Hz tone", 66, 93, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint64_t k = c.first; k <= c.last; ++k) {
            const PitchFrame& frame = track->frames[k];
            EXPECT_EQ(frame.raw_confidence, 1.0f) << k;
            EXPECT_EQ(frame.pitch.has_value(), c.voiced) << k;
            if (c.voiced) {
                EXPECT_GT(frame.confidence, 0.99f) << k;
            } else {
                EXPECT_LT(frame.confidence, 0.5f) << k;
            }
        }
    }
}

TEST_F(SwiftF0DetectorTest, SettingsAndModelOutputsAreChecked) {
    SKIP_WITHOUT_FIXTURES();
    // 1800 samples hold 7 whole hops, hence the 7 frames in the shape message.
    const pcm::AudioBuffer take = analysis_take(1800, [](std::uint64_t) { return 0.5f; });
    const auto cancelled_token = concurrency::new_cancel_token();
    cancelled_token.cancel();
    struct Case {
        const char* name;
        const char* model;
        DetectionThresholds thresholds;
        const concurrency::CancelToken* token;
        std::string expected;
    };
    const auto token = concurrency::new_cancel_token();
    // 2050 to 2093.75 Hz is a proper range, yet too narrow for the model, while 100 to 90 Hz
    // already fails the general check. The last three models each break one part of the output:
    // shape, type or value.
    const Case cases[] = {
        {"narrower than one bin", "probe", {2050.0f, 2093.75f, 0.5f, -65.0f, true}, &token,
         "invalid pitch analysis input: SwiftF0 range must cover at least one model bin"},
        {"invalid thresholds", "probe", {100.0f, 90.0f, 0.5f, -65.0f, true}, &token,
         "invalid pitch analysis input: invalid pitch range, confidence or level threshold"},
        {"cancelled before the start", "probe", {}, &cancelled_token, "pitch analysis cancelled"},
        {"pitch of shape [F]", "wrong_shape", {}, &token,
         "pitch inference failed: SwiftF0 returned shapes [7] and [1, 7] for 7 frames"},
        {"float32 pitch", "wrong_type", {}, &token, "pitch inference failed: cannot read pitch of float32 as float64"},
        {"confidence far above 1", "invalid_confidence", {}, &token, "pitch inference failed: nonfinite or invalid confidence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto detector = open_fixture(c.model);
        ASSERT_TRUE(detector);
        const auto track = detector->detect(take, c.thresholds, *c.token, {});
        ASSERT_FALSE(track.has_value());
        EXPECT_EQ(track.error().message(), c.expected);
    }
}

TEST_F(SwiftF0DetectorTest, CancellingEndsARunningChunkAndTheDetectorStaysUsable) {
    SKIP_WITHOUT_FIXTURES();
    const auto detector = open_fixture("slow");
    ASSERT_TRUE(detector);
    // 30 s of audio: one run of about 480 products of 512 x 512 matrices, several seconds.
    const pcm::AudioBuffer take = analysis_take(480000, [](std::uint64_t) { return 0.5f; });
    const auto token = concurrency::new_cancel_token();
    std::atomic<bool> started{false};
    // Starts as another kind of error, so the Cancelled found below must have come from detect.
    std::expected<PitchTrack, PitchAnalysisError> result = std::unexpected(PitchAnalysisError::invalid_input(""));
    std::thread worker([&] {
        // The first report comes before the run, so it signals that detection is under way. The
        // main thread reads result after join, so it needs no lock.
        result = detector->detect(take, {}, token, [&](std::uint64_t, std::uint64_t) { started = true; });
    });
    while (!started) std::this_thread::yield();
    // Let the run get under way before cancelling it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto cancelled_at = std::chrono::steady_clock::now();
    token.cancel();
    worker.join();
    const auto latency = std::chrono::steady_clock::now() - cancelled_at;
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, PitchAnalysisError::Kind::Cancelled);
    // Far below the run's own length; the benchmark reports the figure itself.
    EXPECT_LT(latency, std::chrono::seconds(1));

    const auto again = detect(*detector, analysis_take(2048, [](std::uint64_t) { return 0.5f; }));
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(again->frames.size(), 8u);
}

TEST_F(SwiftF0DetectorTest, ConcurrentDetectionsShareOneDetector) {
    SKIP_WITHOUT_FIXTURES();
    const auto detector = open_fixture("probe", 2);
    ASSERT_TRUE(detector);
    // 3000 frames take two runs per detection, so runs of different threads can interleave. As 977
    // shares no factor with 256, neighbouring frames start at different values and mixed-up frames
    // would show in the comparison.
    const pcm::AudioBuffer take = analysis_take(3000 * 256, [](std::uint64_t i) { return float(i % 977 + 1) / 977.0f; });
    std::vector<std::expected<PitchTrack, PitchAnalysisError>> results(4, std::unexpected(PitchAnalysisError::cancelled()));
    std::vector<std::thread> workers;
    // Each thread writes its own element and the vector is not resized meanwhile, so the
    // references stay valid. The elements begin as errors, so one left unwritten fails below.
    for (auto& result : results) workers.emplace_back([&] { result = detect(*detector, take); });
    for (std::thread& worker : workers) worker.join();
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_TRUE(pitch_frames_equal(result->frames, results[0]->frames));
    }
}

// ---- The real model

// Harmonic tone following `notes` (Hz, each `note_seconds` long), with a 5.5 Hz
// vibrato of `vibrato_cents`, at `rate`.
pcm::AudioBuffer sung_take(const std::vector<double>& notes, double note_seconds, double vibrato_cents,
                           std::uint32_t rate) {
    pcm::AudioBuffer take;
    take.sample_rate = rate;
    const std::uint64_t per_note = static_cast<std::uint64_t>(note_seconds * rate);
    // The phase is summed sample by sample, so a new note or the vibrato changes the frequency
    // without a jump in the wave.
    double phase = 0.0;
    for (std::uint64_t i = 0; i < per_note * notes.size(); ++i) {
        const double t = double(i) / rate;
        const double f = notes[i / per_note] * std::exp2(vibrato_cents * std::sin(2 * std::numbers::pi * 5.5 * t) / 1200);
        phase += 2 * std::numbers::pi * f / rate;
        double s = 0.0;
        // The weights 1/h^2 add up to about 1.49, so after the factor 0.4 the peak stays below
        // 0.6.
        for (int h = 1; h <= 6; ++h) s += std::sin(h * phase) / (h * h);
        take.samples.push_back(static_cast<float>(0.4 * s));
    }
    return take;
}

TEST_F(SwiftF0DetectorTest, TracksAToneAndASungMelodyWithinAFewCents) {
    auto detector = open_swiftf0_session(runtime_, std::nullopt, 2);
    ASSERT_TRUE(detector.has_value()) << detector.error().message();

    struct Case {
        const char* name;
        pcm::AudioBuffer take;
        std::vector<double> notes;
        double note_seconds;
        double tolerance_cents;  // per voiced frame away from note edges
    };
    const std::vector<double> melody{196.0, 220.0, 246.94, 261.63, 293.66, 329.63};
    const Case cases[] = {
        // A steady tone at the analysis rate: the model's own resolution.
        {"220 Hz tone", sung_take({220.0}, 2.0, 0.0, 16000), {220.0}, 2.0, 5.0},
        // Stereo-free 44.1 kHz melody with vibrato: the frame pitch follows the vibrato
        // (+-15 cents), so each frame is compared with the note's centre pitch.
        {"sung melody", sung_take(melody, 0.5, 15.0, 44100), melody, 0.5, 25.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto track = detect(**detector, c.take);
        ASSERT_TRUE(track.has_value()) << track.error().message();
        std::size_t voiced = 0;
        std::size_t checked = 0;
        for (const PitchFrame& frame : track->frames) {
            const double t = double(frame.analysis_position) / kAnalysisRate;
            const std::size_t note = static_cast<std::size_t>(t / c.note_seconds);
            const double into = t - note * c.note_seconds;
            // Frames within 80 ms of a note's edge are left out, as they may hear two notes; a 0.5
            // s note is judged from 0.08 to 0.42 s. The test on note also keeps the index inside
            // notes.
            if (note >= c.notes.size() || into < 0.08 || into > c.note_seconds - 0.08) continue;
            ++checked;
            if (!frame.pitch) continue;
            ++voiced;
            EXPECT_LT(std::abs(cents_between(*frame.pitch, c.notes[note])), c.tolerance_cents) << "at " << t << " s";
        }
        // Accuracy alone would let a detector pass by leaving hard frames unvoiced, so more than
        // nine tenths must have a pitch. The strict comparison also fails when no frame was
        // checked, as 0 is not above 0.
        EXPECT_GT(voiced, checked * 9 / 10);
    }
}

}  // namespace
}  // namespace pitch::testing
