#pragma once
// Compilation of an effect-graph document: validation against the node
// catalogue and the structural rules, identities resolved to positions, and
// the evaluation order.

#include <cstddef>
#include <expected>
#include <vector>

#include "fx/graph/effect_graph.hpp"
#include "fx/graph/graph_error.hpp"

namespace fx {

inline constexpr std::size_t kMaximumGraphNodes = 64;
inline constexpr std::size_t kMaximumGraphConnections = 256;

// One input of a node, resolved: the source's position in the document.
struct IncomingConnection {
    std::size_t source = 0;
    double gain = 1.0;

    friend bool operator==(const IncomingConnection&, const IncomingConnection&) = default;
};

struct CompiledGraph {
    // Node positions, each once, every node after all of its sources; ties
    // go to the smaller identity, so document order does not matter.
    std::vector<std::size_t> order;
    // Per node in document order, its connections in order (empty for the input).
    std::vector<std::vector<IncomingConnection>> incoming;
    std::size_t output_index = 0;  // position of the output node

    friend bool operator==(const CompiledGraph&, const CompiledGraph&) = default;
};

// Checks the document rule by rule and stops at the first failure:
// `UnsupportedVersion`, `TooLarge` or `Invalid` with the rule's text. A pure
// function of the document. [any-thread]
[[nodiscard]] std::expected<CompiledGraph, GraphError> compile_graph(const EffectGraph& graph);

}  // namespace fx
