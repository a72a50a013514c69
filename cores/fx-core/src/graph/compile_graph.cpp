/*
 * Checks an effect graph and turns it into an evaluation order with resolved connections. A first
 * pass validates the nodes and maps identities to positions, a second resolves each connection
 * through that map, and a topological sort orders the result. The first rule broken ends the work
 * with its error. The result refers to nodes by their position in the given graph, so it is only
 * valid for that arrangement of nodes.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

#include "fx/graph/compiled_graph.hpp"
#include "fx/graph/graph_parameter_spec.hpp"

namespace fx {
namespace {

constexpr double kMaximumConnectionGain = 4.0;
constexpr float kMinimumEchoCapacityMs = 1.0f;
constexpr float kMaximumEchoCapacityMs = 5000.0f;
constexpr std::uint32_t kMinimumPhaserStages = 2;
constexpr std::uint32_t kMaximumPhaserStages = 12;

bool accepted_version(std::uint32_t version) { return version >= 1 && version <= 18 && version != 4; }

bool within(double value, const GraphParameterSpec& spec) {
    if (!std::isfinite(value) || value < spec.min || value > spec.max) return false;
    return !spec.stepped || value == std::trunc(value);
}

// The kind field and the explicit parameters of one node.
std::expected<void, GraphError> check_node_values(const GraphNode& node) {
    if (node.kind == GraphNodeKind::Echo) {
        // For an echo, the integer field carries the bit pattern of a float and must be
        // reinterpreted, not converted.
        const float capacity_ms = std::bit_cast<float>(node.kind_value);
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(capacity_ms >= kMinimumEchoCapacityMs && capacity_ms <= kMaximumEchoCapacityMs)) {
            return std::unexpected(GraphError::invalid(GraphRule::EchoCapacity));
        }
    } else if (node.kind == GraphNodeKind::Phaser) {
        if (node.kind_value < kMinimumPhaserStages || node.kind_value > kMaximumPhaserStages) {
            return std::unexpected(GraphError::invalid(GraphRule::PhaserStages));
        }
    }
    // The kind value takes part in choosing the specs, so it is checked before this lookup.
    const auto specs = graph_parameter_specs(node.kind, node.variant, node.kind_value);
    for (const auto& [id, value] : node.parameters) {  // ascending ids
        const auto spec = std::ranges::find(specs, id, &GraphParameterSpec::id);
        // Only parameters present on the node are checked; leaving one out is not an error.
        if (spec == specs.end()) return std::unexpected(GraphError::invalid(GraphRule::ForeignParameter));
        if (!within(value, *spec)) return std::unexpected(GraphError::invalid(GraphRule::ParameterOutsideDomain));
    }
    return {};
}

// Kahn's method; the ready node with the smallest identity goes first.
std::expected<std::vector<std::size_t>, GraphError> evaluation_order(
    const EffectGraph& graph, const std::vector<std::vector<IncomingConnection>>& incoming) {
    const std::size_t count = graph.nodes.size();
    // Counts connections still waiting for their source, not distinct sources. Two connections
    // from one node count twice here and appear twice in targets, so the count still reaches 0.
    std::vector<std::size_t> pending(count);
    std::vector<std::vector<std::size_t>> targets(count);  // once per connection
    // Ordered by identity, so the sequence does not depend on how the nodes are listed: if 7 and 3
    // are both ready, 3 runs first.
    std::map<std::uint32_t, std::size_t> ready;            // identity -> position
    for (std::size_t position = 0; position < count; ++position) {
        pending[position] = incoming[position].size();
        for (const IncomingConnection& connection : incoming[position]) targets[connection.source].push_back(position);
        if (pending[position] == 0) ready.emplace(graph.nodes[position].identity, position);
    }
    std::vector<std::size_t> order;
    order.reserve(count);
    while (!ready.empty()) {
        const std::size_t taken = ready.begin()->second;
        ready.erase(ready.begin());
        order.push_back(taken);
        for (const std::size_t target : targets[taken]) {
            if (--pending[target] == 0) ready.emplace(graph.nodes[target].identity, target);
        }
    }
    // Nodes on a cycle, or fed by one, never drop to 0 and are missing from the order. This also
    // catches a node connected to itself.
    if (order.size() != count) return std::unexpected(GraphError::invalid(GraphRule::Cycle));
    return order;
}

}  // namespace

// On success the order contains every node, including those that do not lead to the output.
std::expected<CompiledGraph, GraphError> compile_graph(const EffectGraph& graph) {
    if (!accepted_version(graph.schema_version)) return std::unexpected(GraphError::unsupported_version());
    if (graph.nodes.empty() || graph.nodes.size() > kMaximumGraphNodes) {
        return std::unexpected(GraphError::too_large());
    }

    std::map<std::uint32_t, std::size_t> positions;  // identity -> position
    std::size_t inputs = 0;
    std::size_t connections = 0;
    for (std::size_t position = 0; position < graph.nodes.size(); ++position) {
        const GraphNode& node = graph.nodes[position];
        // The graph must declare a version high enough for each of its nodes, besides being an
        // accepted version itself.
        if (graph.schema_version < required_schema_version(node)) {
            return std::unexpected(GraphError::unsupported_version());
        }
        // emplace leaves the map alone when the identity exists, and reports that through its
        // second member.
        if (!positions.emplace(node.identity, position).second) {
            return std::unexpected(GraphError::invalid(GraphRule::DuplicateIdentity));
        }
        if (auto checked = check_node_values(node); !checked) return std::unexpected(checked.error());
        if (node.kind == GraphNodeKind::Input) {
            if (!node.connections.empty()) {
                return std::unexpected(GraphError::invalid(GraphRule::InputWithConnections));
            }
            ++inputs;
        } else {
            connections += node.connections.size();
            if (connections > kMaximumGraphConnections) return std::unexpected(GraphError::too_large());
        }
    }
    // Checked after the loop, since both no input and several inputs are errors.
    if (inputs != 1) return std::unexpected(GraphError::invalid(GraphRule::SingleInput));
    const auto output = positions.find(graph.output);
    if (output == positions.end()) return std::unexpected(GraphError::invalid(GraphRule::UnknownOutput));

    CompiledGraph compiled;
    compiled.output_index = output->second;
    compiled.incoming.resize(graph.nodes.size());
    // Needs the complete map, because a connection may name a node listed later.
    for (std::size_t position = 0; position < graph.nodes.size(); ++position) {
        for (const GraphConnection& connection : graph.nodes[position].connections) {
            // The limit is on magnitude, so -4 is accepted; the negated test refuses NaN.
            if (!(std::abs(connection.gain) <= kMaximumConnectionGain)) {
                return std::unexpected(GraphError::invalid(GraphRule::ConnectionGain));
            }
            const auto source = positions.find(connection.source);
            if (source == positions.end()) return std::unexpected(GraphError::invalid(GraphRule::UnknownSource));
            compiled.incoming[position].push_back({source->second, connection.gain});
        }
    }
    // The sort uses source positions as indexes, so it must run after unknown sources have been
    // refused.
    auto order = evaluation_order(graph, compiled.incoming);
    if (!order) return std::unexpected(order.error());
    compiled.order = std::move(*order);
    return compiled;
}

}  // namespace fx
