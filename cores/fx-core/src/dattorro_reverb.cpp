#include "fx/dattorro_reverb.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr std::array<float, 4> kLfoStartPhases = {0.0f, std::numbers::pi_v<float> / 3.0f,
                                                  2.0f * std::numbers::pi_v<float> / 3.0f, std::numbers::pi_v<float>};
constexpr std::array<double, 4> kLfoIncrementsAt48k = {0.00053, 0.00089, 0.00101, 0.00121};

// Samples at `rate` for a length of `samples_at_48k` at 48000 Hz, at least 1.
std::size_t scaled(double samples_at_48k, double rate) {
    return static_cast<std::size_t>(std::max(1L, std::lround(samples_at_48k * rate / 48000.0)));
}

float one_pole(double seconds, double rate) { return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate))); }

float damping_coefficient_for(float damping, float rate) {
    const double cutoff_hz = (1.0 - damping) * 9500.0 + 1500.0;
    return static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff_hz / rate));
}

void glide(Glide& g, float coefficient) { g.value += (g.target - g.value) * coefficient; }

void snap(Glide& g) {
    if (std::isfinite(g.target)) g.value = g.target;
}

// Reads the sample written `writes` ago, writes x + g·y, returns y = d − g·x.
float allpass(SampleHistory& ring, std::size_t writes, float g, float x) noexcept {
    const float y = ring.back(writes) - g * x;
    ring.push(x + g * y);
    return y;
}

float allpass(SampleHistory& ring, float g, float x) noexcept { return allpass(ring, ring.length(), g, x); }

void run_wet_filter(ReverbWetFilter& f, float glide_coefficient, bool high_pass, float& left, float& right) noexcept {
    glide(f.coefficient, glide_coefficient);
    glide(f.amount, glide_coefficient);
    if (f.amount.target == 0.0f && f.amount.value <= 1e-10f) {
        f.state = {0.0f, 0.0f};
        return;
    }
    float* channels[2] = {&left, &right};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const float x = *channels[ch];
        float& s = f.state[ch];
        const float v = (x - s) * f.coefficient.value;
        const float low = s + v;
        s = low + v;
        if (std::fabs(s) < 1e-24f) s = 0.0f;
        const float filtered = high_pass ? x - low : low;
        *channels[ch] = x + f.amount.value * (filtered - x);
    }
}

void reverb_wet_stage(DattorroReverb& rv, float& left, float& right) noexcept {
    run_wet_filter(rv.low_cut, rv.wet_glide, true, left, right);
    run_wet_filter(rv.high_cut, rv.wet_glide, false, left, right);
    glide(rv.width, rv.wet_glide);
    const float w = rv.width.value;
    if (w == 1.0f) return;
    if (w == 0.0f) {
        left = right = (left + right) * 0.5f;
        return;
    }
    const float side = (left - right) * 0.5f;
    left += (w - 1.0f) * side;
    right -= (w - 1.0f) * side;
}

}  // namespace

DattorroReverb new_dattorro_reverb(float rate_hz) {
    DattorroReverb rv;
    rv.rate_hz = std::isfinite(rate_hz) ? std::clamp(rate_hz, 8000.0f, 384000.0f) : 48000.0f;
    const double r = rv.rate_hz;
    rv.modulation_depth = scaled(4, r);
    rv.pre_delay = new_history_buffer(scaled(3072, r));
    const double diffusers[] = {147, 112, 384, 282};
    const double lane_bases[] = {142, 107, 379, 277};
    const double lane_delays[] = {672, 4453, 1800, 3720};
    for (std::size_t k = 0; k < 4; ++k) {
        rv.input_diffusers[k] = new_history_buffer(scaled(diffusers[k], r));
        rv.lane_allpass_base[k] = scaled(lane_bases[k], r);
        rv.lane_allpasses[k] = new_history_buffer(rv.lane_allpass_base[k] + rv.modulation_depth + 1);
        rv.lane_delays[k] = new_history_buffer(scaled(lane_delays[k], r));
        rv.lfo_increment[k] = static_cast<float>(kLfoIncrementsAt48k[k] * 48000.0 / r);
    }
    rv.left_outputs = {new_history_buffer(scaled(677, r)), new_history_buffer(scaled(913, r))};
    rv.right_outputs = {new_history_buffer(scaled(677, r)), new_history_buffer(scaled(913, r))};
    rv.lfo_phase = kLfoStartPhases;
    rv.diffusion_smoothing = one_pole(0.018, r);
    rv.wet_glide = one_pole(0.012, r);
    rv.damping_coefficient = damping_coefficient_for(rv.damping, rv.rate_hz);
    rv.dc_coefficient = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 25.0 / r));
    return rv;
}

std::pair<float, float> process_reverb_sample(DattorroReverb& rv, float left, float right) noexcept {
    rv.started = true;
    rv.pre_delay.push((left + right) * 0.5f);
    const float delay_samples = rv.pre_delay_ms * rv.rate_hz / 1000.0f;
    const std::size_t last = rv.pre_delay.length() - 1;
    // Truncated and limited; NaN and negative read the sample just written.
    const std::size_t delay = delay_samples > 0.0f ? static_cast<std::size_t>(std::min(delay_samples, static_cast<float>(last))) : 0;
    float x = rv.pre_delay.back(delay + 1);

    glide(rv.input_diffusion, rv.diffusion_smoothing);
    const float d = rv.input_diffusion.value;
    x = allpass(rv.input_diffusers[0], 0.75f * d, x);
    x = allpass(rv.input_diffusers[1], 0.75f * d, x);
    x = allpass(rv.input_diffusers[2], 0.625f * d, x);
    x = allpass(rv.input_diffusers[3], 0.625f * d, x);
    const float tank_input = x;

    glide(rv.tank_diffusion, rv.diffusion_smoothing);
    const float lane_g = 0.618f * rv.tank_diffusion.value;
    std::array<float, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) {
        float& s = rv.damping_state[k];
        float& z = rv.dc_state[k];
        s += (rv.lane_delays[k].back(rv.lane_delays[k].length()) - s) * rv.damping_coefficient;
        z += (s - z) * rv.dc_coefficient;
        const float u = s - z;
        const float depth = static_cast<float>(rv.modulation_depth);
        const long wobble = std::lround((std::sin(rv.lfo_phase[k]) + 1.0f) * 0.5f * depth);
        const std::size_t offset = std::min(static_cast<std::size_t>(std::max(wobble, 0L)), rv.modulation_depth);
        rv.lfo_phase[k] += rv.lfo_increment[k];
        if (rv.lfo_phase[k] > kTwoPi) rv.lfo_phase[k] -= kTwoPi;
        out[k] = allpass(rv.lane_allpasses[k], rv.lane_allpass_base[k] + offset, lane_g, u);
    }

    const float h = (out[0] + out[1] + out[2] + out[3]) / 2.0f;
    for (std::size_t k = 0; k < 4; ++k) {
        float feedback = (h - out[k]) * rv.decay;
        if (k == 0 || k == 2) feedback += tank_input;
        rv.lane_delays[k].push(feedback);
    }

    float wet_left = allpass(rv.left_outputs[1], 0.5f, allpass(rv.left_outputs[0], 0.5f, (out[0] + out[1]) * 0.7f));
    float wet_right = allpass(rv.right_outputs[1], 0.5f, allpass(rv.right_outputs[0], 0.5f, (out[2] + out[3]) * 0.7f));
    reverb_wet_stage(rv, wet_left, wet_right);

    return {wet_left * rv.mix + left * (1.0f - rv.mix), wet_right * rv.mix + right * (1.0f - rv.mix)};
}

void set_reverb_decay(DattorroReverb& rv, float value) noexcept {
    if (std::isfinite(value)) rv.decay = std::clamp(value, 0.0f, 0.999f);
}

void set_reverb_damping(DattorroReverb& rv, float value) noexcept {
    if (std::isfinite(value)) rv.damping = std::clamp(value, 0.0f, 0.999f);
    rv.damping_coefficient = damping_coefficient_for(rv.damping, rv.rate_hz);
}

void reset_reverb(DattorroReverb& rv) noexcept {
    rv.started = false;
    snap(rv.input_diffusion);
    snap(rv.tank_diffusion);
    for (ReverbWetFilter* f : {&rv.low_cut, &rv.high_cut}) {
        snap(f->coefficient);
        snap(f->amount);
        f->state = {0.0f, 0.0f};
    }
    snap(rv.width);
    rv.pre_delay.clear();
    for (auto* rings : {&rv.input_diffusers, &rv.lane_allpasses, &rv.lane_delays}) {
        for (SampleHistory& ring : *rings) ring.clear();
    }
    for (auto* rings : {&rv.left_outputs, &rv.right_outputs}) {
        for (SampleHistory& ring : *rings) ring.clear();
    }
    rv.damping_state = {};
    rv.dc_state = {};
    rv.lfo_phase = kLfoStartPhases;
}

}  // namespace fx
