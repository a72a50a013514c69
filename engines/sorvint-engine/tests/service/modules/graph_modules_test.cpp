/*
 * Checks the calculations behind the expander and the resonance suppressor: reading controls by
 * position, turning a level into attenuation, and choosing the split frequencies. The functions
 * are called directly with values and a spec, with no processor and no audio, so each case stands
 * alone. Attenuation is a positive number of dB, and the static curve applies the same rule at two
 * thresholds.
 */
#include "rack/service/modules/graph_modules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rack/domain/rack/contract_failure.hpp"
#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

using testing::defaults_of;
using testing::with;

// Only the two key filters are translated, and only at their off position: key_hp 20 and key_lp
// 20000 read as 0. Other controls pass through as stored.
TEST(ExpanderControls, OffAtDefaultKeyFiltersReadZeroByPosition) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Expander);
    struct Case {
        const char* id;
        float stored, read;
    };
    const Case cases[] = {{"key_hp", 20.0f, 0.0f},      {"key_hp", 25.0f, 25.0f},       {"key_lp", 20000.0f, 0.0f},
                          {"key_lp", 12000.0f, 12000.0f}, {"threshold", -40.0f, -40.0f}, {"mix", 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << "=" << c.stored);
        const std::size_t index = *spec_control_position(spec, c.id);
        EXPECT_EQ(read_expander_control(with(defaults_of(spec), spec, c.id, c.stored), spec, index), c.read);
    }
    // The position one past the last control is refused rather than read.
    EXPECT_THROW(read_expander_control(defaults_of(spec), spec, spec.controls.size()), ContractFailure);
}

TEST(ExpanderCurve, SoftKneeRatioAndRange) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float threshold, level, ratio, knee, range, attenuation;
    };
    // Below the knee the attenuation is the distance under the threshold times ratio - 1: 10 dB
    // under at ratio 3 gives 20. The 6 dB knee is centred on the threshold, from -43 to -37. At
    // -90 the line would give 100 dB, which the range cuts to 30. With knee 0 the straight line
    // starts at the threshold itself.
    const Case cases[] = {
        {-40.0f, -50.0f, 3.0f, 6.0f, 30.0f, 20.0f},    // beyond the knee
        {-40.0f, -41.0f, 3.0f, 6.0f, 30.0f, 2.6667f},  // inside: (1 + 3)^2 / 12 times 2
        {-40.0f, -37.0f, 3.0f, 6.0f, 30.0f, 0.0f},     // at the knee's upper edge
        {-40.0f, -20.0f, 3.0f, 6.0f, 30.0f, 0.0f},     // above the threshold
        {-40.0f, -90.0f, 3.0f, 6.0f, 30.0f, 30.0f},    // limited by the range
        {-40.0f, -45.0f, 3.0f, 0.0f, 30.0f, 10.0f},    // hard knee
        {-40.0f, -40.0f, 3.0f, 0.0f, 30.0f, 0.0f},
        {-40.0f, -50.0f, 1.0f, 6.0f, 30.0f, 0.0f},     // ratio 1 does nothing
        {-40.0f, kNaN, 3.0f, 6.0f, 30.0f, 30.0f},      // a NaN gives the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "T " << c.threshold << " level " << c.level << " knee " << c.knee);
        EXPECT_NEAR(expander_curve_attenuation(c.threshold, c.level, c.ratio, c.knee, c.range), c.attenuation, 1e-4f);
    }
}

TEST(ExpanderCurve, StaticCurveUsesTheHysteresisForClosing) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Expander);
    // The defaults: threshold -40, ratio 3, knee 6, range 30, hysteresis 4.
    const ModuleValues values = defaults_of(spec);
    // Hysteresis lowers the closing threshold to -44. A level of -50 is then 10 dB under for
    // opening and 6 dB under for closing, hence 2 x 10 = 20 and 2 x 6 = 12.
    const ExpanderCurvePoint at_50 = expander_static_curve(values, spec, -50.0f);
    EXPECT_NEAR(at_50.opening_db, 20.0f, 1e-4f);
    EXPECT_NEAR(at_50.closing_db, 12.0f, 1e-4f);
    const ExpanderCurvePoint at_41 = expander_static_curve(values, spec, -41.0f);
    EXPECT_NEAR(at_41.opening_db, 2.6667f, 1e-4f);
    EXPECT_EQ(at_41.closing_db, 0.0f);  // 3 dB above the closing threshold: past the knee
}

TEST(BandSplit, EdgesFollowTheRate) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::ResonanceSuppressor);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate, low, high;
        float split_low, split_high;
    };
    // The upper edge is limited to 0.42 of the rate, 3360 Hz at 8000. The lower edge then follows
    // the upper: 5800 / 2^(1/12) is about 5474.5 Hz. NaN edges come out as 1400 and 5800 instead
    // of spreading into the split.
    const Case cases[] = {
        {8000.0f, 1400.0f, 12500.0f, 1400.0f, 3360.0f},
        {48000.0f, 1400.0f, 5800.0f, 1400.0f, 5800.0f},
        {48000.0f, 9000.0f, 5800.0f, 5474.4f, 5800.0f},  // low kept a semitone below high
        {1000.0f, 1400.0f, 12500.0f, 1400.0f, 3360.0f},  // the rate is raised to 8000
        {48000.0f, kNaN, kNaN, 1400.0f, 5800.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz " << c.low << " .. " << c.high);
        ModuleValues v = with(with(defaults_of(spec), spec, "focus_low", c.low), spec, "focus_high", c.high);
        const auto [low, high] = band_split_frequencies(c.rate, v, spec);
        EXPECT_NEAR(low, c.split_low, 0.1f);
        EXPECT_NEAR(high, c.split_high, 0.01f);
    }
}

}  // namespace
}  // namespace rack
