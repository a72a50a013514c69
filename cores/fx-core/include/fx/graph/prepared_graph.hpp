#pragma once
// An effect graph planned at a sample rate: compiled, every parameter's
// starting value and domain at the rate, the latency compensation of
// parallel paths, each node's processing layout, and the histories checked
// against a 64 MiB budget. Preparation allocates; it runs when a graph is
// built or the rate changes. [any-thread]

#include <cstdint>
#include <expected>
#include <variant>
#include <vector>

#include "fx/graph/compiled_graph.hpp"
#include "fx/graph/effect_graph.hpp"
#include "fx/graph/graph_error.hpp"
#include "fx/graph/graph_parameter_spec.hpp"
#include "fx/graph/studio_node.hpp"
#include "fx/history/delay_line_layout.hpp"

namespace fx {

inline constexpr std::uint64_t kGraphHistoryBudgetBytes = 64ull << 20;

struct StatelessLayout {};  // input, level and balance, level
struct FilterLayout {};
struct EchoLayout {
    float capacity_ms = 0.0f;
    std::uint64_t frames = 0;  // at least 12
};
struct PlateReverbLayout {
    StorageSize storage;
};
struct ImagerLayout {};
struct OutputDynamicsLayout {};
struct CompressorLayout {};
struct DriveLayout {};
struct ChorusLayout {
    DelayLineLayout history;
};
struct PhaserLayout {
    std::uint32_t stages = 0;
};

// One alternative per built-in layout tag, then the studio layout.
using NodeLayout =
    std::variant<StatelessLayout, FilterLayout, EchoLayout, PlateReverbLayout, ImagerLayout, OutputDynamicsLayout,
                 CompressorLayout, DriveLayout, ChorusLayout, PhaserLayout, StudioLayout>;

// The `NodeLayout` alternative that serves `kind`.
std::size_t layout_index(GraphNodeKind kind) noexcept;

struct ParameterPlan {
    double value = 0.0;  // the starting value, within the domain
    double smoothing_ms = 0.0;
    double min = 0.0;  // the domain at this rate
    double max = 0.0;
    double default_value = 0.0;
    std::uint8_t id = 0;
    bool stepped = false;
    std::uint32_t node_identity = 0;

    friend bool operator==(const ParameterPlan&, const ParameterPlan&) = default;
};

struct NodePlan {
    NodeLayout layout;
    std::vector<ParameterPlan> parameters;  // table order
    std::vector<std::uint64_t> rings;       // per connection, frames; 0 = none
};

struct GraphLatency {
    // Per node, per connection, the delay that aligns it; empty when the
    // node's inputs need none, all empty when no node is latent.
    std::vector<std::vector<std::uint64_t>> compensation;
    std::uint64_t latency = 0;  // the output node's, in samples

    friend bool operator==(const GraphLatency&, const GraphLatency&) = default;
};

struct PreparedGraph {
    CompiledGraph compiled;
    std::vector<std::vector<std::uint64_t>> compensation;
    std::uint64_t latency = 0;
    std::vector<NodePlan> node_plans;  // document order
    // Borrowed: the document must outlive the prepared graph, unchanged.
    const EffectGraph* graph = nullptr;
    float sample_rate = 48000.0f;
};

[[nodiscard]] std::expected<PreparedGraph, GraphError> prepare_graph(const EffectGraph& graph, float sample_rate);

GraphLatency graph_latency(const EffectGraph& graph, const CompiledGraph& compiled);

// Total history bytes from `committed_bytes` on; `InvalidSampleRate`,
// `TooLarge` above the budget, `Storage` for a layout that cannot be formed.
[[nodiscard]] std::expected<std::uint64_t, GraphError> graph_history_budget(const EffectGraph& graph, float sample_rate,
                                                                            std::uint64_t committed_bytes);

// The entry with its domain adjusted to the rate.
[[nodiscard]] std::expected<GraphParameterSpec, GraphError> physical_parameter_domain(const GraphParameterSpec& spec,
                                                                                      float sample_rate);

[[nodiscard]] std::expected<ParameterPlan, GraphError> plan_parameter(const GraphParameterSpec& spec,
                                                                      const GraphNode& node, float sample_rate);

}  // namespace fx
