// The rack processors' frames and setters allocate nothing, take no lock and
// make no system call; after an impulse no state of theirs is subnormal.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fx/compressor/studio_compressor.hpp"
#include "fx/dattorro_reverb.hpp"
#include "fx/delay/stereo_delay_engine.hpp"
#include "fx/modulation/ensemble_voices.hpp"
#include "fx/spatial/dimension_chorus.hpp"
#include "studio_test_support.hpp"
#include "test_support/system_call_guard.hpp"

namespace fx {
namespace {

// One instance of each processor plus the block buffers, all built with the Rack, so that run
// alone can be put under a guard. A frame goes through the compressor, the plate and the chorus in
// turn; the finished block of 512 is then processed in place by the stereo delay and by one
// ensemble per channel. State carries over from one call of run to the next.
struct Rack {
    StudioCompressor compressor = new_studio_compressor(48000.0f, {});
    StereoDelayEngine delay = new_stereo_delay_engine(1400.0f, 48000.0f);
    DattorroReverb plate = new_dattorro_reverb(48000.0f);
    DimensionChorus chorus = new_dimension_chorus(48000.0f);
    EnsembleVoices ensemble_left = new_ensemble_voices(48000.0f);
    EnsembleVoices ensemble_right = new_ensemble_voices(48000.0f);
    std::array<float, 512> left{};
    std::array<float, 512> right{};
    double sink = 0.0;

    // Every setter with changing values, then a block through every processor.
    void run(int blocks, bool impulse_only) {
        // b restarts at 0 with each call. v runs from 0 to 6, and the divisors 7, 4, 3 and 2 used
        // below repeat together after 84 blocks, so a run of 200 meets every combination at least
        // twice.
        for (int b = 0; b < blocks; ++b) {
            const float v = static_cast<float>(b % 7);
            // Impulse mode skips the setters and the resets, so whatever the caller configured
            // stays in force.
            if (!impulse_only) {
                set_compressor_detector(compressor, {-20 - v, 4 + v, 10, 120, 6, v});
                set_compressor_sidechain(compressor, {80 + v, 9000, 12 + v, 0.5f, 10, v, 0.5f, 0.5f + v / 14, b % 2 == 0});
                set_compressor_channels(compressor, v / 6);
                configure_stereo_delay(delay, {5 + v, 0.5f, 0.5f, 4000, 80, b % 2 == 0});
                configure_stereo_delay_now(delay, {5 + v, 0.5f, 0.5f, 4000, 80, b % 2 == 0});
                set_delay_filters_and_width(delay, 100 + v, 8000, 0.5 + v / 7);
                set_delay_offset(delay, v - 3);
                set_reverb_decay(plate, 0.5f + v / 20);
                set_reverb_damping(plate, v / 10);
                set_reverb_predelay(plate, 10 * v);
                set_reverb_mix(plate, 0.5f);
                set_reverb_diffusion(plate, 0.7f, 0.5f + v / 20);
                set_reverb_filters_and_width(plate, 100 + v, 9000, 1.2);
                DimensionChorusSettings s;
                s.base_delay_ms = 9 + v;
                s.voices = static_cast<std::uint8_t>(1 + b % 4);
                update_dimension_chorus_settings(chorus, s);
                set_dimension_chorus_enabled(chorus, b % 3 != 0, s);
                set_chorus_core_tempo(chorus.core, 100 + v);
                EnsembleSettings e{.voices = 1 + static_cast<std::uint64_t>(b % 4), .depth = v / 7};
                sanitize_ensemble_settings(ensemble_left, e);
                set_ensemble_settings_now(ensemble_right, e);
            }
            for (std::size_t n = 0; n < left.size(); ++n) {
                // In impulse mode the 1.0 comes at the first frame of every call, so each call
                // adds a new impulse to whatever still rings. Otherwise a sine of 0.01 radians a
                // frame runs on across the blocks, about 76 Hz at 48 kHz.
                const float x = impulse_only ? (b == 0 && n == 0 ? 1.0f : 0.0f) : std::sin(0.01f * (b * 512 + n));
                const CompressorFrame f = process_compressor_frame(compressor, x, -x);
                const auto out = crossfade_wet_frame(f, {x * f.gain[0], -x * f.gain[1]});
                const auto [pl, pr] = process_reverb_sample(plate, out[0], out[1]);
                const auto chorused = process_dimension_chorus_frame(chorus, pl, pr, pl, pr);
                left[n] = chorused[0];
                right[n] = chorused[1];
            }
            render_stereo_delay_block(delay, left, right);
            process_ensemble_block(ensemble_left, left);
            process_ensemble_block(ensemble_right, right);
            // Two samples of each block are summed. Once one of them is infinite or NaN the sum
            // stays non-finite, so a single check of sink after the run still sees it.
            sink += left[7] + right[300];
            // In a run of 200 this comes at b = 49, 99, 149 and 199, so three of the four resets
            // are followed by blocks that start from the reset state.
            if (!impulse_only && b % 50 == 49) {
                reset_studio_compressor(compressor);
                reset_stereo_delay_engine(delay);
                reset_reverb(plate);
                reset_dimension_chorus(chorus);
                reset_ensemble_voices(ensemble_left);
            }
        }
    }
};

TEST(RackRealTime, FramesAndSettersAllocateAndLockNothing) {
    // Construction stays outside the lambda: only the setters, frames, blocks and resets inside
    // run are held to the rule.
    Rack rack;
    fx_test::expect_no_allocation_or_lock([&] { rack.run(200, false); });
    EXPECT_TRUE(std::isfinite(rack.sink));
}

TEST(RackRealTime, FramesAndSettersMakeNoSystemCall) {
    Rack rack;
    EXPECT_TRUE(test_support::run_without_system_calls([&] { rack.run(200, false); }));
}

// The float overload below is needed as well: 1e-40f is subnormal as a float but an ordinary
// number once widened to double, so this test would miss it. NaN and infinity do not count as
// subnormal.
bool subnormal(double x) { return x != 0.0 && std::fabs(x) < std::numeric_limits<double>::min(); }
bool subnormal(float x) { return std::fpclassify(x) == FP_SUBNORMAL; }

bool any_subnormal(const FilterPair& p) {
    for (const FilterStage* s : {&p.high_pass, &p.low_pass}) {
        for (double v : {s->state_left, s->state_right, s->coefficient.current, s->enable.current}) {
            if (subnormal(v)) return true;
        }
    }
    return false;
}

bool any_subnormal(const SampleHistory& h) {
    for (float v : h.samples) {
        if (subnormal(v)) return true;
    }
    return false;
}

// The states of every processor that decay towards 0 after an impulse.
std::vector<std::string> subnormal_states(const Rack& r) {
    std::vector<std::string> found;
    // Names are collected so that a failed comparison prints which states were hit. A name can
    // appear more than once, for instance once per plate lane.
    const auto check = [&](bool is, const char* name) {
        if (is) found.push_back(name);
    };
    for (const Compressor* s : {&r.compressor.linked, &r.compressor.left, &r.compressor.right}) {
        check(subnormal(s->envelope_db) || subnormal(s->auto_release_level), "compressor envelope");
    }
    check(subnormal(r.compressor.detector.mean_square_left) || subnormal(r.compressor.detector.mean_square_right),
          "compressor mean square");
    check(any_subnormal(r.compressor.detector.key_filter), "compressor key filter");
    check(subnormal(r.delay.lowpass_left) || subnormal(r.delay.lowpass_right), "delay feedback low-pass");
    check(any_subnormal(r.delay.left) || any_subnormal(r.delay.right), "delay histories");
    check(any_subnormal(r.delay.wet.filter), "delay wet filters");
    for (std::size_t k = 0; k < 4; ++k) {
        check(subnormal(r.plate.damping_state[k]) || subnormal(r.plate.dc_state[k]), "plate lane filters");
        check(any_subnormal(r.plate.lane_delays[k]) || any_subnormal(r.plate.lane_allpasses[k]), "plate lanes");
    }
    check(any_subnormal(r.plate.wet.filter), "plate wet filters");
    check(any_subnormal(r.chorus.core.left) || any_subnormal(r.chorus.core.right), "chorus histories");
    check(any_subnormal(r.chorus.core.wet.filter), "chorus wet filters");
    check(any_subnormal(r.ensemble_left.history), "ensemble history");
    return found;
}

TEST(RackRealTime, NoStateIsSubnormalAfterAnImpulse) {
    Rack rack;
    set_compressor_detector(rack.compressor, {-60, 4, 1, 5, 0, 0});
    set_compressor_sidechain(rack.compressor, {.key_low_cut_hz = 50, .rms_blend = 1, .stereo_link = 0.5f});
    configure_stereo_delay_now(rack.delay, {2, 0.3f, 1, 4500, 0, true});
    set_delay_filters_and_width(rack.delay, 100, 6000, 1);
    set_reverb_decay(rack.plate, 0.3f);
    set_reverb_filters_and_width(rack.plate, 100, 6000, 1);
    set_dimension_chorus_enabled(rack.chorus, true, {});
    for (int second = 0; second < 4; ++second) {
        // 94 blocks of 512 are 48128 frames, 1.003 s at 48 kHz. Nothing is reset in between, so
        // each check sees the tail of its own impulse plus whatever is left of the earlier ones.
        rack.run(94, true);  // about a second each
        EXPECT_EQ(subnormal_states(rack), std::vector<std::string>{}) << "after second " << second + 1;
    }
}

}  // namespace
}  // namespace fx
