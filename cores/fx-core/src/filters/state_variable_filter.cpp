/*
 * Computes coefficients for a state-variable filter used as low, band, high or bell filter. The
 * setters sanitise their input and hand a cutoff and damping to apply(), which recomputes only
 * what changed. A bell response can also be evaluated without a filter object.
 */
#include "fx/filters/state_variable_filter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/fast_math.hpp"

namespace fx {

namespace {

constexpr double kLargestBellA = 15.848931924611142;  // 10^(48 / 40)

double sanitised_rate(float rate) noexcept {
    if (!std::isfinite(rate)) return 48000.0;
    return std::max(static_cast<double>(rate), 8000.0);
}

double clamped_cutoff(double cutoff_hz, double rate) noexcept {
    if (!std::isfinite(cutoff_hz)) return 1000.0;
    return std::min(std::max(cutoff_hz, 20.0), 0.45 * rate);
}

// Gives 10^(dB / 40), the square root of the bell's peak gain: 12 dB yields about 2. Gains are
// held within 48 dB either way, and non-finite ones count as 0 dB.
double bell_a(double gain_db) noexcept {
    if (!std::isfinite(gain_db)) gain_db = 0.0;
    gain_db = std::max(gain_db, -48.0);
    return gain_db > 48.0 ? kLargestBellA : fast_db_to_gain(gain_db * 0.5);  // 10^(dB / 40)
}

double bell_q(double q) noexcept {
    if (!std::isfinite(q)) return 1.0;
    return std::clamp(q, 0.25, 32.0);
}

void apply(StateVariableFilter& f, double cutoff, double k) noexcept {
    if (cutoff == f.cutoff && k == f.k) return;
    // The tangent is the costly part and depends on the cutoff alone, so changes of Q or gain skip
    // it. This requires f.g to match f.cutoff at all times.
    if (cutoff != f.cutoff) {
        f.cutoff = cutoff;
        f.g = std::tan(std::numbers::pi * cutoff / f.rate);
    }
    f.k = k;
    f.a1 = 1.0 / ((k + f.g) * f.g + 1.0);
    f.a2 = f.g * f.a1;
    f.a3 = f.g * f.a2;
}

}  // namespace

StateVariableFilter state_filter_new(float rate) noexcept {
    StateVariableFilter f;
    f.rate = sanitised_rate(rate);
    f.cutoff = std::min(0.45 * f.rate, 1000.0);
    f.k = 1.0;
    // cutoff, k and the values derived from them must agree from the start, since apply() returns
    // early when asked for this same tuning.
    f.g = std::tan(std::numbers::pi * f.cutoff / f.rate);
    f.a1 = 1.0 / ((f.g + 1.0) * f.g + 1.0);
    f.a2 = f.g * f.a1;
    f.a3 = f.g * f.a2;
    return f;
}

void state_filter_set(StateVariableFilter& filter, double cutoff_hz, double q) noexcept {
    if (!std::isfinite(q)) q = 1.0;
    // Damping is 1 / Q with Q kept between 0.25 and 32, so k stays between 1/32 and 4.
    q = std::max(q, 0.25);
    apply(filter, clamped_cutoff(cutoff_hz, filter.rate), q > 32.0 ? 1.0 / 32.0 : 1.0 / q);
}

double state_filter_set_bell(StateVariableFilter& filter, double cutoff_hz, double q, double gain_db) noexcept {
    const double cutoff = clamped_cutoff(cutoff_hz, filter.rate);
    const double a = bell_a(gain_db);
    // Dividing the damping by `a` as well makes a boost and an equal cut mirror each other. The
    // returned factor goes with this tuning: 0 at 0 dB, about 1 at +6 dB.
    apply(filter, cutoff, 1.0 / (bell_q(q) * a));
    return a * a - 1.0;
}

double bell_response_db(float rate, double cutoff_hz, double q, double gain_db, double frequency_hz) noexcept {
    const double r = sanitised_rate(rate);
    // Frequencies outside the open range from 0 to half the rate report a flat 0 dB.
    if (!std::isfinite(frequency_hz) || frequency_hz <= 0.0 || frequency_hz >= r / 2.0) return 0.0;
    const double qq = bell_q(q);
    const double a = bell_a(gain_db);
    const double g = std::tan(std::numbers::pi * clamped_cutoff(cutoff_hz, r) / r);
    const double w = std::tan(std::numbers::pi * frequency_hz / r);
    // `d` vanishes at the centre, leaving a * a, which is the full gain in dB; far from it `d`
    // dominates both terms and the response tends to 0 dB.
    const double d = (g + w) * (g - w);
    const double p = g * w / qq;
    return 20.0 * std::log10(std::hypot(d, a * p) / std::hypot(d, p / a));
}

void clear_filter_states(std::initializer_list<std::span<StateVariableFilter>> chain) noexcept {
    for (const std::span<StateVariableFilter> filters : chain) {
        for (StateVariableFilter& f : filters) f.ic1 = f.ic2 = 0.0;
    }
}

}  // namespace fx
