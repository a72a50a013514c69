/*
 * Builds the documents that the graph tests run on: small fixed ones from a few node helpers, and
 * random ones from an engine the caller has seeded. random_valid_graph wires nodes by index,
 * replaces the indexes with random identities, shuffles the nodes and picks a version that covers
 * them; random_graph starts from such a document and applies up to three faults. All draws come
 * from the caller's one engine, so adding, removing or moving a draw changes every later document
 * of the same seed.
 */
#include "graph/graph_documents.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include "fx/graph/graph_parameter_spec.hpp"

namespace fx::test {

GraphNode input_node(std::uint32_t identity) { return graph_node(GraphNodeKind::Input, identity); }

// The variant and the kind value keep their defaults; a caller that needs others sets them on the
// returned node, as echo_node does.
GraphNode graph_node(GraphNodeKind kind, std::uint32_t identity, std::vector<GraphConnection> connections,
                     std::map<std::uint8_t, double> parameters) {
    GraphNode node;
    node.kind = kind;
    node.identity = identity;
    node.connections = std::move(connections);
    node.parameters = std::move(parameters);
    return node;
}

GraphNode echo_node(std::uint32_t identity, float capacity_ms, std::vector<GraphConnection> connections) {
    GraphNode node = graph_node(GraphNodeKind::Echo, identity, std::move(connections));
    // Stores the bits of the float, not its rounded value, because the kind value is an integer
    // field.
    node.kind_value = std::bit_cast<std::uint32_t>(capacity_ms);
    return node;
}

EffectGraph input_and_level(std::uint32_t schema_version) {
    EffectGraph graph;
    // A connection is a gain followed by the identity of its source, so this one takes node 1 at
    // gain 1.
    graph.nodes = {input_node(1), graph_node(GraphNodeKind::Level, 2, {{1.0, 1}})};
    graph.schema_version = schema_version;
    graph.output = 2;
    return graph;
}

std::vector<std::uint32_t> ordered_identities(const EffectGraph& graph, const CompiledGraph& compiled) {
    std::vector<std::uint32_t> identities;
    // The order holds positions in graph.nodes, so the graph must be the one that was compiled,
    // with its nodes still in the same places.
    for (const std::size_t position : compiled.order) identities.push_back(graph.nodes[position].identity);
    return identities;
}

namespace {

// Integers include both ends; floating-point draws stop short of high. The standard does not allow
// 8-bit types in uniform_int_distribution, which is why callers draw bytes as int and cast them.
// It also leaves the algorithm open, so a seed repeats its documents only with the same standard
// library.
template <typename T>
T uniform(std::mt19937_64& random, T low, T high) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::uniform_real_distribution<T>(low, high)(random);
    } else {
        return std::uniform_int_distribution<T>(low, high)(random);
    }
}

bool chance(std::mt19937_64& random, double probability) { return std::bernoulli_distribution(probability)(random); }

// A kind, its kind field and some of its parameters, all within the catalogue.
GraphNode random_effect(std::mt19937_64& random) {
    GraphNode node;
    // Starts at 1 because the document's single input is the default node that random_valid_graph
    // puts first.
    node.kind = static_cast<GraphNodeKind>(uniform<int>(random, 1, kGraphNodeKindCount - 1));
    node.variant = static_cast<std::uint8_t>(uniform<int>(random, 0, 4));
    if (node.kind == GraphNodeKind::Echo) {
        node.kind_value = std::bit_cast<std::uint32_t>(uniform<float>(random, 1.0f, 5000.0f));
    } else if (node.kind == GraphNodeKind::Phaser) {
        node.kind_value = uniform<std::uint32_t>(random, 2, 12);
    }
    // Looked up after the variant and the kind value are drawn, since both shape the table: a
    // filter of shape 3 has no id 3, and an echo's delay ends at its capacity.
    const auto specs = graph_parameter_specs(node.kind, node.variant, node.kind_value);
    for (const GraphParameterSpec& spec : specs) {
        // About seven in ten parameters stay out of the map.
        if (!chance(random, 0.3)) continue;
        double value = uniform<double>(random, spec.min, spec.max);
        // Rounding can step over a bound that is not a whole number: with a maximum of 7.6, a draw
        // of 7.55 rounds to 8 and is brought back to 7.6.
        if (spec.stepped) value = std::clamp(std::round(value), spec.min, spec.max);
        node.parameters[spec.id] = value;
    }
    return node;
}

// Half of the draws land exactly on 4, -4 or 0, values that a uniform draw would hardly ever hit.
double random_gain(std::mt19937_64& random) {
    switch (uniform<int>(random, 0, 5)) {
        case 0:
            return 4.0;
        case 1:
            return -4.0;
        case 2:
            return 0.0;
        default:
            return uniform<double>(random, -4.0, 4.0);
    }
}

// Version 4 is passed over: 4 becomes 5 and 0 becomes 1, while any other version stays as it is.
std::uint32_t lowest_accepted_version(std::uint32_t version) { return version == 4 ? 5 : std::max(version, 1u); }

}  // namespace

// maximum_nodes must be at least 1, or the first draw has an empty range.
EffectGraph random_valid_graph(std::mt19937_64& random, std::size_t maximum_nodes) {
    const std::size_t count = uniform<std::size_t>(random, 1, maximum_nodes);
    // Built in topological order: a node takes inputs only from earlier ones.
    std::vector<GraphNode> nodes{GraphNode{}};
    for (std::size_t index = 1; index < count; ++index) {
        GraphNode node = random_effect(random);
        // With 0 the node has no input at all. One source may also be drawn twice, which gives two
        // parallel connections.
        const std::size_t inputs = uniform<std::size_t>(random, 0, 3);
        for (std::size_t input = 0; input < inputs; ++input) {
            node.connections.push_back(
                {random_gain(random), static_cast<std::uint32_t>(uniform<std::size_t>(random, 0, index - 1))});
        }
        nodes.push_back(std::move(node));
    }
    // Unique random identities in place of the topological indexes.
    std::vector<std::uint32_t> identities;
    // Half of the identities come from 0 to 3 x count, so small and neighbouring ones are common.
    // Duplicates are drawn again, and the loop can end because that range alone has more values
    // than there are nodes.
    while (identities.size() < count) {
        const auto identity = chance(random, 0.5)
                                  ? uniform<std::uint32_t>(random, 0, 3 * static_cast<std::uint32_t>(count))
                                  : uniform<std::uint32_t>(random, 0, std::numeric_limits<std::uint32_t>::max());
        if (std::ranges::find(identities, identity) == identities.end()) identities.push_back(identity);
    }
    std::uint32_t version = 1;
    for (std::size_t index = 0; index < count; ++index) {
        nodes[index].identity = identities[index];
        // Until here a source is an index into nodes. It must be translated before the shuffle
        // below, after which indexes and identities no longer line up.
        for (GraphConnection& connection : nodes[index].connections) connection.source = identities[connection.source];
        version = std::max(version, required_schema_version(nodes[index]));
    }
    EffectGraph graph;
    // Any node can be the output, so some nodes may not contribute to it.
    graph.output = identities[uniform<std::size_t>(random, 0, count - 1)];
    std::ranges::shuffle(nodes, random);
    graph.nodes = std::move(nodes);
    // Draws from the highest version that a node needs up to 18, then moves a 4 to 5.
    graph.schema_version = lowest_accepted_version(uniform<std::uint32_t>(random, version, 18));
    return graph;
}

EffectGraph random_graph(std::mt19937_64& random) {
    EffectGraph graph = random_valid_graph(random, chance(random, 0.05) ? 66 : 12);
    // Four documents in ten keep no fault. A fault can also turn out harmless, such as a version
    // that still covers every node.
    const std::size_t faults = chance(random, 0.4) ? 0 : uniform<std::size_t>(random, 1, 3);
    const auto any_node = [&]() -> GraphNode& {
        // Needs at least one node, since size() - 1 would wrap around on an empty list.
        return graph.nodes[uniform<std::size_t>(random, 0, graph.nodes.size() - 1)];
    };
    const auto any_identity = [&]() { return any_node().identity; };
    for (std::size_t fault = 0; fault < faults; ++fault) {
        switch (uniform<int>(random, 0, 13)) {
            case 0:
                graph.schema_version = uniform<std::uint32_t>(random, 0, 20);
                break;
            case 1:
                graph.nodes.clear();
                break;
            case 2:
                // The argument refers into the vector that is growing, which push_back has to
                // support for a single element.
                graph.nodes.push_back(any_node());
                break;  // a duplicate identity
            case 3:
                // The variant, kind value and parameters stay, so they may no longer suit the new
                // kind.
                any_node().kind = static_cast<GraphNodeKind>(uniform<int>(random, 0, 255));
                break;
            case 4:
                any_node().kind_value = uniform<std::uint32_t>(random, 0, std::numeric_limits<std::uint32_t>::max());
                break;
            case 5:
                any_node().variant = static_cast<std::uint8_t>(uniform<int>(random, 0, 255));
                break;
            case 6:
                any_node().parameters[static_cast<std::uint8_t>(uniform<int>(random, 0, 255))] =
                    uniform<double>(random, -100.0, 100.0);
                break;
            case 7: {
                GraphNode& node = any_node();
                if (node.parameters.empty()) break;
                const double values[] = {std::nan(""), std::numeric_limits<double>::infinity(), -1e9, 1e9, 0.5};
                // The map is sorted, so this hits the parameter with the lowest id. A node without
                // parameters uses up the fault unchanged.
                node.parameters.begin()->second = values[uniform<int>(random, 0, 4)];
                break;
            }
            case 8:
                any_node().connections.push_back({random_gain(random), any_identity()});
                break;  // may close a cycle
            case 9: {
                // The first two lie just outside the range of -4 to 4.
                const double gains[] = {4.000001, -4.000001, std::nan(""), std::numeric_limits<double>::infinity()};
                any_node().connections.push_back({gains[uniform<int>(random, 0, 3)], any_identity()});
                break;
            }
            case 10:
                any_node().connections.push_back({1.0, uniform<std::uint32_t>(random, 0, 1000)});
                break;
            case 11:
                graph.output = uniform<std::uint32_t>(random, 0, 1000);
                break;
            case 12:
                graph.nodes.push_back(input_node(uniform<std::uint32_t>(random, 0, 1000)));
                break;
            case 13: {
                GraphNode& node = any_node();
                const std::size_t extra = uniform<std::size_t>(random, 0, 300);
                for (std::size_t i = 0; i < extra; ++i) node.connections.push_back({1.0, any_identity()});
                break;
            }
        }
        // Once the nodes are cleared the remaining faults are dropped, because any_node would have
        // nothing to choose from.
        if (graph.nodes.empty()) break;
    }
    return graph;
}

}  // namespace fx::test
