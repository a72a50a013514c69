/*
 * Cuts narrow resonances out of a stereo signal with a small bank of moving band filters. Each
 * frame goes to the analyzer first; when that returns peaks, track_resonance_peaks assigns them to
 * bands by setting target frequencies and depths, and the frame then glides the bands towards
 * those targets and subtracts their output. Tracking therefore writes mostly targets, while the
 * per-frame code owns the gliding values. Configuration can change between frames without clearing
 * filters, whereas a reset rebuilds the bands and keeps the settings.
 */
#include "fx/resonance/resonance_suppressor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fx/filters/one_pole_smoother.hpp"

namespace fx {

namespace {

enum Value : std::size_t {
    kLow,
    kHigh,
    kMaximumCut,
    kProminence,
    kFloor,
    kNotchQ,
    kPersistence,
    kAttack,
    kRelease,
    kMix,
    kListen,
};

double through_f32(double x) noexcept { return static_cast<double>(static_cast<float>(x)); }

// Share of the band to remove for a cut in dB: 6 dB gives 1 - 10^(-0.3), about 0.499, and 0 dB
// gives 0.
double depth_of(double strength) noexcept { return 1.0 - std::pow(10.0, -strength / 20.0); }

ResonanceBand new_band(float rate) noexcept {
    ResonanceBand band;
    band.left = state_filter_new(rate);
    band.right = state_filter_new(rate);
    return band;
}

}  // namespace

ResonanceSuppressor new_resonance_suppressor(const ResonanceLayout& layout, const ResonanceValues& values) {
    ResonanceSuppressor s;
    s.analyzer = new_resonance_analyzer(layout);
    s.rate = layout.processing_rate;
    for (ResonanceBand& band : s.bands) band = new_band(s.rate);
    const double r = s.rate;
    s.fade_coefficient = through_f32(1.0 - std::exp(-1.0 / (0.0025 * r)));
    s.glide_coefficient = through_f32(1.0 - std::exp(-1.0 / (0.007 * r)));
    s.listen_coefficient = smoothing_coefficient(0.004, std::max(r, 1.0));
    s.listen = s.listen_target = std::isfinite(values[kListen]) ? values[kListen] : 0.0;
    s.settings = {};
    // NaN equals nothing, so the configure call below cannot return early and computes both the
    // attack and release coefficients.
    s.applied.fill(std::numeric_limits<double>::quiet_NaN());
    configure_resonance_suppressor(s, values);
    return s;
}

void configure_resonance_suppressor(ResonanceSuppressor& s, const ResonanceValues& v) noexcept {
    if (v == s.applied) return;
    const double r = s.rate;
    // The outer minimum wins over the 300 Hz floor. At 48 kHz, 0.42 * r is 20160, so 12500 is the
    // cap. A NaN request loses the comparison inside std::max and becomes 300.
    const double high = std::min(std::min(0.42 * r, 12500.0), std::max(300.0, v[kHigh]));
    // Dividing by 2^(1/12) keeps the low edge at least a semitone under the high one: with high at
    // 300, low can reach about 283.
    const double low = std::min(std::min(high / 1.059463094359, 10000.0), std::max(90.0, v[kLow]));
    s.settings = {low, high, v[kProminence], v[kFloor], v[kMaximumCut], v[kNotchQ]};
    s.persistence = v[kPersistence];
    s.parallel_mix = v[kMix];
    if (std::isfinite(v[kListen])) s.listen_target = v[kListen];
    if (!(v[kAttack] == s.applied[kAttack]))
        s.attack_coefficient = through_f32(1.0 - std::exp(-1000.0 / (v[kAttack] * r)));
    if (!(v[kRelease] == s.applied[kRelease])) {
        s.release_coefficient = through_f32(1.0 - std::exp(-1000.0 / (v[kRelease] * r)));
    }
    s.applied = v;
}

// Runs once per analysis in two passes: existing bands claim their nearest peak, then leftover
// peaks take idle slots. Matching goes first so that a band follows a drifting resonance instead
// of being restarted for it.
void track_resonance_peaks(ResonanceSuppressor& s, ResonancePeaks peaks) noexcept {
    const ResonanceLayout& layout = s.analyzer.layout;
    const double bin_width = layout.analysis_rate / double(layout.fft_size);
    // A quarter of the FFT length in milliseconds: 2048 points at 48 kHz give about 10.7. It is
    // the step by which a matched band ages.
    const double hop_ms = 250.0 * double(layout.fft_size) / layout.analysis_rate;
    const double match_floor = 1.4 * bin_width;
    const double q = s.settings.notch_q;
    std::array<bool, 4> matched{};
    for (std::size_t i = 0; i < s.bands.size(); ++i) {
        ResonanceBand& band = s.bands[i];
        const double f = band.target_frequency;
        if (f == 0.0) continue;
        // Half the notch bandwidth, but at least 1.4 bins: 1000 Hz at Q 5 reaches 100 Hz either
        // way.
        const double reach = std::max(f / (2.0 * q), match_floor);
        ResonancePeak* nearest = nullptr;
        for (ResonancePeak& peak : peaks) {
            const double distance = std::fabs(peak.frequency - f);
            if (peak.strength > 0.0 && distance < reach &&
                (nearest == nullptr || distance < std::fabs(nearest->frequency - f))) {
                nearest = &peak;
            }
        }
        // A claimed peak is cleared so no other band can take it. Depth opens only once age
        // reaches the persistence: with 10.7 ms steps and a persistence of 30, that is the third
        // match after placement.
        if (nearest != nullptr) {
            band.age = band.active ? std::min(band.age + hop_ms, 500.0) : 0.0;
            band.active = true;
            band.fade_request = false;
            band.target_frequency = nearest->frequency;
            band.target_depth = band.age >= s.persistence ? depth_of(nearest->strength) : 0.0;
            *nearest = {};
            matched[i] = true;
        } else {
            band.target_depth = 0.0;
            band.age = 0.0;
            band.active = false;
            // Zero marks the slot as unassigned. While the cut is still fading the frequency
            // stays, so a returning peak can be matched again.
            if (band.current_depth == 0.0) band.target_frequency = 0.0;
        }
    }
    // Strongest first, ties in slot order; an insertion sort allocates nothing.
    for (std::size_t i = 1; i < peaks.size(); ++i) {
        for (std::size_t j = i; j > 0 && peaks[j].strength > peaks[j - 1].strength; --j)
            std::swap(peaks[j], peaks[j - 1]);
    }
    for (const ResonancePeak& peak : peaks) {
        if (!(peak.strength > 0.0)) break;
        std::size_t free = s.bands.size();
        for (std::size_t i = 0; i < s.bands.size(); ++i) {
            if (!matched[i] && s.bands[i].current_depth < 0.0002) {
                free = i;
                break;
            }
        }
        // A reused slot jumps straight to the new frequency with empty filter state; gliding there
        // would sweep the notch across the spectrum.
        if (free < s.bands.size()) {
            ResonanceBand& band = s.bands[free];
            band.current_frequency = band.target_frequency = peak.frequency;
            band.current_depth = 0.0;
            band.age = 0.0;
            for (StateVariableFilter* f : {&band.left, &band.right}) {
                state_filter_set(*f, peak.frequency, q);
                f->ic1 = f->ic2 = 0.0;
            }
            band.active = true;
            band.fade_request = false;
            band.target_depth = s.persistence == 0.0 ? depth_of(peak.strength) : 0.0;
            matched[free] = true;
        } else {
            // With no slot free, the shallowest released band is told to fade faster. The peak
            // itself is not queued and has to turn up in a later analysis. Skipping bands already
            // asked makes a second peak pick a different one.
            ResonanceBand* weakest = nullptr;
            for (ResonanceBand& band : s.bands) {
                if (!band.active && !band.fade_request &&
                    (weakest == nullptr || band.current_depth < weakest->current_depth)) {
                    weakest = &band;
                }
            }
            if (weakest != nullptr) weakest->fade_request = true;
        }
    }
}

std::array<float, 2> process_resonance_frame(ResonanceSuppressor& s, float left, float right) noexcept {
    const double x[2] = {left, right};
    if (const auto peaks = resonance_analyzer_step(s.analyzer, x[0], x[1], s.settings))
        track_resonance_peaks(s, *peaks);
    // Coefficients are recomputed on one frame in eight, while depth and frequency glide on every
    // frame of a sounding band.
    const bool redesign = s.redesign_counter == 0;
    s.redesign_counter = static_cast<std::uint8_t>((s.redesign_counter + 1) % 8);
    double y[2] = {x[0], x[1]};
    for (ResonanceBand& band : s.bands) {
        const double falling =
            band.fade_request ? std::max(s.release_coefficient, s.fade_coefficient) : s.release_coefficient;
        if (band.current_depth == 0.0 && band.target_depth == 0.0) continue;
        band.current_depth += (band.target_depth - band.current_depth) *
                              (band.current_depth < band.target_depth ? s.attack_coefficient : falling);
        // An exponential fade only approaches zero, so it is snapped. Exact zero lets later frames
        // skip the band and lets tracking release its frequency.
        if (band.current_depth < 1e-7 && band.target_depth == 0.0) {
            band.current_depth = 0.0;
            band.left.ic1 = band.left.ic2 = band.right.ic1 = band.right.ic2 = 0.0;
            continue;
        }
        band.current_frequency += (band.target_frequency - band.current_frequency) * s.glide_coefficient;
        if (redesign) {
            state_filter_set(band.left, band.current_frequency, s.settings.notch_q);
            state_filter_set(band.right, band.current_frequency, s.settings.notch_q);
        }
        // Bands run in series: each filters what the previous ones left in y.
        y[0] -= band.current_depth * band.left.k * state_filter_step(band.left, y[0]).band;
        y[1] -= band.current_depth * band.right.k * state_filter_step(band.right, y[1]).band;
    }
    OnePoleSmoother listen{s.listen, s.listen_target, s.listen_coefficient};
    s.listen = listen.step();
    // Returns the input untouched, though the analyzer and bands have already advanced and are
    // ready when the mix rises.
    if (s.listen == 0.0 && s.parallel_mix == 0.0) return {left, right};
    std::array<float, 2> out;
    for (std::size_t c = 0; c < 2; ++c) {
        // With x = 1, y = 0.6 and a mix of 0.5, removed is 0.2 and z is 0.8; listen moves the
        // output from 0.8 towards the removed 0.2.
        const double removed = s.parallel_mix * (x[c] - y[c]);
        const double z = x[c] - removed;
        out[c] = flush_subnormal(static_cast<float>(z + s.listen * (removed - z)));
    }
    return out;
}

// Settings and coefficients survive; the listen fade jumps to its target, and a zero counter
// forces a filter design on the next frame.
void reset_resonance_suppressor(ResonanceSuppressor& s) noexcept {
    reset_resonance_analyzer(s.analyzer);
    for (ResonanceBand& band : s.bands) band = new_band(s.rate);
    if (std::isfinite(s.listen_target)) s.listen = s.listen_target;
    s.redesign_counter = 0;
}

}  // namespace fx
