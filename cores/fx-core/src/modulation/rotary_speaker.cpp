/*
 * Simulates a two-rotor loudspeaker heard by two microphones. A layout sizes the histories,
 * construction allocates them, and parameter updates set rotor targets and filter coefficients. In
 * a frame, both rotors advance and record their position, the paths to both microphones are solved
 * from those records, and each channel then splits its input, reads drum and horn histories at the
 * resulting delays and sums them. The channels share the rotors, so rotary_begin_frame runs once
 * before the two rotary_channel_process calls.
 */
#include "fx/modulation/rotary_speaker.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx/contract_failure.hpp"
#include "fx/history/history_readers.hpp"
#include "fx/subnormal.hpp"
#include "modulation/dry_wet_mix.hpp"

namespace fx {

namespace {

enum Value : std::size_t {
    kMode,
    kBalance,
    kDoppler,
    kDryWet,
    kHornSlow,
    kHornFast,
    kHornAcceleration,
    kHornDeceleration,
    kDrumSlow,
    kDrumFast,
    kDrumAcceleration,
    kDrumDeceleration,
    kCrossover,
    kMicDistance,
    kMicAngle,
    kDirectivity,
    kHighCut,
    kWetTrim,
};

constexpr double kRingMs = 7.49271137026239;
constexpr double kSpeedOfSound = 343.0;
constexpr double kButterworthQ = 0.7071067811865476;

// One-pole step that closes 90% of a speed gap in ms milliseconds, since 2302.585 is 1000 times ln
// 10. A time of zero gives 1, an immediate jump.
double speed_coefficient(double ms, double rate) noexcept { return 1.0 - std::exp(-2302.5850929940457 / (ms * rate)); }

// Skips the spin-up by jumping to the target, so target_speed must be set before this is called.
void settle_rotor(Rotor& r) noexcept {
    r.phase = 0.0;
    r.speed = r.target_speed;
}

// Phase counts turns, and the single subtraction keeps it below 1 as long as speed stays under the
// sample rate. The angle recorded is the one before the advance.
void step_rotor(Rotor& r, double rate) noexcept {
    if (std::fabs(r.target_speed - r.speed) >= 1e-8) {
        r.speed += (r.target_speed - r.speed) * (r.target_speed > r.speed ? r.acceleration : r.deceleration);
    }
    const double phase = r.phase;
    r.phase = phase + r.speed / rate;
    if (r.phase >= 1.0) r.phase -= 1.0;
    const double theta = (phase + r.phase_offset) * r.direction;
    r.cosine.push(static_cast<float>(std::cos(theta)));
    r.sine.push(static_cast<float>(std::sin(theta)));
}

}  // namespace

std::expected<RotaryLayout, StorageLayoutError> rotary_layout(double sample_rate) noexcept {
    if (std::isnan(sample_rate) || !(sample_rate > 0.0)) return std::unexpected(StorageLayoutError::InvalidShape);
    // At 48 kHz, 7.4927 ms is 359.65 samples, which rounds up to 360 and gives 363 frames.
    const double span = std::ceil(kRingMs * sample_rate / 1000.0);
    if (!(span < static_cast<double>(kMaximumHistorySamples - 3))) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    RotaryLayout layout;
    layout.sample_rate = sample_rate;
    layout.frames = static_cast<std::uint64_t>(span) + 3;
    const std::array<std::uint64_t, 4> rings = {layout.frames, layout.frames, layout.frames, layout.frames};
    const auto storage = history_group_storage(rings);
    if (!storage) return std::unexpected(storage.error());
    layout.storage = *storage;
    return layout;
}

RotarySpeaker rotary_speaker_new(const RotaryLayout& layout, const RotarySpeakerValues& values) {
    if (layout.frames < 4 || !history_storage(layout.frames)) {
        throw ContractFailure("rotary histories must have an addressable storage layout");
    }
    RotarySpeaker r;
    r.sample_rate = static_cast<float>(layout.sample_rate);
    const auto frames = static_cast<std::size_t>(layout.frames);
    for (RotaryChannel& ch : r.channels) {
        ch.low = new_history_buffer(frames);
        ch.high = new_history_buffer(frames);
        for (StateVariableFilter& f : ch.crossover) f = state_filter_new(r.sample_rate);
    }
    for (Rotor* rotor : {&r.drum, &r.horn}) {
        rotor->cosine = new_history_buffer(frames);
        rotor->sine = new_history_buffer(frames);
    }
    r.drum.radius = 0.14;
    r.drum.pattern_floor = 0.62;
    r.drum.direction = -2.0 * std::numbers::pi;
    r.drum.phase_offset = 0.25;
    r.horn.radius = 0.17;
    r.horn.pattern_floor = 0.24;
    r.horn.direction = 2.0 * std::numbers::pi;
    r.horn.phase_offset = 0.0;
    // NaN compares unequal to everything, so the apply call below sees each parameter as changed
    // and derives every coefficient. The rotors settle after it because it sets their targets.
    r.values.fill(std::numeric_limits<double>::quiet_NaN());
    rotary_speaker_apply_params(r, values);
    settle_rotor(r.drum);
    settle_rotor(r.horn);
    return r;
}

// Current rotor speeds are left alone, so a mode switch becomes a gradual change of speed in
// step_rotor.
void rotary_speaker_apply_params(RotarySpeaker& r, std::span<const double, kRotarySpeakerValues> v) noexcept {
    const auto changed = [&](Value i) { return !(v[i] == r.values[i]); };
    const double rate = r.sample_rate;
    // The mode is truncated, so 1.9 selects fast; 2 stops both rotors, and NaN or other values
    // fall back to slow.
    const double mode_value = std::clamp(v[kMode], 0.0, 255.0);
    const int mode = std::isnan(mode_value) ? 0 : static_cast<int>(mode_value);
    if (mode == 1) {
        r.drum.target_speed = v[kDrumFast];
        r.horn.target_speed = v[kHornFast];
    } else if (mode == 2) {
        r.drum.target_speed = r.horn.target_speed = 0.0;
    } else {
        r.drum.target_speed = v[kDrumSlow];
        r.horn.target_speed = v[kHornSlow];
    }
    if (changed(kDrumAcceleration) || changed(kDrumDeceleration)) {
        r.drum.acceleration = speed_coefficient(v[kDrumAcceleration], rate);
        r.drum.deceleration = speed_coefficient(v[kDrumDeceleration], rate);
    }
    if (changed(kHornAcceleration) || changed(kHornDeceleration)) {
        r.horn.acceleration = speed_coefficient(v[kHornAcceleration], rate);
        r.horn.deceleration = speed_coefficient(v[kHornDeceleration], rate);
    }
    if (changed(kCrossover)) {
        for (RotaryChannel& ch : r.channels) {
            for (StateVariableFilter& f : ch.crossover) state_filter_set(f, v[kCrossover], kButterworthQ);
        }
    }
    if (changed(kMicAngle)) {
        // Converts degrees to radians and gives half the angle to either side: 90 degrees puts the
        // microphones at minus and plus 45.
        const double half = v[kMicAngle] * 0.017453292519943295 * 0.5;
        r.mics[0] = {std::cos(half), -std::sin(half)};
        r.mics[1] = {std::cos(half), std::sin(half)};
    }
    if (changed(kHighCut)) {
        const double s = std::sin(std::numbers::pi * v[kHighCut] / rate);
        // y equals 1 - cos(w) for the cutoff's angular frequency w, in a form that keeps its
        // precision at low cutoffs. A cutoff at a quarter of the rate gives y = 1 and a
        // coefficient of about 0.732.
        const double y = 2.0 * s * s;
        r.high_cut_coefficient = static_cast<float>(std::sqrt((y + 2.0) * y) - y);
    }
    if (changed(kWetTrim)) r.wet_gain = static_cast<float>(std::pow(10.0, v[kWetTrim] / 20.0));
    // Copied last because changed() compares against the previous values.
    std::copy(v.begin(), v.end(), r.values.begin());
}

namespace {

// rotor_path_delay of each rotor towards its microphone, their passes side
// by side.
template <std::size_t N>
std::array<std::pair<double, double>, N> path_delays(const std::array<const Rotor*, N>& rotors,
                                                     const std::array<MicDirection, N>& mics, double distance,
                                                     double samples_per_metre) noexcept {
    // The delay depends on where the rotor was when the sound left it, and that position is itself
    // looked up at the delay. Three fixed-point passes refine the answer, starting from the
    // rotor's centre.
    std::array<double, N> t, c, path;
    t.fill(distance * samples_per_metre);
    c.fill(0.0);
    path.fill(distance);
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t m = 0; m < N; ++m) {
            const Rotor& rotor = *rotors[m];
            const double r = rotor.radius;
            const auto [cosine, sine] = read_history_linear_stereo(rotor.cosine, rotor.sine, t[m]);
            c[m] = std::clamp(cosine * mics[m].x + sine * mics[m].y, -1.0, 1.0);
            // Law of cosines: at 1 m the horn's 0.17 m radius gives a path of 0.83 m when it faces
            // the microphone and 1.17 m when it faces away.
            path[m] = std::sqrt(distance * distance + r * r - 2.0 * r * distance * c[m]);
            t[m] = path[m] * samples_per_metre;
        }
    }
    std::array<std::pair<double, double>, N> out;
    for (std::size_t m = 0; m < N; ++m) {
        const Rotor& rotor = *rotors[m];
        // q is 1 when the rotor points at the microphone and 0 when it points away, so the drum's
        // gain runs from 1 down to its floor of 0.62. This relies on distance exceeding the
        // radius, which also keeps path above zero.
        const double q = (1.0 + (distance * c[m] - rotor.radius) / path[m]) / 2.0;
        out[m] = {t[m], rotor.pattern_floor + (1.0 - rotor.pattern_floor) * q * q};
    }
    return out;
}

}  // namespace

std::pair<double, double> rotor_path_delay(const Rotor& rotor, MicDirection mic, double distance,
                                           double samples_per_metre) noexcept {
    return path_delays<1>({&rotor}, {mic}, distance, samples_per_metre)[0];
}

RotaryFrame rotary_begin_frame(RotarySpeaker& r) noexcept {
    step_rotor(r.drum, r.sample_rate);
    step_rotor(r.horn, r.sample_rate);
    RotaryFrame f;
    f.samples_per_metre = r.sample_rate / kSpeedOfSound;
    f.centre_delay = r.values[kMicDistance] * f.samples_per_metre;
    f.drum_weight = 1.0 - std::max(r.values[kBalance], 0.0);
    f.horn_weight = 1.0 + std::min(r.values[kBalance], 0.0);
    const double distance = r.values[kMicDistance];
    const auto paths = path_delays<4>({&r.drum, &r.horn, &r.drum, &r.horn}, {r.mics[0], r.mics[0], r.mics[1], r.mics[1]},
                                      distance, f.samples_per_metre);
    f.paths = {{{paths[0], paths[1]}, {paths[2], paths[3]}}};
    return f;
}

float rotary_channel_process(RotarySpeaker& r, RotaryFrame& f, std::size_t channel, float input) noexcept {
    assert(channel < 2);
    RotaryChannel& ch = r.channels[channel];
    const auto [low, high] = crossover_split(ch.crossover[0], ch.crossover[1], input);
    const double d0 = f.centre_delay;
    const double doppler = r.values[kDoppler];
    const double directivity = r.values[kDirectivity];

    const auto [d1, p1] = f.paths[channel][0];
    // Doppler scales the departure from the centre delay: d0 = 140, d1 = 116 and an amount of 0.5
    // read at 128. The read comes before this frame's push, so swapping them would shift the
    // delay.
    f.read_delays[0] = d0 + doppler * (d1 - d0);
    const float drum = read_history_cubic(ch.low, f.read_delays[0]);
    ch.low.push(static_cast<float>(low));
    const auto [d2, p2] = f.paths[channel][1];
    f.read_delays[1] = d0 + doppler * (d2 - d0);
    const float horn = read_history_cubic(ch.high, f.read_delays[1]);
    ch.high.push(static_cast<float>(high));

    // Level follows the path even with doppler at 0: a shorter path raises d0 / d1 above 1, and
    // directivity fades the pattern gain in from no effect at 0 to full effect at 1.
    const auto drum_gain = static_cast<float>(f.drum_weight * (d0 / d1) * (1.0 + directivity * (p1 - 1.0)));
    const auto horn_gain = static_cast<float>(f.horn_weight * (d0 / d2) * (1.0 + directivity * (p2 - 1.0)));
    const float sum = drum * drum_gain + horn * horn_gain;
    ch.high_cut_state = flush_subnormal(ch.high_cut_state + (sum - ch.high_cut_state) * r.high_cut_coefficient);
    return ch.high_cut_state * r.wet_gain;
}

std::array<float, 2> rotary_speaker_process(RotarySpeaker& r, float left, float right) noexcept {
    RotaryFrame frame = rotary_begin_frame(r);
    const float wet_left = rotary_channel_process(r, frame, 0, left);
    const float wet_right = rotary_channel_process(r, frame, 1, right);
    return mix_dry_wet(r.values[kDryWet], left, right, wet_left, wet_right);
}

// Clears the audio state but keeps parameters and coefficients; the rotors restart at phase 0,
// already running at their target speeds.
void rotary_speaker_reset(RotarySpeaker& r) noexcept {
    settle_rotor(r.drum);
    settle_rotor(r.horn);
    for (RotaryChannel& ch : r.channels) {
        ch.low.clear();
        ch.high.clear();
        clear_filter_states({ch.crossover});
        ch.high_cut_state = 0.0f;
    }
    for (Rotor* rotor : {&r.drum, &r.horn}) {
        rotor->cosine.clear();
        rotor->sine.clear();
    }
}

}  // namespace fx
