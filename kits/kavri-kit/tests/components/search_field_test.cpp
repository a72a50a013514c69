/*
 * Runs a search field in a headless ImGui context, feeding it synthetic input one pass at a time
 * and checking the edited text, reported changes, accessibility nodes and keyboard focus. A scene
 * owns the text that the field edits through a pointer, so tests can read or preset it between
 * passes. Drawing a pass stores the field's response, and later steps take the rectangle to click
 * from it. At least one pass must therefore come before pointer input aimed at the response. Focus
 * is checked after further empty passes, once the editor has had time to take or lose it.
 */
#include "kavri/components/search_field.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::Point;
using kavri::Rect;

struct SearchScene {
    kavri::testing::HeadlessContext headless{600.0f, 200.0f};
    std::string text;
    float width = 240.0f;
    float room = 0.0f;  // > 0: the field sits in a region this wide
    std::optional<std::string_view> name;
    // Counts the passes that reported a change, not the characters typed.
    int changes = 0;
    kavri::SearchFieldResponse last;

    kavri::KitContext& kit() { return headless.kit(); }
    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::theme_for_appearance({true, false, kavri::Appearance::Dark, {}}, kit()),
                                     kit());
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            if (room > 0.0f) {
                // ImGui reads the window padding in BeginChild, so it can be popped straight after
                // and does not reach what is drawn inside. With zero padding the child's content
                // is exactly `room` wide.
                ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
                ImGui::BeginChild("room", {room, 40.0f});
                ImGui::PopStyleVar();
            }
            kavri::SearchField field;
            field.width = width;
            field.id = "find";
            field.text = &text;
            field.hint = "Search shortcuts";
            field.clear_label = "Clear search";
            field.accessible_name = name;
            field.shortcut_hint = "Ctrl+F";
            last = kavri::show_search_field(field);
            if (room > 0.0f) {
                ImGui::EndChild();
            }
            changes += last.changed ? 1 : 0;
        });
    }
    bool has_node(const std::string& label) {
        for (const auto& n : kit().access_nodes()) {
            if (n.label == label) {
                return true;
            }
        }
        return false;
    }
    // Clicks into the editor and lets ImGui activate it.
    void focus_by_click() {
        // The first pass gives `last` a rectangle to aim at. Move, press and release then go in
        // separate passes, so the pointer is already over the field when the press arrives.
        frame();
        const Point p = centre(last.response.rect);
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
        frame();
    }
};

TEST(SearchField, TypingEditsTheCallersTextAndReportsChanged) {
    SearchScene scene;
    scene.focus_by_click();
    EXPECT_TRUE(scene.last.focused);
    scene.frame({kavri::TextEvent{"mel"}});
    EXPECT_EQ(scene.text, "mel");
    EXPECT_EQ(scene.changes, 1);
}

TEST(SearchField, TheClearButtonNeedsTextAndWidth) {
    struct Case {
        const char* name;
        float width;
        std::string text;
        bool shown;
    };
    const Case cases[] = {
        {"text at 240", 240.0f, "abc", true},
        {"no text", 240.0f, "", false},
        {"text in 50 points", 50.0f, "abc", false},
        {"text in 52 points", 52.0f, "abc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchScene scene;
        // Narrow cases are also confined by a region: 50 gives a room of 50, while 240 gives 0,
        // which frame() takes as no region. The cases put the limit for the button between 50 and
        // 52 points.
        scene.room = c.width < 72.0f ? c.width : 0.0f;
        scene.width = c.width;
        scene.text = c.text;
        scene.frame();
        EXPECT_EQ(scene.has_node("Clear search"), c.shown);
    }
}

TEST(SearchField, TheClearButtonEmptiesTheTextAndKeepsTheEditorFocused) {
    SearchScene scene;
    scene.focus_by_click();
    scene.frame({kavri::TextEvent{"abc"}});
    scene.frame();
    // The button's centre is 14 points in from the right edge and 14 below the top, here (246,
    // 34).
    const Point clear{20.0f + 240.0f - 14.0f, 20.0f + 14.0f};
    scene.frame({move_to(clear)});
    scene.frame({press_at(clear)});
    scene.frame({release_at(clear)});
    EXPECT_EQ(scene.text, "");
    // The focus has to outlast the click by two passes, not just hold in the pass of the release.
    scene.frame();
    scene.frame();
    EXPECT_TRUE(scene.last.focused);
    // The editor starts afresh: typing appends to the empty text.
    scene.frame({kavri::TextEvent{"x"}});
    EXPECT_EQ(scene.text, "x");
}

TEST(SearchField, EscapeClearsThenGivesUpTheFocus) {
    SearchScene scene;
    scene.focus_by_click();
    scene.frame({kavri::TextEvent{"abc"}});
    // Taken after typing, so the later checks count just the changes made by Escape.
    const int before = scene.changes;
    scene.frame({key_press(Key::Escape)});
    EXPECT_EQ(scene.text, "");
    EXPECT_EQ(scene.changes, before + 1);
    scene.frame();
    scene.frame();
    EXPECT_TRUE(scene.last.focused);
    // The text is already empty, so this Escape drops the focus and reports no second change.
    scene.frame({key_press(Key::Escape)});
    scene.frame();
    EXPECT_FALSE(scene.last.focused);
    EXPECT_EQ(scene.changes, before + 1);
}

TEST(SearchField, EscapeIsLeftToARunningComposition) {
    SearchScene scene;
    scene.focus_by_click();
    scene.frame({kavri::TextEvent{"ab"}});
    // The update leaves "ka" in composition, so the Escape that follows belongs to it: the
    // committed "ab" and the focus both stay.
    scene.frame({kavri::CompositionEvent{kavri::CompositionEvent::Phase::Update, "ka"}});
    scene.frame({key_press(Key::Escape)});
    EXPECT_EQ(scene.text, "ab");
    scene.frame();
    scene.frame();
    EXPECT_TRUE(scene.last.focused);
    EXPECT_EQ(scene.text, "ab");
}

TEST(SearchField, TheAccessibilityNodeCarriesTheNameOrTheHint) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named);
        SearchScene scene;
        if (named) {
            scene.name = "Filter the shortcut list";
        }
        scene.frame();
        EXPECT_TRUE(scene.has_node(named ? "Filter the shortcut list" : "Search shortcuts"));
    }
}

}  // namespace
