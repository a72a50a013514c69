/*
 * Feeds 10000 random documents from a fixed seed to compile_graph and checks that each is either
 * compiled soundly or refused with an expected error. Accepted documents go through expect_sound,
 * which holds the compiled positions against the document's identities and connections. Refused
 * ones must carry a text from kRuleTexts or be one of two other error cases. The tallies gathered
 * on the way are checked last, so a generator that stopped producing one of the outcomes fails the
 * test too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "fx/graph/compiled_graph.hpp"
#include "graph/graph_documents.hpp"

namespace fx {
namespace {

// Compared whole with the error's text, so wording and spacing must match exactly; a new rule
// needs its text here.
const std::set<std::string> kRuleTexts = {
    "duplicate node identity",
    "echo capacity must be1..=5000ms",
    "phaser stages must be 2..=12",
    "input node cannot receive connections",
    "physical parameter outside domain",
    "parameter does not belong to node",
    "graph requires exactly one stereo input",
    "unknown output identity",
    "connection gain outside-4..=4",
    "unknown connection source",
    "graph contains a cycle",
};

// What every accepted document and its compilation must satisfy.
void expect_sound(const EffectGraph& graph, const CompiledGraph& compiled) {
    const std::size_t count = graph.nodes.size();
    ASSERT_EQ(compiled.order.size(), count);
    ASSERT_EQ(compiled.incoming.size(), count);
    ASSERT_LT(compiled.output_index, count);
    EXPECT_EQ(graph.nodes[compiled.output_index].identity, graph.output);
    EXPECT_EQ(std::ranges::count(graph.nodes, GraphNodeKind::Input, &GraphNode::kind), 1);

    // The value count means not placed yet. With count entries, all in range and none repeated,
    // the order must be a permutation of the positions.
    std::vector<std::size_t> rank(count, count);  // position -> place in the order
    for (std::size_t place = 0; place < count; ++place) {
        ASSERT_LT(compiled.order[place], count);
        ASSERT_EQ(rank[compiled.order[place]], count) << "node evaluated twice";
        rank[compiled.order[place]] = place;
    }
    for (std::size_t position = 0; position < count; ++position) {
        const auto& connections = graph.nodes[position].connections;
        ASSERT_EQ(compiled.incoming[position].size(), connections.size());
        for (std::size_t i = 0; i < connections.size(); ++i) {
            const IncomingConnection& entry = compiled.incoming[position][i];
            ASSERT_LT(entry.source, count);
            EXPECT_EQ(graph.nodes[entry.source].identity, connections[i].source);
            EXPECT_EQ(entry.gain, connections[i].gain);
            EXPECT_LE(std::abs(entry.gain), 4.0);
            // Strictly less, so a node that is its own source fails too.
            EXPECT_LT(rank[entry.source], rank[position]) << "a node before its source";
        }
    }
}

TEST(CompileGraph, RandomDocumentsCompileSoundlyOrFailByARule) {
    constexpr std::uint64_t kSeed = 0xbb67ae8584caa73b;
    constexpr int kCases = 10000;
    std::mt19937_64 random(kSeed);
    int accepted = 0;
    std::set<std::size_t> error_cases;
    for (int index = 0; index < kCases; ++index) {
        const EffectGraph graph = test::random_graph(random);
        const auto compiled = compile_graph(graph);
        if (compiled) {
            ++accepted;
            SCOPED_TRACE(testing::Message() << "seed " << kSeed << ", case " << index);
            expect_sound(graph, *compiled);
            // An ASSERT inside expect_sound returns only from that function, so the test has to
            // stop here itself.
            if (testing::Test::HasFatalFailure()) return;
            continue;
        }
        const GraphError& error = compiled.error();
        error_cases.insert(error.value.index());
        if (const auto* rule = std::get_if<GraphError::Invalid>(&error.value)) {
            EXPECT_TRUE(kRuleTexts.contains(rule->text)) << rule->text << " in case " << index;
        } else {
            EXPECT_TRUE(std::holds_alternative<GraphError::TooLarge>(error.value) ||
                        std::holds_alternative<GraphError::UnsupportedVersion>(error.value))
                << error.message() << " in case " << index;
        }
    }
    // The generator reaches both outcomes and every error compilation gives.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, kCases);
    // Invalid, TooLarge and UnsupportedVersion. The eleven rules share one index, so this does not
    // show that each rule occurred.
    EXPECT_EQ(error_cases.size(), 3u);
}

}  // namespace
}  // namespace fx
