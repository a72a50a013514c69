/*
 * Runs a prepared effect graph on stereo audio, one frame at a time or in blocks. Building checks
 * the plan against the graph and gives each node its processor, smoothed parameters and delay
 * rings. Processing walks the nodes in compiled order, which must place sources before the nodes
 * they feed: a node sums its inputs, steps its parameters unless they are at rest, runs its
 * processor and sanitises the result. Both paths share the nodes, rings and last outputs, so calls
 * to them can alternate. Parameter changes only set targets, which the processing steps then
 * approach.
 */
#include "fx/graph/graph_runtime.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>
#include <type_traits>

#include "fx/contract_failure.hpp"
#include "fx/subnormal.hpp"
#include "graph/node_steps.hpp"

namespace fx {
namespace {

using K = GraphNodeKind;

// Replaces NaN and infinity with silence and limits the rest before narrowing, so 2e6 becomes 1e6.
// Applied to each node's input sum and output, it stops one node's bad value from reaching the
// next or staying in a compensation ring.
float sanitize(double x) {
    if (!std::isfinite(x)) return 0.0f;
    return flush_subnormal(static_cast<float>(std::clamp(x, -1000000.0, 1000000.0)));
}

// What a builder gets: the node, its layout, its starting values, the rate.
struct NodeBuild {
    // The references and the view are borrowed from the caller, so a builder may use them only
    // during its call.
    const GraphNode& node;
    const NodeLayout& layout;
    std::span<const double> values;
    float rate;
};

// The processor of each built-in kind, by document kind; the studio kinds
// come after them.
using NodeBuilder = NodeProcessor (*)(const NodeBuild&);

// Indexed by the numeric value of GraphNodeKind, so the entries must stay in the enum's order. A
// misplaced entry would give a node the wrong processor, or throw from std::get where the layout
// is of another type.
constexpr NodeBuilder kBuiltinBuilders[] = {
    [](const NodeBuild&) -> NodeProcessor { return InputNode{}; },
    [](const NodeBuild&) -> NodeProcessor { return LevelBalanceNode{}; },
    [](const NodeBuild&) -> NodeProcessor { return LevelNode{}; },
    [](const NodeBuild& b) -> NodeProcessor {
        return new_filter_node(b.rate, static_cast<BandKind>(b.node.variant), b.values);
    },
    [](const NodeBuild& b) -> NodeProcessor {
        return new_echo_node(std::get<EchoLayout>(b.layout).capacity_ms, b.rate, b.values);
    },
    [](const NodeBuild& b) -> NodeProcessor { return new_plate_reverb_node(b.rate, b.values); },
    [](const NodeBuild& b) -> NodeProcessor { return new_imager_node(b.rate, b.values); },
    [](const NodeBuild& b) -> NodeProcessor { return new_output_dynamics_node(b.rate, b.values); },
    [](const NodeBuild& b) -> NodeProcessor { return new_compressor_node(b.rate, b.values); },
    [](const NodeBuild& b) -> NodeProcessor {
        return new_drive_node(static_cast<DriveCurve>(b.node.variant), b.values);
    },
    [](const NodeBuild& b) -> NodeProcessor {
        return new_chorus_node(std::get<ChorusLayout>(b.layout).history, b.values);
    },
    [](const NodeBuild& b) -> NodeProcessor {
        return new_phaser_node(std::get<PhaserLayout>(b.layout).stages, b.rate, b.values);
    },
};

NodeProcessor build_processor(const NodeBuild& b) {
    const auto kind = static_cast<std::size_t>(b.node.kind);
    // A kind past the end of the table is a studio kind. The std::get below throws on any other
    // layout; new_graph_runtime compares layout and kind before it comes here.
    if (kind < std::size(kBuiltinBuilders)) return kBuiltinBuilders[kind](b);
    return create_studio_processor(std::get<StudioLayout>(b.layout), b.values);
}

// Makes one ring per incoming connection, in the same order, or none at all when no connection
// needs delay. Lengths {0, 3} give two rings, the first with empty storage, while {0, 0} gives an
// empty vector. Readers must therefore check both the ring count and the storage size.
std::vector<CompensationRing> build_rings(const std::vector<std::uint64_t>& lengths) {
    std::vector<CompensationRing> rings;
    if (std::ranges::none_of(lengths, [](std::uint64_t n) { return n > 0; })) return rings;
    rings.reserve(lengths.size());
    for (const std::uint64_t n : lengths) rings.push_back({std::vector<StereoFrame>(n), 0});
    return rings;
}

// Returns the source's frame delayed by the ring's length. With three slots, the frame stored on
// the first call comes back on the fourth, and the first three calls return silence. Each call
// advances the ring, so it must run once per connection and frame.
StereoFrame read_source(GraphRuntime& runtime, RuntimeNode& node, std::size_t connection, std::size_t source) {
    const StereoFrame current = runtime.outputs[source];
    if (connection >= node.rings.size() || node.rings[connection].storage.empty()) return current;
    CompensationRing& ring = node.rings[connection];
    // The oldest frame is read before its slot is overwritten; the reverse order would return the
    // current frame undelayed.
    const StereoFrame delayed = ring.storage[ring.position];
    ring.storage[ring.position] = current;
    ring.position = ring.position + 1 == ring.storage.size() ? 0 : ring.position + 1;
    return delayed;
}

// The per-frame settings step of each kind.
void apply_values(InputNode&, const NodeValues&) noexcept {}
// The two level kinds keep no settings of their own, because run_frame reads them from the values.
void apply_values(LevelBalanceNode&, const NodeValues&) noexcept {}
void apply_values(LevelNode&, const NodeValues&) noexcept {}
void apply_values(FilterNode& n, const NodeValues& v) noexcept {
    // A pass band's second value goes to the third field, with 0.0 in the second. So {1000, 0.7}
    // on a low-pass becomes {1000, 0, 0.7}, while {1000, 6, 0.7} on another kind goes through in
    // the same order.
    const bool pass = n.band.kind == BandKind::LowPass || n.band.kind == BandKind::HighPass;
    set_eq_band(n.band, {v[0], pass ? 0.0 : v[1], pass ? v[1] : v[2], n.band.kind});
}
void apply_values(EchoNode& n, const NodeValues& v) noexcept { apply_echo_values(n, v); }
void apply_values(PlateReverbNode& n, const NodeValues& v) noexcept { apply_plate_values(n, v); }
void apply_values(ImagerState& n, const NodeValues& v) noexcept { apply_imager_parameters(n, v); }
void apply_values(OutputDynamicsNode& n, const NodeValues& v) noexcept { apply_output_dynamics_values(n, v); }
void apply_values(CompressorNode& n, const NodeValues& v) noexcept { apply_compressor_values(n, v); }
void apply_values(DriveNode& n, const NodeValues& v) noexcept { apply_drive_values(n, v); }
void apply_values(ChorusNode& n, const NodeValues& v) noexcept { apply_chorus_values(n, v); }
void apply_values(PhaserNode& n, const NodeValues& v) noexcept { apply_phaser_values(n, v); }
// Needed so that the visit compiles for each processor type. apply_node_parameters hands studio
// parameters over itself and returns before the visit.
void apply_values(StudioNode&, const NodeValues&) noexcept {}

// One frame of each kind; the input node's frame is the graph input.
std::pair<double, double> run_frame(InputNode&, const NodeValues&, float l, float r) noexcept { return {l, r}; }
// Balance lowers the side it moves away from and leaves the other at the plain level: at level 1,
// a balance of 0.25 gives gains of 0.75 left and 1.0 right, and -0.25 gives 1.0 and 0.75.
std::pair<double, double> run_frame(LevelBalanceNode&, const NodeValues& v, float l, float r) noexcept {
    // A NaN would pass through max and min below and end as silence in sanitize, so it counts as
    // centred instead.
    const double balance = std::isnan(v[1]) ? 0.0 : v[1];
    return {l * v[0] * (1.0 - std::max(balance, 0.0)), r * v[0] * (1.0 + std::min(balance, 0.0))};
}
std::pair<double, double> run_frame(LevelNode&, const NodeValues& v, float l, float r) noexcept {
    return {l * v[0], r * v[0]};
}
std::pair<double, double> run_frame(FilterNode& n, const NodeValues&, float l, float r) noexcept {
    // The channels share one set of coefficients but keep separate states, so neither leaks into
    // the other.
    return {biquad_step(n.band.coefficients, n.band.state[0], static_cast<double>(l)),
            biquad_step(n.band.coefficients, n.band.state[1], static_cast<double>(r))};
}
std::pair<double, double> run_frame(EchoNode& n, const NodeValues&, float l, float r) noexcept {
    // l and r are this function's own copies, which the engine overwrites in place through
    // one-sample spans.
    render_stereo_delay_block(n.engine, std::span(&l, 1), std::span(&r, 1));
    return {l, r};
}
std::pair<double, double> run_frame(PlateReverbNode& n, const NodeValues&, float l, float r) noexcept {
    return process_reverb_sample(n.reverb, l, r);
}
std::pair<double, double> run_frame(ImagerState& n, const NodeValues&, float l, float r) noexcept {
    return process_imager_frame(n, l, r);
}
std::pair<double, double> run_frame(OutputDynamicsNode& n, const NodeValues&, float l, float r) noexcept {
    const OutputFrame out = process_output_dynamics(n.dynamics, l, r);
    return {out.left, out.right};
}
std::pair<double, double> run_frame(CompressorNode& n, const NodeValues&, float l, float r) noexcept {
    return process_compressor_node(n, l, r);
}
std::pair<double, double> run_frame(DriveNode& n, const NodeValues&, float l, float r) noexcept {
    return process_drive_frame(n, l, r);
}
std::pair<double, double> run_frame(ChorusNode& n, const NodeValues&, float l, float r) noexcept {
    process_ensemble_block(n.voices[0], std::span(&l, 1));
    process_ensemble_block(n.voices[1], std::span(&r, 1));
    return {l, r};
}
std::pair<double, double> run_frame(PhaserNode& n, const NodeValues&, float l, float r) noexcept {
    return {builtin_phaser_tick(n.channels[0], l), builtin_phaser_tick(n.channels[1], r)};
}
// This overload alone takes the tempo, which is why process_graph_frame picks the call by
// processor type. The block path uses process_studio_frames instead.
std::pair<double, double> run_frame(StudioNode& n, const NodeValues&, float l, float r, double tempo) noexcept {
    return process_studio_frame(n, l, r, tempo);
}

// The clear of each kind's histories.
void clear_node(InputNode&) noexcept {}
void clear_node(LevelBalanceNode&) noexcept {}
void clear_node(LevelNode&) noexcept {}
// Only the history goes. The coefficients must stay, because a node at rest does not compute them
// again.
void clear_node(FilterNode& n) noexcept { n.band.state = {}; }
void clear_node(EchoNode& n) noexcept { reset_stereo_delay_engine(n.engine); }
void clear_node(PlateReverbNode& n) noexcept { reset_reverb(n.reverb); }
void clear_node(ImagerState& n) noexcept { clear_imager(n); }
void clear_node(OutputDynamicsNode& n) noexcept { reset_output_dynamics(n.dynamics); }
void clear_node(CompressorNode& n) noexcept { reset_studio_compressor(n.compressor); }
void clear_node(DriveNode&) noexcept {}
void clear_node(ChorusNode& n) noexcept {
    for (EnsembleVoices& v : n.voices) reset_ensemble_voices(v);
}
void clear_node(PhaserNode& n) noexcept { clear_phaser(n); }
void clear_node(StudioNode& n) noexcept { reset_studio_node(n); }

// Whether the node's last step applied its current values and a further
// step would change none of them.
bool node_at_rest(const RuntimeNode& node) noexcept {
    // A new node must step once even if its parameters stand still, so that its processor gets its
    // settings. A node without parameters is at rest from then on.
    if (!node.stepped) return false;
    for (std::size_t i = 0; i < node.parameters.size(); ++i) {
        const SmoothedParameter& p = node.parameters[i];
        // Compares bits, not values: an unchanged NaN counts as equal and does not force a step
        // each frame, while 0.0 and -0.0 count as different.
        if (std::bit_cast<std::uint64_t>(p.current) != std::bit_cast<std::uint64_t>(node.applied[i]) ||
            !parameter_at_rest(p)) {
            return false;
        }
    }
    return true;
}

// The node's parameter step; returns the values it gave.
const NodeValues& step_node_parameters(RuntimeNode& node, double tempo) noexcept {
    node.values = apply_node_parameters(node, tempo);
    // Recorded after the step, so that node_at_rest compares with what the processor was last
    // given. When a glide lands, its final value is applied first, and only the next check can
    // find the node at rest.
    for (std::size_t i = 0; i < node.parameters.size(); ++i) node.applied[i] = node.parameters[i].current;
    node.stepped = true;
    return node.values;
}

// The node's processor over the frames, each result sanitised into out.
void run_frames(RuntimeNode& node, std::span<const StereoFrame> in, std::span<StereoFrame> out, double tempo) noexcept {
    std::visit(
        [&](auto& processor) {
            if constexpr (std::is_same_v<std::decay_t<decltype(processor)>, StudioNode>) {
                // Studio nodes take the whole span in one call and write straight into out, so
                // sanitising needs a second pass.
                process_studio_frames(processor, in, out, tempo);
                for (StereoFrame& frame : out) frame = {sanitize(frame[0]), sanitize(frame[1])};
            } else {
                for (std::size_t i = 0; i < in.size(); ++i) {
                    // The same values serve each frame of the span, so a caller may pass more than
                    // one frame only when the node is at rest.
                    const auto [l, r] = run_frame(processor, node.values, in[i][0], in[i][1]);
                    out[i] = {sanitize(l), sanitize(r)};
                }
            }
        },
        node.processor);
}

// A node's input frames over a block: the input node's are the graph input;
// the others sum their sources' outputs by gain in f64, in connection order,
// through the connection's compensation ring where it has one.
void gather_inputs(GraphRuntime& runtime, std::size_t index, std::span<const StereoFrame> graph_input,
                   std::span<StereoFrame> in) noexcept {
    RuntimeNode& node = runtime.nodes[index];
    if (std::holds_alternative<InputNode>(node.processor)) {
        std::ranges::copy(graph_input, in.begin());
        return;
    }
    // Sums stay in double and are narrowed once at the end, so rounding does not build up over
    // many connections. A node without connections gets silence.
    std::array<std::array<double, 2>, kGraphBlockFrames> sums{};
    const auto& incoming = runtime.incoming[index];
    for (std::size_t c = 0; c < incoming.size(); ++c) {
        // A source's row starts at its index times kGraphBlockFrames, however short the current
        // chunk is. The row must already be filled, which rests on the compiled order.
        const StereoFrame* source = &runtime.block_outputs[incoming[c].source * kGraphBlockFrames];
        const double gain = incoming[c].gain;
        CompensationRing* ring = c < node.rings.size() && !node.rings[c].storage.empty() ? &node.rings[c] : nullptr;
        for (std::size_t i = 0; i < in.size(); ++i) {
            StereoFrame frame = source[i];
            if (ring != nullptr) {
                // Does the work of read_source in one swap: the delayed frame comes out as the
                // current one goes in. Both functions must advance the ring alike, since they use
                // the same storage.
                std::swap(frame, ring->storage[ring->position]);
                ring->position = ring->position + 1 == ring->storage.size() ? 0 : ring->position + 1;
            }
            sums[i][0] += gain * frame[0];
            sums[i][1] += gain * frame[1];
        }
    }
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = {sanitize(sums[i][0]), sanitize(sums[i][1])};
}

}  // namespace

// Builds the runtime and allocates the buffers that the processing functions reuse. Throws
// ContractFailure when plan and graph disagree on the number of nodes, a node's layout or its
// number of parameters.
GraphRuntime new_graph_runtime(PreparedGraph prepared) {
    const EffectGraph& graph = *prepared.graph;
    if (prepared.node_plans.size() != graph.nodes.size()) throw ContractFailure("one validated layout per node");
    GraphRuntime runtime;
    runtime.nodes.reserve(graph.nodes.size());
    const double rate = prepared.sample_rate;
    for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
        const GraphNode& node = graph.nodes[n];
        const NodePlan& plan = prepared.node_plans[n];
        if (plan.layout.index() != layout_index(node.kind)) {
            throw ContractFailure("the node's kind must match its planned layout");
        }
        // Names and units come from the kind's table and the other fields from the plan, matched
        // by position, so both lists must have the same length.
        const auto specs = graph_parameter_specs(node.kind, node.variant, node.kind_value);
        if (specs.size() != plan.parameters.size()) {
            throw ContractFailure("the node's kind must match its planned layout");
        }
        RuntimeNode built;
        std::vector<double> values;
        values.reserve(plan.parameters.size());
        built.parameters.reserve(plan.parameters.size());
        for (std::size_t i = 0; i < plan.parameters.size(); ++i) {
            const ParameterPlan& p = plan.parameters[i];
            const ParameterDescriptor descriptor{specs[i].name, specs[i].unit,   p.min,
                                                 p.max,         p.default_value, p.smoothing_ms,
                                                 p.id,          p.stepped,       p.node_identity};
            // The planned value seeds both the smoothed parameter here and, through values, the
            // processor built below.
            built.parameters.push_back(new_smoothed_parameter(p.value, descriptor, rate));
            values.push_back(p.value);
        }
        built.processor = build_processor({node, plan.layout, values, prepared.sample_rate});
        built.rings = build_rings(plan.rings);
        built.identity = node.identity;
        // The zeros only give the list its size; node_at_rest does not read them until a step has
        // replaced them.
        built.applied.assign(built.parameters.size(), 0.0);
        runtime.nodes.push_back(std::move(built));
    }
    runtime.outputs.assign(graph.nodes.size(), StereoFrame{});
    // One row of frames per node, addressed by node index and not by place in the order.
    runtime.block_outputs.assign(graph.nodes.size() * kGraphBlockFrames, StereoFrame{});
    runtime.order = std::move(prepared.compiled.order);
    runtime.incoming = std::move(prepared.compiled.incoming);
    runtime.output_index = prepared.compiled.output_index;
    return runtime;
}

// Moves each parameter one smoothing step and hands the results to the processor, so one call
// stands for one frame of time. Slots past the parameter count stay 0. A studio node takes its
// parameters directly, and the values returned for it are all 0.
NodeValues apply_node_parameters(RuntimeNode& node, double) noexcept {
    NodeValues values{};
    if (auto* studio = std::get_if<StudioNode>(&node.processor)) {
        apply_studio_parameters(*studio, node.parameters);
        return values;
    }
    const std::size_t count = std::min(node.parameters.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        glide_parameter(node.parameters[i]);
        values[i] = node.parameters[i].current;
    }
    std::visit([&](auto& processor) { apply_values(processor, values); }, node.processor);
    return values;
}

// Runs the graph for one frame and returns the output node's result. With an empty order it
// returns the stored frame unchanged.
StereoFrame process_graph_frame(GraphRuntime& runtime, float left, float right) noexcept {
    const float in_left = sanitize(left);
    const float in_right = sanitize(right);
    for (const std::size_t index : runtime.order) {
        RuntimeNode& node = runtime.nodes[index];
        float l = in_left;
        float r = in_right;
        if (!std::holds_alternative<InputNode>(node.processor)) {
            double sum_left = 0.0;
            double sum_right = 0.0;
            const auto& incoming = runtime.incoming[index];
            for (std::size_t c = 0; c < incoming.size(); ++c) {
                const StereoFrame source = read_source(runtime, node, c, incoming[c].source);
                sum_left += incoming[c].gain * source[0];
                sum_right += incoming[c].gain * source[1];
            }
            l = sanitize(sum_left);
            r = sanitize(sum_right);
        }
        // A node at rest skips the step and reuses its stored values, which saves recomputing its
        // settings.
        const NodeValues& values = node_at_rest(node) ? node.values : step_node_parameters(node, runtime.tempo);
        const auto [out_left, out_right] =
            std::visit(
                [&](auto& processor) -> std::pair<double, double> {
                    if constexpr (std::is_same_v<std::decay_t<decltype(processor)>, StudioNode>) {
                        return run_frame(processor, values, l, r, runtime.tempo);
                    } else {
                        return run_frame(processor, values, l, r);
                    }
                },
                node.processor);
        // Stored before the next node runs, because later nodes read it in this same frame through
        // read_source.
        runtime.outputs[index] = {sanitize(out_left), sanitize(out_right)};
    }
    return runtime.outputs[runtime.output_index];
}

// Processes both channels in place, in chunks of at most kGraphBlockFrames. If that were 64, 150
// frames would run as 64, 64 and 22. Where the spans differ in length, the tail of the longer one
// is left untouched.
void process_graph_block(GraphRuntime& runtime, std::span<float> left, std::span<float> right) noexcept {
    const std::size_t frames = std::min(left.size(), right.size());
    // With no node to run, the stored output is repeated, which matches process_graph_frame.
    if (runtime.order.empty()) {
        const StereoFrame stored = runtime.outputs[runtime.output_index];
        std::fill_n(left.begin(), frames, stored[0]);
        std::fill_n(right.begin(), frames, stored[1]);
        return;
    }
    std::array<StereoFrame, kGraphBlockFrames> graph_input;
    std::array<StereoFrame, kGraphBlockFrames> in;
    for (std::size_t at = 0; at < frames; at += kGraphBlockFrames) {
        const std::size_t n = std::min(kGraphBlockFrames, frames - at);
        // Sanitised into a separate buffer, so the nodes work on a clean copy while left and right
        // wait to receive the output.
        for (std::size_t i = 0; i < n; ++i) graph_input[i] = {sanitize(left[at + i]), sanitize(right[at + i])};
        for (const std::size_t index : runtime.order) {
            RuntimeNode& node = runtime.nodes[index];
            const std::span<StereoFrame> out(&runtime.block_outputs[index * kGraphBlockFrames], n);
            gather_inputs(runtime, index, std::span(graph_input).first(n), std::span(in).first(n));
            // Frame by frame while the parameters glide, then the rest at once.
            std::size_t i = 0;
            // If the parameters settle after 10 steps, frames 0 to 9 run singly and the others go
            // in one call. A node already at rest runs the whole chunk at once.
            for (; i < n && !node_at_rest(node); ++i) {
                step_node_parameters(node, runtime.tempo);
                run_frames(node, std::span(in).subspan(i, 1), out.subspan(i, 1), runtime.tempo);
            }
            if (i < n) run_frames(node, std::span(in).subspan(i, n - i), out.subspan(i), runtime.tempo);
            // Keeps outputs at the latest frame, as the single-frame path does. The loop bounds
            // make n at least 1 here.
            runtime.outputs[index] = out[n - 1];
        }
        const StereoFrame* result = &runtime.block_outputs[runtime.output_index * kGraphBlockFrames];
        for (std::size_t i = 0; i < n; ++i) {
            left[at + i] = result[i][0];
            right[at + i] = result[i][1];
        }
    }
}

// Moves the parameters straight to their targets, applies them, and then empties the histories.
// The order matters, since the later stages build on the settings applied first.
void reset_graph_runtime(GraphRuntime& runtime) noexcept {
    for (RuntimeNode& node : runtime.nodes) {
        for (SmoothedParameter& p : node.parameters) {
            // A non-finite target is not taken over; the parameter keeps its current value.
            if (std::isfinite(p.target)) p.current = p.target;
        }
        step_node_parameters(node, runtime.tempo);
        if (auto* echo = std::get_if<EchoNode>(&node.processor)) {
            // The echo is also configured directly from its targets, in addition to the step
            // above. Missing values stay 0, and the sixth is a switch that counts as on from 0.5.
            std::array<double, 6> targets{};
            const std::size_t count = std::min(node.parameters.size(), targets.size());
            for (std::size_t i = 0; i < count; ++i) targets[i] = node.parameters[i].target;
            StereoDelaySettings settings{static_cast<float>(targets[0]), static_cast<float>(targets[1]),
                                         static_cast<float>(targets[2]), static_cast<float>(targets[3]),
                                         static_cast<float>(targets[4]), count > 5 && targets[5] >= 0.5};
            configure_stereo_delay_now(echo->engine, settings);
        }
    }
    for (RuntimeNode& node : runtime.nodes) {
        if (auto* chorus = std::get_if<ChorusNode>(&node.processor)) reapply_chorus_settings(*chorus);
    }
    // Comes last to clear whatever the steps above left behind. For the imager it also ends the
    // ramps that newly applied settings may have started.
    clear_graph_state(runtime);
}

// Silences the histories but leaves the smoothed parameters alone, so a glide in progress carries
// on afterwards.
void clear_graph_state(GraphRuntime& runtime) noexcept {
    for (RuntimeNode& node : runtime.nodes) {
        for (CompensationRing& ring : node.rings) {
            std::ranges::fill(ring.storage, StereoFrame{});
            ring.position = 0;
        }
        std::visit([](auto& processor) { clear_node(processor); }, node.processor);
    }
    std::ranges::fill(runtime.outputs, StereoFrame{});
}

// Sets only the target; later steps move the value there. Both searches take the first match.
// False means the node or the id was not found and nothing changed.
bool set_graph_parameter(GraphRuntime& runtime, std::uint32_t identity, std::uint8_t id, double value) noexcept {
    const auto node = std::ranges::find(runtime.nodes, identity, &RuntimeNode::identity);
    if (node == runtime.nodes.end()) return false;
    const auto parameter =
        std::ranges::find_if(node->parameters, [&](const SmoothedParameter& p) { return p.descriptor.id == id; });
    if (parameter == node->parameters.end()) return false;
    set_parameter_target(*parameter, value);
    return true;
}

}  // namespace fx
