#include "app/views/shell/shortcuts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "app/views/shell/root_view.hpp"
#include "kavri/menu/menu.hpp"
#include "views/shell/shell_fixture.hpp"

namespace app::views {
namespace {

using namespace app::views::testing;
using kavri::Key;
using kavri::Modifiers;

struct ShortcutFixture : ShellFixture {
    std::vector<kavri::KeyEvent> left_over;  // key presses no shortcut consumed
    // One pass: the shortcuts, then `after` as a widget drawn later would.
    void press(const std::vector<kavri::InputEvent>& events, const std::function<void()>& after = {}) {
        frame(events, [&] {
            handle_shortcuts(kit(), view, state, actions);
            left_over.clear();
            for (const kavri::InputEvent& e : kit().events().events()) {
                if (const auto* k = std::get_if<kavri::KeyEvent>(&e); k && k->pressed) left_over.push_back(*k);
            }
            if (after) after();
        });
    }
};

std::vector<std::string> kinds(const AppActionList& actions) {
    std::vector<std::string> out;
    for (const AppAction& a : actions) {
        if (const auto* t = std::get_if<action::AuditionPitch>(&a))
            out.push_back("tone " + std::to_string(t->pitch));
        else if (std::holds_alternative<action::TransportPlay>(a))
            out.push_back("play");
        else if (std::holds_alternative<action::TransportStop>(a))
            out.push_back("stop");
        else if (std::holds_alternative<action::Save>(a))
            out.push_back("save");
        else if (std::holds_alternative<action::Canvas>(a))
            out.push_back("canvas");
        else
            out.push_back("#" + std::to_string(a.index()));
    }
    return out;
}

TEST(Shortcuts, TheTable) {
    const Modifiers ctrl = Modifiers::Ctrl;
    struct Case {
        const char* name;
        std::function<void(ShortcutFixture&)> setup;
        std::vector<kavri::InputEvent> events;
        std::vector<std::string> queued;
        std::size_t left_over;  // key presses still in the list after the shortcuts
        std::function<void(const ShortcutFixture&)> check;
    };
    const auto zoomed = [](ShortcutFixture& f) {
        f.state.canvas_viewport.time_zoom = 3.0;
        f.state.canvas_viewport.scroll_start = 2.0;
        f.state.canvas_viewport.row_height = 30.0f;
    };
    const auto fitted = [](const ShortcutFixture& f) {
        EXPECT_EQ(f.state.canvas_viewport.time_zoom, 1.0);
        EXPECT_EQ(f.state.canvas_viewport.scroll_start, 0.0);
        EXPECT_EQ(f.state.canvas_viewport.row_height, 22.0f);
    };
    const auto three_notes = [](ShortcutFixture& f) { f.use_clip({{10, 60.0f}, {11, 62.0f}, {12, 64.0f}}); };
    const auto selected = [](std::set<NoteId> ids) {
        return [ids](const ShortcutFixture& f) { EXPECT_EQ(f.state.note_selection, ids); };
    };
    const Case cases[] = {
        {"with the settings sheet open Space queues nothing",
         [](ShortcutFixture& f) {
             f.view.audio_loaded = true;
             f.state.settings_open = true;
         },
         {key(Key::Space)},
         {},
         1,
         {}},
        {"with the start screen open Space queues nothing",
         [](ShortcutFixture& f) {
             f.view.audio_loaded = true;
             f.state.start_screen_open = true;
         },
         {key(Key::Space)},
         {},
         1,
         {}},
        {"Space plays, Shift+Space too",
         [](ShortcutFixture& f) { f.view.audio_loaded = true; },
         {key(Key::Space, Modifiers::Shift)},
         {"play"},
         0,
         {}},
        {"Ctrl+Z with nothing to undo is consumed and queues nothing", {}, {key(Key::Z, ctrl)}, {}, 0, {}},
        {"Ctrl+Shift+Z with nothing to redo ends the dispatch",
         {},
         {key(Key::Z, ctrl | Modifiers::Shift), key(Key::S, ctrl)},
         {},
         1,
         {}},
        {"Enter with no take is consumed and F still fits the view",
         zoomed,
         {key(Key::Enter), key(Key::F)},
         {},
         0,
         fitted},
        {"one shortcut per pass: Ctrl+S wins over Enter",
         [](ShortcutFixture& f) { f.view.audio_loaded = true; },
         {key(Key::Enter), key(Key::S, ctrl)},
         {"save"},
         1,
         {}},
        {"a plain key does not match with Ctrl held",
         [](ShortcutFixture& f) { f.view.audio_loaded = true; },
         {key(Key::Enter, ctrl)},
         {},
         1,
         {}},
        {"Left without a selection selects the last note and sounds it",
         three_notes,
         {key(Key::Left)},
         {"tone 64.000000"},
         0,
         selected({12})},
        {"Right at the last note keeps it",
         [&](ShortcutFixture& f) {
             three_notes(f);
             f.state.note_selection = {12};
         },
         {key(Key::Right)},
         {"tone 64.000000"},
         0,
         selected({12})},
        {"Right from the smallest selected id",
         [&](ShortcutFixture& f) {
             three_notes(f);
             f.state.note_selection = {11, 12};
         },
         {key(Key::Right)},
         {"tone 64.000000"},
         0,
         selected({12})},
        {"Right on a clip without notes is consumed and selects nothing",
         [](ShortcutFixture& f) { f.use_clip({}); },
         {key(Key::Right)},
         {},
         0,
         selected({})},
        {"Ctrl+A selects every note", three_notes, {key(Key::A, ctrl)}, {}, 0, selected({10, 11, 12})},
        {"with no clip 0 still resets the viewport", zoomed, {key(Key::Num0)}, {}, 0, fitted},
        {"with no clip Z does nothing",
         zoomed,
         {key(Key::Z)},
         {},
         0,
         [](const ShortcutFixture& f) { EXPECT_EQ(f.state.canvas_viewport.time_zoom, 3.0); }},
        {"Z frames the selected note",
         [&](ShortcutFixture& f) {
             three_notes(f);
             f.state.note_selection = {11};
         },
         {key(Key::Z)},
         {},
         0,
         [](const ShortcutFixture& f) { EXPECT_GT(f.state.canvas_viewport.time_zoom, 1.0); }},
        {"H picks the pan tool",
         {},
         {key(Key::H)},
         {},
         0,
         [](const ShortcutFixture& f) { EXPECT_EQ(f.state.canvas_tool, CanvasTool::Pan); }},
        {"Equals zooms time by 1.35",
         {},
         {key(Key::Equals)},
         {},
         0,
         [](const ShortcutFixture& f) { EXPECT_NEAR(f.state.canvas_viewport.time_zoom, 1.35, 1e-9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutFixture f;
        if (c.setup) c.setup(f);
        f.press(c.events);
        EXPECT_EQ(kinds(f.actions), c.queued);
        EXPECT_EQ(f.left_over.size(), c.left_over);
        if (c.check) c.check(f);
    }
}

TEST(Shortcuts, ArrowNudgesStayWithinTheRangeAndShiftComesFirst) {
    struct Case {
        const char* name;
        kavri::InputEvent press;
        std::vector<float> pitches;  // of notes 10 and 11 afterwards
    };
    const Case cases[] = {
        {"Up stops at 96", key(Key::Up), {96.0f, 61.0f}},
        {"Down by a semitone", key(Key::Down), {94.5f, 59.0f}},
        {"Alt+Up by a tenth", key(Key::Up, Modifiers::Alt), {95.6f, 60.1f}},
        {"Shift+Alt+Up by a hundredth", key(Key::Up, Modifiers::Shift | Modifiers::Alt), {95.51f, 60.01f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutFixture f;
        f.use_clip({{10, 95.5f}, {11, 60.0f}, {12, 50.0f}});
        f.state.note_selection = {10, 11};
        f.press({c.press});
        ASSERT_EQ(f.actions.size(), 2u);
        EXPECT_FLOAT_EQ(std::get<action::AuditionPitch>(f.actions[0]).pitch, c.pitches[0]);
        const auto* set = std::get_if<kavri_pitch::SetPitches>(&std::get<action::Canvas>(f.actions[1]).event);
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(set->commit);
        ASSERT_EQ(set->pitches.size(), 2u);
        EXPECT_EQ(set->pitches[0].id, 10u);
        EXPECT_FLOAT_EQ(set->pitches[0].pitch, c.pitches[0]);
        EXPECT_EQ(set->pitches[1].id, 11u);
        EXPECT_FLOAT_EQ(set->pitches[1].pitch, c.pitches[1]);
    }
}

TEST(Shortcuts, ATextFieldKeepsItsLetters) {
    ShortcutFixture f;
    f.use_clip({{10, 60.0f}});
    f.state.note_selection = {10};
    char name[32] = "";
    kavri::Rect field;
    const auto draw_field = [&] {
        ImGui::SetCursorScreenPos({100, 100});
        ImGui::InputText("##preset-name", name, sizeof name);
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        field = {a.x, a.y, b.x, b.y};
    };
    f.press({}, draw_field);
    const kavri::Point at = centre(field);
    f.press({move_to(at)}, draw_field);
    f.press({press_at(at)}, draw_field);
    f.press({release_at(at)}, draw_field);
    f.press({}, draw_field);
    const double zoom = f.state.canvas_viewport.time_zoom;
    f.press({key(Key::Z), kavri::TextEvent{"z"}}, draw_field);
    f.press({}, draw_field);
    EXPECT_EQ(std::string(name), "z");
    EXPECT_EQ(f.state.canvas_viewport.time_zoom, zoom);
    EXPECT_TRUE(f.actions.empty());
}

TEST(Shortcuts, AnOpenMenuKeepsTheArrowKeys) {
    ShortcutFixture f;
    f.use_clip({{10, 60.0f}, {11, 62.0f}});
    kavri::MenuButtonResult menu;
    const auto draw_menu = [&] {
        kavri::show_menu_bar([&] {
            menu = kavri::show_menu_button("M", [&] { kavri::add_menu_item(f.kit(), kavri::new_text_label("Row")); });
        });
    };
    // Closed, Right selects the first note.
    f.press({key(Key::Right)}, draw_menu);
    ASSERT_EQ(f.state.note_selection, std::set<NoteId>{10});
    ASSERT_EQ(f.actions.size(), 1u);
    const kavri::Point at = centre(menu.response.rect);
    f.press({move_to(at), press_at(at)}, draw_menu);
    f.press({release_at(at)}, draw_menu);
    f.press({}, draw_menu);
    ASSERT_TRUE(menu.shown);
    // Open, the menu takes it.
    f.press({key(Key::Right)}, draw_menu);
    EXPECT_EQ(f.state.note_selection, std::set<NoteId>{10});
    EXPECT_EQ(f.actions.size(), 1u);
    EXPECT_EQ(f.left_over.size(), 1u);
}

TEST(Shortcuts, TheMainWindowRunsThemInItsPass) {
    ShortcutFixture f;
    const std::optional<Notice> no_notice;
    f.view.notice = &no_notice;
    AppActionList returned;
    f.frame({key(Key::S, Modifiers::Ctrl)}, [&] { returned = show_main_window(f.kit(), f.view, f.state); });
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<action::Save>(returned[0]));
}

TEST(Shortcuts, AConsumedSpaceTakesTheFocusAway) {
    ShortcutFixture f;
    f.view.audio_loaded = true;
    const kavri::KitId button = kavri::KitId::of("a focused button");
    f.kit().focus().request(button);
    f.press({key(Key::L)});
    EXPECT_TRUE(f.kit().focus().has(button));
    f.press({key(Key::Space)});
    EXPECT_FALSE(f.kit().focus().focused().has_value());
}

}  // namespace
}  // namespace app::views
