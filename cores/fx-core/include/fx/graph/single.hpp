#pragma once
// Single-effect graphs: the rack's dynamic EQ, expander, acoustic room,
// resonance suppressor and stereo detune modules each run one studio node
// between a graph's input and output. The builders prepare the two-node graph
// at a rate ([main-thread], allocates); the writers, the block runners and
// the reset are [audio-thread] and allocate nothing; the read-outs are
// [any-thread] on whichever thread holds the graph.

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "fx/graph/graph_parameter_spec.hpp"
#include "fx/graph/graph_runtime.hpp"

namespace fx {

struct SingleEffectGraph {
    GraphRuntime runtime;                   // input 0 feeding node 1, the output
    std::vector<GraphParameterSpec> table;  // node 1's parameter table
    std::vector<float> last_written;        // per table row; starts at the defaults
};

// Each at `rate` Hz limited to 8000..384000 (48000 when not finite). Throws
// ContractFailure ("valid single-effect DSP graph: ...") should the fixed
// document fail to prepare.
SingleEffectGraph new_dynamic_eq_graph(float rate);
SingleEffectGraph new_expander_graph(float rate);  // without look-ahead
SingleEffectGraph new_acoustic_room_graph(float rate);
SingleEffectGraph new_resonance_graph(float rate);
SingleEffectGraph new_stereo_detune_graph(float rate);

// Value i becomes the target of table row i: skipped when bit-identical to
// the value last written for it; otherwise remembered, and when finite
// clamped to the row's domain, rounded half away from zero when stepped and
// set as the target (the node glides to it).
void apply_dynamic_eq_parameters(SingleEffectGraph& graph, std::span<const float, 13> values) noexcept;
void apply_expander_parameters(SingleEffectGraph& graph, std::span<const float, 16> values) noexcept;
void apply_acoustic_room_parameters(SingleEffectGraph& graph, std::span<const float, 18> values) noexcept;
void apply_resonance_parameters(SingleEffectGraph& graph, std::span<const float, 11> values) noexcept;
void apply_stereo_detune_parameters(SingleEffectGraph& graph, std::span<const float, 17> values) noexcept;

// In place over the shorter of the two slices, one frame at a time.
void run_graph_stereo_block(SingleEffectGraph& graph, std::span<float> left, std::span<float> right) noexcept;

// In place: each sample fed as both channels, the left output kept.
void run_graph_mono_block(SingleEffectGraph& graph, std::span<float> samples) noexcept;

// Parameters at their targets, settings applied again, histories cleared;
// the last-written values stay.
void reset_effect_graph(SingleEffectGraph& graph) noexcept;

// The dynamic equaliser's current cut, dB (at least 0); 0 when node 1 is
// not a dynamic EQ and for a boosting band.
float read_dynamic_eq_reduction(const SingleEffectGraph& graph) noexcept;

// The expander's current attenuation, dB (at least 0): the larger channel's,
// scaled by the applied dry/wet; 0 when node 1 is not an expander.
float read_expander_reduction(const SingleEffectGraph& graph) noexcept;

// One dynamic-EQ band as the editor draws it.
struct DynamicEqBand {
    float frequency_hz = 1000.0f;
    float q = 1.0f;
    float static_gain_db = 0.0f;
    float dynamic_range_db = 0.0f;  // added to the static gain at full action
};

// The band's response at `frequency_hz` for its static gain and for static
// gain plus dynamic range, dB; the rate limited to 8000..384000 Hz (48000
// when not finite).
std::pair<float, float> dynamic_eq_band_response_db(float rate, const DynamicEqBand& band,
                                                    double frequency_hz) noexcept;

// One tracked band of the resonance suppressor: centre Hz and cut dB.
struct ResonanceBandLevel {
    float frequency_hz = 0.0f;
    float cut_db = 0.0f;

    friend bool operator==(const ResonanceBandLevel&, const ResonanceBandLevel&) = default;
};

// The four bands; a band whose depth times mix is below 2e-4 reads zeros, as
// do all four when node 1 is not a resonance suppressor.
std::array<ResonanceBandLevel, 4> read_resonance_band_levels(const SingleEffectGraph& graph) noexcept;

}  // namespace fx
