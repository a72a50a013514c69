/*
 * Turns an effect graph and a sample rate into a prepared plan: compiled order, delay
 * compensation, a storage layout for each node and bounded parameter values. prepare_graph drives
 * the path. It compiles the graph, derives path latencies from the compiled order, charges
 * compensation delays and node histories against one byte budget, and builds the node plans last.
 * The budget step also checks the sample rate, so it has to run before prepare_graph plans the
 * layouts. Failures come back as GraphError values, and the first one ends the work.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fx/dattorro_reverb.hpp"
#include "fx/graph/prepared_graph.hpp"

namespace fx {
namespace {

using K = GraphNodeKind;

// Both ends are accepted, so 8000 and 384000 pass, while NaN and infinity fail.
bool valid_rate(float rate) { return std::isfinite(rate) && rate >= 8000.0f && rate <= 384000.0f; }

GraphError storage_error(StorageLayoutError error) { return {GraphError::Storage{error}}; }

// The delay a node adds by itself, in frames. The counts are fixed and do not scale with the
// sample rate.
std::uint64_t own_latency(const GraphNode& node) {
    switch (node.kind) {
        case K::Saturation:
        case K::HarmonicDrive:
            return 42;
        case K::Limiter:
            return 384;
        case K::Expander: {
            constexpr std::uint64_t kLookAhead[] = {0, 96, 240, 480};
            // A variant above 3 uses the last entry, so variant 7 gives 480 and the index stays
            // inside the table.
            return kLookAhead[std::min<std::size_t>(node.variant, 3)];
        }
        default:
            return 0;
    }
}

// An echo node stores its capacity as the bit pattern of a float in the integer kind_value, so a
// numeric cast here would give a wrong length.
float echo_capacity(const GraphNode& node) { return std::bit_cast<float>(node.kind_value); }

// ceil(max(capacity, 1) x max(rate, 1000) / 1000), at least 12.
std::uint64_t echo_frames(float capacity_ms, float rate) {
    // NaN is tested first because std::max would keep it as its first argument. At 48000 Hz, 500
    // ms gives 24000 frames; 0 ms at 8000 Hz counts as 1 ms, which is 8 frames and is raised to
    // 12.
    const double ms = std::isnan(capacity_ms) ? 1.0 : std::max<double>(capacity_ms, 1.0);
    const double frames = std::ceil(ms * std::max<double>(rate, 1000.0) / 1000.0);
    return std::max<std::uint64_t>(static_cast<std::uint64_t>(frames), 12);
}

std::expected<std::uint64_t, StorageLayoutError> chorus_frames(float rate) {
    // At 48000 Hz this is 2880 + 8 = 2888 frames.
    const double frames = std::ceil(static_cast<double>(rate) * 60.0 / 1000.0) + 8.0;
    // The negated test also catches NaN. Below 2^61 frames, the eight bytes charged for each frame
    // still fit in 64 bits.
    if (!(frames < 0x1p61)) return std::unexpected(StorageLayoutError::CapacityOverflow);
    return static_cast<std::uint64_t>(frames);
}

// Compares with the room left before adding, because an unsigned sum would wrap without notice. On
// failure total keeps its old value.
bool add_bytes(std::uint64_t& total, std::uint64_t bytes) {
    if (bytes > std::numeric_limits<std::uint64_t>::max() - total) return false;
    total += bytes;
    return true;
}

// Picks the layout alternative for a node and works out sizes that depend on the rate. It runs
// twice for each node, once for the budget and once for the plan, and must give the same answer
// both times.
std::expected<NodeLayout, GraphError> plan_layout(const GraphNode& node, float rate) {
    switch (node.kind) {
        case K::Input:
        case K::LevelBalance:
        case K::Level:
            return StatelessLayout{};
        case K::Filter:
            return FilterLayout{};
        case K::Echo:
            return EchoLayout{echo_capacity(node), echo_frames(echo_capacity(node), rate)};
        case K::PlateReverb: {
            const auto storage = dattorro_reverb_storage(rate);
            if (!storage) return std::unexpected(storage_error(storage.error()));
            return PlateReverbLayout{*storage};
        }
        case K::StereoImager:
            return ImagerLayout{};
        case K::OutputDynamics:
            return OutputDynamicsLayout{};
        case K::Compressor:
            return CompressorLayout{};
        case K::Drive:
            return DriveLayout{};
        case K::Chorus: {
            const auto frames = chorus_frames(rate);
            if (!frames) return std::unexpected(storage_error(frames.error()));
            return ChorusLayout{{*frames, static_cast<double>(rate)}};
        }
        case K::Phaser:
            // The stage count comes straight from the document, and 2 to 12 inclusive is accepted.
            if (node.kind_value < 2 || node.kind_value > 12) {
                return std::unexpected(storage_error(StorageLayoutError::InvalidShape));
            }
            return PhaserLayout{node.kind_value};
        default: {
            // Kinds without a case of their own go to the studio planner, which rejects those it
            // does not know with InvalidShape.
            const auto layout = plan_studio_layout(node.kind, node.variant, rate);
            if (!layout) return std::unexpected(storage_error(layout.error()));
            return *layout;
        }
    }
}

// The history bytes of one node at `rate`.
std::expected<std::uint64_t, GraphError> node_history_bytes(const GraphNode& node, float rate) {
    const auto layout = plan_layout(node, rate);
    if (!layout) return std::unexpected(layout.error());
    // Four extra frames are charged on top of the echo length: 24000 frames cost 24004 x 8 =
    // 192032 bytes.
    if (const auto* echo = std::get_if<EchoLayout>(&*layout)) return (echo->frames + 4) * 8;
    if (const auto* plate = std::get_if<PlateReverbLayout>(&*layout)) return plate->storage.bytes;
    if (const auto* chorus = std::get_if<ChorusLayout>(&*layout)) {
        if (chorus->history.frames > std::numeric_limits<std::uint64_t>::max() / 8) {
            return std::unexpected(storage_error(StorageLayoutError::CapacityOverflow));
        }
        return chorus->history.frames * 8;
    }
    if (const auto* phaser = std::get_if<PhaserLayout>(&*layout)) return std::uint64_t{32} * phaser->stages;
    if (const auto* studio = std::get_if<StudioLayout>(&*layout)) {
        const auto size = studio_history_size(*studio);
        if (!size) return std::unexpected(storage_error(size.error()));
        return size->bytes;
    }
    // The remaining layouts are charged nothing against the history budget.
    return 0;
}

}  // namespace

// Kinds 0 to 2 share index 0, kinds 3 to 11 map to 1 to 9, and later kinds share the last
// alternative. The result depends on the numeric order of GraphNodeKind and on the order of
// alternatives in NodeLayout, so a change to either must be matched here.
std::size_t layout_index(GraphNodeKind kind) noexcept {
    const auto k = static_cast<std::size_t>(kind);
    if (k <= 2) return 0;
    if (k <= 11) return k - 2;
    return std::variant_size_v<NodeLayout> - 1;
}

GraphLatency graph_latency(const EffectGraph& graph, const CompiledGraph& compiled) {
    const std::size_t count = graph.nodes.size();
    GraphLatency result{std::vector<std::vector<std::uint64_t>>(count), 0};
    // With no delaying node the compensation lists stay empty and the latency is 0.
    if (std::ranges::none_of(graph.nodes, [](const GraphNode& n) { return own_latency(n) > 0; })) return result;
    std::vector<std::uint64_t> latency(count, 0);
    // The order must put sources before their targets, since latency[c.source] still reads 0 until
    // that source has been visited.
    for (const std::size_t a : compiled.order) {
        const auto& incoming = compiled.incoming[a];
        std::uint64_t d = 0;
        for (const auto& c : incoming) d = std::max(d, latency[c.source]);
        // A list is written only when the inputs disagree, and then it has one entry per
        // connection in incoming order, zeros included. If one input arrives through a saturation
        // node (42) and another directly (0), d is 42 and the delays are 0 and 42.
        if (std::ranges::any_of(incoming, [&](const IncomingConnection& c) { return latency[c.source] != d; })) {
            for (const auto& c : incoming) result.compensation[a].push_back(d - latency[c.source]);
        }
        latency[a] = d + own_latency(graph.nodes[a]);
    }
    result.latency = latency[compiled.output_index];
    return result;
}

std::expected<std::uint64_t, GraphError> graph_history_budget(const EffectGraph& graph, float sample_rate,
                                                              std::uint64_t committed_bytes) {
    if (!valid_rate(sample_rate)) return std::unexpected(GraphError{GraphError::InvalidSampleRate{}});
    std::uint64_t total = committed_bytes;
    // Checked before the loop so that a graph without nodes still fails when the committed bytes
    // alone exceed the budget. A total equal to the budget passes.
    if (total > kGraphHistoryBudgetBytes) return std::unexpected(GraphError::too_large());
    for (const GraphNode& node : graph.nodes) {
        const auto bytes = node_history_bytes(node, sample_rate);
        if (!bytes) return std::unexpected(bytes.error());
        if (!add_bytes(total, *bytes) || total > kGraphHistoryBudgetBytes) {
            return std::unexpected(GraphError::too_large());
        }
    }
    return total;
}

std::expected<GraphParameterSpec, GraphError> physical_parameter_domain(const GraphParameterSpec& spec,
                                                                        float sample_rate) {
    if (!valid_rate(sample_rate)) return std::unexpected(GraphError{GraphError::InvalidSampleRate{}});
    GraphParameterSpec adjusted = spec;
    const double rate = sample_rate;
    // Caps the upper bound at a fraction of the sample rate: at 48000 Hz, 0.45 gives 21600 and
    // 0.42 gives 20160. A NaN bound is replaced by the cap.
    const auto limit_top = [&](double fraction) {
        adjusted.max = std::isnan(adjusted.max) ? fraction * rate : std::min(adjusted.max, fraction * rate);
    };
    switch (spec.id) {
        case 2:
        case 8:
        case 34:
        case 35:
        case 72:
        case 73:
        case 178:
        case 213:
            limit_top(0.45);
            break;
        case 166:
        case 167:
            limit_top(0.42);
            break;
        case 5:
            // 1000 / rate is the length of one frame in milliseconds, for example 0.125 at 8000
            // Hz.
            adjusted.min = 1000.0 / rate;
            break;
        default:
            break;
    }
    // Narrowing can push max below min, which leaves no legal value. The negated comparison also
    // rejects a NaN min.
    if (!std::isfinite(adjusted.max) || !(adjusted.max >= adjusted.min)) {
        return std::unexpected(GraphError::invalid(GraphRule::PhysicalRange));
    }
    // The default follows the narrowed range. A NaN default becomes min, because std::max keeps
    // its first argument when the comparison is false.
    adjusted.default_value = std::min(adjusted.max, std::max(adjusted.min, adjusted.default_value));
    return adjusted;
}

std::expected<ParameterPlan, GraphError> plan_parameter(const GraphParameterSpec& spec, const GraphNode& node,
                                                        float sample_rate) {
    const auto explicit_value = node.parameters.find(spec.id);
    double value = explicit_value != node.parameters.end() ? explicit_value->second : spec.default_value;
    const auto domain = physical_parameter_domain(spec, sample_rate);
    if (!domain) return std::unexpected(domain.error());
    // Tested before clamping, since clamping would turn an infinite value into a bound and hide
    // the error.
    if (!std::isfinite(value)) return std::unexpected(GraphError::invalid(GraphRule::NonFiniteParameter));
    value = std::min(domain->max, std::max(domain->min, value));
    // Rounding comes after clamping and takes halves away from zero, so 2.5 becomes 3.
    if (domain->stepped) value = std::round(value);
    // A smoothing time of 0 makes smoothing_coefficient return 1, so these two echo parameters are
    // planned without a glide.
    const bool instant = node.kind == K::Echo && (spec.id == 6 || spec.id == 7);
    return ParameterPlan{value,
                         instant ? 0.0 : spec.smoothing_ms,
                         domain->min,
                         domain->max,
                         domain->default_value,
                         spec.id,
                         spec.stepped,
                         node.identity};
}

std::expected<PreparedGraph, GraphError> prepare_graph(const EffectGraph& graph, float sample_rate) {
    auto compiled = compile_graph(graph);
    if (!compiled) return std::unexpected(compiled.error());
    GraphLatency latency = graph_latency(graph, *compiled);

    std::uint64_t compensation_frames = 0;
    for (const auto& list : latency.compensation) {
        for (const std::uint64_t delay : list) {
            if (!add_bytes(compensation_frames, delay)) {
                return std::unexpected(storage_error(StorageLayoutError::CapacityOverflow));
            }
        }
    }
    // Keeps the multiplication by eight bytes per frame in the next call from wrapping.
    if (compensation_frames > std::numeric_limits<std::uint64_t>::max() / 8) {
        return std::unexpected(storage_error(StorageLayoutError::CapacityOverflow));
    }
    if (const auto budget = graph_history_budget(graph, sample_rate, compensation_frames * 8); !budget) {
        return std::unexpected(budget.error());
    }

    // Plans are stored by node index, parallel to graph.nodes and not in compiled order.
    std::vector<NodePlan> plans;
    plans.reserve(graph.nodes.size());
    for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
        const GraphNode& node = graph.nodes[n];
        NodePlan plan;
        for (const GraphParameterSpec& spec : graph_parameter_specs(node.kind, node.variant, node.kind_value)) {
            auto parameter = plan_parameter(spec, node, sample_rate);
            if (!parameter) return std::unexpected(parameter.error());
            plan.parameters.push_back(*parameter);
        }
        const auto& compensation = latency.compensation[n];
        // The delays are copied here because the compensation lists themselves are moved into the
        // result at the end.
        plan.rings.assign(compensation.begin(), compensation.end());
        auto layout = plan_layout(node, sample_rate);
        if (!layout) return std::unexpected(layout.error());
        plan.layout = *layout;
        plans.push_back(std::move(plan));
    }
    // The result keeps a pointer to the caller's graph, so that graph must outlive every use of
    // the pointer.
    return PreparedGraph{
        std::move(*compiled), std::move(latency.compensation), latency.latency, std::move(plans), &graph, sample_rate};
}

}  // namespace fx
