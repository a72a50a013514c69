#pragma once
// A module's values for the rack views' tests: the catalogue defaults with
// some controls set by id, and the switch.

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"

namespace sorvint::testing {

inline rack::ModuleState module_with(rack::ModuleKind kind,
                                     const std::vector<std::pair<std::string_view, float>>& values,
                                     bool enabled = true) {
    rack::ModuleState m = rack::module_default_values(kind);
    const rack::ModuleSpec& spec = rack::module_spec_of(kind);
    for (const auto& [id, value] : values) {
        const auto at = rack::spec_control_position(spec, id);
        EXPECT_TRUE(at.has_value()) << id;
        if (at) m.values[*at] = value;
    }
    m.enabled = enabled ? 1 : 0;
    return m;
}

}  // namespace sorvint::testing
