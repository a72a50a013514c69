/*
 * Follows the pitch of a stereo signal and adds sine-based voices one and two octaves below and
 * one octave above it. Every input sample passes octave_detector_step, which filters, decimates
 * and, once per hop, reports on the pitch by autocorrelation. process_octave_frame turns the
 * reports into a target frequency, glides towards it, follows the input level and renders the
 * voices from one shared phase. new_octave_generator must come first, as it sizes the detector and
 * fills in the coefficients.
 */
#include "fx/octave/octave_generator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx/subnormal.hpp"

namespace fx {

namespace {

constexpr double kButterworthQ = 0.7071067811865476;
// Qs of the four second-order sections of an eighth-order Butterworth lowpass: 1 / (2 cos(k pi /
// 16)) for k = 1, 3, 5, 7.
constexpr double kLowpassQs[4] = {0.5097955791041592, 0.6013448869350453, 0.8999762231364156, 2.5629154477415055};

enum Value : std::size_t {
    kDry,
    kOctaveDown,
    kTwoDown,
    kOctaveUp,
    kSubColor,
    kUpperColor,
    kSubsonicCut,
    kVoiceCutoff,
    kTrackingLow,
    kTrackingHigh,
    kLockConfidence,
    kNoteFloor,
    kAttack,
    kRelease,
    kGlide,
};

// Rounds to float precision but keeps the double type for the arithmetic that follows.
double through_f32(double x) noexcept { return static_cast<double>(static_cast<float>(x)); }

// Share of the remaining distance covered per sample. 10 ms at 48000 Hz is 480 samples, giving 1 -
// exp(-1/480), about 0.00208; a time of 0 gives 1, an immediate jump.
double time_coefficient(double ms, double rate) noexcept { return through_f32(1.0 - std::exp(-1000.0 / (ms * rate))); }

// Normalised to -1..1: a lag that repeats the signal exactly has cross equal to both energies and
// scores 1. Near silence returns 0 instead of dividing by almost nothing, and the clamp absorbs
// rounding left in the running sums.
double correlation(const OctaveDetector& d, std::uint64_t lag) noexcept {
    const LagSums& s = d.sums[lag];
    const double denominator = s.energy_now + s.energy_lagged;
    return denominator > 1e-10 ? std::clamp(2.0 * s.cross / denominator, -1.0, 1.0) : 0.0;
}

struct Candidate {
    double frequency;
    double value;
};

double voice(double level, double amplitude, double multiplier, double phase, double colour, double frequency,
             double rate) noexcept {
    const double s = std::sin(2.0 * std::numbers::pi * multiplier * phase);
    // Fades the fifth harmonic out as it nears half the sample rate: full up to 5 * frequency =
    // 0.40 * rate, gone from 0.46 * rate.
    const double h = std::clamp((0.46 - 5.0 * frequency / rate) / 0.06, 0.0, 1.0);
    const double s2 = s * s;
    // Harmonics come from powers of s, without further sine calls: s(3 - 4s²) is the sine of three
    // times the angle, at a quarter strength, and the fifth-degree polynomial that of five times,
    // at a tenth. Colour scales both.
    return static_cast<float>(
        level * amplitude *
        (s + colour * (s * (3.0 - 4.0 * s2) / 4.0 + h * s * (16.0 * s2 * s2 - 20.0 * s2 + 5.0) / 10.0)));
}

}  // namespace

DetectorLowpass design_detector_lowpass(float rate, double detector_rate) noexcept {
    DetectorLowpass sections;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        sections[i] = state_filter_new(rate);
        // Must stay under half the detector rate, or decimation would fold higher tones into the
        // pitch range. A detector rate of 3150 Hz gives 882 Hz.
        state_filter_set(sections[i], std::min(0.28 * detector_rate, 920.0), kLowpassQs[i]);
    }
    return sections;
}

// Sizes follow from the rate. At 44100 Hz: decimation 14, detector rate 3150 Hz, window 113
// frames, hop 11, and 145 lags unless kOctaveMaxLags is lower. The last lag spans a full period of
// 22 Hz.
OctaveDetector new_octave_detector(float rate) noexcept {
    OctaveDetector d;
    d.decimation = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::floor(rate / 3000.0)), 1);
    d.detector_rate = rate / static_cast<double>(d.decimation);
    d.window = static_cast<std::uint64_t>(std::round(0.036 * d.detector_rate));
    d.hop = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::round(0.0035 * d.detector_rate)));
    d.lag_count =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(d.detector_rate / 22.0)) + 1, kOctaveMaxLags);
    d.decimation_countdown = d.decimation;
    d.hop_countdown = 1;
    for (StateVariableFilter& f : d.high_pass) {
        f = state_filter_new(rate);
        state_filter_set(f, 12.0, kButterworthQ);
    }
    const DetectorLowpass sections = design_detector_lowpass(rate, d.detector_rate);
    d.low_pass = {sections, sections};
    return d;
}

// Call once per input sample. Most calls just run the filters and return an empty report; each
// decimation-th one updates the sums, and each hop-th of those searches for a pitch.
OctaveReport octave_detector_step(OctaveDetector& d, double left, double right, double tracking_high) noexcept {
    double x[2] = {left, right};
    for (std::size_t c = 0; c < 2; ++c) {
        x[c] = state_filter_step(d.high_pass[c], x[c]).high;
        for (StateVariableFilter& f : d.low_pass[c]) x[c] = state_filter_step(f, x[c]).low;
    }
    if (--d.decimation_countdown != 0) return {};
    d.decimation_countdown = d.decimation;

    // Masking wraps correctly only if the ring size is a power of two; then w - back may also run
    // below zero, since unsigned wraparound lands on the right slot.
    constexpr std::uint64_t kMask = kOctaveRingFrames - 1;
    const std::uint64_t w = d.write_index;
    d.ring[w] = {x[0], x[1]};
    auto at = [&](std::uint64_t back) -> const std::array<double, 2>& { return d.ring[(w - back) & kMask]; };
    // Adding the channels' products, rather than correlating a mono sum, keeps a signal that is in
    // opposite phase left and right from cancelling.
    auto dot = [](const std::array<double, 2>& a, const std::array<double, 2>& b) { return a[0] * b[0] + a[1] * b[1]; };
    const std::array<double, 2>& now = d.ring[w];
    // Keeps a sliding window per lag by adding the newest product and removing the one that drops
    // out, so the cost per frame grows with the lags and not with lags times window.
    for (std::uint64_t i = 1; i <= std::min(d.lag_count, d.filled); ++i) {
        LagSums& s = d.sums[i];
        s.cross += dot(now, at(i));
        s.energy_now += dot(now, now);
        s.energy_lagged += dot(at(i), at(i));
        // The first product for lag i was added when i frames were stored, so it leaves the window
        // once window + i are stored.
        if (d.filled >= d.window + i) {
            const auto& leaving = at(d.window);
            const auto& leaving_lagged = at(d.window + i);
            s.cross -= dot(leaving, leaving_lagged);
            s.energy_now -= dot(leaving, leaving);
            s.energy_lagged -= dot(leaving_lagged, leaving_lagged);
        }
    }
    d.filled = std::min<std::uint64_t>(d.filled + 1, kOctaveRingFrames);
    d.write_index = (w + 1) & kMask;

    if (--d.hop_countdown != 0) return {};
    d.hop_countdown = d.hop;

    const auto guard = static_cast<std::uint64_t>(std::round(0.012 * d.detector_rate));
    // Limits the search while history is short: the longest lag needs at least guard frames of
    // products, and at least half as many products as its own length. With guard 38 and 60 frames
    // stored, the choices are lag_count, 22 and 40, so e is 22 if lag_count allows.
    const std::uint64_t e = std::min({d.lag_count, d.filled > guard ? d.filled - guard : 0, 2 * d.filled / 3});
    if (e < 3) return {OctaveReport::Kind::NoPitch};

    std::array<Candidate, kOctaveMaxLags> candidates;
    std::size_t count = 0;
    double best = -std::numeric_limits<double>::infinity();
    for (std::uint64_t l = 2; l + 1 <= e; ++l) {
        const double t = correlation(d, l - 1), v = correlation(d, l), a = correlation(d, l + 1);
        // Keeps strict local peaks of at least 0.55; a flat top of two equal values yields none.
        if (!(v >= 0.55 && t < v && v > a)) continue;
        // Fits a parabola through the three points to place the peak between lags. For 0.80, 0.90,
        // 0.70 the offset is 0.05 / -0.30, about -0.167, and the height 0.904. The strict peak
        // test keeps the divisor below zero.
        const double offset = std::clamp(0.5 * (t - a) / (t - 2.0 * v + a), -0.5, 0.5);
        candidates[count] = {d.detector_rate / (double(l) + offset), std::min(v - 0.25 * (t - a) * offset, 1.0)};
        best = std::max(best, candidates[count].value);
        ++count;
    }
    const Candidate* chosen = nullptr;
    // Multiples of the true period score nearly as well as the period itself, so the first
    // candidate close to the best wins, being the shortest lag. The margin widens with frequency:
    // 0.993 of best for low notes, down to 0.943.
    for (std::size_t i = 0; i < count && chosen == nullptr; ++i) {
        const double ratio = candidates[i].frequency / d.detector_rate;
        if (candidates[i].value >= (0.993 - std::min(9.0 * ratio * ratio * ratio * ratio, 0.05)) * best) {
            chosen = &candidates[i];
        }
    }
    if (chosen == nullptr) return {OctaveReport::Kind::NoPitch};
    // A note above the tracking range can show up inside it at a fraction of its frequency. If a
    // strong candidate above the limit is a near-whole multiple, it is reported instead, and
    // process_octave_frame then rejects it as out of range: with a limit of 400 Hz, 250 gives way
    // to 500.
    if (chosen->frequency <= tracking_high) {
        const Candidate base = *chosen;
        for (std::size_t i = 0; i < count && candidates[i].frequency > tracking_high; ++i) {
            const double ratio = candidates[i].frequency / base.frequency;
            if (ratio >= 1.95 && std::fabs(ratio - std::round(ratio)) <= 0.05 &&
                candidates[i].value >= 0.965 * base.value) {
                chosen = &candidates[i];
                break;
            }
        }
    }
    return {OctaveReport::Kind::Pitch, chosen->frequency, chosen->value};
}

OctaveGenerator new_octave_generator(float rate, const OctaveValues& values) noexcept {
    OctaveGenerator g;
    g.detector = new_octave_detector(rate);
    g.rate = rate;
    g.level_coefficient = through_f32(1.0 - std::exp(-1.0 / (0.022 * rate)));
    // NaN equals nothing, so the configure call below sees every value as changed and computes all
    // coefficients.
    g.applied.fill(std::numeric_limits<double>::quiet_NaN());
    configure_octave_generator(g, values);
    return g;
}

void configure_octave_generator(OctaveGenerator& g, const OctaveValues& v) noexcept {
    if (v == g.applied) return;
    auto changed = [&](Value i) { return !(v[i] == g.applied[i]); };
    const double r = g.rate;
    if (changed(kSubsonicCut)) {
        // Two equal first-order highpasses in a row are 3 dB down at the cut when each is tuned to
        // 0.644 of it. A cut of 0 gives coefficient 0, which turns the filter off.
        g.subsonic_coefficient =
            static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 0.644 * v[kSubsonicCut] / r));
    }
    if (changed(kVoiceCutoff)) {
        // The limit keeps the cutoff below half the sample rate; the coefficient then tops out
        // near 0.825.
        const double fc = std::min(v[kVoiceCutoff], 0.45 * r);
        const double y = 2.0 * std::pow(std::sin(std::numbers::pi * fc / r), 2.0);
        g.voice_lowpass_coefficient = static_cast<float>(std::sqrt((2.0 + y) * y) - y);
    }
    if (changed(kNoteFloor)) g.note_floor = std::pow(10.0, v[kNoteFloor] / 20.0);
    if (changed(kAttack)) g.attack_coefficient = time_coefficient(v[kAttack], r);
    if (changed(kRelease)) g.release_coefficient = time_coefficient(v[kRelease], r);
    if (changed(kGlide)) g.glide_coefficient = v[kGlide] == 0.0 ? 1.0 : time_coefficient(v[kGlide], r);
    g.applied = v;
}

std::array<float, 2> process_octave_frame(OctaveGenerator& g, float left, float right) noexcept {
    if (!std::isfinite(left)) left = 0.0f;
    if (!std::isfinite(right)) right = 0.0f;
    const OctaveValues& p = g.applied;
    const double x[2] = {left, right};
    g.level_envelope += (std::max(x[0] * x[0], x[1] * x[1]) - g.level_envelope) * g.level_coefficient;
    if (g.level_envelope < 1e-20) g.level_envelope = 0.0;
    // The envelope holds mean power, and the root of 2 turns RMS into the peak of a sine: peak 0.5
    // gives power 0.125, then 0.354, then 0.5 again.
    const double level = std::sqrt(g.level_envelope) * std::numbers::sqrt2;

    const OctaveReport report = octave_detector_step(g.detector, x[0], x[1], p[kTrackingHigh]);
    if (report.kind != OctaveReport::Kind::NoAnalysis) {
        const double f = report.frequency;
        // The lower bound is at least a semitone under the upper one, so some range remains even
        // if the low setting exceeds the high: 500 and 400 track from about 377.6 to 400 Hz.
        const bool usable = report.kind == OctaveReport::Kind::Pitch && level >= g.note_floor &&
                            report.confidence >= p[kLockConfidence] &&
                            std::min(p[kTrackingLow], p[kTrackingHigh] / 1.059463094359) <= f && f <= p[kTrackingHigh];
        if (usable) {
            const double target = g.target_frequency;
            const bool near_target = std::fabs(target - f) < 0.045 * std::max(target, f);
            const bool confirmed =
                g.has_pending && std::fabs(g.pending_frequency - f) < 0.045 * std::max(g.pending_frequency, f);
            // Small moves within 4.5 % are followed at once; a jump needs two usable reports in a
            // row that agree. With target 100, a lone 200 is just stored as pending, and a
            // following 201 is accepted.
            if (near_target || confirmed) {
                g.target_frequency = static_cast<float>(f);
                g.target_confidence = static_cast<float>(report.confidence);
            }
            g.has_pending = true;
            g.pending_frequency = f;
            g.pending_confidence = report.confidence;
        } else {
            g.has_pending = false;
            g.target_frequency = 0.0f;
        }
    }

    double level_target = 0.0;
    if (g.target_frequency > 0.0f) {
        // From silence the voice starts on the note itself; gliding applies while an earlier note
        // still sounds.
        const double from = g.amplitude == 0.0 ? double(g.target_frequency) : g.voice_frequency;
        g.voice_frequency = from + (g.target_frequency - from) * g.glide_coefficient;
        // Without a target the level target stays 0 and voice_frequency is kept, so the old note
        // fades at its own pitch.
        level_target = level < g.note_floor ? 0.0 : level;
    }
    g.amplitude +=
        (level_target - g.amplitude) * (level_target > g.amplitude ? g.attack_coefficient : g.release_coefficient);
    if (level_target == 0.0 && g.amplitude < 1e-7) g.amplitude = 0.0;

    const double phase = g.phase;
    const double f = g.voice_frequency;
    // Phase runs at a quarter of the pitch, so multipliers 1, 2 and 8 give two down, one down and
    // one up. Whole multipliers make the wrap at 1 seamless and keep the voices locked together.
    g.phase += 0.25 * f / g.rate;
    if (g.phase >= 1.0) g.phase -= 1.0;

    float sub = 0.0f, upper = 0.0f;
    if (g.amplitude != 0.0) {
        if (p[kOctaveDown] != 0.0)
            sub += float(voice(p[kOctaveDown], g.amplitude, 2, phase, p[kSubColor], f / 2, g.rate));
        if (p[kTwoDown] != 0.0) sub += float(voice(p[kTwoDown], g.amplitude, 1, phase, p[kSubColor], f / 4, g.rate));
        if (p[kOctaveUp] != 0.0)
            upper = float(voice(p[kOctaveUp], g.amplitude, 8, phase, p[kUpperColor], 2 * f, g.rate));
    }
    const float c = g.subsonic_coefficient;
    float& s1 = g.subsonic_states[0];
    float& s2 = g.subsonic_states[1];
    if (c != 0.0f) {
        s1 = flush_subnormal(s1 + (sub - s1) * c);
        // Uses s1 as just updated: sub - s1 is the first highpass output, and s2 is the lowpass
        // removed from it by the second.
        s2 = flush_subnormal(s2 + c * (sub - s1 - s2));
        sub = sub - s1 - s2;
    } else {
        s1 = s2 = 0.0f;
    }
    float& lp = g.voice_lowpass_state;
    lp = flush_subnormal(lp + (upper + sub - lp) * g.voice_lowpass_coefficient);
    // With full dry level and silent voices the input goes out unchanged, bypassing the arithmetic
    // below.
    if (p[kDry] == 1.0 && lp == 0.0f) return {left, right};
    const auto dry = static_cast<float>(p[kDry]);
    return {flush_subnormal(lp + dry * left), flush_subnormal(lp + dry * right)};
}

// Ring, sums and filled must be cleared together, because the sums later subtract frames read from
// the ring. Settings and coefficients stay.
void reset_octave_generator(OctaveGenerator& g) noexcept {
    OctaveDetector& d = g.detector;
    d.ring = {};
    d.sums = {};
    clear_filter_states({d.high_pass, d.low_pass[0], d.low_pass[1]});
    d.filled = 0;
    d.write_index = 0;
    d.decimation_countdown = d.decimation;
    d.hop_countdown = 1;
    g.has_pending = false;
    g.pending_frequency = g.pending_confidence = 0.0;
    g.target_frequency = g.target_confidence = 0.0f;
    g.level_envelope = g.voice_frequency = g.amplitude = g.phase = 0.0;
    g.voice_lowpass_state = 0.0f;
    g.subsonic_states = {};
}

}  // namespace fx
