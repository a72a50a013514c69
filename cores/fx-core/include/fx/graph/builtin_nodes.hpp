#pragma once
// The processor states of the built-in graph nodes (document kinds 1..11)
// and the node operations callers reach directly. Built on the main thread
// with their runtime; everything else is [audio-thread]: no allocation, no
// lock, no system call.

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "fx/compressor/studio_compressor.hpp"
#include "fx/dattorro_reverb.hpp"
#include "fx/delay/stereo_delay_engine.hpp"
#include "fx/eq_band.hpp"
#include "fx/history/delay_line_layout.hpp"
#include "fx/modulation/ensemble_voices.hpp"
#include "fx/output_dynamics.hpp"

namespace fx {

// The current values of a built-in node's parameters in table order; slots
// beyond its table are 0.
using NodeValues = std::array<double, 16>;

struct InputNode {};
struct LevelBalanceNode {};
struct LevelNode {};

struct FilterNode {
    EqBand band;  // its kind is the node's shape
};

struct EchoNode {
    std::array<double, 10> applied{};
    StereoDelayEngine engine;
};

struct PlateReverbNode {
    std::array<double, 9> applied{};
    DattorroReverb reverb;
};

struct ImagerSettings {
    double stereo = 1.0;  // 1 in monitor mode 0
    double side = 0.0;    // 1 in monitor mode 2
    double width = 1.0;
    double bass_mono_hz = 0.0;  // 0 = off
    double slope = 0.0;         // 0 12 dB, 1 24 dB per octave
    double mid_trim_db = 0.0;
    double shelf_hz = 3500.0;
    double shelf_gain_db = 0.0;
    double output_trim_db = 0.0;

    friend bool operator==(const ImagerSettings&, const ImagerSettings&) = default;
};

// A trapezoidal state-variable section.
struct SvfSection {
    double s1 = 0.0;
    double s2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 1.4142135623730951;
};

// A value reaching its target linearly over a counted number of frames.
struct LinearRamp {
    double current = 0.0;
    double target = 0.0;
    std::uint32_t counter = 0;
};

struct ImagerState {
    ImagerSettings applied;
    std::array<SvfSection, 3> bass_mono{SvfSection{}, SvfSection{.k = 1.8477590650225735},
                                        SvfSection{.k = 0.76536686473017945}};
    SvfSection shelf;
    LinearRamp bass_blend;
    LinearRamp slope_blend;
    std::array<LinearRamp, 2> monitor{LinearRamp{1.0, 1.0, 0}, LinearRamp{}};  // stereo weight, side weight
    double mid_gain = 1.0;
    double output_gain = 1.0;
    double shelf_amplitude = 1.0;
    float sample_rate = 48000.0f;
    std::uint32_t ramp_frames = 384;  // 8 ms
    float width = 1.0f;
};

struct OutputDynamicsNode {
    OutputDynamics dynamics;
    std::array<float, 9> applied{};
};

struct CompressorNode {
    std::array<float, 16> applied{};
    float mix = 1.0f;  // parallel dry/wet
    StudioCompressor compressor;
};

enum class DriveCurve : std::uint8_t { Cubic = 0, Tanh = 1, HardClip = 2, Exponential = 3 };

struct DriveChannel {
    float drive_gain = 1.0f;  // linear
    float output_gain = 1.0f;
    DriveCurve curve = DriveCurve::Cubic;
};

struct DriveNode {
    std::array<float, 2> applied{};  // drive dB, output gain
    std::array<DriveChannel, 2> channels;
};

struct ChorusNode {
    std::array<EnsembleVoices, 2> voices;  // left, right
    std::array<float, 7> applied{};
};

// One channel of the built-in phaser: up to twelve second-order all-passes
// swept between 200 and 2000 Hz.
struct BuiltinPhaser {
    std::array<float, 12> x1{};
    std::array<float, 12> x2{};
    std::array<float, 12> y1{};
    std::array<float, 12> y2{};
    std::uint32_t stages = 4;  // 2..12
    float phase = 0.0f;        // radians
    float rate_hz = 0.3f;
    float depth = 0.8f;
    float feedback = 0.5f;
    float mix = 0.6f;
    float sample_rate = 48000.0f;
};

struct PhaserNode {
    std::array<BuiltinPhaser, 2> channels;
    std::array<float, 4> applied{};
};

// Builders; `values` hold at least the kind's table.
FilterNode new_filter_node(float rate_hz, BandKind shape, std::span<const double> values);
EchoNode new_echo_node(float capacity_ms, float rate_hz, std::span<const double> values);
PlateReverbNode new_plate_reverb_node(float rate_hz, std::span<const double> values);
ImagerState new_imager_node(float rate_hz, std::span<const double> values);
OutputDynamicsNode new_output_dynamics_node(float rate_hz, std::span<const double> values);
CompressorNode new_compressor_node(float rate_hz, std::span<const double> values);
DriveNode new_drive_node(DriveCurve curve, std::span<const double> values);
ChorusNode new_chorus_node(const DelayLineLayout& layout, std::span<const double> values);
PhaserNode new_phaser_node(std::uint32_t stages, float rate_hz, std::span<const double> values);

// Decay, damping, dry/wet and predelay (values 0..3), each used only when
// finite and limited as the reverb's setters do.
void apply_plate_reverb_parameters(DattorroReverb& reverb, std::span<const double> values) noexcept;

// Missing or non-finite values take their fallbacks; everything is limited
// to its range at `rate_hz`.
ImagerSettings sanitize_imager_settings(std::span<const double> values, float rate_hz) noexcept;
void apply_imager_parameters(ImagerState& state, std::span<const double> values) noexcept;
std::pair<float, float> process_imager_frame(ImagerState& state, float left, float right) noexcept;

std::pair<float, float> process_drive_frame(const DriveNode& node, float left, float right) noexcept;

float builtin_phaser_tick(BuiltinPhaser& channel, float input) noexcept;

}  // namespace fx
