/*
 * Turns command-line settings into a small effect graph and runs it as a render processor. The
 * arguments are parsed into a kind, a variant, a kind value and a parameter map, from which a
 * two-node document is built, prepared at the rate and made into a runtime. The processor then
 * owns both document and runtime and overwrites its buffers one frame at a time. Bad arguments, a
 * failed preparation and a contract failure while the runtime is built all come back as error
 * text.
 */
#include "tools/graph_render.hpp"

#include <fmt/format.h>

#include <bit>
#include <charconv>

#include "fx/contract_failure.hpp"
#include "fx/graph/graph_parameter_spec.hpp"
#include "fx/graph/graph_runtime.hpp"

namespace fx::render {
namespace {

// Succeeds when the whole text is a number. `out` may be changed even on failure: "12x" stores 12
// and returns false, so callers must test the result first.
template <class T>
bool read_number(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

class GraphProcessor : public RenderProcessor {
public:
    GraphProcessor(std::unique_ptr<EffectGraph> graph, GraphRuntime runtime, std::uint64_t latency)
        : graph_(std::move(graph)), runtime_(std::move(runtime)), latency_(latency) {}

    void process(std::span<float> left, std::span<float> right) override {
        for (std::size_t n = 0; n < left.size(); ++n) {
            const StereoFrame out = process_graph_frame(runtime_, left[n], right[n]);
            left[n] = out[0];
            right[n] = out[1];
        }
    }

    void report(std::FILE* stream) const override { fmt::print(stream, "latency={}\n", latency_); }

private:
    // Declared before the runtime and so destroyed after it. The pointer also keeps the document
    // at one address when ownership moves into the processor.
    std::unique_ptr<EffectGraph> graph_;
    GraphRuntime runtime_;
    std::uint64_t latency_;
};

}  // namespace

EffectGraph single_node_graph(GraphNodeKind kind, std::uint8_t variant, std::uint32_t kind_value,
                              std::map<std::uint8_t, double> parameters) {
    GraphNode input;
    input.identity = 0;
    GraphNode node;
    node.kind = kind;
    node.variant = variant;
    node.kind_value = kind_value;
    node.parameters = std::move(parameters);
    node.identity = 1;
    // The 0 is the input's identity, just as `output` below names this node by its identity 1.
    // Changing an identity means changing its references too.
    node.connections = {{1.0, 0}};
    EffectGraph graph;
    graph.schema_version = std::max<std::uint32_t>(1, required_schema_version(node));
    graph.nodes = {input, node};
    graph.output = 1;
    return graph;
}

std::expected<std::unique_ptr<RenderProcessor>, std::string> make_graph_processor(
    float rate, std::span<const std::string> arguments) {
    unsigned kind = 0;
    // The check follows kGraphNodeKindCount but the message spells the range out, so a new kind
    // needs the text edited as well.
    if (arguments.empty() || !read_number(arguments[0], kind) || kind >= kGraphNodeKindCount) {
        return std::unexpected("the graph needs a node kind 0..34");
    }
    unsigned variant = 0;
    std::uint32_t kind_value = 0;
    std::map<std::uint8_t, double> parameters;
    for (const std::string& argument : arguments.subspan(1)) {
        const auto equals = argument.find('=');
        // Without '=' the key is the whole argument, and `ok` starts false, so the argument is
        // refused whichever branch it takes.
        const std::string_view key = std::string_view(argument).substr(0, equals);
        const std::string_view text = equals == std::string::npos ? "" : std::string_view(argument).substr(equals + 1);
        bool ok = equals != std::string::npos;
        if (key == "variant") {
            // Bounded here because the later cast to uint8_t would turn 256 into 0.
            ok = ok && read_number(text, variant) && variant <= 255;
        } else if (key == "kind_value") {
            // The echo's capacity in ms, stored as f32 bits, or a count.
            float ms = 0.0f;
            // For an echo, kind_value=1000 stores 0x447A0000, the bits of 1000.0f; for another
            // kind it stores the integer 1000.
            if (kind == static_cast<unsigned>(GraphNodeKind::Echo)) {
                ok = ok && read_number(text, ms);
                kind_value = std::bit_cast<std::uint32_t>(ms);
            } else {
                ok = ok && read_number(text, kind_value);
            }
        } else {
            unsigned id = 0;
            double value = 0.0;
            // emplace reports false for an id already present, so "3=1 3=2" is refused, and so is
            // "3=1 03=2".
            ok = ok && read_number(key, id) && id <= 255 && read_number(text, value) &&
                 parameters.emplace(static_cast<std::uint8_t>(id), value).second;
        }
        if (!ok) return std::unexpected(fmt::format("malformed graph setting {}", argument));
    }
    auto graph = std::make_unique<EffectGraph>(single_node_graph(
        static_cast<GraphNodeKind>(kind), static_cast<std::uint8_t>(variant), kind_value, std::move(parameters)));
    auto prepared = prepare_graph(*graph, rate);
    if (!prepared) return std::unexpected(prepared.error().message());
    // Copied out before `prepared` is moved into the runtime.
    const std::uint64_t latency = prepared->latency;
    try {
        GraphRuntime runtime = new_graph_runtime(std::move(*prepared));
        return std::make_unique<GraphProcessor>(std::move(graph), std::move(runtime), latency);
    } catch (const ContractFailure& failure) {
        return std::unexpected(failure.what());
    }
}

}  // namespace fx::render
