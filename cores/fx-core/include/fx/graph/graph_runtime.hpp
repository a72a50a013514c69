#pragma once
// A prepared effect graph running one stereo frame at a time: every node
// once per frame in evaluation order, its input the gain-weighted sum of its
// sources (delayed where latency compensation asks), its parameters glided,
// its processor run, its output sanitised. Built once, then [audio-thread]:
// nothing allocates, locks or makes a system call.

#include <array>
#include <cstdint>
#include <exception>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "fx/graph/builtin_nodes.hpp"
#include "fx/graph/compiled_graph.hpp"
#include "fx/graph/prepared_graph.hpp"
#include "fx/graph/smoothed_parameter.hpp"
#include "fx/graph/studio_node.hpp"

namespace fx {

using StereoFrame = std::array<float, 2>;

// The delay of one incoming connection; no storage means no delay.
struct CompensationRing {
    std::vector<StereoFrame> storage;
    std::size_t position = 0;  // the oldest frame
};

// Alternative i is variant i: document kinds 0..11, then the studio kinds.
using NodeProcessor =
    std::variant<InputNode, LevelBalanceNode, LevelNode, FilterNode, EchoNode, PlateReverbNode, ImagerState,
                 OutputDynamicsNode, CompressorNode, DriveNode, ChorusNode, PhaserNode, StudioNode>;

struct RuntimeNode {
    NodeProcessor processor;
    std::vector<SmoothedParameter> parameters;  // table order
    std::vector<CompensationRing> rings;        // ring i for connection i; may be shorter
    std::uint32_t identity = 0;
    // The values of the last parameter step, and every current value it
    // applied. While the current values are those and every glide is at rest
    // a step would change nothing, and it is skipped.
    NodeValues values{};
    std::vector<double> applied;  // one per parameter
    bool stepped = false;         // whether a step has run since construction
};

// Frames process_graph_block evaluates node by node at a time.
inline constexpr std::size_t kGraphBlockFrames = 64;

struct GraphRuntime {
    std::vector<std::size_t> order;
    std::vector<std::vector<IncomingConnection>> incoming;
    std::size_t output_index = 0;
    std::vector<RuntimeNode> nodes;
    std::vector<StereoFrame> outputs;  // per node, this frame's output
    double tempo = 120.0;              // beats per minute, for the studio nodes
    // kGraphBlockFrames output frames per node, for process_graph_block.
    std::vector<StereoFrame> block_outputs;

    GraphRuntime() = default;
    GraphRuntime(GraphRuntime&&) = default;
    GraphRuntime& operator=(GraphRuntime&&) = default;
    GraphRuntime(const GraphRuntime&) = delete;
    GraphRuntime& operator=(const GraphRuntime&) = delete;
};

// Builds every processor, parameter and ring. Throws ContractFailure when a
// node has no plan or its kind disagrees with its plan.
GraphRuntime new_graph_runtime(PreparedGraph prepared);

StereoFrame process_graph_frame(GraphRuntime& runtime, float left, float right) noexcept;

// process_graph_frame over the shorter of the two slices, in place: the
// same frames, each node run over up to kGraphBlockFrames frames at a time.
void process_graph_block(GraphRuntime& runtime, std::span<float> left, std::span<float> right) noexcept;

// Parameters at their targets, settings applied again, histories cleared.
void reset_graph_runtime(GraphRuntime& runtime) noexcept;

// Histories, rings and node outputs cleared; parameters and settings kept.
void clear_graph_state(GraphRuntime& runtime) noexcept;

// One glide step of the node's parameters, its settings following them;
// returns the built-in node's values (zero for a studio node).
NodeValues apply_node_parameters(RuntimeNode& node, double tempo) noexcept;

// One glide step of the first N parameters (at least N must exist).
template <std::size_t N>
std::array<double, N> advance_smoothed_parameters(std::span<SmoothedParameter> parameters) noexcept {
    if (parameters.size() < N) std::terminate();
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        glide_parameter(parameters[i]);
        values[i] = parameters[i].current;
    }
    return values;
}

// The writer: the target of parameter `id` of the first node with
// `identity`; false when there is no such parameter.
bool set_graph_parameter(GraphRuntime& runtime, std::uint32_t identity, std::uint8_t id, double value) noexcept;

}  // namespace fx
