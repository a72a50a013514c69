/*
 * Applies a stereo bell whose gain moves with the level inside its own band. A band-pass detector
 * per channel feeds a level measure, a threshold curve turns that into an amount in dB, and an
 * attack and release follower smooths the amount. Once both channels are measured, the larger
 * envelope is available for linking and each bell is retuned and run. Settings are read from
 * `applied`, which also tells the parameter update which coefficients to recompute.
 */
#include "fx/dynamics/equalizer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fx/fast_math.hpp"

namespace fx {

namespace {

enum Value : std::size_t {
    kFrequency,
    kQ,
    kStaticGain,
    kRange,
    kThreshold,
    kRatio,
    kKnee,
    kAttack,
    kRelease,
    kBlend,
    kRmsTime,
    kStereoLink,
    kListen,
};

// True for NaN on either side, which the constructor relies on to force a full first update.
bool changed(const DynamicEqValues& a, const DynamicEqValues& b, Value v) noexcept { return !(a[v] == b[v]); }

double time_coefficient(double ms, double rate) noexcept { return 1.0 - std::exp(-1000.0 / (ms * rate)); }

// The dynamic amount (dB, at least 0) that a band level asks for.
double dynamic_amount(const DynamicEqualizer& eq, double band, double mean_square) noexcept {
    const double range = eq.applied[kRange];
    if (range == 0.0 || eq.slope == 0.0f) return 0.0;
    const double blend = eq.applied[kBlend];
    const double peak = std::fabs(band);
    const double level = blend == 0.0 ? peak : peak + (std::sqrt(mean_square) - peak) * blend;
    // The floor of 1e-6 (-120 dB) keeps silence away from the logarithm of zero.
    const double over = fast_gain_to_db(std::max(level, 1e-6)) - eq.applied[kThreshold];
    const double knee = eq.applied[kKnee];
    double amount;
    // A zero knee has to take this branch, since the other one divides by it.
    if (knee == 0.0 || std::fabs(over) >= knee / 2.0) {
        amount = over > 0.0 ? eq.slope * over : 0.0;
    } else {
        amount = eq.slope * (over + knee / 2.0) * (over + knee / 2.0) / (2.0 * knee);
    }
    return std::min(amount, std::fabs(range));
}

// The bell of one channel at its current gain, then the listen crossfade.
float equalizer_output(DynamicEqualizer& eq, DynamicEqChannel& ch, double linked, double x, double band) noexcept {
    const double range = eq.applied[kRange];
    const double e = ch.envelope + (linked - ch.envelope) * eq.applied[kStereoLink];
    const double sign = range > 0.0 ? 1.0 : (range < 0.0 ? -1.0 : 0.0);
    // The envelope is a positive amount and the sign of the range decides between boost and cut:
    // static gain 2, range -6 and envelope 4 give -2 dB. The limit is repeated here because the
    // envelope may still be above a range that was just reduced.
    const double gain_db = eq.applied[kStaticGain] + sign * std::min(e, std::fabs(range));
    // Retuned for each sample because the gain moves; the filter skips the work when cutoff and
    // damping are unchanged.
    const double m = state_filter_set_bell(ch.bell, eq.applied[kFrequency], eq.applied[kQ], gain_db);
    const double y = state_filter_bell(ch.bell, m, x);  // the step stores no subnormal state
    return flush_subnormal(static_cast<float>(y + eq.applied[kListen] * (band - y)));
}

}  // namespace

DynamicEqualizer new_dynamic_equalizer(float rate, const DynamicEqValues& values) {
    DynamicEqualizer eq;
    for (DynamicEqChannel& ch : eq.channels) ch = {state_filter_new(rate), state_filter_new(rate)};
    // NaN compares unequal to everything, so the call below derives all coefficients. The rate
    // must be set before it.
    eq.applied.fill(std::numeric_limits<double>::quiet_NaN());
    eq.rate = rate;
    apply_dynamic_eq_node_parameters(eq, values);
    return eq;
}

void apply_dynamic_eq_node_parameters(DynamicEqualizer& eq, const DynamicEqValues& v) noexcept {
    // Only the detectors are tuned here. The bells get frequency and Q from `applied` when the
    // next frame is processed.
    if (changed(v, eq.applied, kFrequency) || changed(v, eq.applied, kQ)) {
        for (DynamicEqChannel& ch : eq.channels) state_filter_set(ch.detector, v[kFrequency], v[kQ]);
    }
    if (changed(v, eq.applied, kRatio)) eq.slope = static_cast<float>(1.0 - 1.0 / v[kRatio]);
    if (changed(v, eq.applied, kAttack))
        eq.attack_coefficient = static_cast<float>(time_coefficient(v[kAttack], eq.rate));
    if (changed(v, eq.applied, kRelease)) {
        eq.release_coefficient = static_cast<float>(time_coefficient(v[kRelease], eq.rate));
    }
    if (changed(v, eq.applied, kRmsTime)) eq.rms_coefficient = time_coefficient(v[kRmsTime], eq.rate);
    eq.applied = v;
}

std::array<float, 2> dynamic_eq_frame(DynamicEqualizer& eq, float left, float right) noexcept {
    const double x[2] = {left, right};
    double band[2];
    for (std::size_t c = 0; c < 2; ++c) {
        DynamicEqChannel& ch = eq.channels[c];
        // Multiplying by k gives the band unity gain at its centre, so the threshold does not
        // shift with Q.
        band[c] = ch.detector.k * state_filter_step(ch.detector, x[c]).band;
        ch.mean_square = flush_subnormal(ch.mean_square + (band[c] * band[c] - ch.mean_square) * eq.rms_coefficient);
        const auto amount = static_cast<float>(dynamic_amount(eq, band[c], ch.mean_square));
        // The follower works on the dB amount, not on the signal level, so attack means that more
        // gain change is being asked for.
        const float coefficient = amount > ch.envelope ? eq.attack_coefficient : eq.release_coefficient;
        ch.envelope = flush_subnormal(ch.envelope + (amount - ch.envelope) * coefficient);
    }
    const double linked = std::max(eq.channels[0].envelope, eq.channels[1].envelope);
    return {equalizer_output(eq, eq.channels[0], linked, x[0], band[0]),
            equalizer_output(eq, eq.channels[1], linked, x[1], band[1])};
}

// Clears filter memory and envelopes; tuning, time coefficients and applied values stay valid.
void reset_dynamic_equalizer(DynamicEqualizer& eq) noexcept {
    for (DynamicEqChannel& ch : eq.channels) {
        ch.detector.ic1 = ch.detector.ic2 = ch.bell.ic1 = ch.bell.ic2 = 0.0;
        ch.mean_square = 0.0;
        ch.envelope = 0.0f;
    }
}

}  // namespace fx
