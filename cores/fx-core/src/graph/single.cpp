/*
 * Wraps one effect in a two-node graph, so that it can run alone through the same runtime as a
 * full document. A constructor builds and prepares the graph, the apply functions pass on changed
 * parameter values, the run functions process audio in place, and the read functions derive meter
 * values from the processor's state. SingleEffectGraph ties these together: the runtime, the
 * parameter table and the last values written, matched by table position. Construction can throw,
 * while the calls made afterwards are noexcept.
 */
#include "fx/graph/single.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "fx/contract_failure.hpp"
#include "fx/filters/state_variable_filter.hpp"
#include "fx/graph/prepared_graph.hpp"

namespace fx {
namespace {

using K = GraphNodeKind;

// The effect node's identity in each graph built here. It names the output, addresses parameter
// writes and finds the node again for metering, so these uses must agree.
constexpr std::uint32_t kEffectIdentity = 1;

// Maps a rate into the range prepare_graph accepts: 4000 becomes 8000, and NaN or infinity becomes
// 48000. A bad rate therefore cannot make construction fail.
float limited_rate(float rate) noexcept {
    return std::isfinite(rate) ? std::clamp(rate, 8000.0f, 384000.0f) : 48000.0f;
}

SingleEffectGraph new_single_effect_graph(GraphNodeKind kind, float rate) {
    GraphNode input;
    input.kind = K::Input;
    input.identity = 0;
    GraphNode effect;
    effect.kind = kind;
    effect.identity = kEffectIdentity;
    effect.connections = {{1.0, 0}};
    EffectGraph document;
    document.schema_version = required_schema_version(effect);
    document.nodes = {input, effect};
    document.output = kEffectIdentity;

    auto prepared = prepare_graph(document, limited_rate(rate));
    // The document is built from fixed parts, so a failure here is treated as a broken contract
    // and thrown, not returned.
    if (!prepared) throw ContractFailure("valid single-effect DSP graph: " + prepared.error().message());
    // The table is read for variant 0 and kind value 0, while the effect node keeps GraphNode's
    // defaults. The two must agree for the rows to describe the node that runs.
    SingleEffectGraph graph{new_graph_runtime(std::move(*prepared)), graph_parameter_specs(kind, 0, 0), {}};
    // Seeding with the defaults means that a first write equal to a default is skipped.
    graph.last_written.reserve(graph.table.size());
    for (const GraphParameterSpec& row : graph.table)
        graph.last_written.push_back(static_cast<float>(row.default_value));
    return graph;
}

// values[i] belongs to table row i, so callers must pass values in table order. The shortest of
// the three lengths limits the loop.
void write_parameters(SingleEffectGraph& graph, std::span<const float> values) noexcept {
    const std::size_t count = std::min({values.size(), graph.table.size(), graph.last_written.size()});
    for (std::size_t i = 0; i < count; ++i) {
        const float value = values[i];
        // Comparing bits instead of numbers lets a repeated NaN count as unchanged, and treats 0.0
        // and -0.0 as different.
        if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(graph.last_written[i])) continue;
        // A non-finite value is recorded but not sent. For 0.5, NaN, 0.5 the runtime gets 0.5,
        // nothing, then 0.5 again.
        if (std::isfinite(value)) set_graph_parameter(graph.runtime, kEffectIdentity, graph.table[i].id, value);
        graph.last_written[i] = value;
    }
}

// Returns null when no node has the identity or when its processor is not a studio node; the meter
// functions then report zeros.
const StudioNode* effect_node(const SingleEffectGraph& graph) noexcept {
    const auto node = std::ranges::find(graph.runtime.nodes, kEffectIdentity, &RuntimeNode::identity);
    if (node == graph.runtime.nodes.end()) return nullptr;
    return std::get_if<StudioNode>(&node->processor);
}

}  // namespace

SingleEffectGraph new_dynamic_eq_graph(float rate) { return new_single_effect_graph(K::DynamicEq, rate); }
SingleEffectGraph new_expander_graph(float rate) { return new_single_effect_graph(K::Expander, rate); }
SingleEffectGraph new_acoustic_room_graph(float rate) { return new_single_effect_graph(K::AcousticRoom, rate); }
SingleEffectGraph new_resonance_graph(float rate) { return new_single_effect_graph(K::Resonance, rate); }
SingleEffectGraph new_stereo_detune_graph(float rate) { return new_single_effect_graph(K::StereoDetune, rate); }

// The fixed span lengths of the apply functions equal the value counts in the studio kind table.
// The graph type is the same for all effects, so the caller must pair each function with a graph
// of its own kind.
void apply_dynamic_eq_parameters(SingleEffectGraph& graph, std::span<const float, 13> values) noexcept {
    write_parameters(graph, values);
}
void apply_expander_parameters(SingleEffectGraph& graph, std::span<const float, 16> values) noexcept {
    write_parameters(graph, values);
}
void apply_acoustic_room_parameters(SingleEffectGraph& graph, std::span<const float, 18> values) noexcept {
    write_parameters(graph, values);
}
void apply_resonance_parameters(SingleEffectGraph& graph, std::span<const float, 11> values) noexcept {
    write_parameters(graph, values);
}
void apply_stereo_detune_parameters(SingleEffectGraph& graph, std::span<const float, 17> values) noexcept {
    write_parameters(graph, values);
}

void run_graph_stereo_block(SingleEffectGraph& graph, std::span<float> left, std::span<float> right) noexcept {
    process_graph_block(graph.runtime, left, right);
}

// Runs mono audio through the stereo runtime by copying each block to a scratch right channel.
// Only the left result is kept. With blocks of B frames, 2B + 1 samples run as B, B and 1.
void run_graph_mono_block(SingleEffectGraph& graph, std::span<float> samples) noexcept {
    std::array<float, kGraphBlockFrames> right;
    for (std::size_t at = 0; at < samples.size(); at += right.size()) {
        const std::span<float> block = samples.subspan(at, std::min(right.size(), samples.size() - at));
        std::ranges::copy(block, right.begin());
        process_graph_block(graph.runtime, block, std::span(right).first(block.size()));
    }
}

// last_written is left alone, so later writes are still compared with the values given before the
// reset.
void reset_effect_graph(SingleEffectGraph& graph) noexcept { reset_graph_runtime(graph.runtime); }

float read_dynamic_eq_reduction(const SingleEffectGraph& graph) noexcept {
    const StudioNode* node = effect_node(graph);
    const DynamicEqualizer* eq = node ? studio_processor<StudioKind::DynamicEq>(*node) : nullptr;
    if (eq == nullptr) return 0.0f;
    const double listen = eq->applied[12];
    const double envelope = std::fmax(eq->channels[0].envelope, eq->channels[1].envelope);
    // A positive applied[3] counts as no reduction range. With applied[3] = -6, envelopes 4 and 8
    // and listen 0.25, the result is 0.75 x min(8, 6) = 4.5.
    const double range = std::max(-eq->applied[3], 0.0);
    return static_cast<float>((1.0 - listen) * std::min(envelope, range));
}

float read_expander_reduction(const SingleEffectGraph& graph) noexcept {
    const StudioNode* node = effect_node(graph);
    const Expander* expander = node ? studio_processor<StudioKind::Expander>(*node) : nullptr;
    if (expander == nullptr) return 0.0f;
    const auto attenuation = expander_channel_attenuation(*expander);
    // The channel with more attenuation counts, scaled by applied[15]: 12 and 9 with 0.5 give 6.
    return static_cast<float>(std::max(attenuation[0], attenuation[1]) * expander->applied[15]);
}

// Needs no graph: it evaluates the bell twice, at the static gain and at static gain plus full
// range. Gains of -3 and -6 give curves at -3 and -9 dB.
std::pair<float, float> dynamic_eq_band_response_db(float rate, const DynamicEqBand& band,
                                                    double frequency_hz) noexcept {
    const float r = limited_rate(rate);
    const double gain = band.static_gain_db;
    const double dynamic_gain = band.static_gain_db + band.dynamic_range_db;
    return {static_cast<float>(bell_response_db(r, band.frequency_hz, band.q, gain, frequency_hz)),
            static_cast<float>(bell_response_db(r, band.frequency_hz, band.q, dynamic_gain, frequency_hz))};
}

std::array<ResonanceBandLevel, 4> read_resonance_band_levels(const SingleEffectGraph& graph) noexcept {
    std::array<ResonanceBandLevel, 4> levels{};
    const StudioNode* node = effect_node(graph);
    const ResonanceSuppressor* suppressor = node ? studio_processor<StudioKind::Resonance>(*node) : nullptr;
    if (suppressor == nullptr) return levels;
    for (std::size_t b = 0; b < levels.size(); ++b) {
        const ResonanceBand& band = suppressor->bands[b];
        const double x = band.current_depth * suppressor->parallel_mix;
        // Bands with almost no effect, or with a NaN depth, keep the zero frequency and level from
        // the initialisation.
        if (!(x >= 0.0002)) continue;
        // Turns the removed share of the signal into a positive dB figure: x = 0.5 gives about
        // 6.02.
        levels[b] = {static_cast<float>(band.current_frequency), static_cast<float>(-20.0 * std::log10(1.0 - x))};
    }
    return levels;
}

}  // namespace fx
