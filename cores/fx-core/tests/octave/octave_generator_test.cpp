/*
 * Checks a pitch-tracking generator that adds voices below the played note. A detector working at
 * a reduced rate reports a pitch once per hop, two reports in a row set the target frequency, and
 * the voice glides to it while an amplitude follows the level. The tests watch this sequence
 * through the generator's fields as well as its output. Several of them depend on timing, with one
 * hop being 11 detector samples of 16 input frames each, or 176 frames.
 */
#include "fx/octave/octave_generator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

OctaveValues defaults() { return fx_test::catalogue_defaults<15>(GraphNodeKind::Octave); }

float tone(int n, double hz, double amplitude) {
    return float(amplitude * std::sin(2.0 * std::numbers::pi * hz * n / kRate));
}

TEST(OctaveDetector, LayoutFollowsTheRate) {
    const OctaveDetector d = new_octave_detector(kRate);
    // The rate is divided by a whole number: 48000 / 16 = 3000, 44100 / 14 = 3150 and 8000 / 2 =
    // 4000. At 3000 Hz the window of 108 samples spans 36 ms and the hop of 11 about 3.7 ms.
    EXPECT_EQ(d.detector_rate, 3000.0);
    EXPECT_EQ(d.decimation, 16u);
    EXPECT_EQ(d.window, 108u);
    EXPECT_EQ(d.hop, 11u);
    EXPECT_EQ(d.lag_count, 138u);
    EXPECT_EQ(new_octave_detector(44100).detector_rate, 3150.0);
    EXPECT_EQ(new_octave_detector(8000).detector_rate, 4000.0);
}

TEST(OctaveGenerator, UnchangedValuesComputeNothingAgain) {
    OctaveGenerator g = new_octave_generator(kRate, defaults());
    g.attack_coefficient = 0.5;  // markers: recomputing would overwrite them
    g.voice_lowpass_coefficient = 0.25f;
    configure_octave_generator(g, defaults());
    EXPECT_EQ(g.attack_coefficient, 0.5);
    EXPECT_EQ(g.voice_lowpass_coefficient, 0.25f);
    OctaveValues changed = defaults();
    changed[14] = 0;
    configure_octave_generator(g, changed);
    // A glide time of 0 gives a coefficient of 1, which moves the voice all the way to its target
    // in one step. The attack marker must survive, as its own value did not change.
    EXPECT_EQ(g.glide_coefficient, 1.0);
    EXPECT_EQ(g.attack_coefficient, 0.5);
}

TEST(OctaveGenerator, AllocatesLocksAndCallsNothingWhileRunning) {
    OctaveGenerator g = new_octave_generator(kRate, defaults());
    OctaveValues moving = defaults();
    float sink = 0.0f;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            moving[7] = 2000 + n % 800;
            configure_octave_generator(g, moving);
            // The left tone climbs by 20 Hz every 20000 frames, from 110 to 190 Hz, so the tracker
            // meets new pitches during the measured run.
            const auto out = process_octave_frame(g, tone(n, 110 + (n / 20000) * 20, 0.3), tone(n, 110, 0.2));
            sink += out[0] + out[1];
        }
        reset_octave_generator(g);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(OctaveGenerator, ResetMatchesAFreshInstance) {
    OctaveGenerator used = new_octave_generator(kRate, defaults());
    for (int n = 0; n < 20000; ++n) process_octave_frame(used, tone(n, 98, 0.4), tone(n, 98, 0.4));
    reset_octave_generator(used);
    OctaveGenerator fresh = new_octave_generator(kRate, defaults());
    for (int n = 0; n < 20000; ++n) {
        // The pitch differs from the 98 Hz used before the reset, so a lock, envelope or filter
        // state left from it would make the two outputs differ.
        const float x = tone(n, 123, 0.3);
        const auto a = process_octave_frame(used, x, -x);
        const auto b = process_octave_frame(fresh, x, -x);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << "frame " << n;
    }
}

TEST(OctaveGenerator, ImpulseDecaysToExactSilence) {
    OctaveGenerator g = new_octave_generator(kRate, defaults());
    bool subnormal = false;
    std::array<float, 2> out{};
    for (int n = 0; n < 10 * 48000 + 1; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        out = process_octave_frame(g, x, x);
        subnormal = subnormal || fx_test::is_subnormal(out[0]) || fx_test::is_subnormal(out[1]);
    }
    // These states are read once, after ten seconds of silence, whereas the output is checked on
    // every frame.
    for (double s : {g.level_envelope, g.amplitude}) subnormal = subnormal || fx_test::is_subnormal(s);
    for (float s : {g.subsonic_states[0], g.subsonic_states[1], g.voice_lowpass_state}) {
        subnormal = subnormal || fx_test::is_subnormal(s);
    }
    EXPECT_FALSE(subnormal);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(OctaveGenerator, SilentVoicesAndUnityDryReturnTheInput) {
    OctaveValues v = defaults();
    v[1] = v[2] = v[3] = 0;
    OctaveGenerator g = new_octave_generator(kRate, v);
    for (int n = 0; n < 20000; ++n) {
        // The channels carry different tones, so swapping or mixing them would break the exact
        // match.
        const std::array x{tone(n, 110, 0.5), tone(n, 220, 0.25)};
        ASSERT_EQ(process_octave_frame(g, x[0], x[1]), x) << "frame " << n;
    }
}

TEST(OctaveGenerator, LocksOnTheSecondReportAndSynthesisesTheOctavesBelow) {
    OctaveValues v = defaults();
    v[0] = 0;  // no dry
    v[2] = 0;  // one octave down only, a pure sine
    v[4] = 0;
    v[6] = 0;
    OctaveGenerator g = new_octave_generator(kRate, v);
    long first_pending = -1, locked = -1;
    int crossings = 0;
    float previous = 0.0f;
    for (int n = 0; n < 96000; ++n) {
        const float y = process_octave_frame(g, tone(n, 110, 0.3), tone(n, 110, 0.3))[0];
        // The first report is only held as pending and the target has to stay 0, so a single stray
        // detection cannot start a voice.
        if (first_pending < 0 && g.has_pending) {
            first_pending = n;
            EXPECT_EQ(g.target_frequency, 0.0f);
        }
        if (locked < 0 && g.target_frequency > 0.0f) locked = n;
        // Counting begins after one second, when the voice has settled, and covers exactly one
        // second.
        if (n >= 48000) {
            crossings += (previous < 0.0f) != (y < 0.0f);
            previous = y;
        }
    }
    ASSERT_GE(first_pending, 0);
    // Both frames are recorded at the moment the fields change, so their distance is exactly the
    // 176 frames between two reports.
    EXPECT_EQ(locked - first_pending, 11 * 16);  // one hop later
    // The voice frequency holds the detected pitch of about 110 Hz, and the octaves are its half
    // and quarter. Both tolerances are 0.5%.
    EXPECT_NEAR(g.voice_frequency / 2, 55.0, 0.275);
    EXPECT_NEAR(g.voice_frequency / 4, 27.5, 0.1375);
    // A sine changes sign twice per cycle, so 55 Hz gives about 110 sign changes; the tolerance of
    // 1 allows two more or fewer.
    EXPECT_NEAR(crossings / 2.0, 55.0, 1.0);  // one second of the 55 Hz voice
}

TEST(OctaveGenerator, ToneAboveTheTrackingRangeMakesNoVoice) {
    OctaveGenerator g = new_octave_generator(kRate, defaults());
    for (int n = 0; n < 48000; ++n) {
        process_octave_frame(g, tone(n, 600, 0.3), tone(n, 600, 0.3));
        // A 600 Hz tone also repeats at the period of 300 Hz, so a period search could mistake it
        // for a lower note. An amplitude of exactly 0 on each frame shows that no voice ever
        // starts.
        ASSERT_EQ(g.amplitude, 0.0) << "frame " << n;
    }
}

TEST(OctaveGenerator, QuietInputFadesWithTheReleaseKeepingTheFrequency) {
    struct Case {
        double glide_ms;
    };
    for (const Case c : {Case{14}, Case{0}}) {
        SCOPED_TRACE(c.glide_ms);
        OctaveValues v = defaults();
        v[14] = c.glide_ms;
        OctaveGenerator g = new_octave_generator(kRate, v);
        int n = 0;
        for (; n < 24000; ++n) process_octave_frame(g, tone(n, 110, 0.3), tone(n, 110, 0.3));
        ASSERT_GT(g.amplitude, 0.1);
        // A new pitch: glide 0 jumps to the target on the frame it is locked.
        float locked_at = g.target_frequency;
        bool relocked = false;
        for (; n < 48000; ++n) {
            process_octave_frame(g, tone(n, 130, 0.3), tone(n, 130, 0.3));
            // The target can drop to 0 while the pitch changes; only a new value above 0 counts as
            // a fresh lock.
            if (g.target_frequency != locked_at && g.target_frequency > 0.0f) {
                locked_at = g.target_frequency;
                relocked = true;
                if (c.glide_ms == 0) {
                    ASSERT_EQ(g.voice_frequency, double(g.target_frequency));
                } else {
                    // With a 14 ms glide the voice must still be on its way to the new target on
                    // the frame of the lock.
                    ASSERT_NE(g.voice_frequency, double(g.target_frequency));
                }
            }
        }
        ASSERT_TRUE(relocked);
        // At -80 dBFS, below the note floor, the lock lets go once the level
        // has fallen; from then on the amplitude follows the release time
        // constant (100 ms) and the frequency stays.
        auto quiet = [&] { return process_octave_frame(g, tone(n, 130, 1e-4), tone(n, 130, 1e-4)); };
        // For a sine the mean square is half the squared peak, so sqrt(2 * level) recovers the
        // peak amplitude for comparison with the note floor. The loop count bounds the wait.
        for (int k = 0; k < 48000 && std::sqrt(2.0 * g.level_envelope) >= g.note_floor; ++k, ++n) quiet();
        // Locks change only when the detector reports, so one full hop is needed after the level
        // has fallen.
        for (int k = 0; k < 11 * 16; ++k, ++n) quiet();  // one more report
        ASSERT_EQ(g.target_frequency, 0.0f);
        const double frequency = g.voice_frequency;
        const double start = g.amplitude;
        // The fade has to start from a sounding voice, or the ratio below would divide by zero.
        ASSERT_GT(start, 0.0);
        for (int k = 0; k < 4800; ++k, ++n) quiet();
        // 4800 frames are 100 ms, one release time constant, so about 0.368 of the starting
        // amplitude remains.
        EXPECT_NEAR(g.amplitude / start, std::exp(-1.0), 0.01);
        EXPECT_EQ(g.voice_frequency, frequency);
    }
}

}  // namespace
}  // namespace fx
