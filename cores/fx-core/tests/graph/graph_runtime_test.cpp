// The frame runtime: sanitising at node boundaries, gains, compensation
// rings, smoothing, the reset, and the real-time audit of a graph holding
// every built-in kind.
#include "fx/graph/graph_runtime.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "graph/graph_documents.hpp"
#include "studio_test_support.hpp"
#include "tools/graph_render.hpp"

namespace fx {
namespace {

using K = GraphNodeKind;
using test::graph_node;
using test::input_node;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A document and its runtime; the document outlives the preparation.
struct Running {
    // On the heap, so that the document keeps its address when a Running is moved. Declared before
    // the runtime, so that it is destroyed after it.
    std::unique_ptr<EffectGraph> graph;
    GraphRuntime runtime;
};

// Throws when the preparation fails, so that a test reports the reason instead of reading an empty
// result.
Running run(EffectGraph graph, float rate = 48000.0f) {
    auto owned = std::make_unique<EffectGraph>(std::move(graph));
    auto prepared = prepare_graph(*owned, rate);
    if (!prepared) throw std::runtime_error(prepared.error().message());
    GraphRuntime runtime = new_graph_runtime(std::move(*prepared));
    return {std::move(owned), std::move(runtime)};
}

// Version 18 is what the imager's ids 210 and 214 need, which every_builtin_kind sets.
EffectGraph document(std::vector<GraphNode> nodes, std::uint32_t output) {
    EffectGraph graph;
    graph.nodes = std::move(nodes);
    graph.schema_version = 18;
    graph.output = output;
    return graph;
}

TEST(GraphRuntime, SanitisesGainsAndDelays) {
    struct Case {
        const char* name;
        EffectGraph graph;
        // Inputs per frame, and the expected outputs.
        std::vector<StereoFrame> in;
        std::vector<StereoFrame> out;
        bool ring_of_three = false;
    };
    const EffectGraph identity = render::single_node_graph(K::Level, 0, 0, {});
    // Two parallel connections from one source add up: 0.5 x 4 + 0.5 x 4 = 4.
    const EffectGraph doubled = document({input_node(1), graph_node(K::Level, 2, {{4.0, 1}, {4.0, 1}})}, 2);
    // A level of 4 on 1000000: the node's output is clamped.
    const EffectGraph loud = render::single_node_graph(K::Level, 0, 0, {{0, 4.0}});
    // A sample that is not finite becomes 0 on its own channel and leaves the other alone. Finite
    // values are cut at 1000000 either way: 5000000 at the input, and 200000 x 8 = 1600000 after
    // the gains. With the ring, frame 0 comes out at frame 3, as {1, 2} x 4 = {4, 8}.
    std::vector<Case> cases = {
        {"not finite on one channel",
         identity,
         {{kNaN, 0.5f}, {kInf, -kInf}, {0.25f, -kInf}},
         {{0.0f, 0.5f}, {0.0f, 0.0f}, {0.25f, 0.0f}}},
        {"huge input", identity, {{5000000.0f, -5000000.0f}}, {{1000000.0f, -1000000.0f}}},
        {"two gain-4 connections", doubled, {{0.5f, -0.25f}, {200000.0f, 0.0f}}, {{4.0f, -2.0f}, {1000000.0f, 0.0f}}},
        {"clamped node output", loud, {{1000000.0f, 0.5f}}, {{1000000.0f, 2.0f}}},
        {"ring of three",
         doubled,
         {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}},
         {{0, 0}, {0, 0}, {0, 0}, {4, 8}, {12, 16}},
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Running r = run(c.graph);
        if (c.ring_of_three) {
            // The first connection through a ring of three frames, the
            // second silenced.
            r.runtime.incoming[1][1].gain = 0.0;
            r.runtime.nodes[1].rings = {{std::vector<StereoFrame>(3), 0}, {}};
        }
        // The second pass proves that the reset clears the ring. Left as it was, the ring would
        // still hold {5, 6} as its oldest frame, and the pass would open with {20, 24} instead of
        // silence.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t n = 0; n < c.in.size(); ++n) {
                EXPECT_EQ(process_graph_frame(r.runtime, c.in[n][0], c.in[n][1]), c.out[n]) << "frame " << n;
            }
            reset_graph_runtime(r.runtime);  // the second pass starts from silence again
        }
    }
}

TEST(GraphRuntime, ANodeThatProducesNaNGivesZeroDownstream) {
    // A level node forced to a NaN level, as a faulty processor would be.
    Running r =
        run(document({input_node(1), graph_node(K::Level, 2, {{1.0, 1}}), graph_node(K::Level, 3, {{1.0, 2}})}, 3));
    // Written straight into the fields, because set_parameter_target keeps the old target when it
    // is given NaN.
    r.runtime.nodes[1].parameters[0].current = r.runtime.nodes[1].parameters[0].target = kNaN;
    r.runtime.nodes[1].parameters[0].coefficient = 1.0;
    EXPECT_EQ(process_graph_frame(r.runtime, 0.5f, -0.5f), (StereoFrame{0.0f, 0.0f}));
    // The level node's own output is already zero, so the NaN is stopped where it arises and not
    // at the next node.
    EXPECT_EQ(r.runtime.outputs[1], (StereoFrame{0.0f, 0.0f}));
}

TEST(SmoothedParameter, CoefficientAndGlide) {
    const ParameterDescriptor ten_ms{"Level", "linear", 0, 4, 1, 10, 0, false, 1};
    const SmoothedParameter p = new_smoothed_parameter(0.0, ten_ms, 48000.0);
    // 10 ms at 48000 frames per second are 480 frames. Each frame leaves exp(-1/480) of the
    // distance to the target, so 480 frames leave exp(-1), about 36.8 %.
    EXPECT_EQ(p.coefficient, 1.0 - std::exp(-1.0 / 480.0));
    SmoothedParameter glide = p;
    set_parameter_target(glide, 1.0);
    for (int n = 0; n < 480; ++n) glide_parameter(glide);
    EXPECT_NEAR(glide.current, 1.0 - std::exp(-1.0), 1e-12);  // 63.2 %, up to rounding of 480 steps

    ParameterDescriptor instant = ten_ms;
    instant.smoothing_ms = 0.0;
    SmoothedParameter jump = new_smoothed_parameter(0.0, instant, 48000.0);
    // Without a smoothing time the coefficient is 1, and a single glide step covers the whole
    // distance.
    EXPECT_EQ(jump.coefficient, 1.0);
    set_parameter_target(jump, 3.0);
    EXPECT_EQ(jump.current, 0.0);  // a target alone moves nothing
    glide_parameter(jump);
    EXPECT_EQ(jump.current, 3.0);
    // A rate that is NaN falls back to the immediate jump, and a start value that is NaN begins at
    // 0, so neither can get into later frames.
    EXPECT_EQ(new_smoothed_parameter(0.0, ten_ms, kNaN).coefficient, 1.0);
    EXPECT_EQ(new_smoothed_parameter(kNaN, ten_ms, 48000.0).current, 0.0);
}

TEST(SmoothedParameter, TargetsAreClampedAndStepped) {
    struct Case {
        double min, max;
        bool stepped;
        double value;
        double target;
    };
    // Stepped targets round halves away from zero, 2.5 to 3 and -2.5 to -3. An infinite value is
    // clamped like any other number outside the range, while NaN is ignored and the target keeps
    // its starting 1.5.
    for (const Case& c : {Case{0, 10, true, 7.6, 8}, Case{0, 10, true, 2.5, 3}, Case{-10, 10, true, -2.5, -3},
                          Case{0, 4, false, 1000, 4}, Case{0, 4, false, -kInf, 0}, Case{0, 4, false, kNaN, 1.5}}) {
        SCOPED_TRACE(c.value);
        // No other case expects 1.5, so a target that was wrongly left alone cannot pass
        // unnoticed.
        SmoothedParameter p = new_smoothed_parameter(1.5, {"x", "", c.min, c.max, 0, 0, 0, c.stepped, 1}, 48000.0);
        set_parameter_target(p, c.value);
        EXPECT_EQ(p.target, c.target);
    }
}

TEST(SmoothedParameter, TheWriterFindsTheNodeAndResetEndsTheGlide) {
    // The imager's width glides over 10 ms.
    Running r = run(render::single_node_graph(K::StereoImager, 0, 0, {}));
    // A write is refused with false for an identity that no node has, and on the next line for an
    // id that the node does not have.
    EXPECT_FALSE(set_graph_parameter(r.runtime, 7, 14, 0.5));
    EXPECT_FALSE(set_graph_parameter(r.runtime, 1, 99, 0.5));
    ASSERT_TRUE(set_graph_parameter(r.runtime, 1, 14, 0.0));
    // A reference into the runtime, so it follows the glide while frames are processed. The loop
    // below stops once the width is at or under 0.5, which leaves the glide unfinished for the
    // reset.
    SmoothedParameter& width = r.runtime.nodes[1].parameters[0];
    while (width.current > 0.5) process_graph_frame(r.runtime, 1.0f, 0.0f);
    reset_graph_runtime(r.runtime);
    // The reset ends the glide at the target that was written, not at the parameter's default.
    EXPECT_EQ(width.current, 0.0);
    // Width 0: both channels carry the mid.
    EXPECT_EQ(process_graph_frame(r.runtime, 1.0f, 0.0f), (StereoFrame{0.5f, 0.5f}));
}

// Every built-in kind in one chain, each fed by the previous node and the
// input, with settings that leave the signal audible.
EffectGraph every_builtin_kind() {
    // The other nodes use their kind number, 1 to 11, as identity, so the input takes 100 to stay
    // clear of them.
    std::vector<GraphNode> nodes{input_node(100)};
    std::uint32_t previous = 100;
    for (int k = 1; k <= 11; ++k) {
        // The gains add up to 1, which keeps the level steady along the chain, and the direct
        // share of the input reaches every node even if an earlier one lets little through. The
        // first effect takes both shares from the input.
        GraphNode node = graph_node(static_cast<K>(k), static_cast<std::uint32_t>(k), {{0.7, previous}, {0.3, 100}});
        if (node.kind == K::Echo) node.kind_value = std::bit_cast<std::uint32_t>(50.0f);
        if (node.kind == K::Phaser) node.kind_value = 6;
        if (node.kind == K::Filter) node.variant = 1;
        if (node.kind == K::Drive) node.variant = 1;
        if (node.kind == K::StereoImager) node.parameters = {{210, 120.0}, {214, 3.0}};
        if (node.kind == K::OutputDynamics) node.parameters = {{15, 1.0}};
        nodes.push_back(node);
        previous = node.identity;
    }
    return document(std::move(nodes), previous);
}

// Draws two numbers per frame in a fixed order, so one seed gives the same input to two runtimes.
// The right channel is half its own noise and half the left, which makes the channels related but
// not equal.
std::vector<StereoFrame> render_noise(GraphRuntime& runtime, std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<StereoFrame> out;
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = noise(random);
        out.push_back(process_graph_frame(runtime, x, noise(random) * 0.5f + x * 0.5f));
    }
    return out;
}

TEST(GraphRuntime, ResetGivesTheOutputOfAFreshRuntime) {
    Running fresh = run(every_builtin_kind());
    Running used = run(every_builtin_kind());
    render_noise(used.runtime, 3000, 1);
    // Nodes are addressed by identity, here 10 and 9. Both runtimes get the same targets, as a
    // reset keeps the targets and clears the history.
    for (const auto& [identity, id, value] : {std::tuple{10u, std::uint8_t{28}, 2.0}, {9u, 24, 6.0}}) {
        set_graph_parameter(used.runtime, identity, id, value);
        set_graph_parameter(fresh.runtime, identity, id, value);
    }
    // A few more frames after the writes, so that the reset meets parameters that may still be
    // gliding as well as filled delay lines.
    render_noise(used.runtime, 100, 2);
    reset_graph_runtime(used.runtime);
    // The fresh runtime needs the reset too: its parameters would otherwise still start from their
    // old values, while those of the used one start at their targets.
    reset_graph_runtime(fresh.runtime);
    const auto expected = render_noise(fresh.runtime, 4000, 3);
    const auto got = render_noise(used.runtime, 4000, 3);
    for (std::size_t n = 0; n < expected.size(); ++n) {
        // Compares both channels at once by their bits, which tells 0 from -0 and lets equal NaN
        // patterns match.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[n]), std::bit_cast<std::uint64_t>(expected[n])) << "frame " << n;
    }
}

// Five successive steps sweep each parameter from its minimum to its maximum in quarters: on a
// range of 0 to 4, step 3 gives t = 0.75 and the value 3. A maximum above 10000 counts as 10000.
void write_every_parameter(GraphRuntime& runtime, int step) {
    for (RuntimeNode& node : runtime.nodes) {
        for (SmoothedParameter& p : node.parameters) {
            const double t = (step % 5) / 4.0;
            set_graph_parameter(runtime, node.identity, p.descriptor.id,
                                p.descriptor.min + t * (std::min(p.descriptor.max, 1e4) - p.descriptor.min));
        }
    }
}

void exercise(GraphRuntime& runtime, double& sink) {
    for (int n = 0; n < 100000; ++n) {
        // 100000 frames with a write every 2000 make 50 writes, ten full sweeps of the five steps.
        if (n % 2000 == 0) write_every_parameter(runtime, n / 2000);
        // The sine runs for 3500 frames and is silent for the next 3500, so the nodes also process
        // their decaying tails.
        const float x = std::sin(0.01f * static_cast<float>(n)) * (n % 7000 < 3500 ? 1.0f : 0.0f);
        const StereoFrame out = process_graph_frame(runtime, x, -x);
        // Adding up the outputs puts them to use and lets the caller check the whole run for
        // values that are not finite.
        sink += out[0] + out[1];
    }
}

TEST(GraphRuntime, BlocksGiveTheFramesOfTheFrameByFramePath) {
    // Random graphs (random kinds, wiring, gains and latency rings), every
    // parameter written now and then, blocks of changing lengths, against
    // frames that step every parameter on every frame.
    std::mt19937_64 random(165);
    constexpr std::size_t kBlocks[] = {1, 5, 64, 100, 333};
    constexpr std::size_t kFrames = 6000;
    constexpr std::size_t kWriteEvery = 1500;
    for (int g = 0; g < 30; ++g) {
        SCOPED_TRACE(testing::Message() << "graph " << g << " of seed 165");
        const EffectGraph graph = test::random_valid_graph(random, 8);
        // The graph is prepared twice because each runtime takes over its own preparation, and the
        // two must not share state.
        auto first = prepare_graph(graph, 44100.0f);
        auto second = prepare_graph(graph, 44100.0f);
        if (!first || !second) continue;
        GraphRuntime frames = new_graph_runtime(std::move(*first));
        GraphRuntime blocks = new_graph_runtime(std::move(*second));
        std::mt19937 noise(static_cast<unsigned>(g));
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        std::vector<float> left(kFrames), right(kFrames);
        for (std::size_t n = 0; n < kFrames; ++n) {
            // The left channel is silent in every third stretch of 700 frames, first from 1400 to
            // 2099, while the right goes on.
            left[n] = (n / 700) % 3 == 2 ? 0.0f : sample(noise);
            right[n] = sample(noise);
        }
        std::vector<StereoFrame> expected;
        for (std::size_t n = 0; n < kFrames; ++n) {
            if (n % kWriteEvery == 0) write_every_parameter(frames, static_cast<int>(n / kWriteEvery) + g);
            // Cleared before each frame, so that this reference path steps every parameter even
            // when it has settled.
            for (RuntimeNode& node : frames.nodes) node.stepped = false;
            expected.push_back(process_graph_frame(frames, left[n], right[n]));
        }
        for (std::size_t at = 0, b = 0; at < kFrames; ++b) {
            if (at % kWriteEvery == 0) write_every_parameter(blocks, static_cast<int>(at / kWriteEvery) + g);
            // A block ends at the next write at the latest, so that both paths change parameters
            // on the same frame. The sizes add up to 503; after two rounds and four more blocks
            // the position is 1176, and the block of 333 is cut to 324 to end at 1500.
            const std::size_t next_write = (at / kWriteEvery + 1) * kWriteEvery;
            const std::size_t n = std::min({kBlocks[b % std::size(kBlocks)], kFrames - at, next_write - at});
            // Works in place: left and right hold the input before the call and the output after
            // it. The frame-by-frame path must therefore have read them first.
            process_graph_block(blocks, std::span(left).subspan(at, n), std::span(right).subspan(at, n));
            at += n;
        }
        for (std::size_t n = 0; n < kFrames; ++n) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(left[n]), std::bit_cast<std::uint32_t>(expected[n][0])) << n;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(right[n]), std::bit_cast<std::uint32_t>(expected[n][1])) << n;
        }
        // After the last frame the stored output of each node has to agree too, including nodes
        // that do not reach the graph's output.
        EXPECT_EQ(blocks.outputs, frames.outputs);
    }
}

TEST(GraphRuntime, FramesAndWritersAllocateLockAndCallNothing) {
    // Built outside the audited call, because preparing a graph and its runtime allocates.
    Running r = run(every_builtin_kind());
    double sink = 0.0;
    fx_test::expect_real_time([&] { exercise(r.runtime, sink); });
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(GraphRuntime, NoNodeOutputIsSubnormal) {
    Running r = run(every_builtin_kind());
    for (int n = 0; n < 96000; ++n) {
        // A full impulse, then 199 frames of 1e-30, which is tiny but still a normal float, then
        // silence up to two seconds at 48000 frames per second. Feedback and filter tails then
        // have time to decay towards the subnormal range, which starts below about 1.2e-38.
        const float x = n == 0 ? 1.0f : (n < 200 ? 1e-30f : 0.0f);
        process_graph_frame(r.runtime, x, -x);
        // Looks at every node and not just at the graph's output, where a subnormal value from an
        // earlier node might no longer show.
        for (const StereoFrame& f : r.runtime.outputs) {
            ASSERT_NE(std::fpclassify(f[0]), FP_SUBNORMAL) << n;
            ASSERT_NE(std::fpclassify(f[1]), FP_SUBNORMAL) << n;
        }
    }
}

}  // namespace
}  // namespace fx
