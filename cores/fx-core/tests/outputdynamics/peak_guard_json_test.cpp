/*
 * Covers how peak guard settings are written to JSON and read back, both as a document of their
 * own and as a field inside a larger record. Writing is compared with exact text, then parsed and
 * written again to show that nothing is lost. Reading runs each text through both routes and
 * expects the same settings or the same error message. Whether unknown keys are refused or skipped
 * is chosen by the caller, and the tests use both choices.
 */
#include "fx/outputdynamics/peak_guard_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fx {
namespace {

std::string compact(const PeakGuardSettings& s) {
    return json::write_string(json::Style::Compact, [&](json::Writer& w) { write_peak_guard_settings(w, s); }).value();
}

// Live is the default mode and is left out of the text, so a document without "mode" reads as
// live. The key order is fixed and whole numbers keep their ".0", because the comparison is on the
// complete string. Reading and writing again must reproduce both the settings and the same bytes.
TEST(PeakGuardJson, WritesModeOnlyForTruePeakAndKeepsTheKeyOrder) {
    const struct Case {
        const char* name;
        PeakGuardSettings settings;
        const char* text;
    } cases[] = {
        {"true peak",
         {-1.25f, 250.0f, 12.0f, 35.5f, GuardMode::TruePeak},
         R"({"mode":"truePeak","ceilingDb":-1.25,"releaseMs":250.0,"holdMs":12.0,"adaptivePercent":35.5})"},
        {"live", {}, R"({"ceilingDb":-0.445528,"releaseMs":60.0,"holdMs":0.0,"adaptivePercent":0.0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = compact(c.settings);
        EXPECT_EQ(text, c.text);
        auto back = peak_guard_settings_from_text(text, json::Extra::Refuse);
        ASSERT_TRUE(back.has_value()) << back.error().message();
        EXPECT_EQ(*back, c.settings);
        EXPECT_EQ(compact(*back), text);
    }
}

// A document that holds the record as one of its fields, as a preset's master does.
struct Outer {
    float level_db = 0.0f;
    PeakGuardSettings guard;
};
constexpr auto kOuter =
    json::record<Outer>("Outer", json::Extra::Refuse, json::required("level", &Outer::level_db),
                        json::defaulted("guard", &Outer::guard, peak_guard_settings_record(json::Extra::Refuse)));
// Differs from the record above only in how the nested guard treats unknown keys. The outer record
// refuses them in both, so skipping is a property of the inner record and is not inherited from
// the one around it.
constexpr auto kOpenOuter =
    json::record<Outer>("Outer", json::Extra::Refuse, json::required("level", &Outer::level_db),
                        json::defaulted("guard", &Outer::guard, peak_guard_settings_record(json::Extra::Skip)));

// Absent keys keep their defaults, so "{}" equals a default-constructed value, and an integer is
// accepted for a float field. An explicit "live" is readable although the writer omits it.
// Skipping applies to unknown keys alone: a known key given twice is an error in either mode, even
// when both values agree.
TEST(PeakGuardJson, Reading) {
    PeakGuardSettings ceiling_only;
    ceiling_only.ceiling_db = -3.0f;
    PeakGuardSettings true_peak;
    true_peak.mode = GuardMode::TruePeak;
    const struct Case {
        const char* name;
        const char* text;
        json::Extra extra;
        std::string error;  // empty: reads as `settings`
        // Has a default so that the error cases can leave it out; it is compared only when the
        // error text is empty.
        PeakGuardSettings settings{};
    } cases[] = {
        {"empty object", "{}", json::Extra::Refuse, "", {}},
        {"ceiling only", R"({"ceilingDb":-3})", json::Extra::Refuse, "", ceiling_only},
        {"mode live", R"({"mode":"live"})", json::Extra::Refuse, "", {}},
        {"mode true peak", R"({"mode":"truePeak"})", json::Extra::Refuse, "", true_peak},
        {"repeated key", R"({"holdMs":1,"holdMs":2})", json::Extra::Refuse, "duplicate field `holdMs`"},
        {"mode a number", R"({"mode":1})", json::Extra::Refuse,
         "invalid type: integer `1`, expected variant identifier"},
        {"mode unknown", R"({"mode":"loud"})", json::Extra::Refuse,
         "unknown variant `loud`, expected one of `live`, `truePeak`"},
        {"not an object", R"("guard")", json::Extra::Refuse,
         "invalid type: string \"guard\", expected struct PeakGuardSettings"},
        {"unknown key refused", R"({"knee":1})", json::Extra::Refuse,
         "unknown field `knee`, expected one of `mode`, `ceilingDb`, `releaseMs`, `holdMs`, `adaptivePercent`"},
        {"unknown key skipped", R"({"knee":1,"ceilingDb":-3})", json::Extra::Skip, "", ceiling_only},
        {"repeated key while skipping", R"({"mode":"live","mode":"live"})", json::Extra::Skip,
         "duplicate field `mode`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto own = peak_guard_settings_from_text(c.text, c.extra);
        // Wraps the case's text as the guard field, so "{}" becomes {"level":-2,"guard":{}}. Texts
        // that are not objects, such as the bare string, are wrapped the same way.
        const std::string nested_text = std::string(R"({"level":-2,"guard":)") + c.text + "}";
        auto nested = json::read_text(nested_text, [&](json::Value v) {
            return c.extra == json::Extra::Refuse ? kOuter.read(v) : kOpenOuter.read(v);
        });
        if (c.error.empty()) {
            ASSERT_TRUE(own.has_value()) << own.error().message();
            ASSERT_TRUE(nested.has_value()) << nested.error().message();
            EXPECT_EQ(*own, c.settings);
            EXPECT_EQ(nested->guard, c.settings);
            // The neighbouring field must come through intact, which shows that the nested reader
            // stops at the end of its own value.
            EXPECT_EQ(nested->level_db, -2.0f);
        } else {
            ASSERT_FALSE(own.has_value());
            ASSERT_FALSE(nested.has_value());
            // The nested message must be identical to the direct one: the outer record adds no
            // path or field name to it.
            EXPECT_EQ(own.error().message(), c.error);
            EXPECT_EQ(nested.error().message(), c.error);
        }
    }
}

}  // namespace
}  // namespace fx
