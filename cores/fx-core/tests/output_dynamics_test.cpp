/*
 * Exercises the output stage that runs a compressor and then a peak guard over stereo frames. Each
 * test builds a stage from a sample rate and settings, feeds it one frame at a time and compares
 * the returned frames, or the stage's own fields, with expected numbers. The stage is a plain
 * value that carries its envelope and guard gain from call to call, so results depend on what was
 * fed before. Reset, reconfiguring and copying are tested by running two stages over the same
 * input and demanding identical output. Most comparisons are exact, so a change in the order of
 * float operations can fail them.
 */
#include "fx/output_dynamics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace fx {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kRate = 48000.0f;

// Fills the fields the compressor tests vary and pins the rest. The 0.01 ms attack is about half a
// frame at 48 kHz (0.48), so the envelope settles within a few frames. The ceiling of 1 keeps the
// guard idle as long as the compressed signal stays within full scale. Release is left at its
// default.
OutputDynamicsSettings compressor_settings(float threshold_db, float ratio, float knee_db, float makeup_db) {
    OutputDynamicsSettings s;
    s.compressor_enabled = 1;
    s.threshold_db = threshold_db;
    s.ratio = ratio;
    s.attack_ms = 0.01f;
    s.knee_db = knee_db;
    s.makeup_db = makeup_db;
    s.ceiling = 1.0f;
    return s;
}

// The stage is taken by reference, so a second call continues from the state the first one left
// behind.
std::vector<OutputFrame> run(OutputDynamics& stage, const std::vector<OutputFrame>& input) {
    std::vector<OutputFrame> out;
    for (const OutputFrame& f : input) out.push_back(process_output_dynamics(stage, f.left, f.right));
    return out;
}

// Stereo material that drives compressor and guard: loud then quiet, or
// quiet first so that left-over state shows.
std::vector<OutputFrame> burst(bool quiet_first = false) {
    std::vector<OutputFrame> frames;
    for (int i = 0; i < 2000; ++i) {
        // The comparison flips the order of the halves: frame 0 is loud (1.5) by default, while
        // with quiet_first true != true gives 0.05 and the loud half starts at frame 1000.
        const float amplitude = (i < 1000) != quiet_first ? 1.5f : 0.05f;
        frames.push_back({amplitude * std::sin(0.05f * i), -amplitude * std::cos(0.031f * i)});
    }
    return frames;
}

TEST(OutputDynamics, SquareWaveSitsExactlyAtTheCeiling) {
    OutputDynamics stage = new_output_dynamics(kRate, {});
    for (int i = 0; i < 4800; ++i) {
        // Integer division changes the sign every 24 frames, a 1 kHz square at 48 kHz. Its
        // magnitude is constantly 1, so the guard must hold a gain of exactly 0.95 with no ripple
        // at the edges.
        const float x = (i / 24) % 2 ? -1.0f : 1.0f;
        const OutputFrame out = process_output_dynamics(stage, x, x);
        ASSERT_EQ(out.left, 0.95f * x) << "frame " << i;
        ASSERT_EQ(out.right, 0.95f * x) << "frame " << i;
    }
}

TEST(OutputDynamics, NonFiniteSamplesBecomeSilence) {
    // Both paths are covered, because a NaN that entered the compressor's envelope or the guard's
    // gain would spoil later frames as well.
    for (std::uint32_t enabled : {0u, 1u}) {
        SCOPED_TRACE(enabled ? "compressor on" : "compressor off");
        OutputDynamicsSettings settings;
        settings.compressor_enabled = enabled;
        OutputDynamics stage = new_output_dynamics(kRate, settings);
        EXPECT_EQ(process_output_dynamics(stage, kNaN, kNaN), (OutputFrame{0.0f, 0.0f}));
        EXPECT_EQ(process_output_dynamics(stage, kInf, -kInf), (OutputFrame{0.0f, 0.0f}));
        // Replacement works per channel: the NaN on the left turns into 0 while the finite right
        // sample still gets through. It also shows that the two bad frames before it left no
        // lasting damage in the gain.
        const OutputFrame mixed = process_output_dynamics(stage, kNaN, 0.001f);
        EXPECT_EQ(mixed.left, 0.0f);
        EXPECT_GT(mixed.right, 0.0f);
    }
}

// Non-finite settings fall back to their defaults, finite ones are clamped.
TEST(OutputDynamics, SettingsFallBackAndClamp) {
    struct Case {
        std::string name;
        std::function<void(OutputDynamicsSettings&)> change;
        std::function<float(const OutputDynamics&)> read;
        float expected;
    };
    // Returns a setter that puts one value into all eight numeric fields at once. The value is
    // captured by copy because the returned lambda outlives the call.
    auto all = [](float v) {
        return [v](OutputDynamicsSettings& s) {
            s.threshold_db = s.ratio = s.attack_ms = s.release_ms = s.knee_db = s.makeup_db = s.ceiling =
                s.guard_release_ms = v;
        };
    };
    // The explicit return type hands out a reference into the stage instead of a copy. The case
    // table's readers capture this helper by reference, so it has to be declared before the table
    // and live as long.
    const auto& c = [](const OutputDynamics& d) -> const CompressorSettings& { return d.compressor.settings; };
    // Infinity counts as non-finite and gives the default ceiling 0.95, whereas a finite 2 is
    // clamped to 1. Makeup is read as a linear factor: 60 dB is limited to 48 dB, which is
    // 10^(48/20), about 251. The guard release cases repeat the coefficient formula with 60 ms for
    // the default and 1 ms as the lower limit.
    const Case cases[] = {
        {"NaN threshold", all(kNaN), [&](auto& d) { return c(d).threshold_db; }, -20.0f},
        {"NaN ratio", all(kNaN), [&](auto& d) { return c(d).ratio; }, 4.0f},
        {"NaN attack", all(kNaN), [&](auto& d) { return c(d).attack_ms; }, 10.0f},
        {"NaN release", all(kNaN), [&](auto& d) { return c(d).release_ms; }, 120.0f},
        {"NaN knee", all(kNaN), [&](auto& d) { return c(d).knee_db; }, 6.0f},
        {"NaN makeup", all(kNaN), [&](auto& d) { return c(d).makeup_db; }, 0.0f},
        {"NaN ceiling", all(kNaN), [](auto& d) { return d.guard.ceiling; }, 0.95f},
        {"infinite ceiling", all(kInf), [](auto& d) { return d.guard.ceiling; }, 0.95f},
        {"ceiling 2", [](auto& s) { s.ceiling = 2.0f; }, [](auto& d) { return d.guard.ceiling; }, 1.0f},
        {"ceiling 0", [](auto& s) { s.ceiling = 0.0f; }, [](auto& d) { return d.guard.ceiling; }, 0.01f},
        {"attack 0", [](auto& s) { s.attack_ms = 0.0f; }, [&](auto& d) { return c(d).attack_ms; }, 0.01f},
        {"ratio below 1", [](auto& s) { s.ratio = 0.5f; }, [&](auto& d) { return c(d).ratio; }, 1.0f},
        {"threshold far down", [](auto& s) { s.threshold_db = -500.0f; }, [&](auto& d) { return c(d).threshold_db; },
         -120.0f},
        {"makeup 60 dB", [](auto& s) { s.makeup_db = 60.0f; }, [](auto& d) { return d.compressor.makeup_factor; },
         static_cast<float>(std::pow(10.0, 48.0 / 20.0))},
        {"NaN guard release", all(kNaN), [](auto& d) { return d.guard.release_coefficient; },
         1.0f - std::exp(-1.0f / (0.06f * kRate))},
        {"guard release 0", [](auto& s) { s.guard_release_ms = 0.0f; },
         [](auto& d) { return d.guard.release_coefficient; }, 1.0f - std::exp(-1.0f / (0.001f * kRate))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OutputDynamicsSettings settings;
        settings.compressor_enabled = 1;
        k.change(settings);
        EXPECT_EQ(k.read(new_output_dynamics(kRate, settings)), k.expected);
        // The same settings must give the same result through construction and through
        // reconfiguring a stage that began with defaults, so both entry points have to apply the
        // same limits.
        OutputDynamics reconfigured = new_output_dynamics(kRate, {});
        configure_output_dynamics(reconfigured, settings);
        EXPECT_EQ(k.read(reconfigured), k.expected);
    }
}

// A non-finite rate becomes 48000, while a finite one that is too low is raised to 1000. The
// coefficient is compared too, since it must be derived from the corrected rate and not from the
// NaN.
TEST(OutputDynamics, NaNRateRunsAt48000) {
    const OutputDynamics nan_rate = new_output_dynamics(kNaN, {});
    const OutputDynamics at_48k = new_output_dynamics(48000.0f, {});
    EXPECT_EQ(nan_rate.sample_rate, 48000.0f);
    EXPECT_EQ(nan_rate.guard.release_coefficient, at_48k.guard.release_coefficient);
    EXPECT_EQ(new_output_dynamics(10.0f, {}).sample_rate, 1000.0f);
    EXPECT_EQ(new_output_dynamics(std::numeric_limits<float>::infinity(), {}).sample_rate, 48000.0f);
}

// Gain the compressor settles to on a steady level, below the guard's ceiling.
TEST(OutputDynamics, StaticCurve) {
    struct Case {
        std::string name;
        float threshold_db, ratio, knee_db, makeup_db, level_db;
        float expected_gain_db;
    };
    // Gain slope above the threshold for ratio 4: 1/4 - 1 = -0.75 dB per dB over. Inside a knee of
    // width W the overshoot becomes (over + W/2)^2 / (2W). For 1 dB over and W = 6 that is 16/12,
    // giving -1 dB; exactly at the threshold it is 9/12, giving -0.5625 dB.
    const float s4 = 1.0f / 4.0f - 1.0f;
    const Case cases[] = {
        {"10 dB over, ratio 4, hard knee", -30, 4, 0, 0, -20, -7.5f},
        {"1 dB over inside a 6 dB knee", -30, 4, 6, 0, -29, s4 * 16.0f / 12.0f},
        {"at the threshold inside the knee", -30, 4, 6, 0, -30, -0.5625f},
        {"below the knee only makeup", -30, 4, 6, 6, -40, 6.0f},
        {"ratio 1 leaves the level", -40, 1, 0, 0, -10, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputDynamics stage =
            new_output_dynamics(kRate, compressor_settings(c.threshold_db, c.ratio, c.knee_db, c.makeup_db));
        const float x = std::pow(10.0f, c.level_db / 20.0f);
        OutputFrame out;
        // Opposite signs at equal magnitude give a constant detector level, and 200 frames are far
        // more than the half-frame attack needs to settle.
        for (int i = 0; i < 200; ++i) out = process_output_dynamics(stage, x, -x);
        // Single-precision log10 and pow around a settled envelope.
        EXPECT_NEAR(20.0f * std::log10(out.left / x), c.expected_gain_db, 1e-4f);
        EXPECT_EQ(out.right, -out.left);
    }
}

// The overshoot of 1.9 brings the gain to 0.95 / 1.9 = 0.5 within the same frame. After that each
// frame moves the gain towards 1 by the fraction q before applying it, so the first quiet frame
// already uses about 0.50017. The mirrored channels show that one gain serves both sides.
TEST(OutputDynamics, GuardReleasesWithItsCoefficient) {
    OutputDynamics stage = new_output_dynamics(kRate, {});
    EXPECT_EQ(process_output_dynamics(stage, 1.9f, 0.0f).left, 0.95f);
    const float q = 1.0f - std::exp(-1.0f / (0.06f * kRate));
    float gain = 0.95f / 1.9f;
    for (int i = 0; i < 3; ++i) {
        gain += (1.0f - gain) * q;
        EXPECT_EQ(process_output_dynamics(stage, 0.1f, -0.1f), (OutputFrame{0.1f * gain, -0.1f * gain}));
    }
}

TEST(OutputDynamics, GuardHoldKeepsTheGain) {
    OutputDynamics stage = new_output_dynamics(kRate, {});
    // Hold is written straight into the guard after construction. The gain of 0.5 must then stay
    // for exactly three frames, giving 0.1 * 0.5 = 0.05, and start rising on the fourth.
    stage.guard.hold_samples = 3;
    process_output_dynamics(stage, 1.9f, 1.9f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(process_output_dynamics(stage, 0.1f, 0.1f).left, 0.05f);
    EXPECT_GT(process_output_dynamics(stage, 0.1f, 0.1f).left, 0.05f);
}

TEST(OutputDynamics, NothingExceedsTheCeiling) {
    // With 24 dB of makeup, a factor of about 15.8, even the quiet half of the burst peaks near
    // 0.05 * 15.8 = 0.79, above the 0.7 ceiling. The guard therefore has to work in both halves,
    // here with its adaptive release fully on.
    OutputDynamicsSettings settings = compressor_settings(-6, 2, 6, 24);
    settings.ceiling = 0.7f;
    OutputDynamics stage = new_output_dynamics(kRate, settings);
    stage.guard.adaptive_amount = 1.0f;
    for (const OutputFrame& out : run(stage, burst())) {
        ASSERT_LE(std::fabs(out.left), 0.7f);
        ASSERT_LE(std::fabs(out.right), 0.7f);
    }
}

TEST(OutputDynamics, ResetEqualsFresh) {
    for (std::uint32_t enabled : {0u, 1u}) {
        SCOPED_TRACE(enabled ? "compressor on" : "compressor off");
        OutputDynamicsSettings settings = compressor_settings(-24, 8, 6, 3);
        settings.compressor_enabled = enabled;
        settings.ceiling = 0.5f;
        OutputDynamics used = new_output_dynamics(kRate, settings);
        // The used stage ends on 1000 quiet frames, about 21 ms, which is too short for the
        // guard's 60 ms release to recover. The replay starts quiet, so any gain reduction that
        // survived the reset would lower its first frames.
        run(used, burst());
        reset_output_dynamics(used);
        OutputDynamics fresh = new_output_dynamics(kRate, settings);
        EXPECT_EQ(run(used, burst(true)), run(fresh, burst(true)));
    }
}

TEST(OutputDynamics, ReconfiguringKeepsTheEnvelopeAndSwitchingOnStartsFresh) {
    const OutputDynamicsSettings settings = compressor_settings(-30, 4, 0, 0);
    // A level of 0.5 stays below the ceiling of 1, so the guard remains idle and differences
    // between the stages can come only from the compressor.
    const std::vector<OutputFrame> loud(50, OutputFrame{0.5f, 0.5f});
    OutputDynamics running = new_output_dynamics(kRate, settings);
    run(running, loud);
    // Makes sure the loud run has really moved the envelope; otherwise the comparisons below would
    // have nothing to keep or to clear.
    ASSERT_LT(running.compressor.envelope_db, -1.0f);

    // Copying the stage duplicates its state, so both copies continue from the same settled
    // envelope and only one of them is reconfigured.
    OutputDynamics retuned = running;
    configure_output_dynamics(retuned, settings);
    EXPECT_EQ(run(retuned, loud), run(running, loud));

    // Going through the disabled state must drop the envelope. The stage switched on again has to
    // repeat the attack of a new one, although its settings are the same as before.
    OutputDynamicsSettings off = settings;
    off.compressor_enabled = 0;
    configure_output_dynamics(retuned, off);
    configure_output_dynamics(retuned, settings);
    OutputDynamics fresh = new_output_dynamics(kRate, settings);
    EXPECT_EQ(run(retuned, loud), run(fresh, loud));
}

}  // namespace
}  // namespace fx
