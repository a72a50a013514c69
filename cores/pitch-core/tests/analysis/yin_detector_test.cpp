/*
 * Exercises YIN pitch detection from its sizing rules, through single windows, up to whole takes.
 * Synthesised takes go through `detect` or `detect_pitch_yin`, and where the true pitch is known
 * `tracking_of` reduces the resulting track to a voiced share and errors in cents. The gate tests
 * call `estimate_yin_frame` directly, so that one window meets one threshold at a time. Expected
 * frame counts follow from a hop of 256 samples at 16000 Hz, to which takes at other rates are
 * converted. Error cases also fix the order of the checks, and the last tests demand identical
 * frames from repeated and concurrent runs.
 */
#include "pitch/analysis/yin_detector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/analysis_fixtures.hpp"

namespace pitch {
namespace {

using testing::make_take;
using testing::sine;

// Passes a token that nobody cancels and an empty progress callback, so a failure seen through
// this helper stems from the take or the thresholds.
std::expected<PitchTrack, PitchAnalysisError> detect(const pcm::AudioBuffer& take,
                                                     const DetectionThresholds& thresholds = {}) {
    return YinDetector().detect(take, thresholds, concurrency::new_cancel_token(), {});
}

// Signed distance: positive when `to` is the higher pitch, 1200 per octave, so 220 to 440 gives
// 1200. Both arguments must be positive for the logarithm to be finite.
double cents_between(double from, double to) { return 1200.0 * std::log2(to / from); }

// Voiced fraction of all frames; median and largest absolute error against
// `truth_hz(frame)` over voiced frames from frame 2 on: the windows of frames
// 0 and 1 start with zeros before the take, and the onset bends their dip.
struct Tracking {
    double voiced = 0.0;
    double median_cents = 0.0;
    double max_cents = 0.0;
};

template <class Truth>
Tracking tracking_of(const PitchTrack& track, Truth truth_hz) {
    std::vector<double> errors;
    std::size_t voiced = 0;
    for (std::size_t i = 0; i < track.frames.size(); ++i) {
        if (!track.frames[i].pitch) continue;
        // Counted before the frame-2 cut below, because the voiced share is taken over all frames,
        // the first two included.
        ++voiced;
        if (i >= 2) errors.push_back(std::abs(cents_between(truth_hz(i), *track.frames[i].pitch)));
    }
    Tracking t;
    t.voiced = static_cast<double>(voiced) / static_cast<double>(track.frames.size());
    // With no voiced frame from frame 2 on, both errors stay 0 and would pass an upper limit. The
    // tests therefore check `voiced` next to the error limits.
    if (errors.empty()) return t;
    std::sort(errors.begin(), errors.end());
    // For an even count this is the upper of the two middle values: four errors give index 2.
    t.median_cents = errors[errors.size() / 2];
    t.max_cents = errors.back();
    return t;
}

TEST(YinDetector, WindowAndClarity) {
    // The expected lengths fit the smallest power of two that holds three periods of `min_hz` at
    // 16000 Hz, with 512 as the least. 46.875 Hz needs 3 * 16000 / 46.875 = 1024 exactly, 40 Hz
    // needs 1200 and so gets 2048, and 2000 Hz needs only 24 but still gets 512.
    const struct {
        float min_hz;
        std::size_t window;
    } windows[] = {{46.875f, 1024}, {16.0f, 4096}, {100.0f, 512}, {2000.0f, 512}, {40.0f, 2048}, {93.75f, 512}};
    for (const auto& c : windows) EXPECT_EQ(yin_window_length(c.min_hz), c.window) << c.min_hz;
    // The requested confidence is held within 0.6 to 0.95: 0.5 is raised, 0.99 is lowered and 0.7
    // passes unchanged.
    EXPECT_EQ(yin_clarity_threshold(0.5f), 0.6f);
    EXPECT_EQ(yin_clarity_threshold(0.99f), 0.95f);
    EXPECT_EQ(yin_clarity_threshold(0.7f), 0.7f);
    EXPECT_EQ(YinDetector().kind(), PitchDetectorKind::Yin);
}

TEST(YinDetector, StereoSineAt44100) {
    const pcm::AudioBuffer take = make_take(44100, 2 * 44100, true, sine(220.0, 0.5));
    const auto track = detect(take);
    ASSERT_TRUE(track) << track.error().message();
    EXPECT_EQ(track->detector, PitchDetectorKind::Yin);
    EXPECT_EQ(track->source_rate, 44100u);
    EXPECT_EQ(track->source_frames, 88200u);
    ASSERT_EQ(track->frames.size(), 125u);  // 32000 analysis samples
    // Positions are reported in frames of the source, not of the 16000 Hz signal: one hop is 256 *
    // 44100 / 16000 = 705.6, rounded to 706.
    EXPECT_EQ(track->frames[1].source_position, 706u);
    EXPECT_TRUE(pitch_frames_are_consistent(*track));
    const Tracking t = tracking_of(*track, [](std::size_t) { return 220.0; });
    EXPECT_GE(t.voiced, 0.95);
    EXPECT_LT(t.median_cents, 5.0);
}

TEST(YinDetector, SinesAcrossTheVocalRange) {
    for (const double hz : {80.0, 110.0, 196.0, 261.63, 440.0, 659.25, 880.0, 1000.0}) {
        SCOPED_TRACE(hz);
        const pcm::AudioBuffer take = make_take(16000, 16000, false, sine(hz, 0.3));
        const auto track = detect(take);
        ASSERT_TRUE(track);
        const Tracking t = tracking_of(*track, [&](std::size_t) { return hz; });
        EXPECT_GE(t.voiced, 0.95);
        EXPECT_LT(t.max_cents, 1.0);  // parabolic refinement leaves well under a cent on a pure tone
        // The bound is written as `i + 2 < size` because `size - 2` would wrap around for a track
        // of fewer than two frames.
        for (std::size_t i = 2; i + 2 < track->frames.size(); ++i) EXPECT_GT(track->frames[i].raw_confidence, 0.99f);
    }
}

TEST(YinDetector, HarmonicToneWithVibrato) {
    // Five harmonics falling as 1/k on 196 Hz, 5.5 Hz vibrato of +-60 cents.
    constexpr double kRate = 16000.0;
    // The sine swings the exponent by 60 / 1200 of an octave either way, so the pitch moves
    // symmetrically in cents, not in Hz.
    auto f0 = [](double t) { return 196.0 * std::exp2(60.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t) / 1200.0); };
    pcm::AudioBuffer take{pcm::ChannelLayout::mono(), {}, 16000, false};
    // Phase is summed in cycles, sample by sample. Evaluating sin(2 pi f0(t) t) instead would add
    // the slope of f0 to the heard frequency, and the truth used below would no longer match the
    // signal.
    double phase = 0.0;
    for (int i = 0; i < 32000; ++i) {
        double v = 0.0;
        for (int k = 1; k <= 5; ++k) v += std::sin(2.0 * std::numbers::pi * k * phase) / k;
        take.samples.push_back(static_cast<float>(0.2 * v));
        phase += f0(i / kRate) / kRate;
    }
    const auto track = detect(take);
    ASSERT_TRUE(track);
    // The difference function reads the window's first half and one period
    // beyond it: its estimate belongs to the middle of that stretch, a hop
    // and half a period before the frame's position.
    const Tracking t = tracking_of(*track, [&](std::size_t i) {
        // The mean pitch is close enough here: 16000 / 196 is 81.6 samples, and a swing of 60
        // cents changes half of that by about 1.4 samples. Frame 10 is thus compared with f0 at
        // sample 2560 - 256 + 40.8 = 2344.8.
        const double period = kRate / 196.0;
        return f0((256.0 * static_cast<double>(i) - 256.0 + period / 2.0) / kRate);
    });
    // The pitch moves by up to 60 cents within one analysed stretch, which the
    // estimate averages: a few cents remain.
    EXPECT_GE(t.voiced, 0.95);
    EXPECT_LT(t.median_cents, 4.0);
    EXPECT_LT(t.max_cents, 8.0);
}

TEST(YinDetector, SilenceAndNoiseAreUnvoiced) {
    // Two channels of 48000 values are one second, or 16000 analysis samples; these hold 62 whole
    // hops of 256, hence the 62 frames below.
    const pcm::AudioBuffer silence{pcm::ChannelLayout::stereo(), std::vector<float>(2 * 48000, 0.0f), 48000, false};
    const pcm::AudioBuffer noise{pcm::ChannelLayout::mono(), testing::white_noise(32000, 0.5f, 7), 16000, false};
    const auto quiet = detect(silence);
    ASSERT_TRUE(quiet);
    ASSERT_EQ(quiet->frames.size(), 62u);
    for (const PitchFrame& f : quiet->frames) {
        EXPECT_FALSE(f.raw_pitch_hz);
        EXPECT_FALSE(f.pitch);
        EXPECT_EQ(f.confidence, 0.0f);
        // Digital silence reports a finite floor, where the logarithm of a zero level would be
        // minus infinity.
        EXPECT_EQ(f.level_dbfs, -140.0f);
    }
    const auto noisy = detect(noise);
    ASSERT_TRUE(noisy);
    EXPECT_TRUE(std::none_of(noisy->frames.begin(), noisy->frames.end(), [](const PitchFrame& f) { return f.pitch; }));
}

// A 1024-sample window of `signal` starting at sample 0.
std::vector<float> window_of(const pcm::AudioBuffer& take) {
    // Needs a mono take of at least 1024 samples; a shorter one would put the end iterator past
    // its data.
    return std::vector<float>(take.samples.begin(), take.samples.begin() + 1024);
}

TEST(YinEstimate, Gates) {
    // Sine plus uniform noise whose normalised difference dips to about
    // sigma_n^2 / (sigma_s^2 + sigma_n^2) = 0.2 at the period.
    std::vector<float> noisy = testing::white_noise(1024, 0.3f, 11);
    for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] += static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 250.0 * i / 16000.0));
    // The power gate sums squares over the window: amplitude 0.004 gives 1024 * 0.004^2 / 2 =
    // 0.0082, and 0.005 gives 0.0128. 250 Hz has a period of 64 samples, so the window holds 16
    // whole periods and the sums carry no remainder.
    const auto quiet = [](double amplitude) { return window_of(make_take(16000, 1024, false, sine(250.0, amplitude))); };
    const auto clean = window_of(make_take(16000, 1024, false, sine(1000.0, 0.5)));
    const DetectionThresholds loose{46.875f, 2093.75f, 0.5f, -65.0f, true};
    const DetectionThresholds strict{46.875f, 2093.75f, 0.99f, -65.0f, true};
    // 1000 Hz repeats every 16 samples and so matches itself at 32 as well. A search that merely
    // skipped the lags above `max_hz` would report 500 Hz here.
    const DetectionThresholds capped{46.875f, 900.0f, 0.5f, -65.0f, true};
    const struct {
        const char* name;
        std::vector<float> window;
        DetectionThresholds thresholds;
        std::optional<float> expected;
    } cases[] = {
        {"noisy dip clears clarity 0.6", noisy, loose, 250.0f},
        {"noisy dip misses clarity 0.95", noisy, strict, std::nullopt},
        {"power 0.0082 is below 0.01", quiet(0.004), loose, std::nullopt},
        {"power 0.0128 passes", quiet(0.005), loose, 250.0f},
        {"1000 Hz above max_hz is no estimate, not a subharmonic", clean, capped, std::nullopt},
        {"one sample", {0.5f}, loose, std::nullopt},
    };
    // One scratch serves all the cases, with windows of 1024 samples and of 1, so leftovers of an
    // earlier window must not reach a later result.
    YinScratch scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto estimate = estimate_yin_frame(c.window, 16000, c.thresholds, scratch);
        ASSERT_TRUE(estimate);
        // The outer layer carries an error, the inner one whether a pitch was found. This check
        // has to stop the case first, as `**estimate` below reads the inner value.
        ASSERT_EQ(estimate->has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_NEAR(cents_between(*c.expected, **estimate), 0.0, 15.0);  // noise moves the dip a little
        }
    }
    // A rate of zero yields no pitch rather than an error: the outer value is present and the
    // inner one empty.
    EXPECT_FALSE(*estimate_yin_frame(clean, 0, loose, scratch));
}

TEST(YinDetector, InputErrors) {
    const pcm::AudioBuffer take = make_take(44100, 4410, false, sine(220.0, 0.5));
    const pcm::AudioBuffer slow{pcm::ChannelLayout::mono(), std::vector<float>(100, 0.1f), 7999, false};
    // Rows with two faults at once fix the order of the checks: thresholds first, then the token,
    // then the audio. The slow take is refused for its rate with a live token, but reports
    // cancellation with a cancelled one.
    const struct {
        const char* name;
        const pcm::AudioBuffer& take;
        DetectionThresholds thresholds;
        bool cancelled;
        const char* text;
    } cases[] = {
        {"min_hz 15.99", take, {15.99f, 2000.0f, 0.5f, -65.0f, true}, false,
         "invalid pitch analysis input: invalid pitch range, confidence or level threshold"},
        {"thresholds are checked before the token", take, {200.0f, 100.0f, 0.5f, -65.0f, true}, true,
         "invalid pitch analysis input: invalid pitch range, confidence or level threshold"},
        {"7999 Hz take", slow, {}, false, "invalid pitch analysis input: expected nonempty audio at 8000 to 192000 Hz"},
        {"token before preparation", slow, {}, true, "pitch analysis cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const concurrency::CancelToken token = concurrency::new_cancel_token();
        if (c.cancelled) token.cancel();
        const auto track = detect_pitch_yin(c.take, c.thresholds, token, {});
        ASSERT_FALSE(track);
        EXPECT_EQ(track.error().message(), c.text);
    }
}

TEST(YinDetector, ProgressAndCancellation) {
    // The last 100 samples do not fill a hop and add no frame: 33380 / 256 is 130.4, giving 130.
    const pcm::AudioBuffer take = make_take(16000, 130 * 256 + 100, false, sine(220.0, 0.5));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    const auto track = detect_pitch_yin(take, {}, concurrency::new_cancel_token(),
                                        [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); });
    ASSERT_TRUE(track);
    EXPECT_EQ(track->frames.size(), 130u);
    // Progress is reported at the start, after each 64 frames and once more at the end, even
    // though 130 is no multiple of 64.
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 130}, {64, 130}, {128, 130}, {130, 130}}));

    // Cancelled from the progress report after frame 64: no further frame runs.
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    calls.clear();
    const auto cancelled = detect_pitch_yin(take, {}, token, [&](std::uint64_t done, std::uint64_t total) {
        calls.emplace_back(done, total);
        if (done == 64) token.cancel();
    });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, PitchAnalysisError::Kind::Cancelled);
    EXPECT_EQ(calls.back().first, 64u);
}

TEST(YinDetector, ShortTakeGivesOneFrame) {
    const pcm::AudioBuffer take = make_take(16000, 100, false, sine(440.0, 0.5));
    const auto track = detect(take);
    ASSERT_TRUE(track);
    // 100 samples are less than one hop, yet a take that is not empty still gets a frame, and
    // `source_frames` keeps the real length.
    ASSERT_EQ(track->frames.size(), 1u);
    EXPECT_EQ(track->source_frames, 100u);
}

TEST(YinDetector, RepeatsBitForBit) {
    const pcm::AudioBuffer take = make_take(22050, 22050, true, sine(330.0, 0.4));
    const auto a = detect(take);
    const auto b = detect(take);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(pitch_frames_equal(a->frames, b->frames));
}

TEST(YinDetector, SharedDetectorOnSeveralThreads) {
    const pcm::AudioBuffer take = make_take(44100, 11025, true, sine(247.0, 0.4));
    const YinDetector detector;
    const auto alone = detector.detect(take, {}, concurrency::new_cancel_token(), {});
    ASSERT_TRUE(alone);
    // Sized before the threads start, so that each thread writes its own element through a
    // reference that stays valid.
    std::vector<std::expected<PitchTrack, PitchAnalysisError>> results(4);
    {
        // Leaving this block joins the threads, which must happen before `results` is read below.
        std::vector<std::jthread> threads;
        for (auto& result : results) {
            threads.emplace_back([&] { result = detector.detect(take, {}, concurrency::new_cancel_token(), {}); });
        }
    }
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        EXPECT_TRUE(pitch_frames_equal(result->frames, alone->frames));
    }
}

}  // namespace
}  // namespace pitch
