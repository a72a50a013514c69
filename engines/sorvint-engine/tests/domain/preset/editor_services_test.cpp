#include "rack/domain/preset/editor_services.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rack
