/*
 * Checks how the dialog builder functions treat empty and unusable arguments. Each setter takes a
 * dialog value and returns the changed one, so the tests chain calls and compare the results
 * without drawing anything. The common rule is that an unusable argument leaves the earlier value
 * in place: an empty detail value, an empty label or a width that is not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "kavri/dialogs/about_dialog.hpp"
#include "kavri/dialogs/decision_dialog.hpp"
#include "kavri/dialogs/sheet.hpp"

namespace kavri {
namespace {

TEST(BuilderSetters, AboutDetailNeedsOnlyAValue) {
    const AboutDialog base = new_about_dialog("sorvint", "Sorvint", "1.0.0", "");
    struct Case {
        const char* name;
        std::string label, value;
        // No value here means that the dialog should have no detail record at all, which differs
        // from a record with an empty label.
        std::optional<std::string> expected_label;
    };
    const Case cases[] = {
        {"label and value", "Preset folder", "/home/u/presets", "Preset folder"},
        {"empty label", "", "/home/u/presets", ""},
        {"empty value keeps the record", "Preset folder", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AboutDialog out = about_with_detail(base, c.label, c.value);
        ASSERT_EQ(out.extra.has_value(), c.expected_label.has_value());
        if (out.extra) {
            EXPECT_EQ(out.extra->label, *c.expected_label);
            EXPECT_EQ(out.extra->value, c.value);
        }
    }
    // An empty value drops the whole call, so the label "Other" must not be combined with the old
    // "/a".
    const AboutDialog kept = about_with_detail(about_with_detail(base, "Folder", "/a"), "Other", "");
    EXPECT_EQ(kept.extra->value, "/a");
}

TEST(BuilderSetters, DecisionLabelsIgnoreEmptyTexts) {
    using Setter = std::function<DecisionDialog(DecisionDialog, std::string)>;
    using Field = std::optional<std::string> DecisionDialog::*;
    struct Case {
        const char* name;
        Setter set;
        Field field;
    };
    // The letters do not follow the order of the buttons: a sets save_label, b sets keep_label and
    // c sets discard_label.
    const Case cases[] = {
        {"primary", dialog_with_text_a, &DecisionDialog::save_label},
        {"secondary", dialog_with_text_c, &DecisionDialog::discard_label},
        {"cancel", dialog_with_text_b, &DecisionDialog::keep_label},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three states are checked for each setter: a text is stored, an empty text leaves an
        // unset field unset, and an empty text does not erase one set before.
        EXPECT_EQ(c.set(DecisionDialog{}, "Keep editing").*c.field, "Keep editing");
        EXPECT_EQ(c.set(DecisionDialog{}, "").*c.field, std::nullopt);  // the dialog's default stays
        EXPECT_EQ(c.set(c.set(DecisionDialog{}, "Save and quit"), "").*c.field, "Save and quit");
    }
    // Each setter writes its own field only.
    const DecisionDialog primary = dialog_with_text_a(DecisionDialog{}, "Save it first");
    EXPECT_EQ(primary.discard_label, std::nullopt);
    EXPECT_EQ(primary.keep_label, std::nullopt);
}

TEST(BuilderSetters, SheetWidthHasAFloorAndIgnoresNonFiniteWidths) {
    SheetSpec base;
    // This differs from the floor of 240, so a kept width cannot be mistaken for a raised one.
    base.width = 496.0f;
    struct Case {
        const char* name;
        float width;
        float expected;
    };
    const Case cases[] = {
        {"below the floor", 100.0f, 240.0f},
        {"wide", 600.0f, 600.0f},
        {"NaN keeps", std::numeric_limits<float>::quiet_NaN(), 496.0f},
        {"infinity keeps", std::numeric_limits<float>::infinity(), 496.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialog_with_width(base, c.width).width, c.expected);
    }
}

}  // namespace
}  // namespace kavri
