#include "rack/domain/preset/editor_services.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace rack {
namespace {

TEST(BulletTitleText, BulletsOnlyANonEmptyName) {
    struct Case {
        const char* name;
        bool bulleted;
        const char* expected;
    } const cases[] = {
        {"Studio Lead", true, "\xE2\x80\xA2 Studio Lead"},
        {"Studio Lead", false, "Studio Lead"},
        {"", true, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.bulleted ? " bulleted" : ""));
        EXPECT_EQ(bullet_title_text(c.name, c.bulleted), c.expected);
    }
}

TEST(ModuleCurveValue, TheBellAtItsCentreGivesItsGainsAndTheRateIsLimited) {
    // At its own centre a bell answers its gain; 1e-4 dB covers the float narrowing.
    const DynamicEqBand band{2000.0f, 1.2f, 6.0f, -4.0f};
    const CurveValue at_48k = module_curve_value(band, 48000);
    EXPECT_NEAR(at_48k.static_db, 6.0f, 1e-4f);
    EXPECT_NEAR(at_48k.dynamic_db, 2.0f, 1e-4f);

    // Rates outside 8000..384000 answer as the nearest limit: a 6 kHz band is
    // above the Nyquist frequency of 8000 Hz, where the response is 0 dB.
    const DynamicEqBand high{6000.0f, 1.0f, 6.0f, 3.0f};
    const CurveValue at_zero = module_curve_value(high, 0);
    const CurveValue at_8k = module_curve_value(high, 8000);
    EXPECT_EQ(at_zero.static_db, at_8k.static_db);
    EXPECT_EQ(at_zero.dynamic_db, at_8k.dynamic_db);
    EXPECT_EQ(at_zero.static_db, 0.0f);
    const CurveValue at_limit = module_curve_value(high, 384000);
    const CurveValue above = module_curve_value(high, 4000000000u);
    EXPECT_EQ(above.static_db, at_limit.static_db);
    EXPECT_NEAR(at_limit.dynamic_db, 9.0f, 1e-4f);
}

TEST(ModuleCurveValue, TheModuleFormReadsItsBandAndAnswersAtAnyFrequency) {
    // The module's defaults: a 2800 Hz bell of Q 2, static 0 dB, range -6 dB.
    const ModuleValues values = module_default_values(ModuleKind::DynamicEq).values;
    const CurveValue centre = module_curve_value(DynamicEqBand{2800.0f, 2.0f, 0.0f, -6.0f}, 48000);
    struct Case {
        const char* name;
        float rate;
        double frequency_hz;
        float static_db;
        float dynamic_db;
        float tolerance;  // dB
    } const cases[] = {
        // Both forms run the same response: equal to the float's last bits.
        {"at the centre equals the centre form", 48000.0f, 2800.0, centre.static_db, centre.dynamic_db, 1e-5f},
        // Seven octaves below a Q 2 bell the cut has faded out.
        {"far below the band", 48000.0f, 20.0, 0.0f, 0.0f, 0.1f},
        {"a non-finite rate reads as 48000", std::numeric_limits<float>::quiet_NaN(), 2800.0, centre.static_db,
         centre.dynamic_db, 1e-5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CurveValue value = module_curve_value(values, c.rate, c.frequency_hz);
        EXPECT_NEAR(value.static_db, c.static_db, c.tolerance);
        EXPECT_NEAR(value.dynamic_db, c.dynamic_db, c.tolerance);
    }
    EXPECT_NEAR(centre.dynamic_db, -6.0f, 1e-4f);

    // Rates below 8000 Hz answer as 8000 Hz.
    for (const double frequency_hz : {20.0, 1000.0, 2800.0, 3900.0}) {
        SCOPED_TRACE(frequency_hz);
        const CurveValue low = module_curve_value(values, 4000.0f, frequency_hz);
        const CurveValue limit = module_curve_value(values, 8000.0f, frequency_hz);
        EXPECT_EQ(low.static_db, limit.static_db);
        EXPECT_EQ(low.dynamic_db, limit.dynamic_db);
    }
}

}  // namespace
}  // namespace rack
