/*
 * Checks the small records that dialogs and text fields keep in a KitContext between passes. Each
 * test writes or reports its starting state into a KitContext of its own, calls one helper, then
 * reads the result back through the same context, so no test depends on another's entries. The
 * records are found by KitId, and an id derived with a suffix keeps several records of one dialog
 * apart. For text fields the shared state is the list of access nodes instead, which must already
 * hold the field's node when the helper runs.
 */
#include "kavri/dialogs/state_records.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kavri/kit_context.hpp"

namespace kavri {
namespace {

const KitId kId = KitId::of("row").with("smooth");

TEST(StateRecords, SmoothTowardStepsByTheClampedPause) {
    struct Case {
        const char* name;
        std::optional<SmoothedValue> stored;
        float target;
        double now;
        bool rising;
        float expected;
    };
    // One frame of 0.016 s at the rising rate closes 1 − e^(−0.288), about 0.25, of the gap. From
    // 0.5 towards 1 that is 0.125, so the expected value is about 0.625.
    const float half_step = 0.5f + 0.5f * (1.0f - std::exp(-18.0f * 0.016f));
    // The two cases near the target have no elapsed time, so only the snap can move them: a gap of
    // 0.003 is closed at once, while 0.005 stays at 0.995.
    const Case cases[] = {
        {"first appearance takes the target", std::nullopt, 1.0f, 3.0, true, 1.0f},
        // A pause of 1 s counts as 0.08 s: 1 − e^(−18 × 0.08) rising, 1 − e^(−13 × 0.08) falling.
        {"long pause rising", SmoothedValue{2.0, 0.0f}, 1.0f, 3.0, true, 1.0f - std::exp(-1.44f)},
        {"long pause falling", SmoothedValue{2.0, 1.0f}, 0.0f, 3.0, false, std::exp(-1.04f)},
        {"one frame rising", SmoothedValue{3.0, 0.5f}, 1.0f, 3.016, true, half_step},
        {"0.003 from the target snaps", SmoothedValue{3.0, 0.997f}, 1.0f, 3.0, true, 1.0f},
        {"0.005 from the target moves on", SmoothedValue{3.0, 0.995f}, 1.0f, 3.0, true, 0.995f},
        {"a clock going back stands still", SmoothedValue{3.0, 0.4f}, 1.0f, 2.0, true, 0.4f},
        {"a NaN time counts as 0", SmoothedValue{0.0, 0.4f}, 1.0f, NAN, true, 0.4f},
        {"a NaN target counts as 0", std::nullopt, NAN, 1.0, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitContext context;
        // Without a stored value the entry stays missing, which is what makes the call a first
        // appearance.
        if (c.stored) write_ui_state(context, kId, *c.stored);
        EXPECT_NEAR(smooth_toward(context, kId, c.target, c.now, c.rising), c.expected, 1e-6f);
        const auto stored = read_ui_state<SmoothedValue>(context, kId);
        ASSERT_TRUE(stored.has_value());
        // The time is renewed even when the clock went back: a stored 3.0 becomes 2.0, so the next
        // pause is measured from the new time.
        EXPECT_EQ(stored->time, std::isfinite(c.now) ? c.now : 0.0);
        EXPECT_NEAR(stored->value, c.expected, 1e-6f);
    }
}

TEST(StateRecords, ClearShortcutFilterRemovesBothEntriesOfItsDialogOnly) {
    KitContext context;
    const KitId dialog = KitId::of("shortcuts");
    const KitId other = KitId::of("other-shortcuts");
    for (const KitId id : {dialog, other}) {
        write_ui_state(context, shortcut_query_id(id), ShortcutQuery{"undo"});
        write_ui_state(context, shortcut_category_id(id), ShortcutCategory{2});
    }
    clear_shortcut_filter(context, dialog);
    EXPECT_FALSE(read_ui_state<ShortcutQuery>(context, shortcut_query_id(dialog)));
    EXPECT_FALSE(read_ui_state<ShortcutCategory>(context, shortcut_category_id(dialog)));
    // Reading through the result needs the entry to be present, so this relies on the other
    // dialog's record having survived the clear.
    EXPECT_EQ(read_ui_state<ShortcutQuery>(context, shortcut_query_id(other))->text, "undo");
    EXPECT_EQ(read_ui_state<ShortcutCategory>(context, shortcut_category_id(other))->group, 2u);
    EXPECT_EQ(shortcut_query_id(dialog), dialog.with("dk-sc-query"));
    EXPECT_EQ(shortcut_category_id(dialog), dialog.with("dk-sc-cat"));
}

TEST(StateRecords, TextFieldAccessibilityFillsTheFieldsNode) {
    struct Case {
        const char* name;
        TextFieldAccess access;
        std::string_view value;
        std::string expected_value;
        std::string expected_hint;
    };
    // The secret "pé9" is four bytes in UTF-8 but three characters, so three marks are expected. A
    // hint of nullopt becomes an empty string in the node.
    const Case cases[] = {
        {"single line with a hint", {TextFieldKind::SingleLine, "Filter shortcuts or keys…"}, "undo", "undo",
         "Filter shortcuts or keys…"},
        {"multi-line without a hint", {TextFieldKind::MultiLine, std::nullopt}, "a\nb", "a\nb", ""},
        {"a secret shows one mark per character", {TextFieldKind::Secret, "Token"}, "pé9", "•••", "Token"},
    };
    const KitId field = KitId::of("name-field");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitContext context;
        // The other node is reported first, so the field's node is at index 1 and must be found by
        // its id, not by its position.
        context.report_access_node({KitId::of("other"), AccessRole::Button, "OK", "", false, true, {}});
        context.report_access_node({field, AccessRole::TextInput, "Name", "", false, true, {}});
        publish_text_field_accessibility(context, field, c.value, c.access);
        const AccessNode& node = context.access_nodes()[1];
        EXPECT_EQ(node.value, c.expected_value);
        EXPECT_EQ(node.hint, c.expected_hint);
        EXPECT_EQ(node.label, "Name");
        EXPECT_EQ(context.access_nodes()[0].value, "");
    }
    // A field that reported no node in this pass gets none.
    KitContext context;
    publish_text_field_accessibility(context, field, "x", {});
    EXPECT_TRUE(context.access_nodes().empty());
}

TEST(StateRecords, StoreDecisionStateReplacesThePromptsRecord) {
    KitContext context;
    const KitId prompt = KitId::of("unsaved-prompt");
    store_decision_state(context, prompt, {DecisionStateKind::Busy, "Saving changes…"});
    store_decision_state(context, prompt, {DecisionStateKind::Failed, "disk full"});
    EXPECT_EQ(read_ui_state<DecisionState>(context, prompt), (DecisionState{DecisionStateKind::Failed, "disk full"}));
}

}  // namespace
}  // namespace kavri
