// Preparation: latency and its compensation, the rate rules of parameter
// domains, the history budget, and the runtime it builds.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "fx/contract_failure.hpp"
#include "fx/graph/graph_runtime.hpp"
#include "fx/graph/prepared_graph.hpp"
#include "graph/graph_documents.hpp"
#include "tools/graph_render.hpp"

namespace fx {
namespace {

using K = GraphNodeKind;
using test::graph_node;
using test::input_node;

// Nodes keep the order they are given in, while output and connections name identities. So the
// node with identity 3 in the documents below is read at index 2 of compensation, node_plans and
// runtime.nodes.
EffectGraph document(std::vector<GraphNode> nodes, std::uint32_t output) {
    EffectGraph graph;
    graph.nodes = std::move(nodes);
    graph.schema_version = 18;
    graph.output = output;
    return graph;
}

// The limiter delays its path by 384 frames and the direct path by none. The mixing node therefore
// has to hold back its second connection by 384 - 0 frames and its first by 384 - 384 = 0, so that
// both copies of a sample meet.
TEST(GraphLatency, ParallelPathsAreAlignedBehindLatentNodes) {
    // Input 1 -> limiter 2 -> level 3, and input 1 -> level 3 beside it.
    const EffectGraph graph = document(
        {input_node(1), graph_node(K::Limiter, 2, {{1.0, 1}}), graph_node(K::Level, 3, {{1.0, 2}, {0.5, 1}})}, 3);
    auto prepared = prepare_graph(graph, 48000.0f);
    ASSERT_TRUE(prepared) << prepared.error().message();
    EXPECT_EQ(prepared->latency, 384u);
    // One list per node in document order, with one entry per connection in connection order. A
    // node with nothing to align gets an empty list, not a list of zeros.
    EXPECT_EQ(prepared->compensation, (std::vector<std::vector<std::uint64_t>>{{}, {}, {0, 384}}));
    EXPECT_EQ(prepared->node_plans[2].rings, (std::vector<std::uint64_t>{0, 384}));
}

TEST(GraphLatency, RingsFollowThePlannedLengths) {
    // The same mixing node with a built-in source in place of the limiter.
    const EffectGraph graph = document(
        {input_node(1), graph_node(K::Level, 2, {{1.0, 1}}), graph_node(K::Level, 3, {{1.0, 2}, {0.5, 1}})}, 3);
    auto prepared = prepare_graph(graph, 48000.0f);
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->node_plans[2].rings.empty());
    // Preparation planned no rings here, so lengths are put in by hand. If construction derived
    // them from the graph again instead of reading the plan, the runtime would come out without
    // rings and the checks below would fail.
    prepared->node_plans[2].rings = {0, 384};
    const GraphRuntime runtime = new_graph_runtime(std::move(*prepared));
    EXPECT_TRUE(runtime.nodes[1].rings.empty());
    ASSERT_EQ(runtime.nodes[2].rings.size(), 2u);
    // A planned length of 0 still yields a ring, only without storage. That keeps ring i matched
    // to connection i; dropping it would shift the 384-frame ring onto the first connection.
    EXPECT_TRUE(runtime.nodes[2].rings[0].storage.empty());
    EXPECT_EQ(runtime.nodes[2].rings[1].storage, std::vector<StereoFrame>(384));
}

// Latencies in series add up: the look-ahead expander gives 480 and saturation 42, hence 522. Each
// node of that chain has a single connection, so there is nothing to align and the lists stay
// empty although the total is not zero.
TEST(GraphLatency, LatencyOfCompiledDocuments) {
    GraphNode expander = graph_node(K::Expander, 2, {{1.0, 1}});
    expander.variant = 3;
    GraphNode drive = graph_node(K::Saturation, 3, {{1.0, 2}});
    struct Case {
        const char* name;
        EffectGraph graph;
        std::uint64_t latency;
        std::vector<std::vector<std::uint64_t>> compensation;
    };
    const Case cases[] = {
        {"look-ahead expander", document({input_node(1), expander}, 2), 480, {{}, {}}},
        {"expander then saturation", document({input_node(1), expander, drive}, 3), 522, {{}, {}, {}}},
        {"no latent kind, parallel paths",
         document({input_node(1), graph_node(K::Echo, 2, {{1.0, 1}}), graph_node(K::Level, 3, {{1.0, 2}, {1.0, 1}})},
                  3),
         0,
         {{}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectGraph graph = c.graph;
        for (GraphNode& n : graph.nodes) {
            // An echo keeps its time in kind_value as the bit pattern of a float. A plain
            // conversion would store the integer 100, which read back as a float is a tiny number
            // near zero.
            if (n.kind == K::Echo) n.kind_value = std::bit_cast<std::uint32_t>(100.0f);
        }
        const auto compiled = compile_graph(graph);
        ASSERT_TRUE(compiled) << compiled.error().message();
        const GraphLatency latency = graph_latency(graph, *compiled);
        EXPECT_EQ(latency.latency, c.latency);
        EXPECT_EQ(latency.compensation, c.compensation);
    }
}

TEST(GraphLatency, GraphsWithoutLatentKindsHaveNoCompensation) {
    // A fixed seed makes the same 200 graphs on each run, so a failure can be repeated.
    std::mt19937_64 random(55);
    for (int i = 0; i < 200; ++i) {
        EffectGraph graph = test::random_valid_graph(random);
        const auto compiled = compile_graph(graph);
        ASSERT_TRUE(compiled);
        bool latent = false;
        for (const GraphNode& n : graph.nodes) {
            // An expander counts as latent only with a look-ahead variant; variant 0 adds no delay
            // and stays among the graphs checked.
            latent = latent || n.kind == K::Saturation || n.kind == K::HarmonicDrive || n.kind == K::Limiter ||
                     (n.kind == K::Expander && n.variant != 0);
        }
        // Computed before the skip, so graphs with latent kinds still pass through graph_latency
        // even though their numbers are not checked here.
        const GraphLatency latency = graph_latency(graph, *compiled);
        if (latent) continue;
        EXPECT_EQ(latency.latency, 0u);
        for (const auto& list : latency.compensation) EXPECT_TRUE(list.empty());
    }
}

// Looks up by parameter id, not by position in the list. The reference points into the prepared
// graph, which has to outlive it. An unknown id throws, which ends the test instead of comparing
// against some other row.
const ParameterPlan& plan_of(const PreparedGraph& prepared, std::size_t node, std::uint8_t id) {
    for (const ParameterPlan& p : prepared.node_plans[node].parameters) {
        if (p.id == id) return p;
    }
    throw std::logic_error("no such parameter");
}

TEST(PrepareGraph, DomainsFollowTheRate) {
    const EffectGraph filter = render::single_node_graph(K::Filter, 0, 0, {{2, 20000.0}});
    const auto slow = prepare_graph(filter, 8000.0f);
    ASSERT_TRUE(slow);
    // The upper limit is 0.45 times the rate: 3600 Hz at 8000 and 21600 Hz at 48000. The
    // document's 20000 Hz is pulled down to 3600 in the first case, and the plan is made rather
    // than refused.
    EXPECT_EQ(plan_of(*slow, 1, 2).value, 3600.0);
    EXPECT_EQ(plan_of(*slow, 1, 2).max, 3600.0);
    const auto fast = prepare_graph(filter, 48000.0f);
    ASSERT_TRUE(fast);
    EXPECT_EQ(plan_of(*fast, 1, 2).max, 21600.0);

    const EffectGraph echo = render::single_node_graph(K::Echo, 0, std::bit_cast<std::uint32_t>(500.0f), {{5, 0.0}});
    const auto echoes = prepare_graph(echo, 48000.0f);
    ASSERT_TRUE(echoes);
    // The lower limit is the length of one frame in milliseconds, 1000 / 48000 or about 0.0208.
    // The 0.0 in the document is raised to it.
    EXPECT_EQ(plan_of(*echoes, 1, 5).min, 1000.0 / 48000.0);
    EXPECT_EQ(plan_of(*echoes, 1, 5).value, 1000.0 / 48000.0);
    // The echo's feedback and dry/wet apply at once in a graph.
    EXPECT_EQ(plan_of(*echoes, 1, 6).smoothing_ms, 0.0);
    EXPECT_EQ(plan_of(*echoes, 1, 7).smoothing_ms, 0.0);
    EXPECT_EQ(plan_of(*echoes, 1, 8).smoothing_ms, 5.0);
}

TEST(PrepareGraph, RatesOutsideTheRangeAreRefused) {
    const EffectGraph graph = test::input_and_level();
    const GraphError invalid{GraphError::InvalidSampleRate{}};
    // The first two rates are the floats directly next to the limits, so a bound that is off by
    // the smallest step shows. NaN compares false with both limits and would slip through a check
    // written only as "below or above". The limits themselves are accepted further down.
    for (const float rate : {std::nextafter(8000.0f, 0.0f), std::nextafter(384000.0f, 1e9f),
                             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(rate);
        const auto prepared = prepare_graph(graph, rate);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error(), invalid);
    }
    EXPECT_TRUE(prepare_graph(graph, 8000.0f));
    EXPECT_TRUE(prepare_graph(graph, 384000.0f));
}

TEST(PrepareGraph, PhysicalDomainErrors) {
    // Both functions are called directly with rows made by hand, so the errors come from them and
    // not from an earlier check of a whole document.
    GraphParameterSpec empty{"Frequency", "Hz", 5000, 172800, 6000, 0, 2, false};
    const auto narrowed = physical_parameter_domain(empty, 8000.0f);  // top 3600, below the min
    ASSERT_FALSE(narrowed);
    EXPECT_EQ(narrowed.error().message(), "invalid physical parameter range");
    GraphNode node = graph_node(K::Level, 2, {{1.0, 1}}, {{0, std::numeric_limits<double>::quiet_NaN()}});
    const auto plan = plan_parameter({"Level", "linear", 0, 4, 1, 0, 0, false}, node, 48000.0f);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().message(), "non-finite physical effect parameter");
}

TEST(PrepareGraph, HistoryBudget) {
    // 5000 ms at 384000 Hz: 1920000 + 4 frames of 8 bytes.
    const EffectGraph one = render::single_node_graph(K::Echo, 0, std::bit_cast<std::uint32_t>(5000.0f), {});
    const auto bytes = graph_history_budget(one, 384000.0f, 0);
    ASSERT_TRUE(bytes);
    // 5 s at 384000 Hz is 1920000 frames; with the 4 extra that makes 1920004 x 8 = 15360032
    // bytes.
    EXPECT_EQ(*bytes, 1920004u * 8u);
    EXPECT_TRUE(prepare_graph(one, 384000.0f));

    EffectGraph many = one;
    // The first echo has identity 1, so the copies take 2 to 6 to stay distinct. The output is not
    // moved to them, yet their histories are expected to count. Four such echoes need 61440128
    // bytes and fit 64 MiB (67108864); a fifth goes past it.
    for (std::uint32_t id = 2; id < 7; ++id) {
        GraphNode echo = many.nodes[1];
        echo.identity = id;
        many.nodes.push_back(echo);
    }
    const auto over = prepare_graph(many, 384000.0f);  // 5 x 15.4 MB
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), GraphError::too_large());
    // The third argument is the amount already taken. It leaves 8 bytes, room for one stereo
    // frame, so even the single echo that fitted above is refused.
    EXPECT_EQ(graph_history_budget(one, 384000.0f, kGraphHistoryBudgetBytes - 8).error(), GraphError::too_large());

    // Chorus and phaser histories by their own rules; a stage count that
    // compilation would refuse is a layout that cannot be formed.
    EXPECT_EQ(graph_history_budget(render::single_node_graph(K::Chorus, 0, 0, {}), 48000.0f, 0), (2880u + 8u) * 8u);
    EXPECT_EQ(graph_history_budget(render::single_node_graph(K::Phaser, 0, 12, {}), 48000.0f, 0), 12u * 32u);
    EXPECT_EQ(graph_history_budget(render::single_node_graph(K::Phaser, 0, 1, {}), 48000.0f, 0).error(),
              (GraphError{GraphError::Storage{StorageLayoutError::InvalidShape}}));
}

TEST(PrepareGraph, FreshRuntimeStartsSilentAtItsStartingValues) {
    const EffectGraph graph = render::single_node_graph(K::Filter, 3, 0, {{2, 1000.0}, {4, 0.707}});
    auto prepared = prepare_graph(graph, 48000.0f);
    ASSERT_TRUE(prepared);
    // Copied before the prepared graph is moved into the runtime, because its plans may not be
    // read afterwards.
    const std::vector<ParameterPlan> plans = prepared->node_plans[1].parameters;
    const GraphRuntime runtime = new_graph_runtime(std::move(*prepared));
    EXPECT_EQ(runtime.outputs, (std::vector<StereoFrame>(2, StereoFrame{})));
    ASSERT_EQ(runtime.nodes[1].parameters.size(), plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // Current and target both begin at the planned value, so a new runtime has no glide to
        // finish in its first frames.
        EXPECT_EQ(runtime.nodes[1].parameters[i].current, plans[i].value);
        EXPECT_EQ(runtime.nodes[1].parameters[i].target, plans[i].value);
    }
    const auto& band = std::get<FilterNode>(runtime.nodes[1].processor).band;
    EXPECT_EQ(band.gain_db, 0.0);  // a low-pass takes no gain
    EXPECT_EQ(band.q, 0.707);
    EXPECT_EQ(band.kind, BandKind::LowPass);
}

TEST(PrepareGraph, ConstructionStopsOnAPlanThatDoesNotFit) {
    EffectGraph graph = render::single_node_graph(K::Level, 0, 0, {});
    auto prepared = prepare_graph(graph, 48000.0f);
    ASSERT_TRUE(prepared);
    // A copy is damaged here so that the intact preparation is left for the second half of the
    // test.
    PreparedGraph missing = *prepared;
    missing.node_plans.pop_back();
    EXPECT_THROW(new_graph_runtime(std::move(missing)), ContractFailure);
    // The prepared graph was made before this change and is not touched itself, yet construction
    // must notice it. It does so by looking at the document again, so a document has to stay alive
    // and unchanged until its runtime is built.
    graph.nodes[1].kind = K::Drive;  // the document changed after preparation
    EXPECT_THROW(new_graph_runtime(std::move(*prepared)), ContractFailure);
}

}  // namespace
}  // namespace fx
