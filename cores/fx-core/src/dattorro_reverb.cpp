#include "fx/dattorro_reverb.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>

#include "fx/contract_failure.hpp"
#include "fx/fast_math.hpp"
#include "fx/subnormal.hpp"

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

// The all-pass above with writes = length over a block no longer than the
// ring: frame i reads the slot it then writes, so the frames run in order
// without index checks. gains[i] and x[i] belong to frame i; x becomes y.
void allpass_block(SampleHistory& ring, const float* gains, float* x, std::size_t n) noexcept {
    float* slots = ring.samples.data();
    const std::size_t length = ring.length();
    std::size_t write = ring.write;
    std::size_t nonzero = ring.nonzero;
    for (std::size_t i = 0; i < n;) {
        const std::size_t run = std::min(n - i, length - write);
        for (const std::size_t end = i + run; i < end; ++i, ++write) {
            const float y = slots[write] - gains[i] * x[i];
            const float value = flush_subnormal(x[i] + gains[i] * y);
            nonzero -= slots[write] != 0.0f;
            nonzero += value != 0.0f;
            slots[write] = value;
            x[i] = y;
        }
        if (write == length) write = 0;
    }
    ring.write = write;
    ring.nonzero = nonzero;
}

// A lane's read offset min(max(lround((sin(phase) + 1) / 2 x depth), 0),
// depth) with the f32 sine. The rounding changes only where the value crosses
// a half, and it moves by at most depth / 2 x increment a frame, so the
// offset is kept for as many frames as certainly cannot reach one. The sine
// is the inline one, or the library's where the two could round apart.
std::size_t lane_offset(DattorroReverb& rv, std::size_t k) noexcept {
    if (rv.lane_offset_frames[k] == 0) {
        const float depth = static_cast<float>(rv.modulation_depth);
        const float phase = rv.lfo_phase[k];
        float v = (static_cast<float>(fast_sin(phase)) + 1.0f) * 0.5f * depth;
        double distance = std::fabs(static_cast<double>(v) - std::floor(static_cast<double>(v)) - 0.5);
        if (distance < 1e-5 * depth) {
            v = (std::sin(phase) + 1.0f) * 0.5f * depth;
            distance = 0.0;
        }
        const long wobble = v >= 0.0f ? static_cast<long>(static_cast<double>(v) + 0.5) : 0;
        rv.lane_offset[k] = std::min(static_cast<std::size_t>(wobble), rv.modulation_depth);
        // The f32 phase steps and wrap and the sine's rounding stay inside the margins.
        const double per_frame = 0.5 * depth * std::fabs(static_cast<double>(rv.lfo_increment[k])) * 1.02;
        const double frames = per_frame > 0.0 ? (distance - 1e-3) / per_frame : 0.0;
        rv.lane_offset_frames[k] = 1 + static_cast<std::uint32_t>(std::clamp(frames, 0.0, 1e6));
    }
    --rv.lane_offset_frames[k];
    return rv.lane_offset[k];
}

// One frame of the tank: each lane's delay through damping and low cut into
// its modulated all-pass, the lanes mixed back into the delays with the decay
// and the diffused input. Returns the inputs of the left and right output
// chains.
std::pair<float, float> run_tank(DattorroReverb& rv, float lane_g, float tank_input) noexcept {
    std::array<float, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) {
        float& s = rv.damping_state[k];
        float& z = rv.dc_state[k];
        s += (rv.lane_delays[k].back(rv.lane_delays[k].length()) - s) * rv.damping_coefficient;
        z += (s - z) * rv.dc_coefficient;
        const float u = s - z;
        const std::size_t offset = lane_offset(rv, k);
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
    return {(out[0] + out[1]) * 0.7f, (out[2] + out[3]) * 0.7f};
}

// The pre-delay in whole frames: truncated and limited to the history; NaN
// and negative read the sample just written.
std::size_t pre_delay_frames(const DattorroReverb& rv) noexcept {
    const float delay_samples = rv.pre_delay_ms * rv.rate_hz / 1000.0f;
    const std::size_t last = rv.pre_delay.length() - 1;
    return delay_samples > 0.0f ? static_cast<std::size_t>(std::min(delay_samples, static_cast<float>(last))) : 0;
}

// The wet pair of the output chains through the wet filters and width
// (settled: the caller found the group settled), mixed with the dry frame.
template <bool kSettled = false>
std::pair<float, float> mix_frame(DattorroReverb& rv, float tank_left, float tank_right, float left,
                                  float right) noexcept {
    const StereoFrame64 wet = kSettled ? apply_settled_wet_filter_and_width(rv.wet, {tank_left, tank_right})
                                       : apply_wet_filter_and_width(rv.wet, {tank_left, tank_right});
    const auto wet_left = static_cast<float>(wet[0]);
    const auto wet_right = static_cast<float>(wet[1]);
    return {flush_subnormal(wet_left * rv.mix + left * (1.0f - rv.mix)),
            flush_subnormal(wet_right * rv.mix + right * (1.0f - rv.mix))};
}

// A glide over a block: its value for each frame (after that frame's step).
void glide_values(Glide& g, float coefficient, float* values, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        g.value += (g.target - g.value) * coefficient;
        values[i] = g.value;
    }
}

constexpr std::array<double, 4> kDiffusers = {147, 112, 384, 282};
constexpr std::array<double, 4> kLaneBases = {142, 107, 379, 277};
constexpr std::array<double, 4> kLaneDelays = {672, 4453, 1800, 3720};
constexpr std::array<double, 2> kOutputs = {677, 913};

float clamped_rate(float rate_hz) { return std::isfinite(rate_hz) ? std::clamp(rate_hz, 8000.0f, 384000.0f) : 48000.0f; }

// Room for 64 ms at the rate plus 200 ms.
std::size_t pre_delay_length(double rate) { return scaled(3072, rate) + static_cast<std::size_t>(std::floor(rate / 5.0)); }

}  // namespace

std::expected<StorageSize, StorageLayoutError> dattorro_reverb_storage(float rate_hz) noexcept {
    const double r = clamped_rate(rate_hz);
    const std::uint64_t depth = scaled(4, r);
    std::array<std::uint64_t, 17> lengths{};
    std::size_t at = 0;
    lengths[at++] = pre_delay_length(r);
    for (std::size_t k = 0; k < 4; ++k) {
        lengths[at++] = scaled(kDiffusers[k], r);
        lengths[at++] = scaled(kLaneBases[k], r) + depth + 1;
        lengths[at++] = scaled(kLaneDelays[k], r);
    }
    for (int side = 0; side < 2; ++side) {
        for (const double length : kOutputs) lengths[at++] = scaled(length, r);
    }
    return history_group_storage(lengths);
}

DattorroReverb new_dattorro_reverb(float rate_hz) {
    if (const auto layout = dattorro_reverb_storage(rate_hz); !layout) {
        throw ContractFailure(std::string("reverb histories must have addressable storage layouts: ") +
                              std::string(message(layout.error())));
    }
    DattorroReverb rv;
    rv.rate_hz = clamped_rate(rate_hz);
    const double r = rv.rate_hz;
    rv.modulation_depth = scaled(4, r);
    rv.pre_delay = new_history_buffer(pre_delay_length(r));
    for (std::size_t k = 0; k < 4; ++k) {
        rv.input_diffusers[k] = new_history_buffer(scaled(kDiffusers[k], r));
        rv.lane_allpass_base[k] = scaled(kLaneBases[k], r);
        rv.lane_allpasses[k] = new_history_buffer(rv.lane_allpass_base[k] + rv.modulation_depth + 1);
        rv.lane_delays[k] = new_history_buffer(scaled(kLaneDelays[k], r));
        rv.lfo_increment[k] = static_cast<float>(kLfoIncrementsAt48k[k] * 48000.0 / r);
    }
    rv.left_outputs = {new_history_buffer(scaled(kOutputs[0], r)), new_history_buffer(scaled(kOutputs[1], r))};
    rv.right_outputs = {new_history_buffer(scaled(kOutputs[0], r)), new_history_buffer(scaled(kOutputs[1], r))};
    rv.lfo_phase = kLfoStartPhases;
    rv.diffusion_smoothing = one_pole(0.018, r);
    rv.wet = new_wet_filter_and_width(r);
    rv.damping_coefficient = damping_coefficient_for(rv.damping, rv.rate_hz);
    rv.dc_coefficient = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 25.0 / r));
    return rv;
}

std::pair<float, float> process_reverb_sample(DattorroReverb& rv, float left, float right) noexcept {
    rv.started = true;
    rv.pre_delay.push((left + right) * 0.5f);
    float x = rv.pre_delay.back(pre_delay_frames(rv) + 1);

    glide(rv.input_diffusion, rv.diffusion_smoothing);
    const float d = rv.input_diffusion.value;
    x = allpass(rv.input_diffusers[0], 0.75f * d, x);
    x = allpass(rv.input_diffusers[1], 0.75f * d, x);
    x = allpass(rv.input_diffusers[2], 0.625f * d, x);
    x = allpass(rv.input_diffusers[3], 0.625f * d, x);
    const float tank_input = x;

    glide(rv.tank_diffusion, rv.diffusion_smoothing);
    const auto [left_in, right_in] = run_tank(rv, 0.618f * rv.tank_diffusion.value, tank_input);
    const float tank_left = allpass(rv.left_outputs[1], 0.5f, allpass(rv.left_outputs[0], 0.5f, left_in));
    const float tank_right = allpass(rv.right_outputs[1], 0.5f, allpass(rv.right_outputs[0], 0.5f, right_in));
    return mix_frame(rv, tank_left, tank_right, left, right);
}

// Sub-blocks run stage by stage, the tank frame by frame. That gives the
// frames of process_reverb_sample as long as no stage reads, within the
// sub-block, a sample the sub-block wrote: each fixed all-pass is at least
// as long as the sub-block, and the pre-delay keeps what its frames read.
void process_reverb_block(DattorroReverb& rv, std::span<float> left, std::span<float> right) noexcept {
    constexpr std::size_t kMost = 64;
    const std::size_t frames = std::min(left.size(), right.size());
    std::size_t limit = kMost;
    for (const SampleHistory& ring : rv.input_diffusers) limit = std::min(limit, ring.length());
    for (const auto* rings : {&rv.left_outputs, &rv.right_outputs}) {
        for (const SampleHistory& ring : *rings) limit = std::min(limit, ring.length());
    }
    const std::size_t delay = pre_delay_frames(rv);
    if (rv.pre_delay.length() - delay < limit || limit == 0) {
        for (std::size_t n = 0; n < frames; ++n)
            std::tie(left[n], right[n]) = process_reverb_sample(rv, left[n], right[n]);
        return;
    }
    limit = std::min(limit, rv.pre_delay.length() - delay);

    std::array<float, kMost> x, input_diffusion, tank_diffusion, gains, tank_input, left_wet, right_wet;
    for (std::size_t at = 0; at < frames; at += limit) {
        const std::size_t n = std::min(limit, frames - at);
        const std::span<float> l = left.subspan(at, n);
        const std::span<float> r = right.subspan(at, n);
        rv.started = true;

        // Pre-delay: every sample written, then each read back as the frame
        // would have read it.
        for (std::size_t i = 0; i < n; ++i) rv.pre_delay.push((l[i] + r[i]) * 0.5f);
        for (std::size_t i = 0; i < n; ++i) x[i] = rv.pre_delay.back(delay + n - i);

        glide_values(rv.input_diffusion, rv.diffusion_smoothing, input_diffusion.data(), n);
        glide_values(rv.tank_diffusion, rv.diffusion_smoothing, tank_diffusion.data(), n);
        constexpr float kDiffuserFactors[] = {0.75f, 0.75f, 0.625f, 0.625f};
        for (std::size_t k = 0; k < 4; ++k) {
            for (std::size_t i = 0; i < n; ++i) gains[i] = kDiffuserFactors[k] * input_diffusion[i];
            allpass_block(rv.input_diffusers[k], gains.data(), x.data(), n);
        }
        std::copy_n(x.begin(), n, tank_input.begin());

        for (std::size_t i = 0; i < n; ++i) {
            std::tie(left_wet[i], right_wet[i]) = run_tank(rv, 0.618f * tank_diffusion[i], tank_input[i]);
        }

        gains.fill(0.5f);
        allpass_block(rv.left_outputs[0], gains.data(), left_wet.data(), n);
        allpass_block(rv.left_outputs[1], gains.data(), left_wet.data(), n);
        allpass_block(rv.right_outputs[0], gains.data(), right_wet.data(), n);
        allpass_block(rv.right_outputs[1], gains.data(), right_wet.data(), n);

        if (wet_filter_and_width_settled(rv.wet)) {
            for (std::size_t i = 0; i < n; ++i) {
                std::tie(l[i], r[i]) = mix_frame<true>(rv, left_wet[i], right_wet[i], l[i], r[i]);
            }
        } else {
            for (std::size_t i = 0; i < n; ++i)
                std::tie(l[i], r[i]) = mix_frame(rv, left_wet[i], right_wet[i], l[i], r[i]);
        }
    }
}

void set_reverb_decay(DattorroReverb& rv, float value) noexcept {
    if (std::isfinite(value)) rv.decay = std::clamp(value, 0.0f, 0.999f);
}

void set_reverb_damping(DattorroReverb& rv, float value) noexcept {
    if (std::isfinite(value)) rv.damping = std::clamp(value, 0.0f, 0.999f);
    rv.damping_coefficient = damping_coefficient_for(rv.damping, rv.rate_hz);
}

void set_reverb_predelay(DattorroReverb& rv, float ms) noexcept {
    if (std::isfinite(ms)) rv.pre_delay_ms = std::clamp(ms, 0.0f, 200.0f);
}

void set_reverb_mix(DattorroReverb& rv, float mix) noexcept {
    if (std::isfinite(mix)) rv.mix = std::clamp(mix, 0.0f, 1.0f);
}

void set_reverb_diffusion(DattorroReverb& rv, float input_diffusion, float tank_diffusion) noexcept {
    for (auto [glide, value] : {std::pair{&rv.input_diffusion, input_diffusion}, std::pair{&rv.tank_diffusion, tank_diffusion}}) {
        if (!std::isnan(value)) glide->target = std::clamp(value, 0.0f, 1.0f);
        if (!rv.started) glide->value = glide->target;
    }
}

void set_reverb_filters_and_width(DattorroReverb& rv, double low_cut_hz, double high_cut_hz, double width) noexcept {
    set_wet_filters_and_width(rv.wet, low_cut_hz, high_cut_hz, width);
}

void reset_reverb(DattorroReverb& rv) noexcept {
    rv.started = false;
    snap(rv.input_diffusion);
    snap(rv.tank_diffusion);
    settle_wet_filter_and_width(rv.wet);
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
    rv.lane_offset_frames = {};
}

}  // namespace fx
