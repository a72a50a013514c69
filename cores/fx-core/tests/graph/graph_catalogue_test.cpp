/*
 * Checks the parameter tables that graph_parameter_specs gives for a node kind, its variant and
 * its kind value, the list of timing divisions, and the schema versions that
 * required_schema_version reports. every_table lists the tables to visit; catalogue_tsv turns them
 * into text that must equal a checked-in file, and a second test walks the same list for
 * well-formed ranges, steps and ids. The other tests pin single rules with values written by hand,
 * so a change to the catalogue may need the golden file, the table lengths and the version lists
 * changed together.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "fx/graph/graph_parameter_spec.hpp"
#include "fx/graph/timing_division.hpp"

namespace fx {
namespace {

// A plain cast without a range check, so that tests can also form kinds past the end of the
// catalogue, such as kGraphNodeKindCount and 255.
GraphNodeKind kind_of(std::size_t value) { return static_cast<GraphNodeKind>(value); }

// The echo's capacity travels in an integer field as the bits of a float. Passing the number 200
// itself would read back as a capacity near 2.8e-43 ms.
std::uint32_t capacity_bits(float capacity_ms) { return std::bit_cast<std::uint32_t>(capacity_ms); }

// One table as the catalogue hands it out: a kind with its variant and kind value.
struct TableKey {
    GraphNodeKind kind;
    std::uint8_t variant = 0;
    // The bits of the capacity for an echo; every_table leaves it at 0 for the other kinds.
    std::uint32_t kind_value = 0;
};

// Every table there is: each kind once, the filter at every shape and the
// echo at two capacities.
std::vector<TableKey> every_table() {
    // The order of these keys is the order of the rows in the golden file, so reordering them
    // breaks the byte comparison even when no table has changed.
    std::vector<TableKey> keys;
    for (std::size_t kind = 0; kind < kGraphNodeKindCount; ++kind) {
        if (kind_of(kind) == GraphNodeKind::Filter) {
            for (std::uint8_t shape = 0; shape <= 4; ++shape) keys.push_back({GraphNodeKind::Filter, shape, 0});
        } else if (kind_of(kind) == GraphNodeKind::Echo) {
            // The two capacities lie on either side of 350 ms, the highest default of the delay:
            // one table has its default cut to 200, the other keeps 350.
            keys.push_back({GraphNodeKind::Echo, 0, capacity_bits(200.0f)});
            keys.push_back({GraphNodeKind::Echo, 0, capacity_bits(1000.0f)});
        } else {
            keys.push_back({kind_of(kind)});
        }
    }
    return keys;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale. That takes at most 24 characters, so the buffer is large enough. The text
// has no terminating null; result.ptr marks its end.
void append_number(std::string& out, double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// One row for each parameter, so a kind with an empty table leaves no trace in the text.
std::string catalogue_tsv() {
    std::string out = "kind\tvariant\tkind_value\tposition\tid\tname\tunit\tmin\tmax\tdefault\tsmoothing_ms\tstepped\n";
    for (const TableKey& key : every_table()) {
        const auto specs = graph_parameter_specs(key.kind, key.variant, key.kind_value);
        for (std::size_t position = 0; position < specs.size(); ++position) {
            const GraphParameterSpec& spec = specs[position];
            // to_string widens the 8-bit variant to an int and prints its digits; appending the
            // value directly would add a raw character.
            out += std::to_string(static_cast<int>(key.kind)) + '\t' + std::to_string(key.variant) + '\t';
            if (key.kind == GraphNodeKind::Echo) {
                // Written in milliseconds again, so that the row reads 200 rather than the bit
                // pattern 1128792064.
                append_number(out, std::bit_cast<float>(key.kind_value));
            } else {
                out += std::to_string(key.kind_value);
            }
            out += '\t' + std::to_string(position) + '\t' + std::to_string(spec.id) + '\t';
            out.append(spec.name).append("\t").append(spec.unit).append("\t");
            for (double value : {spec.min, spec.max, spec.default_value, spec.smoothing_ms}) {
                append_number(out, value);
                out += '\t';
            }
            out += spec.stepped ? "yes\n" : "no\n";
        }
    }
    return out;
}

TEST(GraphCatalogue, MatchesTheCheckedInTablesByteForByte) {
    const std::string path = std::string(build_paths::kTestData) + "/graph-catalogue.tsv";
    // Binary mode here and for the file written below keeps line ends untranslated, which a
    // comparison of bytes depends on.
    std::ifstream golden_file(path, std::ios::binary);
    ASSERT_TRUE(golden_file) << path;
    std::stringstream golden;
    golden << golden_file.rdbuf();
    const std::string actual = catalogue_tsv();
    // Compared by hand instead of with EXPECT_EQ, so that a mismatch leaves the whole new table in
    // the working directory, ready to be diffed against the golden file.
    if (actual != golden.str()) {
        std::ofstream("graph-catalogue.actual.tsv", std::ios::binary) << actual;
        FAIL() << "the catalogue differs from " << path << "; see graph-catalogue.actual.tsv";
    }
}

TEST(GraphCatalogue, EveryKindHasItsTableLength) {
    // The index is the number of the kind. A kind added without a length here gets 0, since
    // missing initialisers are zero, and the test fails as soon as its table has a parameter.
    constexpr std::size_t kLengths[kGraphNodeKindCount] = {0,  2,  1,  3,  10, 9,  8,  9,  16, 2,  7,  4,
                                                           15, 13, 13, 8,  7,  7,  8,  8,  15, 8,  13, 32,
                                                           16, 18, 16, 18, 38, 21, 11, 15, 17, 17, 18};
    for (std::size_t kind = 0; kind < kGraphNodeKindCount; ++kind) {
        SCOPED_TRACE(kind);
        // The variant stays 0 for every kind, so the filter is counted at a shape with three
        // parameters, not at shape 3 or 4 with two.
        const std::uint32_t kind_value = kind_of(kind) == GraphNodeKind::Echo ? capacity_bits(500.0f) : 0;
        EXPECT_EQ(graph_parameter_specs(kind_of(kind), 0, kind_value).size(), kLengths[kind]);
    }
}

TEST(GraphCatalogue, LowPassAndHighPassFiltersHaveNoGain) {
    struct Case {
        std::uint8_t shape;
        std::vector<std::uint8_t> ids;
    };
    const Case cases[] = {
        {0, {2, 3, 4}}, {1, {2, 3, 4}}, {2, {2, 3, 4}},
        {3, {2, 4}},    {4, {2, 4}},    {9, {2, 3, 4}},  // unknown shapes keep the full band
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        std::vector<std::uint8_t> ids;
        for (const auto& spec : graph_parameter_specs(GraphNodeKind::Filter, c.shape, 0)) ids.push_back(spec.id);
        // Comparing vectors pins the order of the parameters in the table as well as which ones
        // are there.
        EXPECT_EQ(ids, c.ids);
    }
}

// The delay's maximum is the capacity and its default is the smaller of the capacity and 350 ms: a
// capacity of 1000 gives 350, one of 200 gives 200.
TEST(GraphCatalogue, EchoDelayRunsToTheCapacity) {
    struct Case {
        float capacity_ms;
        double max;
        double default_value;
    };
    // The last row casts from float because 0.1f widened to double is about 0.1000000015, and the
    // checks below compare exactly.
    const Case cases[] = {{200.0f, 200.0, 200.0},
                          {1000.0f, 1000.0, 350.0},
                          {1.0f, 1.0, 1.0},
                          {350.0f, 350.0, 350.0},
                          {0.1f, static_cast<double>(0.1f), static_cast<double>(0.1f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity_ms);
        const auto specs = graph_parameter_specs(GraphNodeKind::Echo, 0, capacity_bits(c.capacity_ms));
        // Stops the test if another parameter has moved to position 0, since the checks that
        // follow would then judge the wrong range.
        ASSERT_EQ(specs[0].name, "Delay");
        EXPECT_EQ(specs[0].min, 0.0);
        EXPECT_EQ(specs[0].max, c.max);
        EXPECT_EQ(specs[0].default_value, c.default_value);
    }
}

TEST(GraphCatalogue, EveryTableIsWellFormed) {
    for (const TableKey& key : every_table()) {
        SCOPED_TRACE(static_cast<int>(key.kind));
        std::set<std::uint8_t> ids;
        for (const GraphParameterSpec& spec : graph_parameter_specs(key.kind, key.variant, key.kind_value)) {
            SCOPED_TRACE(spec.name);
            EXPECT_FALSE(spec.name.empty());
            EXPECT_TRUE(std::isfinite(spec.min) && std::isfinite(spec.max));
            // Together with the next line this also rejects a NaN default, because a comparison
            // with NaN is false; the finite check above can therefore leave the default out.
            EXPECT_LE(spec.min, spec.default_value);
            EXPECT_LE(spec.default_value, spec.max);
            EXPECT_GE(spec.smoothing_ms, 0.0);
            // A stepped parameter takes whole numbers and has no smoothing time, as a glide would
            // pass through the values between two steps.
            if (spec.stepped) {
                EXPECT_EQ(spec.default_value, std::trunc(spec.default_value));
                EXPECT_EQ(spec.smoothing_ms, 0.0);
            }
            // insert reports false for an id already seen. A node keeps its parameters in a map by
            // id, so two parameters with one id would share a single value.
            EXPECT_TRUE(ids.insert(spec.id).second) << "id " << static_cast<int>(spec.id) << " twice";
        }
    }
}

TEST(GraphCatalogue, NoKindBeyondTheCatalogue) {
    // The first value past the last kind, where an unchecked table lookup would already read out
    // of bounds; it has to give an empty table.
    EXPECT_TRUE(graph_parameter_specs(kind_of(kGraphNodeKindCount), 0, 0).empty());
    EXPECT_TRUE(graph_parameter_specs(kind_of(255), 0, 0).empty());
}

// The beats of a division follow from its label: "1/N" is 4/N quarter notes,
// "D" dots it (x 1.5) and "T" makes it a triplet (x 2/3).
TEST(GraphCatalogue, TimingDivisionLengthsFollowTheirLabels) {
    // The first entry has no note length and no "1/" label, so it is checked alone and the loop
    // starts at 1.
    EXPECT_EQ(kTimingDivisions[0].label, "Free time");
    EXPECT_EQ(kTimingDivisions[0].beats, 0.0);
    for (std::size_t index = 1; index < kTimingDivisions.size(); ++index) {
        const TimingDivision& division = kTimingDivisions[index];
        SCOPED_TRACE(division.label);
        ASSERT_TRUE(division.label.starts_with("1/"));
        std::string_view rest = division.label.substr(2);
        double modifier = 1.0;
        // For example "1/4D" gives 4/4 x 1.5 = 1.5 beats, and "1/8T" gives 4/8 x 2/3 = one third
        // of a beat.
        if (rest.ends_with('D')) modifier = 1.5;
        if (rest.ends_with('T')) modifier = 2.0 / 3.0;
        if (modifier != 1.0) rest.remove_suffix(1);
        int denominator = 0;
        ASSERT_EQ(std::from_chars(rest.data(), rest.data() + rest.size(), denominator).ec, std::errc{});
        // Allows a few units in the last place, as 2/3 has no exact double.
        EXPECT_DOUBLE_EQ(division.beats, 4.0 / denominator * modifier);
    }
    // Listed from the longest to the shortest note.
    for (std::size_t index = 2; index < kTimingDivisions.size(); ++index) {
        // Starts at the second real division: the first would be compared with the 0 beats of free
        // time and fail. The order is strict, so no two divisions may be equally long.
        EXPECT_LT(kTimingDivisions[index].beats, kTimingDivisions[index - 1].beats);
    }
}

GraphNode node_with(GraphNodeKind kind, std::map<std::uint8_t, double> parameters = {}) {
    GraphNode node;
    node.kind = kind;
    node.parameters = std::move(parameters);
    return node;
}

TEST(GraphCatalogue, RequiredVersionRisesWithTheParametersSet) {
    struct Case {
        const char* name;
        GraphNode node;
        std::uint32_t version;
    };
    const Case cases[] = {
        {"imager, width only", node_with(GraphNodeKind::StereoImager, {{14, 1.5}}), 2},
        {"imager, output trim", node_with(GraphNodeKind::StereoImager, {{14, 1.5}, {3, -2.0}}), 18},
        {"compressor, stereo link", node_with(GraphNodeKind::Compressor, {{47, 0.5}}), 5},
        {"compressor, link set to its default", node_with(GraphNodeKind::Compressor, {{47, 1.0}}), 5},
        {"compressor, defaults only", node_with(GraphNodeKind::Compressor), 3},
        {"compressor, threshold", node_with(GraphNodeKind::Compressor, {{16, -30.0}}), 3},
        {"echo, L/R offset", node_with(GraphNodeKind::Echo, {{61, 5.0}}), 5},
        {"plate, input diffusion", node_with(GraphNodeKind::PlateReverb, {{42, 0.5}}), 5},
        {"plate, damping", node_with(GraphNodeKind::PlateReverb, {{12, 0.5}}), 1},
        {"compressor, a foreign id", node_with(GraphNodeKind::Compressor, {{210, 1.0}}), 3},
        {"no such kind", node_with(kind_of(kGraphNodeKindCount)), kNoSchemaVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(required_schema_version(c.node), c.version);
    }
}

// Each kind needs its own version, and setting any one parameter needs the
// version of the parameter's rule or nothing more.
TEST(GraphCatalogue, VersionOfEveryKindAndParameter) {
    // Indexed by the number of the kind, like the table lengths above.
    constexpr std::uint32_t kKindVersion[kGraphNodeKindCount] = {1, 1, 1, 1,  1,  1,  2,  2,  3,  2,  2, 2,
                                                                 5, 5, 5, 5,  5,  5,  5,  5,  5,  5,  5, 6,
                                                                 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    struct Raise {
        GraphNodeKind kind;
        std::set<std::uint8_t> ids;
        std::uint32_t version;
    };
    const Raise raises[] = {
        {GraphNodeKind::Echo, {14, 34, 35, 61}, 5},
        {GraphNodeKind::PlateReverb, {14, 34, 35, 42, 62}, 5},
        {GraphNodeKind::StereoImager, {3, 210, 211, 212, 213, 214, 215}, 18},
        {GraphNodeKind::Compressor, {34, 35, 45, 46, 47, 48, 63, 64, 65}, 5},
    };
    for (std::size_t kind = 0; kind < kGraphNodeKindCount; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(required_schema_version(node_with(kind_of(kind))), kKindVersion[kind]);
        for (const auto& spec : graph_parameter_specs(kind_of(kind), 0, capacity_bits(100.0f))) {
            SCOPED_TRACE(spec.name);
            std::uint32_t expected = kKindVersion[kind];
            for (const Raise& raise : raises) {
                // The rule's version replaces the kind's own without a comparison, so a row in
                // raises has to give the final version of the node.
                if (raise.kind == kind_of(kind) && raise.ids.contains(spec.id)) expected = raise.version;
            }
            // Each parameter is set alone and to its default, so a higher version can come only
            // from its presence.
            EXPECT_EQ(required_schema_version(node_with(kind_of(kind), {{spec.id, spec.default_value}})), expected);
        }
    }
}

}  // namespace
}  // namespace fx
