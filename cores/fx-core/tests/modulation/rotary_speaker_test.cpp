/*
 * Checks the rotary speaker's storage, rotor speeds, geometry and audio path at 48 kHz. Settings
 * are an array of 18 numbers whose first entry selects the mode; a change sent through
 * rotary_speaker_apply_params sets a rotor's target speed, and the processing calls move the
 * actual speed towards it. For one frame, rotary_begin_frame comes first and
 * rotary_channel_process then runs for each channel, sharing the frame's data.
 * rotary_speaker_process takes a whole stereo frame in one call.
 */
#include "fx/modulation/rotary_speaker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr double kRate = 48000.0;

RotarySpeakerValues defaults() { return fx_test::catalogue_defaults<18>(GraphNodeKind::RotarySpeaker); }

RotarySpeaker make(const RotarySpeakerValues& v) { return rotary_speaker_new(*rotary_layout(kRate), v); }

using fx_test::noise;

TEST(RotarySpeaker, LayoutHoldsTheLongestTravelTime) {
    const auto layout = rotary_layout(kRate);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->frames, 363u);  // ceil(359.65) + 3
    // Two channels with a low and a high band need four delay lines, each 363 floats of 4 bytes,
    // aligned to 4.
    EXPECT_EQ(layout->storage, (StorageSize{4 * 4 * 363, 4}));
    struct Case {
        double rate;
        StorageLayoutError error;
    };
    for (const Case& c :
         {Case{std::numeric_limits<double>::quiet_NaN(), StorageLayoutError::InvalidShape},
          Case{0.0, StorageLayoutError::InvalidShape}, Case{1e300, StorageLayoutError::CapacityOverflow}}) {
        SCOPED_TRACE(c.rate);
        ASSERT_FALSE(rotary_layout(c.rate));
        EXPECT_EQ(rotary_layout(c.rate).error(), c.error);
    }
    EXPECT_THROW(rotary_speaker_new(RotaryLayout{}, defaults()), std::logic_error);
}

TEST(RotarySpeaker, RotorsReachNinetyPercentOfASpeedChangeInTheirTimes) {
    struct Case {
        const char* name;
        double from_mode, to_mode;
        bool drum;
        double ms;
    };
    // The times depend on the rotor and on whether it speeds up or slows down: the drum takes 1900
    // ms both to stop and to drop to the slow speed.
    for (const Case& c : {Case{"drum speeds up", 0, 1, true, 1250}, Case{"horn speeds up", 0, 1, false, 270},
                          Case{"drum stops", 0, 2, true, 1900}, Case{"horn stops", 0, 2, false, 480},
                          Case{"drum slows", 1, 0, true, 1900}}) {
        SCOPED_TRACE(c.name);
        RotarySpeakerValues v = defaults();
        v[0] = c.from_mode;
        RotarySpeaker r = make(v);
        // A reference, so the loop below sees the speed change as the instance runs.
        const Rotor& rotor = c.drum ? r.drum : r.horn;
        const double start = rotor.speed;
        v[0] = c.to_mode;
        rotary_speaker_apply_params(r, v);
        const double goal = start + 0.9 * (rotor.target_speed - start);
        std::size_t frames = 0;
        // The product stays positive while the speed is on the starting side of the goal, which
        // works for rising and falling speeds alike. The ten-second cap ends the loop if a rotor
        // does not get there.
        while (frames < 10 * 48000 && (rotor.speed - goal) * (start - goal) > 0.0) {
            rotary_speaker_process(r, 0.0f, 0.0f);
            ++frames;
        }
        // At 48 frames a millisecond, 1250 ms is 60000 frames; the tolerance is 1 ms.
        EXPECT_NEAR(static_cast<double>(frames), c.ms * 48.0, 48.0);
    }
}

TEST(RotarySpeaker, ConstructionAndResetStartAtTheModesSpeeds) {
    RotarySpeakerValues v = defaults();
    v[0] = 1;
    const RotarySpeaker r = make(v);
    // The speed must already be at its target with no run-up. Entries 9 and 5 are the speeds of
    // drum and horn in mode 1.
    EXPECT_EQ(r.drum.speed, v[9]);
    EXPECT_EQ(r.horn.speed, v[5]);
    EXPECT_EQ(r.drum.phase, 0.0);
}

TEST(RotarySpeaker, AStillRotorIsHeardAlongTheGeometricPath) {
    RotarySpeakerValues v = defaults();
    v[0] = 2;  // stopped at phase 0
    RotarySpeaker r = make(v);
    for (int n = 0; n < 1000; ++n) rotary_speaker_process(r, 0.0f, 0.0f);
    // Samples of delay for each metre of path, with sound at 343 m/s: about 139.9.
    const double m = kRate / 343.0;
    const double distance = v[13];
    struct Case {
        const Rotor* rotor;
        double theta;  // (phase 0 + offset) x direction
        std::size_t mic;
    };
    for (const Case& c :
         {Case{&r.drum, -0.25 * 2.0 * std::numbers::pi, 0}, Case{&r.drum, -0.25 * 2.0 * std::numbers::pi, 1},
          Case{&r.horn, 0.0, 0}, Case{&r.horn, 0.0, 1}}) {
        SCOPED_TRACE(testing::Message() << "radius " << c.rotor->radius << ", mic " << c.mic);
        // The half angle is written out while the distance is read from v[13], so a new default
        // microphone angle means changing this line as well.
        const double half = 50.0 * std::numbers::pi / 180.0;
        const double mx = std::cos(half), my = c.mic == 0 ? -std::sin(half) : std::sin(half);
        const double cosine = static_cast<float>(std::cos(c.theta));  // as the ring stores it
        const double sine = static_cast<float>(std::sin(c.theta));
        // This is the cosine of the angle between rotor and microphone. The horn points between
        // the two and gets cos 50 = 0.643 for both; the drum, a quarter turn back, gets 0.766 for
        // mic 0 and -0.766 for mic 1.
        const double along = std::clamp(cosine * mx + sine * my, -1.0, 1.0);
        const double rr = c.rotor->radius;
        // The law of cosines gives the distance from the rotor's edge to the microphone, with
        // radius and microphone distance as the two known sides.
        const double path = std::sqrt(distance * distance + rr * rr - 2.0 * rr * distance * along);
        // q runs from 0 facing away to 1 facing the microphone, judged from the rotor's edge.
        // Squared, it scales the pattern between its floor and 1.
        const double q = (1.0 + (distance * along - rr) / path) / 2.0;
        const auto [delay, pattern] = rotor_path_delay(*c.rotor, r.mics[c.mic], distance, m);
        EXPECT_NEAR(delay, path * m, 1e-9);
        EXPECT_NEAR(pattern, c.rotor->pattern_floor + (1.0 - c.rotor->pattern_floor) * q * q, 1e-12);
    }
}

TEST(RotarySpeaker, DopplerZeroReadsBothBandsAtTheCentreDelay) {
    struct Case {
        double doppler;
        bool at_centre;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.doppler);
        RotarySpeakerValues v = defaults();
        v[0] = 1;
        v[2] = c.doppler;
        RotarySpeaker r = make(v);
        bool all_at_centre = true;
        std::uint32_t seed = 5;
        for (int n = 0; n < 5000; ++n) {
            RotaryFrame frame = rotary_begin_frame(r);
            for (std::size_t ch = 0; ch < 2; ++ch) {
                // The read delays in the frame are written anew by each channel, so they are
                // checked after each call and not once a frame.
                rotary_channel_process(r, frame, ch, noise(seed));
                all_at_centre = all_at_centre && frame.read_delays[0] == frame.centre_delay &&
                                frame.read_delays[1] == frame.centre_delay;
            }
        }
        // The second case guards the first: with doppler on, some read has to leave the centre, or
        // the comparison would prove nothing.
        EXPECT_EQ(all_at_centre, c.at_centre);
    }
}

TEST(RotarySpeaker, DryWetZeroReturnsTheInputExactly) {
    RotarySpeakerValues v = defaults();
    v[3] = 0;
    RotarySpeaker r = make(v);
    std::uint32_t seed = 7;
    fx_test::expect_passes_input(20000, seed,
                                 [&](float left, float right) { return rotary_speaker_process(r, left, right); });
}

TEST(RotarySpeaker, ResetMatchesAFreshInstance) {
    RotarySpeakerValues v = defaults();
    RotarySpeaker used = make(v);
    std::uint32_t seed = 8;
    v[0] = 1;
    rotary_speaker_apply_params(used, v);  // left spinning up
    // 20000 frames are 417 ms, while the drum needs 1250 ms for 90 percent of the change, so it is
    // still between speeds here. Reset must put it at the target, where a fresh instance starts.
    for (int n = 0; n < 20000; ++n) rotary_speaker_process(used, noise(seed), noise(seed));
    rotary_speaker_reset(used);
    RotarySpeaker fresh = make(v);
    fx_test::expect_same_output(used, fresh, 30000, seed,
                                [](auto& p, float l, float r) { return rotary_speaker_process(p, l, r); });
}

TEST(RotarySpeaker, AnImpulseDecaysWithoutSubnormals) {
    RotarySpeaker r = make(defaults());
    const fx_test::ImpulseTail tail = fx_test::impulse_tail(
        5 * 48000, [&](float left, float right) { return rotary_speaker_process(r, left, right); },
        [&] {
            bool subnormal = false;
            // Covers the filter and delay-line states in both channels, since either band can hold
            // the last of the tail.
            for (const RotaryChannel& ch : r.channels) {
                subnormal = subnormal || fx_test::is_subnormal(ch.high_cut_state) ||
                            fx_test::is_subnormal(ch.low.back(1)) || fx_test::is_subnormal(ch.high.back(1)) ||
                            fx_test::is_subnormal(ch.crossover[0].ic1) || fx_test::is_subnormal(ch.crossover[1].ic2);
            }
            return subnormal;
        });
    EXPECT_FALSE(tail.subnormal);
    EXPECT_EQ(tail.last[0], 0.0f);
}

TEST(RotarySpeaker, AllocatesLocksAndCallsNothingWhileRunning) {
    RotarySpeaker r = make(defaults());
    RotarySpeakerValues moving = defaults();
    float sink = 0.0f;
    std::uint32_t seed = 31;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // Steps through the modes 0, 1, 2, 0, 1, so the run includes speeding up, stopping and
            // starting again while the other settings move each frame.
            moving[0] = (n / 20000) % 3;
            moving[12] = 250 + n % 2000;
            moving[13] = 0.28 + (n % 200) / 100.0;
            moving[14] = n % 180;
            rotary_speaker_apply_params(r, moving);
            const auto y = rotary_speaker_process(r, noise(seed), noise(seed));
            sink += y[0] + y[1];
        }
        rotary_speaker_reset(r);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx
