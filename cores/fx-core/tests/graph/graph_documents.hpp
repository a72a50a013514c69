#pragma once
// Small effect-graph documents for the graph tests, and a seeded generator of
// random ones.

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "fx/graph/compiled_graph.hpp"
#include "fx/graph/effect_graph.hpp"

namespace fx::test {

GraphNode input_node(std::uint32_t identity);
GraphNode graph_node(GraphNodeKind kind, std::uint32_t identity, std::vector<GraphConnection> connections = {},
                     std::map<std::uint8_t, double> parameters = {});
GraphNode echo_node(std::uint32_t identity, float capacity_ms, std::vector<GraphConnection> connections = {});

// Input `identity` 1 feeding a level node 2, which is the output.
EffectGraph input_and_level(std::uint32_t schema_version = 18);

// The identities of `compiled.order`, in order.
std::vector<std::uint32_t> ordered_identities(const EffectGraph& graph, const CompiledGraph& compiled);

// A valid document of 1 to `maximum_nodes` nodes: one input, random kinds,
// kind fields, parameters within their tables, an acyclic wiring with gains in
// -4..4, unique random identities, shuffled document order and a version that
// allows everything.
EffectGraph random_valid_graph(std::mt19937_64& random, std::size_t maximum_nodes = 12);

// A random valid document with a few random faults, or none: foreign kinds,
// versions, identities, kind fields, parameter ids and values, gains,
// sources, node and connection counts.
EffectGraph random_graph(std::mt19937_64& random);

}  // namespace fx::test
