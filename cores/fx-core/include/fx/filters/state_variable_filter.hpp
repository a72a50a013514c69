#pragma once
// The trapezoidal state-variable filter that the effect processors embed (one
// per channel and band): low-pass, band-pass, high-pass and bell outputs from
// one step, coefficients recomputed only when a setting changes, all in f64.
// Nothing here allocates or fails: inputs out of range or not finite are
// replaced or clamped. Setters, the step and clear_filter_states are
// [audio-thread]; bell_response_db is [any-thread].

#include <initializer_list>
#include <limits>
#include <span>
#include <utility>

#include "fx/subnormal.hpp"

namespace fx {

// Made by state_filter_new. A default-made filter passes its input to the
// high output and nothing to the others until its first setting, which then
// computes every coefficient.
struct StateVariableFilter {
    double rate = 48000.0;     // Hz, fixed when made
    double cutoff = std::numeric_limits<double>::quiet_NaN();  // Hz, as last applied after clamping
    double k = 1.0;            // damping: 1/Q, or 1/(Q A) for a bell
    double g = 0.0;            // tan(pi cutoff / rate)
    double a1 = 0.0;           // 1 / (1 + g (g + k))
    double a2 = 0.0;           // g a1
    double a3 = 0.0;           // g a2
    double ic1 = 0.0;          // first integrator
    double ic2 = 0.0;          // second integrator

    friend bool operator==(const StateVariableFilter&, const StateVariableFilter&) = default;
};

struct StateFilterOutputs {
    double low;
    double band;
    double high;
};

// A filter at `rate` (NaN or infinite: 48000; at least 8000), cutoff
// 1000 Hz, k = 1, zero states.
StateVariableFilter state_filter_new(float rate) noexcept;

// Cutoff in Hz (not finite: 1000; 20 .. 0.45 x rate) and Q (not finite: 1; at
// least 0.25; above 32 the damping is 1/32) of the low, band and high
// outputs. Nothing changes when both equal what is applied; a change of Q
// alone computes no tangent. The states stay.
void state_filter_set(StateVariableFilter& filter, double cutoff_hz, double q) noexcept;

// Sets the filter up as a bell of `gain_db` (not finite: 0; at least -48,
// above 48 as 48) with Q limited to 0.25..32, and returns the band
// multiplier m = A^2 - 1 for state_filter_bell, A = 10^(gain / 40).
double state_filter_set_bell(StateVariableFilter& filter, double cutoff_hz, double q, double gain_db) noexcept;

// One sample through the filter; subnormal states are stored as 0.
inline StateFilterOutputs state_filter_step(StateVariableFilter& f, double x) noexcept {
    const double d = x - f.ic2;
    const double band = f.a1 * f.ic1 + f.a2 * d;
    const double low = f.ic2 + f.a2 * f.ic1 + f.a3 * d;
    f.ic1 = flush_subnormal(2.0 * band - f.ic1);
    f.ic2 = flush_subnormal(2.0 * low - f.ic2);
    return {low, band, x - f.k * band - low};
}

// One sample through a bell set by state_filter_set_bell, which returned m.
inline double state_filter_bell(StateVariableFilter& f, double m, double x) noexcept {
    return x + m * f.k * state_filter_step(f, x).band;
}

// The gain in dB at `frequency_hz` of the bell that state_filter_set_bell
// would set up at `rate` (sanitised as by state_filter_new); 0 at or below
// 0 Hz, at or above rate / 2 and for a frequency that is not finite.
double bell_response_db(float rate, double cutoff_hz, double q, double gain_db, double frequency_hz) noexcept;

// A fourth-order crossover of two filters that the caller set to the same
// frequency with Q 0.7071067811865476: the second runs on the first's low
// output. Returns (low, high); low + high is an all-pass of x.
inline std::pair<double, double> crossover_split(StateVariableFilter& first, StateVariableFilter& second,
                                                 double x) noexcept {
    const StateFilterOutputs a = state_filter_step(first, x);
    const double low = state_filter_step(second, a.low).low;
    return {low, x - 2.0 * first.k * a.band - low};
}

// Sets both integrator states of every filter of every array to 0, in
// order, keeping the coefficients; empty arrays are skipped.
void clear_filter_states(std::initializer_list<std::span<StateVariableFilter>> chain) noexcept;

}  // namespace fx
