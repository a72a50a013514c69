/*
 * Checks the reference tone from its samples to the device, and the audition's meter levels. The
 * tone is first rendered alone and measured for length, pitch, envelope and refused input. It is
 * then played through a slot on a null device, where the capture must equal a separate rendering
 * and the stream log shows when outputs start and end. The meter test needs no device: it passes
 * small hand-made previews straight to the level function.
 */
#include "engine/playback/reference_tone.hpp"

#include "playback/playback_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine {
namespace {

// |DFT| of `x` at `hz`.
double magnitude_at(const std::vector<float>& x, double hz, double rate) {
    // Correlates the samples with a cosine and a sine at `hz`. The sum is not normalised, so
    // results compare only between frequencies of the same samples.
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        re += x[i] * std::cos(phase);
        im -= x[i] * std::sin(phase);
    }
    return std::hypot(re, im);
}

// The three-harmonic wave of 440 Hz before its envelope, in double.
double wave_440(std::size_t i, double rate) {
    // The weights 0.72, 0.2 and 0.08 add up to 1, so the wave never exceeds 0.22.
    const double w = 2.0 * M_PI * 440.0 * static_cast<double>(i) / rate;
    return 0.22 * (0.72 * std::sin(w) + 0.2 * std::sin(2.0 * w) + 0.08 * std::sin(3.0 * w));
}

TEST(ReferenceTone, A440At44100HasItsLengthFundamentalAndFadeIn) {
    auto tone = render_reference_tone(69.0f, 440.0f, 44100);
    ASSERT_TRUE(tone) << tone.error().message();
    EXPECT_EQ(tone->layout, pcm::ChannelLayout::mono());
    EXPECT_EQ(tone->sample_rate, 44100u);
    // 0.17 s at 44100 Hz is 7497 samples.
    ASSERT_EQ(tone->samples.size(), 7497u);
    EXPECT_EQ(tone->samples[0], 0.0f);

    double best_hz = 0.0;
    double best = 0.0;
    // The scan takes in the harmonics at 880 and 1320 Hz, so the fundamental must outweigh them,
    // not merely be present.
    for (double hz = 200.0; hz <= 1400.0; hz += 10.0) {
        const double m = magnitude_at(tone->samples, hz, 44100.0);
        if (m > best) {
            best = m;
            best_hz = hz;
        }
    }
    EXPECT_EQ(best_hz, 440.0);

    // The envelope read back from the samples: 529/529.2 one sample before
    // full level, then 1 until the fade-out (R = 2866.5 samples) begins.
    // Tolerance: the samples are computed in 32-bit float.
    auto envelope = [&](std::size_t i) { return tone->samples[i] / wave_440(i, 44100.0); };
    // The range straddles the end of the fade-in and stops before the fade-out, which starts at
    // 7497 - 2866.5 = 4630.5.
    for (std::size_t i = 500; i < 4000; ++i) {
        // Near a zero crossing the division would magnify the float rounding of the sample, so
        // those points are skipped.
        if (std::abs(wave_440(i, 44100.0)) < 0.05) continue;
        // Sample 500 is expected at 0.945 of full level, 529 at 0.9996, and 530 onwards at 1.
        const double expected = i < 530 ? static_cast<double>(i) / 529.2 : 1.0;
        ASSERT_NEAR(envelope(i), expected, 2e-4) << "sample " << i;
    }
}

TEST(ReferenceTone, PitchIsClampedToTheKeyboardRange) {
    struct Case {
        float pitch;
        float played_as;
    };
    // Each pitch is compared with a rendering at the limit itself, so the samples must be
    // identical, not just close.
    for (const Case c : {Case{120.0f, 108.0f}, Case{10.0f, 24.0f}}) {
        SCOPED_TRACE(c.pitch);
        auto tone = render_reference_tone(c.pitch, 440.0f, 44100);
        auto expected = render_reference_tone(c.played_as, 440.0f, 44100);
        ASSERT_TRUE(tone && expected);
        EXPECT_EQ(tone->samples, expected->samples);
    }
}

TEST(ReferenceTone, BadFrequenciesAreRefused) {
    struct Case {
        const char* name;
        float pitch;
        float concert;
        std::uint32_t rate;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"concert pitch 0", 69.0f, 0.0f, 44100},   {"negative concert pitch", 69.0f, -440.0f, 44100},
        {"NaN pitch", nan, 440.0f, 44100},         {"infinite pitch", inf, 440.0f, 44100},
        {"infinite concert pitch", 69.0f, inf, 44100}, {"rate 7999", 69.0f, 440.0f, 7999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tone = render_reference_tone(c.pitch, c.concert, c.rate);
        ASSERT_FALSE(tone);
        EXPECT_EQ(tone.error().message(), "invalid input: invalid reference tone frequency");
    }
    // Together with the refused 7999 this pins the lowest accepted rate at exactly 8000.
    EXPECT_TRUE(render_reference_tone(69.0f, 440.0f, 8000));
}

TEST(ReferenceTone, PlaysBitForBitOnItsOwnOutput) {
    auto host = std::make_shared<testing::ProbeHost>(testing::device_at(44100));
    testing::TestClock clock;
    ReferenceToneSlot slot;
    ASSERT_TRUE(play_reference_tone(slot, testing::environment_of(host, clock), 69.0f, 440.0f));
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->stream.sample_rate, 44100u);
    // 8192 frames outlast the 7497 of the tone, so the last 695 must be silent.
    ASSERT_TRUE(host->null.run_frames(8192));
    const std::vector<float> captured = testing::captured_floats(host->null);
    const auto tone = render_reference_tone(69.0f, 440.0f, 44100);
    ASSERT_GE(captured.size(), 2 * 8192u);
    for (std::size_t i = 0; i < 8192; ++i) {
        // The tone is mono, and each of its samples must reach both device channels unchanged.
        const float expected = i < tone->samples.size() ? tone->samples[i] : 0.0f;
        ASSERT_EQ(captured[2 * i], expected) << "frame " << i;
        ASSERT_EQ(captured[2 * i + 1], expected) << "frame " << i;
    }

    // A second tone replaces the first output.
    ASSERT_TRUE(play_reference_tone(slot, testing::environment_of(host, clock), 60.0f, 440.0f));
    // The order matters: the first stream is dropped before the second starts, so two tones do not
    // sound together.
    EXPECT_EQ(host->log->snapshot(), (std::vector<std::string>{"start 0", "drop 0", "start 1"}));
    // A refused tone leaves the slot empty.
    EXPECT_FALSE(play_reference_tone(slot, testing::environment_of(host, clock), 60.0f, 0.0f));
    // The second tone's output is gone as well, although no new one took its place.
    EXPECT_FALSE(slot);
}

TEST(ReferenceTone, MeterLevels) {
    auto stereo = [](std::vector<float> samples, std::uint32_t rate) {
        return testing::preview(
            testing::shared(pcm::AudioBuffer{pcm::ChannelLayout::stereo(), std::move(samples), rate, false}));
    };
    auto mono = [](std::vector<float> samples, std::uint32_t rate) {
        return testing::preview(
            testing::shared(pcm::AudioBuffer{pcm::ChannelLayout::mono(), std::move(samples), rate, false}));
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<playback::PreviewChannels> tracks;
        std::vector<float> gains;
        std::uint64_t frames_played;
        float left;
        float right;
    };
    std::vector<float> long_track(2 * 1000, 0.1f);
    // Samples are interleaved, so index 1200 is the left channel of frame 600; the right channel
    // stays at 0.1.
    long_track[2 * 600] = 0.9f;  // beyond the 512-frame window from 0
    // Each level is a track's absolute peak times its gain, summed over tracks and capped at 1. In
    // the first case the left peak 0.8 times 0.5 gives 0.4. In the second, 0.7 and -0.7 add to 1.4
    // instead of cancelling, and are capped. Position 1200 at 48000 Hz is frame 600 of a 24000 Hz
    // track, where the window meets the 0.9. In the last case the track without a left channel is
    // dropped whole, its right 0.8 included, which leaves the mono 0.25.
    const Case cases[] = {
        {"gain scales the peak", {stereo({0.8f, 0.2f, -0.3f, -0.6f}, 48000)}, {0.5f}, 0, 0.4f, 0.3f},
        {"sum is capped", {stereo({0.7f, 0.7f}, 48000), stereo({-0.7f, 0.7f}, 48000)}, {1.0f, 1.0f}, 0, 1.0f, 1.0f},
        {"past the end", {stereo({0.8f, 0.8f}, 48000)}, {1.0f}, 1, 0.0f, 0.0f},
        {"mono feeds both", {mono({0.25f, -0.5f}, 48000)}, {1.0f}, 0, 0.5f, 0.5f},
        {"window of 512 frames", {stereo(long_track, 48000)}, {1.0f}, 0, 0.1f, 0.1f},
        {"position at the track's rate", {stereo(long_track, 24000)}, {1.0f}, 1200, 0.9f, 0.1f},
        {"NaN and silent gains skipped", {stereo({nan, 0.5f}, 48000), stereo({0.9f, 0.9f}, 48000)},
         {1.0f, 0.0f}, 0, 0.0f, 0.5f},
        {"a preview of another shape is left out",
         {{nullptr, stereo({0.8f, 0.8f}, 48000).right}, mono({0.25f}, 48000)},
         {1.0f, 1.0f}, 0, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [left, right] = audition_meter_levels(c.tracks, c.gains, 1.0f, 48000, c.frames_played);
        EXPECT_FLOAT_EQ(left, c.left);
        EXPECT_FLOAT_EQ(right, c.right);
    }
}

}  // namespace
}  // namespace engine
