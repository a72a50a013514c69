#pragma once
// fx-render's graph processor: a two-node document (input 0 feeding one node
// 1 of the given kind, which is the output) prepared at a rate and run frame
// by frame. The tests build the same documents.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "fx/graph/effect_graph.hpp"
#include "tools/render_processor.hpp"

namespace fx::render {

// At the node's required schema version.
EffectGraph single_node_graph(GraphNodeKind kind, std::uint8_t variant, std::uint32_t kind_value,
                              std::map<std::uint8_t, double> parameters);

// From "KIND [variant=N] [kind_value=X] [ID=VALUE ...]"; the failure's text
// when an argument does not read or the document does not prepare.
std::expected<std::unique_ptr<RenderProcessor>, std::string> make_graph_processor(
    float rate, std::span<const std::string> arguments);

}  // namespace fx::render
