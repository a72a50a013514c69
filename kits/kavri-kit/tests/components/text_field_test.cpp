/*
 * Exercises a single-line text field through focus, typing and the ways editing can end, along
 * with its size and its accessibility node. FieldScene owns the edited string and the options, and
 * each frame() feeds in events, draws the field and stores the response. Focus takes two passes,
 * one to ask and one for the editor to take it, so tests that type or press keys go through that
 * sequence first. Whether Escape was consumed is read from the kit's event list after the field
 * has run.
 */
#include "kavri/components/text_field.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "components/region_scene.hpp"

namespace {

using kavri::ButtonSize;
using kavri::InputEvent;
using kavri::Key;
using kavri::KeyEvent;
using kavri::TextFieldResponse;

InputEvent key_event(Key k, bool pressed) { return KeyEvent{k, pressed, false, kavri::Modifiers::None}; }

// A field at (20, 20) in a 400-point region; the events of a pass, then
// whether an Escape was still left in the kit's list after the field ran.
struct FieldScene {
    region_test::RegionScene scene{800.0f, 600.0f, 400.0f};
    std::string text;
    // The options point at this object's own text member, so a copied FieldScene would still edit
    // the original's string.
    kavri::TextFieldOptions options{.height = std::nullopt,
                                    .font_size = std::nullopt,
                                    .id = "name",
                                    .text = &text,
                                    .hint = "Voice name",
                                    .accessible_name = std::nullopt};
    TextFieldResponse last;
    bool escape_left = false;

    TextFieldResponse frame(const std::vector<InputEvent>& events = {}) {
        scene.frame(events, [&] {
            last = kavri::show_text_field(scene.kit(), options);
            // Read in the same pass and after the field, since only then does the list show what
            // the field left behind.
            escape_left = scene.kit().events().key_pressed(Key::Escape);
        });
        return last;
    }
    // Press and release arrive in one pass, so the response describes the whole keystroke.
    TextFieldResponse press_key(Key k) { return frame({key_event(k, true), key_event(k, false)}); }
    // Focus asked for, then a pass in which the editor takes it.
    void focus() {
        // The request is withdrawn after one pass; left on, it would ask for the focus again in
        // every later pass and hide the end of editing.
        options.request_focus = true;
        frame();
        options.request_focus = false;
        frame();
    }
};

TEST(TextField, HeightBySizeAndAMinimumWidth) {
    struct Case {
        ButtonSize size;
        float width;
        float expected_height, expected_width;
    };
    // A width of 30 is raised to the minimum of 64, while 260 and 120 are kept as given. The
    // height depends on the size alone: 24, 28 or 34.
    for (const Case& c : {Case{ButtonSize::Small, 260.0f, 24.0f, 260.0f}, Case{ButtonSize::Medium, 30.0f, 28.0f, 64.0f},
                          Case{ButtonSize::Large, 120.0f, 34.0f, 120.0f}}) {
        FieldScene f;
        f.options.size = c.size;
        f.options.width = c.width;
        const TextFieldResponse r = f.frame();
        EXPECT_FLOAT_EQ(r.response.rect.height(), c.expected_height);
        EXPECT_FLOAT_EQ(r.response.rect.width(), c.expected_width);
    }
}

TEST(TextField, RequestedFocusThenTypedTextIsWrittenBack) {
    FieldScene f;
    f.options.request_focus = true;
    f.frame();
    f.options.request_focus = false;
    EXPECT_TRUE(f.frame().focused);
    const TextFieldResponse typed = f.frame({kavri::TextEvent{"Lead"}});
    EXPECT_TRUE(typed.changed);
    EXPECT_EQ(f.text, "Lead");
    // The flag belongs to the pass in which the text was edited; an idle pass reports no change
    // although the text is still there.
    EXPECT_FALSE(f.frame().changed);
}

TEST(TextField, EscapeEndsEditingAndIsConsumed) {
    FieldScene f;
    f.focus();
    ASSERT_TRUE(f.last.focused);
    f.frame({kavri::TextEvent{"Vox"}});
    const TextFieldResponse r = f.press_key(Key::Escape);
    EXPECT_FALSE(r.focused);
    EXPECT_FALSE(f.escape_left);
    // Escape gives up the focus but does not roll back what was typed.
    EXPECT_EQ(f.text, "Vox");
    // Without the focus, the next Escape is left to whatever surrounds the field.
    f.press_key(Key::Escape);
    EXPECT_TRUE(f.escape_left);
}

TEST(TextField, EnterEndsEditingForOneFrame) {
    FieldScene f;
    f.focus();
    const TextFieldResponse r = f.press_key(Key::Enter);
    EXPECT_TRUE(r.ended_by_enter);
    EXPECT_FALSE(r.focused);
    // The flag lasts a single pass, so a caller that acts on it acts once.
    EXPECT_FALSE(f.frame().ended_by_enter);
}

TEST(TextField, ClickElsewhereEndsEditingWithoutEnter) {
    FieldScene f;
    f.focus();
    // The click draws through its own callback instead of frame(), so last has to be assigned
    // here. The point lies well outside the field, which starts at (20, 20) in a region 400 points
    // wide.
    f.scene.click({600.0f, 500.0f}, [&] { f.last = kavri::show_text_field(f.scene.kit(), f.options); });
    EXPECT_FALSE(f.last.focused);
    EXPECT_FALSE(f.last.ended_by_enter);
}

TEST(TextField, NodeNamedByTheAccessibleNameOrTheHint) {
    FieldScene f;
    f.text = "Lead Vox";
    f.frame();
    const kavri::AccessNode* node = f.scene.node(kavri::AccessRole::TextInput);
    ASSERT_NE(node, nullptr);
    // With no accessible name the hint serves as the label, while the typed text is reported
    // separately as the value.
    EXPECT_EQ(node->label, "Voice name");
    EXPECT_EQ(node->value, "Lead Vox");
    f.options.accessible_name = "Save as";
    f.frame();
    // The node is looked up again because the label belongs to the new pass.
    EXPECT_EQ(f.scene.node(kavri::AccessRole::TextInput)->label, "Save as");
}

}  // namespace
