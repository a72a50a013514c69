// The host value clean-up of each parameter kind.
#include "sorvint/plugin/state/host_controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin/state/param_ids.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/rack/rack_chain.hpp"

namespace sorvint {
namespace {

using rack::ModuleKind;
using testing::control_id;
using testing::guard_id;
using testing::master_level_id;
using testing::switch_id;

TEST(SanitizeParameterValue, CleansByParameterKind) {
    // The default is read from the parameter table rather than written as a number, so the
    // not-finite guard case below follows a changed default without an edit here.
    const float ceiling_default = rack::param_default_normalized(guard_id(0));
    struct Case {
        const char* name;
        std::uint32_t id;
        float value;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A value that is not finite has no single answer: the master level falls to 0.0, while a
    // guard control takes its own default. Finite values are clamped to 0..1, so 1.7 gives 1.0 and
    // -3.0 gives 0.0, and a switch turns on from 0.5 upwards. The id 400 belongs to no parameter
    // and cleans to 0.0.
    const Case cases[] = {
        {"switch below half", switch_id(ModuleKind::Reverb), 0.3f, 0.0f},
        {"switch at half", switch_id(ModuleKind::Reverb), 0.5f, 1.0f},
        {"master switch", testing::master_switch_id(), 0.7f, 1.0f},
        {"master level above range", master_level_id(), 1.7f, 1.0f},
        {"master level kept", master_level_id(), 0.25f, 0.25f},
        {"master level not finite", master_level_id(), nan, 0.0f},
        {"guard not finite takes its default", guard_id(0), nan, ceiling_default},
        {"guard below range", guard_id(1), -3.0f, 0.0f},
        {"no parameter", 400, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is exact, and a NaN that slipped through would fail it, since NaN equals
        // nothing.
        EXPECT_EQ(sanitize_parameter_value(c.id, c.value), c.expected);
    }
}

TEST(SanitizeParameterValue, ModuleControlGoesThroughItsPlainValue) {
    // A choice control keeps only whole options: its normalised values are k / (n - 1).
    for (const rack::ModuleSpec& spec : rack::module_catalogue()) {
        for (std::size_t i = 0; i < spec.controls.size(); ++i) {
            const rack::ParamSpec& control = spec.controls[i];
            if (control.value_kind != rack::ValueKind::Choice || control.options.size() < 3) continue;
            const float steps = static_cast<float>(control.options.size() - 1);
            // The input lies four tenths of the way from option 0 to option 1, so rounding has to
            // fall back to option 0. With three options steps is 2, the options sit at 0, 0.5 and
            // 1, and 0.2 cleans to 0.0.
            const float clean = sanitize_parameter_value(control_id(spec.kind, i), 0.4f / steps);
            EXPECT_EQ(clean, 0.0f) << spec.id << "/" << control.id;
            // The first control that fits is enough. Returning here keeps the test from reaching
            // FAIL, which reports a catalogue that offers nothing to check.
            return;
        }
    }
    FAIL() << "the catalogue has no choice control with three options";
}

}  // namespace
}  // namespace sorvint
