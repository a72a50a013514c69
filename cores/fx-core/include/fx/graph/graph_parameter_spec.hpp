#pragma once
// The node catalogue: each kind's parameter table and the schema version a
// node needs.

#include <cstdint>
#include <string_view>
#include <vector>

#include "fx/graph/effect_graph.hpp"

namespace fx {

// One entry of a kind's parameter table. A processor receives its values as
// an array in table order.
struct GraphParameterSpec {
    std::string_view name;  // static text, e.g. "Wet high cut"
    std::string_view unit;  // static text; empty for some stepped values
    double min = 0.0;
    double max = 0.0;  // 172800 Hz for frequencies that may reach the top of the band
    double default_value = 0.0;
    double smoothing_ms = 0.0;  // one-pole glide time; 0 applies the value at once
    // Shared by all kinds: one id names the same quantity everywhere.
    std::uint8_t id = 0;
    bool stepped = false;  // the value must be whole

    friend bool operator==(const GraphParameterSpec&, const GraphParameterSpec&) = default;
};

// The kind's table: empty for the input; a filter of shape 3 or 4 drops
// "Gain"; an echo's "Delay" runs to the capacity (`kind_value` as f32) and
// defaults to min(capacity, 350). A value that is no kind gives an empty
// table. [any-thread]
std::vector<GraphParameterSpec> graph_parameter_specs(GraphNodeKind kind, std::uint8_t variant,
                                                      std::uint32_t kind_value);

// What no schema version allows: the requirement of a value that is no kind.
inline constexpr std::uint32_t kNoSchemaVersion = 0xFFFF'FFFF;

// The lowest schema version that may hold `node`: its kind's version, raised
// by the parameters it sets explicitly (absent ones raise nothing).
// [any-thread]
std::uint32_t required_schema_version(const GraphNode& node);

}  // namespace fx
