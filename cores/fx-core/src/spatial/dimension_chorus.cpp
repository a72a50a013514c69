/*
 * Thickens a stereo signal with up to four modulated delay voices read from one history per
 * channel. Settings are sanitized, turned into smoother and ramp targets by apply, and approached
 * frame by frame; before the first frame they take effect at once. The core mixes dry and wet
 * itself, and the outer chorus then fades between a caller's current pair and the core's output.
 * Block processing steps the smoothers until all have come to rest, then switches to a frame
 * variant that skips them. A reset returns to the not-started state, so values jump again.
 */
#include "fx/spatial/dimension_chorus.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "fx/contract_failure.hpp"
#include "fx/fast_math.hpp"
#include "fx/history/history_readers.hpp"
#include "fx/history/storage.hpp"
#include "fx/subnormal.hpp"

namespace fx {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// In cycles, scaled by the phase spread. Voices 0 and 1 sit half a cycle apart, so a two-voice
// setting moves in opposition at full spread.
constexpr std::array<double, 4> kVoicePhases = {0.0, 0.5, 0.25, 0.75};
// Fraction of the tap spread added to each voice's base delay. The first two voices take both ends
// and the later ones fill the space between.
constexpr std::array<double, 4> kTapFactors = {0.0, 1.0, 1.0 / 3.0, 2.0 / 3.0};

// Infinities take the fallback as well as NaN, rather than the nearest limit.
double limited(double value, double fallback, double low, double high) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

// Every result is finite and in range, which the fixed history length in new_core depends on. It
// also makes the comparison in update_chorus_core_settings reliable, since a NaN would differ from
// itself on each call.
DimensionChorusSettings sanitized(const DimensionChorusSettings& s) noexcept {
    const DimensionChorusSettings d;
    DimensionChorusSettings out;
    out.modulation_rate_hz = limited(s.modulation_rate_hz, d.modulation_rate_hz, 0.02, 12.0);
    out.cycle_beats = limited(s.cycle_beats, d.cycle_beats, 0.0, 16.0);
    out.base_delay_ms = limited(s.base_delay_ms, d.base_delay_ms, 2.0, 48.0);
    out.excursion_ms = limited(s.excursion_ms, d.excursion_ms, 0.0, 12.0);
    out.tap_spread_ms = limited(s.tap_spread_ms, d.tap_spread_ms, 0.0, 18.0);
    out.phase_spread = limited(s.phase_spread, d.phase_spread, 0.0, 1.0);
    out.right_phase_degrees = limited(s.right_phase_degrees, d.right_phase_degrees, 0.0, 180.0);
    out.triangle_blend = limited(s.triangle_blend, d.triangle_blend, 0.0, 1.0);
    out.drift = limited(s.drift, d.drift, 0.0, 1.0);
    out.low_cut_hz = limited(s.low_cut_hz, d.low_cut_hz, 0.0, 2400.0);
    out.high_cut_hz = limited(s.high_cut_hz, d.high_cut_hz, 0.0, 20000.0);
    out.width = limited(s.width, d.width, 0.0, 2.0);
    out.wet_gain_db = limited(s.wet_gain_db, d.wet_gain_db, -18.0, 12.0);
    out.mix = limited(s.mix, d.mix, 0.0, 1.0);
    out.voices = std::clamp<std::uint8_t>(s.voices, 1, 4);
    return out;
}

// Cycles per sample: from the tempo when the cycle is in beats.
double lfo_increment_for(const DimensionChorusCore& core) noexcept {
    const DimensionChorusSettings& s = core.settings;
    // 120 bpm with a 4-beat cycle gives 120 / 240 = 0.5 Hz. Zero beats selects the free rate; the
    // clamp holds synced rates to the same 0.02 to 12 Hz range.
    const double hz = s.cycle_beats > 0.0 ? std::clamp(core.tempo_bpm / (s.cycle_beats * 60.0), 0.02, 12.0)
                                          : s.modulation_rate_hz;
    return hz / core.sample_rate;
}

template <typename F>
void for_each_smoother(DimensionChorusCore& c, F&& f) {
    // chorus_core_settled names the same smoothers. One added here but not there could be frozen
    // in mid-glide by the settled path.
    for (OnePoleSmoother* s : {&c.lfo_increment, &c.excursion, &c.phase_spread, &c.right_phase, &c.triangle_blend,
                               &c.drift_depth, &c.mix, &c.wet_gain}) {
        f(*s);
    }
    for (OnePoleSmoother& s : c.voice_gains) f(s);
}

// Sets targets only once the core has started, leaving the frames to glide. The sample rate, ramp
// length and wet stage must already be in place. Delay times go to the ramp, which crossfades
// between read positions, while the other values use one-pole smoothers.
void apply(DimensionChorusCore& c, const DimensionChorusSettings& s) noexcept {
    c.settings = s;
    const double frames_per_ms = c.sample_rate / 1000.0;
    c.lfo_increment.target = lfo_increment_for(c);
    c.ramp.target_base = s.base_delay_ms * frames_per_ms;
    c.ramp.target_spread = s.tap_spread_ms * frames_per_ms;
    c.excursion.target = s.excursion_ms * frames_per_ms;
    c.phase_spread.target = s.phase_spread;
    // Degrees become cycles, the unit of the LFO phase: 90 gives 0.25.
    c.right_phase.target = s.right_phase_degrees / 360.0;
    c.triangle_blend.target = s.triangle_blend;
    c.drift_depth.target = s.drift * 0.055;
    // A setting of 3 opens voices 0, 1 and 2 and closes voice 3; the gains glide, so voices fade
    // in and out.
    for (std::size_t k = 0; k < 4; ++k) c.voice_gains[k].target = s.voices >= k + 1 ? 1.0 : 0.0;
    c.mix.target = s.mix;
    c.wet_gain.target = std::pow(10.0, s.wet_gain_db / 20.0);
    set_wet_filters_and_width(c.wet, s.low_cut_hz, s.high_cut_hz, s.width);
    // Nothing has sounded before the first frame, so there is no jump to hide and current values
    // go straight to their targets.
    if (c.started) return;
    for_each_smoother(c, [](OnePoleSmoother& sm) { sm.current = sm.target; });
    c.ramp.base = c.ramp.target_base;
    c.ramp.spread = c.ramp.target_spread;
    c.ramp.running = false;
}

// 0.5 + 0.5 sin(2 pi p), moved towards the triangle through the same points.
double lfo_shape(double phase, double blend) noexcept {
    const double sine = 0.5 + 0.5 * fast_sin(kTwoPi * phase);
    // Phase 0 gives 0.5, 0.25 gives 1 and 0.75 gives 0, as the sine does. Subtracting the rounded
    // value keeps this valid for phases outside 0 to 1, which the voice, drift and right-channel
    // offsets can produce.
    const double triangle = 2.0 * std::fabs(phase + 0.25 - round_half_away(phase + 0.25));
    return sine + blend * (triangle - sine);
}

// One subtraction is enough because an increment is far below a cycle: at most 12 Hz at 8000
// frames per second.
double wrapped(double phase) noexcept { return phase >= 1.0 ? phase - 1.0 : phase; }

DimensionChorusCore new_core(float rate_hz) {
    DimensionChorusCore c;
    c.sample_rate = std::isfinite(rate_hz) ? std::clamp(rate_hz, 8000.0f, 384000.0f) : 48000.0;
    // 78 ms is the longest delay the limits allow: 48 base + 18 spread + 12 excursion. The three
    // extra samples leave room for the cubic read. At 48 kHz that makes 3747. Raising any of those
    // limits means raising this too.
    const double frames = std::ceil(78.0 * c.sample_rate / 1000.0) + 3.0;
    // The size is checked before either buffer is allocated, and a refusal is reported as an
    // exception.
    if (const auto layout = history_storage(static_cast<std::uint64_t>(frames)); !layout) {
        throw ContractFailure(std::string("bounded chorus storage: ") + std::string(message(layout.error())));
    }
    c.left = new_history_buffer(static_cast<std::size_t>(frames));
    c.right = new_history_buffer(static_cast<std::size_t>(frames));
    const double smoothing = smoothing_coefficient(0.018, std::max(c.sample_rate, 1.0));
    for_each_smoother(c, [&](OnePoleSmoother& s) { s.coefficient = smoothing; });
    c.ramp.length = static_cast<std::uint64_t>(std::llround(0.024 * c.sample_rate));
    c.wet = new_wet_filter_and_width(c.sample_rate);
    // Comes last because it converts through the sample rate and writes to the wet stage; as the
    // core has not started, it also puts every smoother on its target.
    apply(c, DimensionChorusSettings{});
    return c;
}

}  // namespace

void update_chorus_core_settings(DimensionChorusCore& core, const DimensionChorusSettings& settings) noexcept {
    const DimensionChorusSettings s = sanitized(settings);
    // Skipping equal settings spares the power and filter calculations when a caller passes the
    // same values repeatedly.
    if (s != core.settings) apply(core, s);
}

void set_chorus_core_tempo(DimensionChorusCore& core, double tempo_bpm) noexcept {
    // Zero, negative and non-finite tempos leave the last good one in force. A valid tempo is
    // stored even when the rate is free, ready for a later switch to beats.
    if (!std::isfinite(tempo_bpm) || !(tempo_bpm > 0.0) || tempo_bpm == core.tempo_bpm) return;
    core.tempo_bpm = tempo_bpm;
    core.lfo_increment.target = lfo_increment_for(core);
    if (!core.started) core.lfo_increment.current = core.lfo_increment.target;
}

namespace {

// One frame of the core. With kSettled the caller has found it settled
// (chorus_core_settled): no smoother is stepped, no delay ramp starts or runs,
// and the frame is the one the stepping path would give.
template <bool kSettled>
std::array<float, 2> chorus_core_frame(DimensionChorusCore& c, float left, float right, bool enabled) noexcept {
    // From here on, new settings glide instead of jumping.
    c.started = true;
    const auto value = [](OnePoleSmoother& s) { return kSettled ? s.current : s.step(); };
    c.lfo_phase = wrapped(c.lfo_phase + value(c.lfo_increment));
    // The drift runs at a fixed 0.17 Hz, about 5.9 seconds per cycle, apart from the LFO rate.
    c.drift_phase = wrapped(c.drift_phase + 0.17 / c.sample_rate);
    const double excursion = value(c.excursion);
    const double spread = value(c.phase_spread);
    const double right_phase = value(c.right_phase);
    const double blend = value(c.triangle_blend);
    const double drift = value(c.drift_depth);
    std::array<double, 4> gains{};
    double gain_sum = 0.0;
    for (std::size_t i = 0; i < 4; ++i) gain_sum += gains[i] = value(c.voice_gains[i]);
    const double mix_value = value(c.mix);
    // The mix smoother is stepped even when disabled, so its glide keeps time.
    const double mix = enabled ? mix_value : 0.0;
    const double wet_gain = value(c.wet_gain);

    ChorusDelayRamp& ramp = c.ramp;
    // A change arriving during a ramp waits for it to end, so no more than two read positions are
    // blended. The next ramp starts from the delay just reached and uses the latest target.
    if (!kSettled && !ramp.running && (ramp.target_base != ramp.base || ramp.target_spread != ramp.spread)) {
        ramp.previous_base = ramp.base;
        ramp.previous_spread = ramp.spread;
        ramp.base = ramp.target_base;
        ramp.spread = ramp.target_spread;
        ramp.position = 0;
        ramp.running = true;
    }
    double w = 1.0;
    if (!kSettled && ramp.running) {
        const double p = static_cast<double>(ramp.position) / static_cast<double>(ramp.length);
        // Smoothstep, flat at both ends: p = 0.25 gives 0.156 and p = 0.5 gives 0.5. The first
        // frame has p = 0 and hears only the old delay.
        w = (3.0 - 2.0 * p) * p * p;
        if (++ramp.position >= ramp.length) ramp.running = false;
    }

    const auto [drift_sin, drift_cos] = fast_sincos(kTwoPi * c.drift_phase);
    // Sine, cosine and their negatives put the four drifts a quarter cycle apart for the price of
    // one evaluation.
    const std::array<double, 4> drift_values = {drift_sin, drift_cos, -drift_sin, -drift_cos};
    double wet_left = 0.0;
    double wet_right = 0.0;
    // Both reads share the modulation, so only the base and spread differ across the crossfade. At
    // full weight the second read is saved.
    const auto read = [&](const SampleHistory& history, std::size_t voice, double modulation) {
        const double now = read_history_cubic(history, ramp.base + kTapFactors[voice] * ramp.spread + modulation);
        if (w == 1.0) return now;
        const double before =
            read_history_cubic(history, ramp.previous_base + kTapFactors[voice] * ramp.previous_spread + modulation);
        return before + w * (now - before);
    };
    for (std::size_t i = 0; i < 4; ++i) {
        // Passing over silent voices also rules out a zero divisor, since a sounding voice has
        // added its own gain to the sum. Gains of 1 and 0.5 weigh 2/3 and 1/3, holding the total
        // at 1 while voices fade.
        if (gains[i] == 0.0) continue;
        const double phase = c.lfo_phase + spread * kVoicePhases[i] + drift_values[i] * drift;
        const double weight = gains[i] / gain_sum;
        wet_left += weight * read(c.left, i, lfo_shape(phase, blend) * excursion);
        wet_right += weight * read(c.right, i, lfo_shape(phase + right_phase, blend) * excursion);
    }

    // Written after the reads, so delays count from the previous frame. A non-finite sample is
    // stored as zero, because it would otherwise come back through the delay.
    c.left.push(std::isfinite(left) ? left : 0.0f);
    c.right.push(std::isfinite(right) ? right : 0.0f);

    const StereoFrame64 wet = kSettled ? apply_settled_wet_filter_and_width(c.wet, {wet_left, wet_right})
                                       : apply_wet_filter_and_width(c.wet, {wet_left, wet_right});
    // Leaves only after the histories and wet filters have advanced, so raising the mix later
    // finds them current.
    if (mix == 0.0) return {left, right};
    std::array<float, 2> out{};
    const float dry[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch) {
        const double v = wet[ch] * wet_gain;
        // At full mix the dry term is left out, since dry + (v - dry) can round to something other
        // than v.
        out[ch] = flush_subnormal(static_cast<float>(mix == 1.0 ? v : dry[ch] + mix * (v - dry[ch])));
    }
    return out;
}

// Whether no smoother of the core would move, no delay ramp runs or is due
// and the wet stage is settled.
bool chorus_core_settled(const DimensionChorusCore& c) noexcept {
    const ChorusDelayRamp& ramp = c.ramp;
    bool settled = c.started && !ramp.running && ramp.target_base == ramp.base && ramp.target_spread == ramp.spread &&
                   wet_filter_and_width_settled(c.wet);
    for (const OnePoleSmoother* s : {&c.lfo_increment, &c.excursion, &c.phase_spread, &c.right_phase, &c.triangle_blend,
                                     &c.drift_depth, &c.mix, &c.wet_gain}) {
        settled = settled && s->settled();
    }
    for (const OnePoleSmoother& s : c.voice_gains) settled = settled && s.settled();
    return settled;
}

}  // namespace

std::array<float, 2> process_chorus_core_frame(DimensionChorusCore& c, float left, float right, bool enabled) noexcept {
    return chorus_core_frame<false>(c, left, right, enabled);
}

void process_chorus_core_frames(DimensionChorusCore& c, std::span<const std::array<float, 2>> in,
                                std::span<std::array<float, 2>> out, bool enabled) noexcept {
    const std::size_t n = std::min(in.size(), out.size());
    // Frame by frame while anything glides, then the rest without steps.
    std::size_t i = 0;
    // Targets change only between calls, so once the core is found settled it stays so for the
    // rest of this one and needs no further checks.
    for (; i < n && !chorus_core_settled(c); ++i) out[i] = chorus_core_frame<false>(c, in[i][0], in[i][1], enabled);
    for (; i < n; ++i) out[i] = chorus_core_frame<true>(c, in[i][0], in[i][1], enabled);
}

void reset_chorus_core(DimensionChorusCore& c) noexcept {
    // Must precede apply, which otherwise would set targets and leave the smoothers gliding.
    // Settings and tempo are kept.
    c.started = false;
    c.left.clear();
    c.right.clear();
    c.lfo_phase = c.drift_phase = 0.0;
    settle_wet_filter_and_width(c.wet);
    apply(c, c.settings);
}

DimensionChorus new_dimension_chorus(float rate_hz) {
    DimensionChorus chorus;
    chorus.core = new_core(rate_hz);
    // Current and target both start at zero, so the chorus is off until enabled.
    chorus.enable = {0.0, 0.0, smoothing_coefficient(0.012, std::max(chorus.core.sample_rate, 1.0))};
    return chorus;
}

void update_dimension_chorus_settings(DimensionChorus& chorus, const DimensionChorusSettings& settings) noexcept {
    update_chorus_core_settings(chorus.core, settings);
}

void set_dimension_chorus_enabled(DimensionChorus& chorus, bool on, const DimensionChorusSettings& settings) noexcept {
    update_chorus_core_settings(chorus.core, settings);
    chorus.enable.target = on ? 1.0 : 0.0;
    // Enabling before the first frame takes effect at once; afterwards it fades.
    if (!chorus.started) chorus.enable.current = chorus.enable.target;
}

namespace {

// The enable fade of a frame between the current pair and the core's.
std::array<float, 2> faded(DimensionChorus& chorus, const std::array<float, 2>& core, float current_left,
                           float current_right) noexcept {
    chorus.started = true;
    double e = chorus.enable.step();
    // Ends the exponential tail at exact zero, after which the current pair is returned bit for
    // bit.
    if (chorus.enable.target == 0.0 && e < 1e-9) e = chorus.enable.current = chorus.enable.target = 0.0;
    if (e == 0.0) return {current_left, current_right};
    if (e == 1.0) return core;
    // With e = 0.25, a current sample of 0.4 and a core sample of 0.8 give 0.5.
    return {static_cast<float>(current_left + (core[0] - current_left) * e),
            static_cast<float>(current_right + (core[1] - current_right) * e)};
}

}  // namespace

std::array<float, 2> process_dimension_chorus_frame(DimensionChorus& chorus, float dry_left, float dry_right,
                                                    float current_left, float current_right) noexcept {
    // The core runs as enabled even while faded out, keeping its history and LFO moving so that a
    // later fade-in has real delayed signal to bring up.
    const std::array<float, 2> core = process_chorus_core_frame(chorus.core, dry_left, dry_right, true);
    return faded(chorus, core, current_left, current_right);
}

void process_dimension_chorus_block(DimensionChorus& chorus, std::span<const float> dry_left,
                                    std::span<const float> dry_right, std::span<float> left,
                                    std::span<float> right) noexcept {
    const std::size_t frames = std::min({dry_left.size(), dry_right.size(), left.size(), right.size()});
    constexpr std::size_t kBlock = 64;
    std::array<std::array<float, 2>, kBlock> in, core;
    for (std::size_t at = 0; at < frames; at += kBlock) {
        const std::size_t n = std::min(kBlock, frames - at);
        // The dry samples are copied before left and right are overwritten, so a dry span may be
        // the very buffer of an output. Running the core ahead of the fade changes nothing,
        // because they share no state.
        for (std::size_t i = 0; i < n; ++i) in[i] = {dry_left[at + i], dry_right[at + i]};
        process_chorus_core_frames(chorus.core, std::span(in).first(n), std::span(core).first(n), true);
        for (std::size_t i = 0; i < n; ++i) {
            const std::array<float, 2> out = faded(chorus, core[i], left[at + i], right[at + i]);
            left[at + i] = out[0];
            right[at + i] = out[1];
        }
    }
}

void reset_dimension_chorus(DimensionChorus& chorus) noexcept {
    chorus.started = false;
    // The fade jumps to wherever it was heading, so a reset does not alter whether the chorus is
    // on.
    chorus.enable.current = chorus.enable.target;
    reset_chorus_core(chorus.core);
}

// Infinity also gives the neutral 1, not the limit of 2.
float clamp_stereo_width(float width) noexcept { return std::isfinite(width) ? std::clamp(width, 0.0f, 2.0f) : 1.0f; }

}  // namespace fx
