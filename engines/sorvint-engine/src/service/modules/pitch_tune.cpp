/*
 * Detects the pitch of a mono voice and shifts it toward the nearest note of a scale. The input is
 * filtered, decimated and stored in a ring, and every 128 stored samples a detection updates the
 * target shift. The audio itself goes unfiltered to a two-tap shifter whose ratio glides to that
 * target sample by sample. Dry and wet paths share one nominal delay, which is also the reported
 * latency. Call configure before reset, since reset starts the glide at the configured shift.
 */
#include "rack/service/modules/pitch_tune.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fx/subnormal.hpp"

namespace rack {
namespace {

constexpr int kHop = 128;
// Wraps ring indices at 1024 with a bitwise and, which works only for a power of two.
constexpr std::size_t kRingMask = 1023;
constexpr float kWindowMs = 26.0f;

struct Scale {
    std::array<int, 12> degrees;
    int count;
};

// "Chromatic", "Major", "Minor", "Pentatonic".
constexpr Scale kScales[] = {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12},
                             {{0, 2, 4, 5, 7, 9, 11}, 7},
                             {{0, 2, 3, 5, 7, 8, 10}, 7},
                             {{0, 2, 4, 7, 9}, 5}};

// The shifter's output and the latency-matched dry copy lag the input by
// this many samples.
float voice_delay(float window) noexcept { return 0.5f * window + 2.0f; }

}  // namespace

// At 44100 Hz the window is 1147 samples, the delay 575.5, and the reported latency 576, rounded
// up to a whole sample.
std::uint32_t pitch_tune_latency_samples(float rate_hz) noexcept {
    const float delay = voice_delay(shifter_window_samples(processor_rate(rate_hz), kWindowMs));
    return static_cast<std::uint32_t>(std::ceil(delay));
}

// Picks a decimation that keeps the analysis rate at 32000 Hz or above when the input allows it.
// An input of 96000 Hz gives decimation 3, a rate of 32000 Hz and lags 32 to 410; 48000 Hz stays
// undecimated with lags 48 to 510.
PitchAnalysisRate pitch_analysis_rate(float rate_hz) noexcept {
    PitchAnalysisRate a;
    const float rate = processor_rate(rate_hz);
    a.decimation = std::max(1, static_cast<int>(std::floor(rate / 32000.0f)));
    a.rate_hz = rate / static_cast<float>(a.decimation);
    a.min_lag = std::max(16, static_cast<int>(std::floor(a.rate_hz / 1000.0f)));
    // With 510 lags, detect reads at most index 508 + 510 = 1018, inside the 1024 samples of the
    // ring. A higher cap would need a longer ring.
    a.max_lag = std::min(static_cast<int>(std::floor(a.rate_hz / 78.0f)), 510);
    return a;
}

float nearest_scale_note(float m, int key, int scale) noexcept {
    const Scale& s = kScales[scale >= 0 && scale < 4 ? scale : 0];
    // The highest key note at or below the whole part of m, and so the start of the octave to
    // search.
    const float base = static_cast<float>(key) + 12.0f * std::floor((std::floor(m) - static_cast<float>(key)) / 12.0f);
    float best = base;
    float best_distance = std::numeric_limits<float>::infinity();
    // The neighbouring octaves matter near the edges: in C pentatonic, 71.8 has base 60, but its
    // nearest note is 72, from the octave above.
    for (const float octave : {-12.0f, 0.0f, 12.0f}) {
        for (int i = 0; i < s.count; ++i) {
            const float candidate = base + octave + static_cast<float>(s.degrees[static_cast<std::size_t>(i)]);
            const float distance = std::fabs(candidate - m);
            // The strict comparison keeps the first of two equally near notes, which is the lower
            // one: 61 in C major goes to 60.
            if (distance < best_distance) {
                best_distance = distance;
                best = candidate;
            }
        }
    }
    return best;
}

// Returns the shift in semitones. Small errors are corrected less than large ones when humanize is
// up: at 0.5, an error of 0.1 lies under the 0.16 limit and gives 0.056, while 0.4 gives 0.34. At
// 0 the whole error is corrected.
float pitch_correction(float m, int key, int scale, float humanize) noexcept {
    const float c = nearest_scale_note(m, key, scale) - m;
    const float h = std::fabs(c) < 0.32f * humanize ? humanize * 0.88f : humanize * 0.3f;
    return std::clamp((1.0f - h) * c, -3.5f, 3.5f);
}

// Several initialisers use rate_, so it must stay declared ahead of those members; C++ initialises
// in declaration order.
PitchTuneProcessor::PitchTuneProcessor(float rate_hz)
    : rate_(processor_rate(rate_hz)),
      analysis_(pitch_analysis_rate(rate_)),
      smoothing_(std::exp(-1.0f / (0.004f * rate_))),
      voice_(rate_, kWindowMs),
      highpass_(fx::highpass_coefficients(75.0f, rate_, 0.707f)),
      lowpass_(lowpass_coefficients(std::min(0.44f * rate_, 1100.0f), rate_, 0.707f)) {}

void PitchTuneProcessor::configure(const ModuleValues& values, const ModuleSpec& spec) {
    retune_ms_ = clamp_control(read_control(values, spec, "retune"), 0.0f, 100.0f);
    humanize_ = clamp_control(read_control(values, spec, "humanize"), 0.0f, 1.0f);
    shift_ = clamp_control(read_control(values, spec, "shift"), -12.0f, 12.0f);
    mix_ = clamp_control(read_control(values, spec, "mix"), 0.0f, 1.0f);
    const std::int32_t key = choice_index(read_control(values, spec, "key"));
    key_ = key >= 0 && key < 12 ? key : 0;
    const std::int32_t scale = choice_index(read_control(values, spec, "scale"));
    scale_ = scale >= 0 && scale < 4 ? scale : 0;
}

// Returns a MIDI note number with a fraction, or NaN for unvoiced input. It follows the YIN
// method: squared differences per lag, normalised by their running mean, then the first deep dip
// refined between samples.
float PitchTuneProcessor::detect() noexcept {
    const int min_lag = analysis_.min_lag;
    const int lags = analysis_.max_lag;
    constexpr float kUnvoiced = std::numeric_limits<float>::quiet_NaN();
    if (min_lag + 3 >= lags) return kUnvoiced;
    // The window newest first, so that lags are contiguous.
    const std::size_t newest = (ring_index_ + kRingMask) & kRingMask;
    for (std::size_t back = 0; back < window_.size(); ++back) window_[back] = ring_[(newest - back) & kRingMask];
    const float* x = window_.data();

    float energy = 0.0f;
    for (int k = 0; k < lags; ++k) energy += x[k] * x[k];
    // A mean square of 4e-5 is about -44 dB relative to full scale; anything quieter counts as
    // unvoiced.
    if (energy / static_cast<float>(lags) < 4e-5f) return kUnvoiced;

    // Eight lags at a time; each lag's sum still runs in k order.
    const int terms = (lags + 1) / 2;
    constexpr int kLanes = 8;
    int tau = 1;
    for (; tau + kLanes - 1 <= lags; tau += kLanes) {
        float sums[kLanes] = {};
        for (int k = 0; k < terms; ++k) {
            // Only every second sample is compared, which halves the work while the lags keep full
            // resolution.
            const float now = x[2 * k];
            const float* then = x + 2 * k + tau;
            for (int j = 0; j < kLanes; ++j) {
                const float diff = now - then[j];
                sums[j] += diff * diff;
            }
        }
        for (int j = 0; j < kLanes; ++j) difference_[static_cast<std::size_t>(tau + j)] = sums[j];
    }
    // The lags left over when the count is not a multiple of eight.
    for (; tau <= lags; ++tau) {
        float d = 0.0f;
        for (int k = 0; k < terms; ++k) {
            const float diff = x[2 * k] - x[2 * k + tau];
            d += diff * diff;
        }
        difference_[static_cast<std::size_t>(tau)] = d;
    }
    float running = 0.0f;
    difference_[0] = 1.0f;
    for (tau = 1; tau <= lags; ++tau) {
        const float d = difference_[static_cast<std::size_t>(tau)];
        running += d;
        // Normalising in place works because each raw value is read before it is overwritten. The
        // fallback of 1 avoids 0 / 0 and marks a silent stretch as having no dip.
        difference_[static_cast<std::size_t>(tau)] = running <= 1e-9f ? 1.0f : static_cast<float>(tau) * d / running;
    }

    const auto c = [&](int tau) { return difference_[static_cast<std::size_t>(tau)]; };
    int found = -1;
    // Taking the first dip, not the deepest, favours the shortest period over its multiples, which
    // would read an octave or more too low. The bounds leave a neighbour on each side.
    for (int tau = min_lag + 1; tau <= lags - 2; ++tau) {
        if (c(tau) < 0.16f && c(tau) <= c(tau - 1) && c(tau) <= c(tau + 1)) {
            found = tau;
            break;
        }
    }
    if (found < 0) {
        int smallest = min_lag + 1;
        for (int tau = min_lag + 2; tau <= lags - 2; ++tau)
            if (c(tau) < c(smallest)) smallest = tau;
        // The deepest value gets a slightly looser limit than a first dip; the negated test also
        // rejects NaN.
        if (!(c(smallest) <= 0.2f)) return kUnvoiced;
        found = smallest;
    }

    const float before = c(found - 1), here = c(found), after = c(found + 1);
    const float denominator = before - 2.0f * here + after;
    // The vertex of a parabola through three points: 0.2, 0.1 and 0.14 give 0.03 / 0.14, about
    // 0.21 of a lag. A nearly flat triple keeps the whole lag.
    const float offset =
        std::fabs(denominator) <= 1e-7f ? 0.0f : std::clamp(0.5f * (before - after) / denominator, -0.5f, 0.5f);
    const float f0 = analysis_.rate_hz / std::max(static_cast<float>(found) + offset, static_cast<float>(min_lag));
    return 12.0f * std::log2(f0 / 440.0f) + 69.0f;
}

void PitchTuneProcessor::detection_step(float retune_coefficient, float rise, float fall) noexcept {
    const float m = detect();
    const bool voiced = !std::isnan(m);
    const float e = voiced ? 1.0f : 0.0f;
    // rise and fall are shares kept of the old value, whereas retune_coefficient below is the
    // share moved toward the goal.
    confidence_ = fx::flush_subnormal(confidence_ + (e - confidence_) * (1.0f - (confidence_ < e ? rise : fall)));
    const float correction = voiced ? pitch_correction(m, key_, scale_, humanize_) : 0.0f;
    // Confidence fades only the correction, so the manual shift holds through unvoiced passages:
    // 0.5 * 1 + 2 gives 2.5 semitones.
    const float goal = std::clamp(confidence_ * correction + shift_, -12.0f, 12.0f);
    target_ = fx::flush_subnormal(target_ + (goal - target_) * retune_coefficient);
}

void PitchTuneProcessor::process_mono(std::span<float> samples) {
    const float dry_delay = voice_delay(voice_.window());
    if (mix_ <= 0.001f) {
        // The dry signal alone, still delayed as the host was told; the
        // detector, the correction and the voice's phase stand still.
        for (float& x : samples) x = voice_.step_delay_only(x, dry_delay);
        return;
    }
    const float ra = analysis_.rate_hz;
    // Detection runs once per 128 analysis samples, so the coefficients cover a whole hop: 20 ms
    // at 32000 Hz moves about 18 percent per step. The fixed 0.92 also avoids dividing by a zero
    // time.
    const float retune = retune_ms_ <= 0.5f ? 0.92f : 1.0f - std::exp(-128.0f / (retune_ms_ * ra / 1000.0f));
    const float rise = std::exp(-128.0f / (0.012f * ra));
    const float fall = std::exp(-128.0f / (0.036f * ra));
    const bool wet_only = mix_ >= 0.999f;
    SectionState hp = highpass_state_;
    SectionState lp = lowpass_state_;
    for (float& x : samples) {
        // The low-pass must run on each input sample before decimation, to limit aliasing in the
        // stored signal.
        const float a = run_section(lowpass_, lp, run_section(highpass_, hp, x));
        if (++decimation_count_ >= analysis_.decimation) {
            decimation_count_ = 0;
            ring_[ring_index_] = a;
            ring_index_ = (ring_index_ + 1) & kRingMask;
            if (++hop_ >= kHop) {
                hop_ = 0;
                detection_step(retune, rise, fall);
            }
        }
        // The target jumps once per hop; this 4 ms smoothing keeps the jumps out of the shift
        // ratio.
        smoothed_ = fx::flush_subnormal(smoothing_ * smoothed_ + (1.0f - smoothing_) * target_);
        voice_.set_ratio(semitone_ratio(smoothed_));
        if (wet_only) {
            x = fx::flush_subnormal(voice_.step(x));
        } else {
            float dry = 0.0f;
            const float w = voice_.step_with_dry(x, dry_delay, dry);
            x = fx::flush_subnormal(dry + (w - dry) * mix_);
        }
    }
    highpass_state_ = hp;
    lowpass_state_ = lp;
}

void PitchTuneProcessor::reset() noexcept {
    voice_.reset();
    highpass_state_ = {};
    lowpass_state_ = {};
    ring_.fill(0.0f);
    difference_.fill(0.0f);
    window_.fill(0.0f);
    ring_index_ = 0;
    decimation_count_ = 0;
    hop_ = 0;
    confidence_ = 0.0f;
    // Starting both at the shift avoids a glide from zero after a reset.
    target_ = shift_;
    smoothed_ = shift_;
    // The voice's own reset leaves its ratio as it was, so it is set here.
    voice_.set_ratio(semitone_ratio(shift_));
}

}  // namespace rack
