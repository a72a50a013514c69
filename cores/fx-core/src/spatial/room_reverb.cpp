// The room and the acoustic room.
// Sections: constants and small helpers; layout; construction and parameter
// mapping; coefficients and band gains; reads (predelay, cross taps); the
// frame (predelay and size, input and early reflections, diffuser, LFOs,
// lines, Hadamard feedback, wet mix, ducking); reset.

#include "fx/spatial/room_reverb.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dynamics/ms_coefficient.hpp"
#include "fx/contract_failure.hpp"
#include "fx/fast_math.hpp"
#include "fx/subnormal.hpp"

namespace fx {

namespace {

enum RoomValue : std::size_t {
    kDryWet,
    kPredelay,
    kDecayTime,
    kSize,
    kDiffusion,
    kBalance,
    kHighRatio,
    kCrossover,
    kLowCut,
    kHighCut,
    kWidth,
    kModulationRate,
    kModulationDepth,
};

enum AppliedValue : std::size_t {
    kAppliedRt60,
    kAppliedSize,
    kAppliedRatio,
    kAppliedCrossover,
    kAppliedLowCut,
    kAppliedHighCut,
    kAppliedBassRatio,
    kAppliedBassCrossover,
};

constexpr double kPredelayMs = 250.0;
constexpr std::array<double, 2> kEarlyMs = {54.6, 63.4};
constexpr std::array<double, 6> kDiffuserMs = {2.31, 4.93, 8.17, 2.83, 5.59, 9.71};
constexpr std::array<double, 8> kLineMs = {21.48, 25.77, 31.23, 36.1, 41.65, 48.73, 55.9, 62.98};
constexpr std::array<double, 8> kLineRingMs = {44.96, 53.54, 64.46, 74.2, 85.3, 99.46, 113.8, 127.96};
// 3 ln 10 x each line length in ms.
constexpr std::array<double, 8> kDecayConstants = {148.3785833925363,  178.0128535393697, 215.72919736261213,
                                                   249.36996557125514, 287.708007369606,  336.6149147447995,
                                                   386.14352009510145, 435.05042747029495};
constexpr std::array<std::array<double, 4>, 2> kEarlyTapsMs = {{{3.7, 8.6, 16.1, 27.3}, {4.9, 10.1, 19.8, 31.7}}};
constexpr std::array<double, 4> kEarlyGains = {0.57, -0.29, 0.22, 0.15};
constexpr std::array<double, 3> kDiffuserGains = {0.71, -0.67, 0.64};
constexpr std::array<std::array<double, 2>, 2> kCrossTapsMs = {{{7.9, 15.6}, {9.1, 20.6}}};
constexpr std::array<float, 8> kRightSigns = {1, -1, 1, -1, -1, 1, -1, 1};
constexpr float kScale = 0.35355338f;

std::uint64_t ring_samples(double ms, double rate) noexcept {
    return static_cast<std::uint64_t>(std::ceil(ms * rate / 1000.0)) + 3;
}

std::expected<std::uint64_t, StorageLayoutError> checked_ring(double ms, double rate) noexcept {
    const double span = std::ceil(ms * rate / 1000.0);
    if (!(span < static_cast<double>(kMaximumHistorySamples - 3))) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    return ring_samples(ms, rate);
}

float one_pole_coefficient(double hz, double rate) noexcept {
    const double s = std::sin(std::numbers::pi * hz / rate);
    const double y = 2.0 * s * s;
    return static_cast<float>(std::sqrt((y + 2.0) * y) - y);
}

float crossover_coefficient(double hz, double rate) noexcept {
    const double t = std::tan(std::numbers::pi * hz / rate);
    return static_cast<float>(t / (1.0 + t));
}

double smoothstep(const RoomCrossfade& f) noexcept {
    if (f.position >= f.length) return 1.0;
    const double p = static_cast<double>(f.position) / static_cast<double>(f.length);
    return (3.0 - 2.0 * p) * p * p;
}

void start_or_advance(RoomCrossfade& f, double target) noexcept {
    if (f.position >= f.length) {
        if (target != f.current) {
            f.previous = f.current;
            f.current = target;
            f.position = 0;
        } else {
            f.previous = f.current;
        }
    }
}

void finish(RoomCrossfade& f, double target) noexcept {
    f.previous = f.current = target;
    f.position = f.length;
}

double current_size(const RoomReverb& r) noexcept { return r.is_acoustic() ? r.size_fade.current : r.size_now; }

// Mid/side scaling of a pair by `width`.
void scale_width(float& left, float& right, float width) noexcept {
    const float mid = 0.5f * (left + right);
    const float side = 0.5f * (left - right) * width;
    left = mid + side;
    right = mid - side;
}

void settle_glides(RoomReverb& r) noexcept {
    const double predelay = r.parameters[kPredelay] * r.sample_rate / 1000.0;
    r.predelay_now = predelay;
    r.size_now = r.parameters[kSize];
    finish(r.predelay_fade, predelay);
    finish(r.size_fade, r.parameters[kSize]);
}

RoomReverb build(const RoomLayout& layout, const RoomValues& values, bool acoustic) {
    const bool empty = layout.predelay < 4 || std::ranges::any_of(layout.lines, [](auto n) { return n < 4; }) ||
                       std::ranges::any_of(layout.diffusers, [](auto n) { return n < 4; }) ||
                       std::ranges::any_of(layout.early, [](auto n) { return n < 4; });
    if (empty) throw ContractFailure("reverb histories must have addressable storage layouts");
    RoomReverb r;
    const double rate = layout.sample_rate;
    r.sample_rate = rate;
    for (auto& ring : r.predelay) ring = new_history_buffer(layout.predelay);
    for (std::size_t c = 0; c < 2; ++c) r.early[c] = new_history_buffer(layout.early[c]);
    for (std::size_t i = 0; i < 6; ++i) {
        r.diffusers[i] = new_history_buffer(layout.diffusers[i]);
        r.diffuser_delays[i] = kDiffuserMs[i] * rate / 1000.0;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        r.lines[i] = new_history_buffer(layout.lines[i]);
        r.line_lengths[i] = kLineMs[i] * rate / 1000.0;
    }
    const auto fade = static_cast<std::uint64_t>(std::llround(0.024 * rate));
    r.predelay_fade.length = r.size_fade.length = fade;
    r.update_interval = static_cast<std::uint64_t>(rate / 2000.0);
    r.parameters = values;
    if (acoustic) r.acoustic.emplace();
    settle_glides(r);
    r.applied.fill(std::numeric_limits<double>::quiet_NaN());
    return r;
}

void apply_ducking(AcousticRoomPart& a, double depth_db, double recovery_ms, double rate, bool everything) noexcept {
    if (everything || !(depth_db == a.applied_ducking_depth)) {
        a.ducking_factor = static_cast<float>(std::pow(10.0, depth_db / 20.0) - 1.0);
    }
    if (everything || !(recovery_ms == a.applied_ducking_recovery)) {
        a.release = ms_coefficient(recovery_ms, rate);
    }
    a.applied_ducking_depth = depth_db;
    a.applied_ducking_recovery = recovery_ms;
}

void map_acoustic(RoomReverb& r, std::span<const double, kAcousticRoomValues> v, bool everything) {
    if (!r.acoustic) throw ContractFailure("acoustic room");
    r.parameters = {v[0], v[2], v[1], v[3], v[6], v[5], v[12], v[13], v[14], v[15], v[7], v[8], v[9]};
    AcousticRoomPart& a = *r.acoustic;
    a.reflection_width = static_cast<float>(v[4]);
    a.bass_ratio = v[10];
    a.bass_crossover = v[11];
    apply_ducking(a, v[16], v[17], r.sample_rate, everything);
}

// Cubic reads of a ring at `frames` scaled by the old and the new size, mixed
// by the fade weight.
float faded_cubic(const SampleHistory& ring, double previous, double current, double weight, double frames) noexcept {
    const float now = read_history_cubic(ring, current * frames);
    if (weight == 1.0) return now;
    const float before = read_history_cubic(ring, previous * frames);
    return static_cast<float>(before + weight * (now - before));
}

}  // namespace

std::expected<RoomLayout, StorageLayoutError> room_layout(double sample_rate) noexcept {
    if (std::isnan(sample_rate) || !(sample_rate > 0.0)) return std::unexpected(StorageLayoutError::InvalidShape);
    RoomLayout layout;
    layout.sample_rate = sample_rate;
    std::array<std::uint64_t, 18> all{};
    std::size_t n = 0;
    const auto ring = [&](double ms, std::uint64_t& into, std::size_t copies) -> bool {
        const auto samples = checked_ring(ms, sample_rate);
        if (!samples) return false;
        into = *samples;
        for (std::size_t k = 0; k < copies; ++k) all[n++] = *samples;
        return true;
    };
    bool ok = ring(kPredelayMs, layout.predelay, 2);
    for (std::size_t c = 0; c < 2; ++c) ok = ok && ring(kEarlyMs[c], layout.early[c], 1);
    for (std::size_t i = 0; i < 6; ++i) ok = ok && ring(kDiffuserMs[i], layout.diffusers[i], 1);
    for (std::size_t i = 0; i < 8; ++i) ok = ok && ring(kLineRingMs[i], layout.lines[i], 1);
    if (!ok) return std::unexpected(StorageLayoutError::CapacityOverflow);
    const auto storage = history_group_storage(all);
    if (!storage) return std::unexpected(storage.error());
    layout.storage = *storage;
    return layout;
}

RoomReverb room_new(const RoomLayout& layout, const RoomValues& values) {
    RoomReverb r = build(layout, values, false);
    room_update_coefficients(r);
    return r;
}

RoomReverb acoustic_room_new(const RoomLayout& layout, const AcousticRoomValues& values) {
    RoomReverb r = build(layout, {}, true);
    r.acoustic->attack = static_cast<float>(1.0 - std::exp(-1.0 / (0.006 * r.sample_rate)));
    map_acoustic(r, values, true);
    settle_glides(r);
    room_update_coefficients(r);
    return r;
}

void room_apply_parameters(RoomReverb& room, std::span<const double, kRoomValues> values) noexcept {
    std::copy(values.begin(), values.end(), room.parameters.begin());
}

void acoustic_room_apply_parameters(RoomReverb& room, std::span<const double, kAcousticRoomValues> values) {
    map_acoustic(room, values, false);
}

void acoustic_band_gains(RoomReverb& r, std::span<const double, 8> line_lengths_ms, double size, double mid_rt60,
                         double treble_ratio, double treble_crossover) noexcept {
    AcousticRoomPart& a = *r.acoustic;
    a.bass_coefficient = crossover_coefficient(a.bass_crossover, r.sample_rate);
    a.treble_coefficient = crossover_coefficient(treble_crossover, r.sample_rate);
    for (std::size_t i = 0; i < 8; ++i) {
        const double n = std::round(line_lengths_ms[i] * size * r.sample_rate / 1000.0);
        const double x = -6.907755278982137 * (n / r.sample_rate) / mid_rt60;
        a.band_gains[i] = {static_cast<float>(std::exp(x / a.bass_ratio)), static_cast<float>(std::exp(x)),
                           static_cast<float>(std::exp(x / treble_ratio))};
    }
}

void room_update_coefficients(RoomReverb& r) noexcept {
    const RoomValues& v = r.parameters;
    const double size = current_size(r);
    const std::array<double, 8> now = {v[kDecayTime],
                                       size,
                                       v[kHighRatio],
                                       v[kCrossover],
                                       v[kLowCut],
                                       v[kHighCut],
                                       r.acoustic ? r.acoustic->bass_ratio : 0.0,
                                       r.acoustic ? r.acoustic->bass_crossover : 0.0};
    if (now == r.applied) return;
    const double rate = r.sample_rate;
    r.low_cut_coefficient = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * v[kLowCut] / rate));
    r.high_cut_coefficient = one_pole_coefficient(v[kHighCut], rate);
    r.crossover_coefficient = one_pole_coefficient(v[kCrossover], rate);
    if (r.acoustic) {
        acoustic_band_gains(r, kLineMs, size, v[kDecayTime], v[kHighRatio], v[kCrossover]);
    } else {
        for (std::size_t i = 0; i < 8; ++i) {
            const double x = -kDecayConstants[i] * size / (1000.0 * v[kDecayTime]);
            const double low = std::exp(x);
            const double high = std::exp(x / v[kHighRatio]);
            r.decay_gains[i] = {static_cast<float>(low - high), static_cast<float>(high)};
        }
    }
    r.applied = now;
}

float predelay_read(const SampleHistory& ring, float input, double delay) noexcept {
    if (delay < 1.0) return static_cast<float>(input + (ring.back(1) - input) * delay);
    return read_history_linear(ring, delay);
}

float room_cross_taps(const RoomReverb& r, std::size_t channel) noexcept {
    const SampleHistory& other = r.early[1 - channel];
    const double w = smoothstep(r.size_fade);
    const double frames_per_ms = r.sample_rate / 1000.0;
    const auto [a, b] = kCrossTapsMs[channel];
    const float ra = faded_cubic(other, r.size_fade.previous, r.size_fade.current, w, a * frames_per_ms);
    const float rb = faded_cubic(other, r.size_fade.previous, r.size_fade.current, w, b * frames_per_ms);
    return 0.24f * ra - 0.12f * rb;
}

std::array<float, 2> room_process(RoomReverb& r, float xl, float xr) noexcept {
    const RoomValues& v = r.parameters;
    const double rate = r.sample_rate;
    const double frames_per_ms = rate / 1000.0;
    const bool acoustic = r.is_acoustic();

    // Predelay and size.
    const double predelay_target = v[kPredelay] * frames_per_ms;
    double wp = 1.0;
    double ws = 1.0;
    if (acoustic) {
        start_or_advance(r.predelay_fade, predelay_target);
        start_or_advance(r.size_fade, v[kSize]);
        wp = smoothstep(r.predelay_fade);
        ws = smoothstep(r.size_fade);
    } else {
        r.predelay_now += std::clamp(predelay_target - r.predelay_now, -0.45, 0.45);
        const double step = 0.25 / (0.06298 * rate);
        r.size_now += std::clamp(v[kSize] - r.size_now, -step, step);
    }
    if (r.update_countdown == 0) {
        room_update_coefficients(r);
        r.update_countdown = r.update_interval;
    }
    if (r.update_countdown > 0) --r.update_countdown;

    std::array<float, 2> cross{};
    if (acoustic) cross = {room_cross_taps(r, 0), room_cross_taps(r, 1)};

    const double size_old = acoustic ? r.size_fade.previous : r.size_now;
    const double size_new = acoustic ? r.size_fade.current : r.size_now;
    const std::array<float, 2> input = {xl, xr};
    std::array<float, 2> early{};
    std::array<float, 2> diffused{};
    const auto diffusion = static_cast<float>(v[kDiffusion]);
    for (std::size_t c = 0; c < 2; ++c) {
        float x = input[c];
        if (r.low_cut_coefficient != 0.0f) {
            r.input_states[c] = flush_subnormal(r.input_states[c] + r.low_cut_coefficient * (x - r.input_states[c]));
            x -= r.input_states[c];
        }
        float p;
        if (acoustic) {
            const float now = predelay_read(r.predelay[c], x, r.predelay_fade.current);
            p = now;
            if (wp != 1.0) {
                const float before = predelay_read(r.predelay[c], x, r.predelay_fade.previous);
                p = static_cast<float>(before + wp * (now - before));
            }
        } else {
            p = predelay_read(r.predelay[c], x, r.predelay_now);
        }
        r.predelay[c].push(x);

        double e = 0.0;
        for (std::size_t k = 0; k < 4; ++k) {
            e += kEarlyGains[k] * faded_cubic(r.early[c], size_old, size_new, ws, kEarlyTapsMs[c][k] * frames_per_ms);
        }
        early[c] = static_cast<float>(e);
        r.early[c].push(p);

        float s = p;
        for (std::size_t k = 0; k < 3; ++k) {
            SampleHistory& ring = r.diffusers[3 * c + k];
            const auto g = static_cast<float>(kDiffuserGains[k]) * diffusion;
            const float q = read_history_linear(ring, r.diffuser_delays[3 * c + k]);
            const float stored = flush_subnormal(s + g * q);
            ring.push(stored);
            s = q - g * stored;
        }
        diffused[c] = p + diffusion * (s - p);
    }

    // LFOs.
    const auto [s1, c1] = fast_sincos(2.0 * std::numbers::pi * r.lfo_phases[0]);
    const auto [s2, c2] = fast_sincos(2.0 * std::numbers::pi * r.lfo_phases[1]);
    const double depth = v[kModulationDepth] * frames_per_ms;
    const std::array<double, 8> modulation = {s1 * depth, -c1 * depth, -s1 * depth, c1 * depth,
                                              s2 * depth, -c2 * depth, -s2 * depth, c2 * depth};
    const double increment = v[kModulationRate] / rate;
    for (std::size_t k = 0; k < 2; ++k) {
        r.lfo_phases[k] += k == 0 ? increment : 1.317 * increment;
        if (r.lfo_phases[k] >= 1.0) r.lfo_phases[k] -= std::floor(r.lfo_phases[k]);
    }

    // Lines.
    std::array<float, 8> y{};
    float late_l = 0.0f;
    float late_r = 0.0f;
    for (std::size_t i = 0; i < 8; ++i) {
        const SampleHistory& ring = r.lines[i];
        float read;
        if (acoustic) {
            const TapGlide sizes{size_old, size_new, static_cast<float>(ws)};
            const float u = read_scaled_tap_sample(ring, sizes, r.line_lengths[i]);
            read = modulation[i] != 0.0 ? read_scaled_tap_cubic(ring, sizes, r.line_lengths[i], modulation[i]) : u;
            AcousticRoomPart& a = *r.acoustic;
            std::array<float, 2> lows{};
            const float coefficients[2] = {a.bass_coefficient, a.treble_coefficient};
            for (std::size_t b = 0; b < 2; ++b) {
                float& z = a.decay_states[i][b];
                const float step = (u - z) * coefficients[b];
                lows[b] = z + step;
                z = flush_subnormal(lows[b] + step);
            }
            const auto& g = a.band_gains[i];
            y[i] = lows[0] * (g[0] - g[1]) + lows[1] * (g[1] - g[2]) + u * g[2];
        } else {
            read = read_history_linear(ring, r.size_now * r.line_lengths[i] + modulation[i]);
            float& s = r.decay_states[i];
            s = flush_subnormal(s + (read - s) * r.crossover_coefficient);
            y[i] = s * r.decay_gains[i][0] + read * r.decay_gains[i][1];
        }
        late_l += read;
        late_r += kRightSigns[i] * read;
    }
    late_l *= kScale;
    late_r *= kScale;

    // Hadamard feedback.
    const float a = (diffused[0] + diffused[1]) * kScale * 0.67f;
    const float b = (diffused[1] - diffused[0]) * kScale * 0.67f;
    const float s01 = y[0] + y[1], d01 = y[0] - y[1], s23 = y[2] + y[3], d23 = y[2] - y[3];
    const float s45 = y[4] + y[5], d45 = y[4] - y[5], s67 = y[6] + y[7], d67 = y[6] - y[7];
    const std::array<float, 8> feed = {
        (s01 + s23 + s45 + s67) * kScale + a, (d01 + d23 + d45 + d67) * kScale + b,
        (s01 - s23 + s45 - s67) * kScale + a, (d01 - d23 + d45 - d67) * kScale + b,
        (s01 + s23 - s45 - s67) * kScale + b, (d01 + d23 - d45 - d67) * kScale + a,
        (s01 - s23 - s45 + s67) * kScale + b, (d01 - d23 - d45 + d67) * kScale + a,
    };
    for (std::size_t i = 0; i < 8; ++i) r.lines[i].push(feed[i]);

    if (acoustic) {
        for (std::size_t c = 0; c < 2; ++c) early[c] = 0.89f * early[c] + cross[c];
        if (r.acoustic->reflection_width != 1.0f) scale_width(early[0], early[1], r.acoustic->reflection_width);
        if (v[kWidth] != 1.0) scale_width(late_l, late_r, static_cast<float>(v[kWidth]));
    }
    const auto balance = static_cast<float>(v[kBalance]);
    const float late[2] = {late_l, late_r};
    std::array<float, 2> wet{};
    for (std::size_t c = 0; c < 2; ++c) {
        const float mixed = balance * late[c] + (1.0f - balance) * early[c];
        r.wet_states[c] = flush_subnormal(r.wet_states[c] + (mixed - r.wet_states[c]) * r.high_cut_coefficient);
        wet[c] = r.wet_states[c];
    }
    if (!acoustic && v[kWidth] != 1.0) scale_width(wet[0], wet[1], static_cast<float>(v[kWidth]));
    if (acoustic) {
        AcousticRoomPart& ac = *r.acoustic;
        const float al = std::fabs(xl), ar = std::fabs(xr);
        const float e = std::isnan(al) ? ar : std::isnan(ar) ? al : std::max(al, ar);
        const float t = e / (e + 0.125f);
        ac.envelope = flush_subnormal(ac.envelope + (t - ac.envelope) * (t > ac.envelope ? ac.attack : ac.release));
        const float duck = 1.0f / (1.0f + ac.envelope * ac.ducking_factor);
        wet[0] *= duck;
        wet[1] *= duck;
    }

    if (acoustic) {
        if (r.predelay_fade.position < r.predelay_fade.length) ++r.predelay_fade.position;
        if (r.size_fade.position < r.size_fade.length) ++r.size_fade.position;
    }

    const double mix = v[kDryWet];
    if (mix == 0.0) return {xl, xr};
    return {flush_subnormal(static_cast<float>(mix * wet[0] + (1.0 - mix) * xl)),
            flush_subnormal(static_cast<float>(mix * wet[1] + (1.0 - mix) * xr))};
}

void room_reset(RoomReverb& r) noexcept {
    clear_ring_chain({r.predelay, r.early, r.diffusers, r.lines});
    r.lfo_phases = {};
    r.input_states = {};
    r.decay_states = {};
    r.wet_states = {};
    settle_glides(r);
    if (r.acoustic) {
        r.acoustic->envelope = 0.0f;
        r.acoustic->decay_states = {};
    }
    r.update_countdown = 0;
}

}  // namespace fx
