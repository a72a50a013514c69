/*
 * Checks a trapezoidal state-variable filter and its bell variant in two ways. Sine probes measure
 * the gain of a running filter and compare it with a closed-form response, while a table of small
 * lambdas pins clamping, NaN fallbacks and stored coefficients to exact values. A filter is made
 * for a sample rate, given its cutoff and Q, and then stepped one sample at a time, so its
 * integrator state carries over from call to call. For that reason the measurements start from a
 * new filter for each setting and output. The band edge helpers are tested in the same table.
 */
#include "fx/filters/state_variable_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>

#include "filters/sine_response.hpp"
#include "fx/filters/band_edges.hpp"

namespace fx {
namespace {

using testing::audio_band_probes;
using testing::kRate;
using testing::SineProbe;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The values index the names array of the response test, so the order must stay low, band, high.
enum class Output { Low, Band, High };

// The bilinear-transformed analogue prototype the trapezoidal filter follows:
// s = j tan(pi f / rate) / g.
double analytic_db(Output output, double cutoff, double q, double f) {
    // The quotient of the tangents is 1 when f equals the cutoff, so s is j there and the
    // denominator shrinks to j / q. The three outputs then have magnitude q: Q 4 gives 12.04 dB
    // and Q 0.7071 gives -3.01 dB.
    const std::complex<double> s(0.0, std::tan(std::numbers::pi * f / kRate) / std::tan(std::numbers::pi * cutoff / kRate));
    const std::complex<double> denominator = s * s + s / q + 1.0;
    const std::complex<double> numerator = output == Output::Low ? 1.0 : output == Output::Band ? s : s * s;
    return 20.0 * std::log10(std::abs(numerator / denominator));
}

// One step computes the three outputs together and moves the state once. Calling this again for
// the same x would move it again, so a probe run can measure just one output.
double step_output(StateVariableFilter& f, Output output, double x) {
    const StateFilterOutputs y = state_filter_step(f, x);
    return output == Output::Low ? y.low : output == Output::Band ? y.band : y.high;
}

TEST(StateVariableFilter, OutputsMatchTheTrapezoidalResponse) {
    const char* names[] = {"low", "band", "high"};
    for (const SineProbe& probe : audio_band_probes()) {
        for (const double q : {0.7071, 4.0}) {
            for (const double cutoff : {100.0, 1000.0, 10000.0}) {
                for (const Output output : {Output::Low, Output::Band, Output::High}) {
                    const double f = probe.frequency_hz();
                    SCOPED_TRACE(::testing::Message() << names[int(output)] << " Q " << q << " cutoff " << cutoff
                                                      << " at " << f << " Hz");
                    // A filter reused from the previous combination would still ring at the old
                    // settings and disturb the measured gain.
                    StateVariableFilter filter = state_filter_new(kRate);
                    state_filter_set(filter, cutoff, q);
                    // The capture is by reference because the filter must keep its state from one
                    // probe sample to the next.
                    const double measured = probe.gain_db([&](double x) { return step_output(filter, output, x); });
                    EXPECT_NEAR(measured, analytic_db(output, cutoff, q, f), 0.01);
                }
            }
        }
    }
}

TEST(StateVariableFilter, ButterworthLowAndHighAreHalfPowerAtTheCutoff) {
    for (const Output output : {Output::Low, Output::High}) {
        for (const double cutoff : {100.0, 1000.0, 10000.0}) {
            SCOPED_TRACE(cutoff);
            StateVariableFilter filter = state_filter_new(kRate);
            state_filter_set(filter, cutoff, 0.7071);
            // With s = j the low and high numerators are 1 and -1, so both outputs have the same
            // magnitude, Q: 20 log10(0.7071) = -3.01 dB.
            EXPECT_NEAR(SineProbe(cutoff).gain_db([&](double x) { return step_output(filter, output, x); }), -3.01, 0.01);
        }
    }
}

TEST(StateVariableFilter, MeasuredBellGainMatchesItsResponse) {
    struct Case {
        double cutoff;
        double q;
        double gain_db;
    };
    const Case cases[] = {{1000, 1, 6}, {250, 4, -12}, {6000, 0.5, 18}, {12000, 2, -48}, {80, 0.7071, 3}};
    for (const SineProbe& probe : audio_band_probes()) {
        for (const Case& c : cases) {
            const double f = probe.frequency_hz();
            SCOPED_TRACE(::testing::Message() << c.cutoff << " Hz, Q " << c.q << ", " << c.gain_db << " dB at " << f);
            StateVariableFilter filter = state_filter_new(kRate);
            // The setter stores the coefficients in the filter but hands the bell multiplier back.
            // The caller has to keep it and pass it to every state_filter_bell call.
            const double m = state_filter_set_bell(filter, c.cutoff, c.q, c.gain_db);
            const double measured = probe.gain_db([&](double x) { return state_filter_bell(filter, m, x); });
            EXPECT_NEAR(measured, bell_response_db(kRate, c.cutoff, c.q, c.gain_db, f), 0.01);
        }
    }
}

StateVariableFilter set_to(double cutoff, double q) {
    StateVariableFilter f = state_filter_new(kRate);
    state_filter_set(f, cutoff, q);
    return f;
}

TEST(StateVariableFilter, EdgeCases) {
    // This is 10^(48/40), the square root of the amplitude ratio at 48 dB. Its square is
    // 10^(48/20), about 251.2.
    constexpr double kTopA = 15.848931924611142;
    struct Case {
        const char* name;
        // The return type is void, as the fatal assertion macros require. Such a failure leaves
        // just its own lambda, and the loop goes on to the next case.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the same values twice change nothing",
         [] {
             StateVariableFilter f = set_to(440, 2);
             // The step moves the filter on from its freshly set condition, so the second set call
             // is tried on a filter that is already running.
             state_filter_step(f, 0.5);
             const StateVariableFilter before = f;
             state_filter_set(f, 440, 2);
             EXPECT_EQ(f, before);
         }},
        {"a new Q alone keeps cutoff and tangent",
         [] {
             StateVariableFilter f = set_to(440, 2);
             const StateVariableFilter before = f;
             state_filter_set(f, 440, 0.5);
             EXPECT_EQ(f.cutoff, before.cutoff);
             EXPECT_EQ(f.g, before.g);
             // The damping k is 1 / Q, here 1 / 0.5.
             EXPECT_EQ(f.k, 2.0);
             // These comparisons are exact, so the order of operations matters: regrouping the
             // same formula could change the last bit and fail the test.
             EXPECT_EQ(f.a1, 1.0 / ((2.0 + f.g) * f.g + 1.0));
             EXPECT_EQ(f.a2, f.g * f.a1);
             EXPECT_EQ(f.a3, f.g * f.a2);
         }},
        {"a NaN cutoff acts as 1000 Hz",
         [] {
             StateVariableFilter f = set_to(300, 1);
             state_filter_set(f, kNaN, 1);
             // Comparing with a filter set directly to 1000 Hz also shows that nothing remains of
             // the earlier 300 Hz setting.
             EXPECT_EQ(f, set_to(1000, 1));
         }},
        {"cutoffs clamp to 20 Hz and 0.45 x rate",
         [] {
             EXPECT_EQ(set_to(5, 1).cutoff, 20.0);
             EXPECT_EQ(set_to(30000, 1).cutoff, 21600.0);
         }},
        {"Q 100 damps with 1/32, Q 0.1 with 4, NaN with 1",
         [] {
             // The damping limits are Q limits seen from the other side: Q 100 is cut to 32 and Q
             // 0.1 is raised to 0.25.
             EXPECT_EQ(set_to(1000, 100).k, 0.03125);
             EXPECT_EQ(set_to(1000, 0.1).k, 4.0);
             EXPECT_EQ(set_to(1000, kNaN).k, 1.0);
         }},
        {"a 60 dB bell is a 48 dB bell",
         [] {
             StateVariableFilter f = state_filter_new(kRate);
             // The multiplier is the clamped amplitude ratio minus one, and the damping is 1 / (Q
             // x kTopA). A 0 dB bell has ratio 1, which is why its multiplier below is exactly 0.
             EXPECT_EQ(state_filter_set_bell(f, 1000, 2, 60), kTopA * kTopA - 1.0);
             EXPECT_EQ(f.k, 1.0 / (2 * kTopA));
         }},
        {"a 0 dB bell returns 0 and passes the input",
         [] {
             StateVariableFilter f = state_filter_new(kRate);
             const double m = state_filter_set_bell(f, 1000, 2, 0);
             EXPECT_EQ(m, 0.0);
             for (const double x : {0.25, -1.0, 0.75, 0.0}) EXPECT_EQ(state_filter_bell(f, m, x), x);
         }},
        {"the bell returns its multiplier even when nothing changes",
         [] {
             StateVariableFilter f = state_filter_new(kRate);
             const double first = state_filter_set_bell(f, 1000, 2, 6);
             EXPECT_EQ(state_filter_set_bell(f, 1000, 2, 6), first);
         }},
        {"the bell response is the clamped gain at the cutoff",
         [] {
             EXPECT_NEAR(bell_response_db(kRate, 1000, 1, 6, 1000), 6.0, 1e-12);
             EXPECT_NEAR(bell_response_db(kRate, 1000, 1, 60, 1000), 48.0, 1e-12);
             EXPECT_NEAR(bell_response_db(kRate, 1000, 1, -60, 1000), -48.0, 1e-12);
         }},
        {"the bell response is 0 at 0 Hz, at half the rate and for odd frequencies",
         [] {
             for (const double f : {0.0, -5.0, 24000.0, 30000.0, kNaN, std::numeric_limits<double>::infinity()}) {
                 EXPECT_EQ(bell_response_db(kRate, 1000, 1, 6, f), 0.0) << f;
             }
         }},
        {"a NaN rate runs at 48000 Hz, 4000 Hz at 8000 Hz",
         [] {
             // The rate has a floor of 8000 Hz, while NaN takes the default instead of the floor.
             EXPECT_EQ(state_filter_new(std::numeric_limits<float>::quiet_NaN()).rate, 48000.0);
             EXPECT_EQ(state_filter_new(4000).rate, 8000.0);
             EXPECT_EQ(state_filter_new(4000).cutoff, 1000.0);
         }},
        {"band edges of a NaN rate and NaN edges are the defaults",
         [] {
             const auto nan_rate = std::numeric_limits<float>::quiet_NaN();
             EXPECT_EQ(clamp_band_edges(nan_rate, kNaN, kNaN), std::make_pair(1400.0, 5800.0));
             EXPECT_EQ(clamp_drive_band_edges(nan_rate, kNaN, kNaN), std::make_pair(180.0, 2800.0));
         }},
        {"a high edge of 10000 Hz at 8000 Hz becomes 3360",
         [] {
             // The high edge is capped at a share of the rate that differs between the helpers:
             // 0.42 x 8000 = 3360 for the first and 0.45 x 8000 = 3600 for the drive band.
             EXPECT_EQ(clamp_band_edges(8000, 1000, 10000).second, 3360.0);
             EXPECT_EQ(clamp_drive_band_edges(8000, 1000, 10000).second, 3600.0);
         }},
        {"a low edge above the high edge is pulled a semitone below it",
         [] {
             // The first divisor is 2^(1/12), one semitone, giving about 3775.5 Hz. The drive band
             // uses 2^(1/6), two semitones, giving about 3563.6 Hz.
             EXPECT_EQ(clamp_band_edges(48000, 9000, 4000), std::make_pair(4000 / 1.059463094359, 4000.0));
             EXPECT_EQ(clamp_drive_band_edges(48000, 9000, 4000), std::make_pair(4000 / 1.122462048309373, 4000.0));
         }},
        {"edges keep to their floors and caps",
         [] {
             // At 384000 Hz the caps that follow the rate lie far above these edges, so just the
             // fixed limits act.
             EXPECT_EQ(clamp_band_edges(384000, 1, 1), std::make_pair(90.0, 300.0));
             EXPECT_EQ(clamp_band_edges(384000, 20000, 20000), std::make_pair(10000.0, 12500.0));
             EXPECT_EQ(clamp_drive_band_edges(384000, 1, 1), std::make_pair(30.0, 80.0));
             EXPECT_EQ(clamp_drive_band_edges(384000, 30000, 30000), std::make_pair(20000 / 1.122462048309373, 20000.0));
         }},
        {"subnormal states are stored as 0",
         [] {
             StateVariableFilter f = set_to(1000, 0.7071);
             state_filter_step(f, 1.0);
             // The step limit ends the loop if a state never settles, and the checks after it then
             // fail. Decay to the smallest normal double takes fewer than 10000 steps at this
             // cutoff and Q.
             for (int n = 0; n < 200000 && (f.ic1 != 0.0 || f.ic2 != 0.0); ++n) {
                 state_filter_step(f, 0.0);
                 ASSERT_NE(std::fpclassify(f.ic1), FP_SUBNORMAL);
                 ASSERT_NE(std::fpclassify(f.ic2), FP_SUBNORMAL);
             }
             EXPECT_EQ(f.ic1, 0.0);
             EXPECT_EQ(f.ic2, 0.0);
         }},
        {"a default-made filter takes its first setting in full",
         [] {
             // 1000 Hz and Q 1 are also the values that NaN falls back to. A setter that took them
             // for unchanged settings would leave the coefficients of a default-made filter unset.
             StateVariableFilter f;
             state_filter_set(f, 1000, 1);
             EXPECT_EQ(f, set_to(1000, 1));
         }},
        {"clearing keeps the coefficients and skips empty arrays",
         [] {
             StateVariableFilter bank[2] = {set_to(500, 1), set_to(700, 2)};
             StateVariableFilter single = set_to(900, 3);
             for (auto* f : {&bank[0], &bank[1], &single}) state_filter_step(*f, 1.0);
             // The list mixes an array of two, an empty span and a span over a single filter, so
             // banks of different sizes can be cleared in one call.
             clear_filter_states({bank, {}, std::span(&single, 1)});
             EXPECT_EQ(bank[0], set_to(500, 1));
             EXPECT_EQ(bank[1], set_to(700, 2));
             EXPECT_EQ(single, set_to(900, 3));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

}  // namespace
}  // namespace fx
