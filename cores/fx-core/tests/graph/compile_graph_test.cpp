/*
 * Pins down which documents compile_graph accepts, which error each fault gives, and the node
 * order that results. Helpers build small graphs that are then edited, so most rows sit one or two
 * changes away from a valid document. The tests go from refusals to values just inside the same
 * bounds, then to the exact compiled result and its independence from the order of nodes in the
 * document. The last test leaves compilation aside and checks error texts. Many rows rely on
 * input_and_level putting the input 1 at position 0 and node 2 at position 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "fx/graph/compiled_graph.hpp"
#include "graph/graph_documents.hpp"

namespace fx {
namespace {

using test::echo_node;
using test::graph_node;
using test::input_and_level;
using test::input_node;

// Every ordered comparison with NaN is false, so a check written as below the minimum or above the
// maximum would let it pass; the NaN rows catch that.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

GraphError invalid(const char* text) { return {GraphError::Invalid{text}}; }
const GraphError kTooLarge{GraphError::TooLarge{}};
const GraphError kUnsupportedVersion{GraphError::UnsupportedVersion{}};

// The input 1 and `count` - 1 level nodes, each taking the input.
EffectGraph input_and_levels(std::size_t count) {
    // The output is 1 even when count is 0 and no such node exists. For 65 the loop runs
    // identities 2 to 65, giving 64 levels plus the input, and only 64 connections, well under
    // that limit.
    EffectGraph graph;
    graph.schema_version = 18;
    graph.output = 1;
    if (count > 0) graph.nodes.push_back(input_node(1));
    for (std::uint32_t identity = 2; identity <= count; ++identity) {
        graph.nodes.push_back(graph_node(GraphNodeKind::Level, identity, {{1.0, 1}}));
    }
    return graph;
}

// The input 1 and nodes 2.. with `connections` connections from the input in all.
EffectGraph with_connections(std::size_t connections) {
    // Starts from the input alone and gives each new node up to 100 connections, so 257 becomes
    // 100, 100 and 57. That is four nodes with the input, which keeps the node limit out of play.
    EffectGraph graph = input_and_levels(1);
    for (std::uint32_t identity = 2; connections > 0; ++identity) {
        GraphNode node = graph_node(GraphNodeKind::Level, identity);
        for (; connections > 0 && node.connections.size() < 100; --connections) node.connections.push_back({0.5, 1});
        graph.nodes.push_back(std::move(node));
    }
    return graph;
}

template <typename Edit>
EffectGraph edited(EffectGraph graph, Edit edit) {
    edit(graph);
    return graph;
}

struct ErrorCase {
    const char* name;
    EffectGraph graph;
    GraphError error;
};

// One table of every rule, and of pairs of faults that show which rule checks first.
TEST(CompileGraph, EveryRuleInItsOrder) {
    // Appends the node as the third one, so identity 3 is free while identity 2 collides with the
    // level node.
    const auto with_node = [](GraphNode node) {
        return edited(input_and_level(), [&](auto& g) { g.nodes.push_back(std::move(node)); });
    };
    // The map replaces every parameter echo_node may have set, so only the ids a row lists are
    // checked. A std::map iterates by ascending id, which is what the lower-id rows depend on.
    // With the default capacity of 500 ms, 500.5 in parameter 5 is refused because that upper
    // bound follows the capacity.
    const auto echo_with = [&](std::map<std::uint8_t, double> parameters, float capacity_ms = 500.0f) {
        GraphNode node = echo_node(3, capacity_ms, {{1.0, 1}});
        node.parameters = std::move(parameters);
        return with_node(std::move(node));
    };
    GraphNode phaser = graph_node(GraphNodeKind::Phaser, 3);
    const auto phaser_with = [&](std::uint32_t stages) {
        // The one phaser is changed on each call, but with_node takes a copy, so documents already
        // built keep their own stage count.
        phaser.kind_value = stages;
        return with_node(phaser);
    };
    GraphNode low_pass = graph_node(GraphNodeKind::Filter, 3, {}, {{3, 0.0}});
    low_pass.variant = 3;
    // Where a row holds two faults, the expected error names the one found first. Together the
    // rows fix this sequence: version before node count; total connections before duplicate
    // identities; for a node its identity, echo capacity, parameters by ascending id, then
    // connections on an input; after the nodes the number of inputs, the output, and the
    // connections, each gain before its source. Moving a check in compile_graph can break a row
    // here even if every document is still refused.
    const ErrorCase cases[] = {
        {"version 4 before the empty list", edited(input_and_levels(0), [](auto& g) { g.schema_version = 4; }),
         kUnsupportedVersion},
        {"version 19 before 65 nodes", edited(input_and_levels(65), [](auto& g) { g.schema_version = 19; }),
         kUnsupportedVersion},
        {"version 0", edited(input_and_level(), [](auto& g) { g.schema_version = 0; }), kUnsupportedVersion},
        {"version 4 with version-3 kinds only", input_and_level(4), kUnsupportedVersion},
        {"an empty list", input_and_levels(0), kTooLarge},
        {"65 nodes", input_and_levels(65), kTooLarge},
        {"a kind newer than the document",
         edited(input_and_level(5), [](auto& g) { g.nodes.push_back(graph_node(GraphNodeKind::Multiband, 3)); }),
         kUnsupportedVersion},
        {"a parameter newer than the document",
         edited(input_and_level(3),
                [](auto& g) {
                    g.nodes.push_back(graph_node(GraphNodeKind::Compressor, 3, {}, {{47, 0.5}}));
                }),
         kUnsupportedVersion},
        {"a kind beyond the catalogue",
         edited(input_and_level(), [](auto& g) { g.nodes[1].kind = static_cast<GraphNodeKind>(35); }),
         kUnsupportedVersion},
        {"257 connections", with_connections(257), kTooLarge},
        {"257 connections before a later duplicate identity",
         edited(with_connections(257), [](auto& g) { g.nodes.push_back(input_node(1)); }), kTooLarge},
        {"duplicate identity", with_node(graph_node(GraphNodeKind::Level, 2)), invalid("duplicate node identity")},
        {"duplicate identity before a bad capacity", with_node(echo_node(2, 0.5f)), invalid("duplicate node identity")},
        {"echo capacity 0.5 ms", with_node(echo_node(3, 0.5f)), invalid("echo capacity must be1..=5000ms")},
        {"echo capacity 5000.5 ms", with_node(echo_node(3, 5000.5f)), invalid("echo capacity must be1..=5000ms")},
        {"echo capacity infinite", with_node(echo_node(3, std::numeric_limits<float>::infinity())),
         invalid("echo capacity must be1..=5000ms")},
        {"echo capacity NaN", with_node(echo_node(3, std::numeric_limits<float>::quiet_NaN())),
         invalid("echo capacity must be1..=5000ms")},
        {"a bad capacity before a foreign parameter", echo_with({{200, 1.0}}, 0.0f),
         invalid("echo capacity must be1..=5000ms")},
        {"phaser of 1 stage", phaser_with(1), invalid("phaser stages must be 2..=12")},
        {"phaser of 13 stages", phaser_with(13), invalid("phaser stages must be 2..=12")},
        {"a parameter on the input", edited(input_and_level(), [](auto& g) { g.nodes[0].parameters[0] = 1.0; }),
         invalid("parameter does not belong to node")},
        {"gain on a low-pass band", with_node(low_pass), invalid("parameter does not belong to node")},
        {"the lower id first: foreign 3 before a bad 6", echo_with({{3, 0.0}, {6, 2.0}}),
         invalid("parameter does not belong to node")},
        {"the lower id first: a bad 5 before foreign 200", echo_with({{5, 600.0}, {200, 0.0}}),
         invalid("physical parameter outside domain")},
        {"delay beyond the capacity", echo_with({{5, 500.5}}), invalid("physical parameter outside domain")},
        {"below the minimum", echo_with({{6, -0.01}}), invalid("physical parameter outside domain")},
        {"above the maximum", echo_with({{6, 0.99}}), invalid("physical parameter outside domain")},
        {"NaN", echo_with({{6, kNan}}), invalid("physical parameter outside domain")},
        {"infinity", echo_with({{9, kInfinity}}), invalid("physical parameter outside domain")},
        {"ping pong 0.5", echo_with({{10, 0.5}}), invalid("physical parameter outside domain")},
        {"an input with connections", with_node(graph_node(GraphNodeKind::Input, 3, {{1.0, 1}})),
         invalid("input node cannot receive connections")},
        {"a parameter check before the input's connections",
         with_node(graph_node(GraphNodeKind::Input, 3, {{1.0, 1}}, {{0, 1.0}})),
         invalid("parameter does not belong to node")},
        {"two inputs", edited(input_and_level(), [](auto& g) { g.nodes.push_back(input_node(3)); }),
         invalid("graph requires exactly one stereo input")},
        {"no input", edited(input_and_level(), [](auto& g) { g.nodes[0].kind = GraphNodeKind::Level; }),
         invalid("graph requires exactly one stereo input")},
        {"node checks before the input count",
         edited(input_and_level(),
                [](auto& g) {
                    g.nodes.push_back(input_node(3));
                    // Expected to be out of range for the level node. The surplus input is counted
                    // only once the nodes have passed their own checks, so this fault wins.
                    g.nodes[1].parameters[0] = 5.0;
                }),
         invalid("physical parameter outside domain")},
        {"unknown output", edited(input_and_level(), [](auto& g) { g.output = 9; }),
         invalid("unknown output identity")},
        {"the input count before the output",
         edited(input_and_level(),
                [](auto& g) {
                    g.output = 9;
                    g.nodes.push_back(input_node(3));
                }),
         invalid("graph requires exactly one stereo input")},
        {"gain 4.000001", edited(input_and_level(), [](auto& g) { g.nodes[1].connections[0].gain = 4.000001; }),
         invalid("connection gain outside-4..=4")},
        {"gain -4.000001", edited(input_and_level(), [](auto& g) { g.nodes[1].connections[0].gain = -4.000001; }),
         invalid("connection gain outside-4..=4")},
        {"gain NaN", edited(input_and_level(), [](auto& g) { g.nodes[1].connections[0].gain = kNan; }),
         invalid("connection gain outside-4..=4")},
        {"gain infinite", edited(input_and_level(), [](auto& g) { g.nodes[1].connections[0].gain = -kInfinity; }),
         invalid("connection gain outside-4..=4")},
        {"the output before the gains",
         edited(input_and_level(),
                [](auto& g) {
                    g.output = 9;
                    g.nodes[1].connections[0].gain = kNan;
                }),
         invalid("unknown output identity")},
        {"unknown source", edited(input_and_level(), [](auto& g) { g.nodes[1].connections[0].source = 9; }),
         invalid("unknown connection source")},
        {"a connection's gain before its source",
         edited(input_and_level(),
                [](auto& g) {
                    g.nodes[1].connections[0] = {5.0, 9};
                }),
         invalid("connection gain outside-4..=4")},
        {"connections in order: a bad source before a later bad gain",
         edited(input_and_level(),
                [](auto& g) {
                    // Checking all gains in a first pass would report the 5.0. Expecting the
                    // unknown source shows that each connection is finished before the next is
                    // looked at.
                    g.nodes[1].connections = {{1.0, 9}, {5.0, 1}};
                }),
         invalid("unknown connection source")},
        {"a self-connection",
         edited(input_and_level(),
                [](auto& g) {
                    g.nodes[1].connections.push_back({1.0, 2});
                }),
         invalid("graph contains a cycle")},
        {"two nodes feeding each other",
         edited(input_and_level(),
                [](auto& g) {
                    // These two take only from each other and the input never reaches them, so the
                    // cycle check has to cover nodes outside the input's reach.
                    g.nodes.push_back(graph_node(GraphNodeKind::Level, 3, {{1.0, 4}}));
                    g.nodes.push_back(graph_node(GraphNodeKind::Level, 4, {{1.0, 3}}));
                }),
         invalid("graph contains a cycle")},
        {"no input and a node fault",
         edited(input_and_level(),
                [](auto& g) {
                    // Three faults at once: no input, an unknown source, and a parameter 1 foreign
                    // to a level node. Node checks run first, so the parameter is reported.
                    g.nodes[0].kind = GraphNodeKind::Level;
                    g.nodes[1].connections[0].source = 9;
                    g.nodes[1].parameters[1] = 0.0;
                }),
         invalid("parameter does not belong to node")},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto compiled = compile_graph(c.graph);
        // Stops the whole table at the first accepted document, which has no error to compare. A
        // wrong error fails only its own row.
        ASSERT_FALSE(compiled.has_value());
        EXPECT_EQ(compiled.error(), c.error) << compiled.error().message();
    }
}

// Counterpart of the refusals: 64 nodes against 65, 256 connections against 257, gain 4 against
// 4.000001, phaser stages 2 and 12 against 1 and 13. Without it, a limit drawn too tight would go
// unnoticed.
TEST(CompileGraph, AcceptsTheLimits) {
    struct Case {
        const char* name;
        EffectGraph graph;
    };
    // Capacity and parameter 5 are both 1, so the delay may equal the capacity. Parameter 10 is at
    // 1.0, which must pass where 0.5 is refused.
    GraphNode ping_pong = echo_node(3, 1.0f, {{1.0, 2}});
    ping_pong.parameters = {{5, 1.0}, {10, 1.0}};
    GraphNode low_pass = graph_node(GraphNodeKind::Filter, 3, {{1.0, 2}}, {{2, 172800.0}, {4, 0.1}});
    low_pass.variant = 4;
    const Case cases[] = {
        {"64 nodes", input_and_levels(64)},
        {"one node", edited(input_and_levels(1), [](auto& g) { g.output = 1; })},
        {"exactly 256 connections", with_connections(256)},
        {"gain 4", edited(input_and_level(), [](auto& g) { g.nodes[1].connections[0].gain = 4.0; })},
        {"gain -4", edited(input_and_level(), [](auto& g) { g.nodes[1].connections[0].gain = -4.0; })},
        {"echo capacity 1 ms with ping pong on",
         edited(input_and_level(), [&](auto& g) { g.nodes.push_back(ping_pong); })},
        {"echo capacity 5000 ms at its longest delay", edited(input_and_level(),
                                                              [](auto& g) {
                                                                  g.nodes.push_back(echo_node(3, 5000.0f));
                                                                  // Position 2 exists only after the push above.
                                                                  // 5000.0 fits because the capacity is the same
                                                                  // number; at a capacity of 500 even 600 is refused.
                                                                  g.nodes[2].parameters[5] = 5000.0;
                                                              })},
        {"phaser of 2 and of 12 stages", edited(input_and_level(2),
                                                [](auto& g) {
                                                    g.nodes.push_back(graph_node(GraphNodeKind::Phaser, 3));
                                                    g.nodes.push_back(graph_node(GraphNodeKind::Phaser, 4));
                                                    g.nodes[2].kind_value = 2;
                                                    g.nodes[3].kind_value = 12;
                                                })},
        {"a high-pass band at its limits", edited(input_and_level(), [&](auto& g) { g.nodes.push_back(low_pass); })},
        {"version 1", input_and_level(1)},
        {"version 5", input_and_level(5)},
        {"unconnected nodes", edited(input_and_level(),
                                     [](auto& g) {
                                         // Node 3 has no source and nothing takes node 4. Both are
                                         // legal and stay in the order, whose length must equal
                                         // the node count.
                                         g.nodes.push_back(graph_node(GraphNodeKind::Drive, 3));
                                         g.nodes.push_back(graph_node(GraphNodeKind::Level, 4, {{1.0, 3}}));
                                     })},
        {"a source connected twice", edited(input_and_level(),
                                            [](auto& g) {
                                                g.nodes[1].connections.push_back({-1.0, 1});
                                            })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto compiled = compile_graph(c.graph);
        // The message is evaluated only when the assertion fails, so error() is not called on a
        // graph that compiled.
        ASSERT_TRUE(compiled.has_value()) << compiled.error().message();
        EXPECT_EQ(compiled->order.size(), c.graph.nodes.size());
    }
}

TEST(CompileGraph, ResolvesIdentitiesToPositions) {
    // Input 10; nodes 2 and 1 take it; node 0 takes 2 once and 1 twice.
    EffectGraph graph;
    graph.schema_version = 18;
    graph.output = 0;
    graph.nodes = {
        graph_node(GraphNodeKind::Level, 0, {{0.5, 2}, {1.5, 1}, {-2.0, 1}}),
        graph_node(GraphNodeKind::Level, 2, {{1.0, 10}}),
        input_node(10),
        graph_node(GraphNodeKind::Level, 1, {{-1.0, 10}}),
    };
    const auto compiled = compile_graph(graph);
    ASSERT_TRUE(compiled.has_value()) << compiled.error().message();
    // The order reads as identities 10, 1, 2, 0: nodes 2 and 1 are both ready after the input, and
    // the lower identity goes first although it stands later in the document. An incoming entry is
    // written source position first, then gain, the reverse of a document connection. Node 0's
    // {0.5, 2} thus becomes {1, 0.5}, and its two connections from 1 stay separate, in their
    // written sequence.
    const CompiledGraph expected{
        .order = {2, 3, 1, 0},
        .incoming = {{{1, 0.5}, {3, 1.5}, {3, -2.0}}, {{2, 1.0}}, {}, {{2, -1.0}}},
        .output_index = 0,
    };
    EXPECT_EQ(*compiled, expected);
}

TEST(CompileGraph, OrderDoesNotDependOnDocumentOrder) {
    std::vector<GraphNode> nodes = {input_node(7), graph_node(GraphNodeKind::Level, 3, {{1.0, 7}}),
                                    graph_node(GraphNodeKind::Level, 5, {{1.0, 7}})};
    // next_permutation reports not found when it wraps past the last arrangement, so only a sorted
    // start visits all 6. Starting from 7, 3, 5, just 2 would be tried.
    std::ranges::sort(nodes, {}, &GraphNode::identity);
    do {
        EffectGraph graph{.nodes = nodes, .schema_version = 18, .output = 5};
        const auto compiled = compile_graph(graph);
        ASSERT_TRUE(compiled.has_value());
        // Nodes 3 and 5 both wait for 7 alone, so identity settles the tie: 3 before 5 in every
        // arrangement.
        EXPECT_EQ(test::ordered_identities(graph, *compiled), (std::vector<std::uint32_t>{7, 3, 5}));
    } while (std::ranges::next_permutation(nodes, {}, &GraphNode::identity).found);
}

TEST(CompileGraph, RandomGraphsOrderTheSameUnderPermutation) {
    constexpr std::uint64_t kSeed = 0x6a09e667f3bcc908;
    // One generator serves both graph building and shuffling, so changing the number of
    // permutations also changes the later graphs this seed gives.
    std::mt19937_64 random(kSeed);
    SCOPED_TRACE(kSeed);
    for (int graph_index = 0; graph_index < 10; ++graph_index) {
        SCOPED_TRACE(graph_index);
        EffectGraph graph = test::random_valid_graph(random, 24);
        const auto reference = compile_graph(graph);
        ASSERT_TRUE(reference.has_value()) << reference.error().message();
        // Read out before the nodes are moved, because the compiled order holds positions that fit
        // only this arrangement. Identities survive a reordering and can be compared.
        const auto identities = test::ordered_identities(graph, *reference);
        for (int permutation = 0; permutation < 8; ++permutation) {
            if (permutation == 0) {
                std::ranges::reverse(graph.nodes);
            } else {
                std::ranges::shuffle(graph.nodes, random);
            }
            const auto compiled = compile_graph(graph);
            ASSERT_TRUE(compiled.has_value());
            EXPECT_EQ(test::ordered_identities(graph, *compiled), identities);
        }
    }
}

TEST(GraphError, EveryCaseHasItsText) {
    struct Case {
        GraphError error;
        const char* text;
    };
    // Goes beyond the errors the compile tests expect: the sample rate, channel and storage rows
    // are here for their texts alone. Storage and Resource wrap an inner error, and the expected
    // text describes that inner cause, an overflow in one and an invalid shape in the other.
    const Case cases[] = {
        {GraphError::invalid(GraphRule::DuplicateIdentity), "duplicate node identity"},
        {GraphError::invalid(GraphRule::EchoCapacity), "echo capacity must be1..=5000ms"},
        {GraphError::invalid(GraphRule::PhaserStages), "phaser stages must be 2..=12"},
        {GraphError::invalid(GraphRule::InputWithConnections), "input node cannot receive connections"},
        {GraphError::invalid(GraphRule::ParameterOutsideDomain), "physical parameter outside domain"},
        {GraphError::invalid(GraphRule::ForeignParameter), "parameter does not belong to node"},
        {GraphError::invalid(GraphRule::SingleInput), "graph requires exactly one stereo input"},
        {GraphError::invalid(GraphRule::UnknownOutput), "unknown output identity"},
        {GraphError::invalid(GraphRule::ConnectionGain), "connection gain outside-4..=4"},
        {GraphError::invalid(GraphRule::UnknownSource), "unknown connection source"},
        {GraphError::invalid(GraphRule::Cycle), "graph contains a cycle"},
        {kTooLarge, "effect graph exceeds a count or size limit"},
        {kUnsupportedVersion, "effect graph schema version does not allow its content"},
        {{GraphError::InvalidSampleRate{}}, "effect graph sample rate is invalid"},
        {{GraphError::UnequalChannels{}}, "effect graph channels differ in length"},
        {{GraphError::Storage{StorageLayoutError::CapacityOverflow}}, "history storage size overflows"},
        {{GraphError::Resource{StorageError{StorageLayoutError::InvalidShape}}}, "history layout has an invalid shape"},
    };
    // The eleven rule texts are also listed in the random test, so a reworded rule has to change
    // there as well as in these tables.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace fx
