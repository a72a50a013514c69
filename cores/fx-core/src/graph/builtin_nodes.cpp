/*
 * Builds the built-in effect nodes from spans of double parameters, updates them, and processes
 * frames for the drive, phaser and compressor. Construction turns the values into engine settings
 * and keeps a copy in the node's applied array. Later updates compare new values with that copy,
 * group by group, and reconfigure only what changed. The position of a value in the span is its
 * identity, so the settings helpers, the group bounds and the callers must agree on it.
 */
#include "fx/graph/builtin_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "fx/subnormal.hpp"
#include "graph/node_steps.hpp"

namespace fx {
namespace {

// This is 0.5 - 2^-26, the smallest double that rounds to 0.5f. Comparing a double with it gives
// the same answer as narrowing first and testing against 0.5f. The nodes using it remember
// narrowed values, so a flipped switch also shows up as a changed float.
constexpr double kSwitchOn = 0.4999999850988388;

float f32(double v) { return static_cast<float>(v); }

// A span of five values leaves the final switch off.
StereoDelaySettings delay_settings(std::span<const double> v) {
    return {f32(v[0]), f32(v[1]), f32(v[2]), f32(v[3]), f32(v[4]), v.size() > 5 && v[5] >= 0.5};
}

OutputDynamicsSettings dynamics_settings(std::span<const double> v) {
    return {v[0] >= kSwitchOn ? 1u : 0u,
            f32(v[1]),
            f32(v[2]),
            f32(v[3]),
            f32(v[4]),
            f32(v[5]),
            f32(v[6]),
            f32(v[7]),
            f32(v[8])};
}

CompressorSettings compressor_settings(std::span<const double> v) {
    return {f32(v[0]), f32(v[1]), f32(v[2]), f32(v[3]), f32(v[4]), f32(v[5])};
}

// Starts at 7 because positions 0 to 5 belong to the compressor settings and 6 is the mix.
CompressorSidechainSettings sidechain_settings(std::span<const double> v) {
    return {f32(v[7]),  f32(v[8]),  f32(v[9]),  f32(v[10]),        f32(v[11]),
            f32(v[12]), f32(v[13]), f32(v[14]), v[15] >= kSwitchOn};
}

// Below 0 or NaN gives 0; beyond the largest count gives that count.
std::uint64_t voice_count(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 0x1p64f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

EnsembleSettings ensemble_settings(const std::array<float, 7>& v) {
    return {voice_count(v[0]), v[1], v[2], v[3], v[4], v[5], v[6]};
}

// The span must hold at least N values; extra ones are ignored.
template <std::size_t N>
std::array<float, N> narrowed(std::span<const double> values) {
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = f32(values[i]);
    return out;
}

// Both sides must hold first + count elements. The bitwise comparison also makes a repeated
// identical NaN count as unchanged, where == would report a change on each call.
template <class T, std::size_t N>
bool group_changed(const std::array<T, N>& applied, std::span<const T> values, std::size_t first, std::size_t count) {
    // Bitwise, so that -0 and +0 differ.
    return std::memcmp(applied.data() + first, values.data() + first, count * sizeof(T)) != 0;
}

// Depth, feedback and mix are limited here, while node.applied keeps the unlimited values, so
// later comparisons see what the caller sent.
void set_phaser_values(BuiltinPhaser& channel, const std::array<float, 4>& v) {
    channel.rate_hz = v[0];
    channel.depth = std::clamp(v[1], 0.0f, 1.0f);
    channel.feedback = std::clamp(v[2], -0.95f, 0.95f);
    channel.mix = std::clamp(v[3], 0.0f, 1.0f);
}

void set_drive_values(DriveNode& node, const std::array<float, 2>& v) {
    // The drive is in dB, so 20 gives a factor of 10, whereas the output gain in v[1] is already a
    // linear factor.
    const float drive_gain = std::pow(10.0f, v[0] / 20.0f);
    for (DriveChannel& c : node.channels) {
        c.drive_gain = drive_gain;
        c.output_gain = v[1];
    }
    // Recorded here, which is why apply_drive_values does not store the values itself.
    node.applied = v;
}

// Amplifies, bounds to +-3, shapes with the selected curve, then applies the output gain. The hard
// clip thus peaks at the output gain, and the cubic curve at two thirds of it.
float drive_sample(const DriveChannel& c, float input) {
    const float x = std::clamp(input * c.drive_gain, -3.0f, 3.0f);
    float y = 0.0f;
    switch (c.curve) {
        case DriveCurve::Cubic: {
            // Limited to +-1 first, so a louder input saturates at +-2/3
            // instead of folding back.
            const float u = std::clamp(x, -1.0f, 1.0f);
            y = u - u * u * u / 3.0f;
            break;
        }
        case DriveCurve::Tanh:
            y = std::tanh(x);
            break;
        case DriveCurve::HardClip:
            y = std::clamp(x, -1.0f, 1.0f);
            break;
        case DriveCurve::Exponential:
            // Two mirrored halves that meet at 0, so the curve is continuous there. At the input
            // bound of 3 it reaches 1 - exp(-6), about 0.998.
            y = x > 0.0f ? 1.0f - std::exp(-2.0f * x) : std::exp(2.0f * x) - 1.0f;
            break;
    }
    return y * c.output_gain;
}

}  // namespace

// Low and high pass take two values, the others three. For the pass shapes the second value moves
// to the band's third field and the field between is set to 0.
FilterNode new_filter_node(float rate_hz, BandKind shape, std::span<const double> v) {
    const bool pass = shape == BandKind::LowPass || shape == BandKind::HighPass;
    return {new_track_eq_band(rate_hz, {v[0], pass ? 0.0 : v[1], pass ? v[1] : v[2], shape})};
}

EchoNode new_echo_node(float capacity_ms, float rate_hz, std::span<const double> v) {
    EchoNode node{{}, new_stereo_delay_engine(capacity_ms, rate_hz)};
    // A new node starts at its values, not gliding from the engine's defaults.
    configure_stereo_delay_now(node.engine, delay_settings(v));
    if (v.size() >= 10) {
        set_delay_offset(node.engine, f32(v[6]));
        set_delay_filters_and_width(node.engine, v[7], v[8], v[9]);
    }
    // Remembers what was just configured, so the first update with the same values leaves the
    // engine alone.
    std::copy_n(v.begin(), std::min<std::size_t>(v.size(), 10), node.applied.begin());
    return node;
}

PlateReverbNode new_plate_reverb_node(float rate_hz, std::span<const double> v) {
    PlateReverbNode node{{}, new_dattorro_reverb(rate_hz)};
    apply_plate_reverb_parameters(node.reverb, v);
    if (v.size() >= 9) {
        set_reverb_diffusion(node.reverb, f32(v[4]), f32(v[5]));
        set_reverb_filters_and_width(node.reverb, v[6], v[7], v[8]);
    }
    std::copy_n(v.begin(), std::min<std::size_t>(v.size(), 9), node.applied.begin());
    return node;
}

// Each value is checked on its own: a nonfinite one leaves its parameter as it was while the
// others still take effect.
void apply_plate_reverb_parameters(DattorroReverb& reverb, std::span<const double> v) noexcept {
    if (std::isfinite(v[0])) set_reverb_decay(reverb, f32(v[0]));
    if (std::isfinite(v[1])) set_reverb_damping(reverb, f32(v[1]));
    if (std::isfinite(v[2])) set_reverb_mix(reverb, f32(v[2]));
    if (std::isfinite(v[3])) set_reverb_predelay(reverb, f32(v[3]));
}

OutputDynamicsNode new_output_dynamics_node(float rate_hz, std::span<const double> v) {
    OutputDynamicsNode node{new_output_dynamics(rate_hz, dynamics_settings(v)), narrowed<9>(v)};
    return node;
}

// The mix at position 6 is kept in the node, since the blend with the input happens in
// process_compressor_node and not in the compressor.
CompressorNode new_compressor_node(float rate_hz, std::span<const double> v) {
    CompressorNode node{narrowed<16>(v), f32(v[6]), new_studio_compressor(rate_hz, compressor_settings(v))};
    set_compressor_sidechain(node.compressor, sidechain_settings(v));
    return node;
}

DriveNode new_drive_node(DriveCurve curve, std::span<const double> v) {
    DriveNode node;
    for (DriveChannel& c : node.channels) c.curve = curve;
    set_drive_values(node, narrowed<2>(v));
    return node;
}

ChorusNode new_chorus_node(const DelayLineLayout& layout, std::span<const double> v) {
    const auto applied = narrowed<7>(v);
    const EnsembleSettings settings = ensemble_settings(applied);
    // Two separate voice sets with equal settings, so the channels share no voice state.
    return {{build_ensemble_voices(layout, settings), build_ensemble_voices(layout, settings)}, applied};
}

PhaserNode new_phaser_node(std::uint32_t stages, float rate_hz, std::span<const double> v) {
    PhaserNode node;
    node.applied = narrowed<4>(v);
    for (BuiltinPhaser& c : node.channels) {
        // The tick function indexes its per-stage history by this count, so the upper limit must
        // not exceed the length of those arrays.
        c.stages = std::clamp<std::uint32_t>(stages, 2, 12);
        c.sample_rate = rate_hz;
        set_phaser_values(c, node.applied);
    }
    return node;
}

std::pair<float, float> process_drive_frame(const DriveNode& node, float left, float right) noexcept {
    return {drive_sample(node.channels[0], left), drive_sample(node.channels[1], right)};
}

// Runs one sample through a chain of identical second-order all-pass stages whose centre frequency
// follows a sine. The stages change phase but not level; the notches appear when the result is
// mixed with the input.
float builtin_phaser_tick(BuiltinPhaser& c, float x) noexcept {
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    const float s = std::sin(c.phase);
    // Full depth sweeps from 200 to 2000 Hz, depth 0.5 from 650 to 1550 Hz, and depth 0 stays at
    // the middle, 1100 Hz.
    const float centre = ((0.5f * s + 0.5f) * c.depth + (1.0f - c.depth) * 0.5f) * 1800.0f + 200.0f;
    const float w = kTwoPi * centre / c.sample_rate;
    // Coefficients of an all-pass with Q 1, normalised by 1 + alpha. They are computed once per
    // sample and shared by the stages.
    const float alpha = std::sin(w) / 2.0f;
    const float n = 1.0f / (1.0f + alpha);
    const float c1 = 2.0f * std::cos(w) * n;
    const float c0 = (1.0f - alpha) * n;
    float u = x;
    for (std::uint32_t i = 0; i < c.stages; ++i) {
        const float y = flush_subnormal(c0 * (u - c.y2[i]) - c1 * (c.x1[i] - c.y1[i]) + c.x2[i]);
        // The older history must be shifted before the newer one is overwritten. The output then
        // becomes the input of the next stage.
        c.x2[i] = c.x1[i];
        c.x1[i] = u;
        c.y2[i] = c.y1[i];
        c.y1[i] = y;
        u = y;
    }
    c.phase += kTwoPi * c.rate_hz / c.sample_rate;
    // One subtraction is enough while the sweep rate is below the sample rate, since a step is
    // then shorter than a full turn.
    if (c.phase > kTwoPi) c.phase -= kTwoPi;
    return c.mix * (u + 0.3f * c.feedback * x) + (1.0f - c.mix) * x;
}

// Per-frame conversions and frames of the nodes that derive settings.

void apply_echo_values(EchoNode& node, std::span<const double> v) noexcept {
    // Needs at least ten values, although new_echo_node accepts fewer.
    const std::span<const double> values = v.first(10);
    if (group_changed(node.applied, values, 0, 6)) configure_stereo_delay(node.engine, delay_settings(values));
    if (group_changed(node.applied, values, 6, 1) && std::isfinite(values[6])) {
        set_delay_offset(node.engine, f32(values[6]));
    }
    if (group_changed(node.applied, values, 7, 3)) {
        set_delay_filters_and_width(node.engine, values[7], values[8], values[9]);
    }
    // Stored even when a nonfinite offset was skipped, so that value is not tried again until it
    // changes.
    std::ranges::copy(values, node.applied.begin());
}

// Needs at least nine values. The three groups match the three setters, so changing the diffusion,
// for instance, does not touch the filters.
void apply_plate_values(PlateReverbNode& node, std::span<const double> v) noexcept {
    const std::span<const double> values = v.first(9);
    if (group_changed(node.applied, values, 0, 4)) apply_plate_reverb_parameters(node.reverb, values);
    if (group_changed(node.applied, values, 4, 2)) {
        set_reverb_diffusion(node.reverb, f32(values[4]), f32(values[5]));
    }
    if (group_changed(node.applied, values, 6, 3)) {
        set_reverb_filters_and_width(node.reverb, values[6], values[7], values[8]);
    }
    std::ranges::copy(values, node.applied.begin());
}

void apply_output_dynamics_values(OutputDynamicsNode& node, std::span<const double> v) noexcept {
    const auto values = narrowed<9>(v);
    // The comparison uses narrowed values, so a change too small to alter a float does not
    // reconfigure the engine.
    if (group_changed(node.applied, std::span<const float>(values), 0, 9)) {
        configure_output_dynamics(node.dynamics, dynamics_settings(v));
    }
    node.applied = values;
}

// Position 6 lies in neither group: the mix is just copied, and moving it does not reconfigure the
// detector or the sidechain.
void apply_compressor_values(CompressorNode& node, std::span<const double> v) noexcept {
    const auto values = narrowed<16>(v);
    if (group_changed(node.applied, std::span<const float>(values), 0, 6)) {
        set_compressor_detector(node.compressor, compressor_settings(v));
    }
    if (group_changed(node.applied, std::span<const float>(values), 7, 9)) {
        set_compressor_sidechain(node.compressor, sidechain_settings(v));
    }
    node.applied = values;
    node.mix = values[6];
}

std::pair<float, float> process_compressor_node(CompressorNode& node, float left, float right) noexcept {
    // Runs even at mix 0, so the detector state is current when the mix is raised.
    const CompressorFrame frame = process_compressor_frame(node.compressor, left, right);
    std::array<float, 2> out{left * frame.gain[0], right * frame.gain[1]};
    // The ends of the mix are handled apart: 0 passes the input exactly and 1 the compressed
    // signal exactly, with no rounding from the blend.
    if (node.mix == 0.0f) {
        out = {left, right};
    } else if (node.mix != 1.0f) {
        out = {left + node.mix * (out[0] - left), right + node.mix * (out[1] - right)};
    }
    const auto faded = crossfade_wet_frame(frame, out);
    return {faded[0], faded[1]};
}

void apply_drive_values(DriveNode& node, std::span<const double> v) noexcept {
    const auto values = narrowed<2>(v);
    if (group_changed(node.applied, std::span<const float>(values), 0, 2)) set_drive_values(node, values);
}

void apply_chorus_values(ChorusNode& node, std::span<const double> v) noexcept {
    const auto values = narrowed<7>(v);
    if (group_changed(node.applied, std::span<const float>(values), 0, 7)) {
        for (EnsembleVoices& voices : node.voices) {
            // Built anew for each channel, so the call for one cannot alter the settings passed
            // for the other.
            EnsembleSettings settings = ensemble_settings(values);
            sanitize_ensemble_settings(voices, settings);
        }
    }
    node.applied = values;
}

// Sends the remembered values again without comparing them, for use when the voices must take them
// at once although nothing has changed.
void reapply_chorus_settings(ChorusNode& node) noexcept {
    for (EnsembleVoices& voices : node.voices) set_ensemble_settings_now(voices, ensemble_settings(node.applied));
}

void apply_phaser_values(PhaserNode& node, std::span<const double> v) noexcept {
    const auto values = narrowed<4>(v);
    if (group_changed(node.applied, std::span<const float>(values), 0, 4)) {
        for (BuiltinPhaser& c : node.channels) set_phaser_values(c, values);
    }
    node.applied = values;
}

// Clears the filter history and restarts the sweep but keeps the settings. Phase 0 puts the centre
// at 1100 Hz for any depth.
void clear_phaser(PhaserNode& node) noexcept {
    for (BuiltinPhaser& c : node.channels) {
        c.x1 = c.x2 = c.y1 = c.y2 = {};
        c.phase = 0.0f;
    }
}

}  // namespace fx
