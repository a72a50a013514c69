/*
 * Pins down which key presses the window's shortcuts consume, which actions they queue and how
 * they change the selection, tool and viewport. Most tests go through ShortcutFixture::press(),
 * which runs handle_shortcuts() before any widget is drawn and then records the presses it left in
 * the event list. Further tests cover the contest for keys with a text field and an open menu, and
 * the last two hold the menu hints and the shortcut sheet to what the keys really do.
 */
#include "app/views/shell/shortcuts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/i18n/app_texts.hpp"
#include "app/views/menus/app_menus.hpp"
#include "app/views/shell/dialogs.hpp"
#include "app/views/shell/root_view.hpp"
#include "kavri/buttons.hpp"
#include "kavri/menu/menu.hpp"
#include "views/shell/shell_fixture.hpp"

namespace app::views {
namespace {

using namespace app::views::testing;
using kavri::Key;
using kavri::Modifiers;

// The left-over presses are what a widget drawn later in the same pass could still react to, so an
// empty list means that the shortcuts took every key.
struct ShortcutFixture : ShellFixture {
    std::vector<kavri::KeyEvent> left_over;  // key presses no shortcut consumed
    // One pass: the shortcuts, then `after` as a widget drawn later would.
    void press(const std::vector<kavri::InputEvent>& events, const std::function<void()>& after = {}) {
        frame(events, [&] {
            handle_shortcuts(kit(), view, state, actions);
            // Cleared on each pass, so the list describes the latest pass only, whereas the
            // actions pile up until a test clears them.
            left_over.clear();
            for (const kavri::InputEvent& e : kit().events().events()) {
                // Releases and text events are passed over, so only key presses are counted.
                if (const auto* k = std::get_if<kavri::KeyEvent>(&e); k && k->pressed) left_over.push_back(*k);
            }
            if (after) after();
        });
    }
};

// Turns actions into short words that the table can compare and a failure can print. A pitch is
// written with six decimals, so 64 becomes "tone 64.000000", and an action without a word of its
// own shows as # and its index.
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
    // Each value differs from what fitted() expects (3.0 against 1.0, 2.0 against 0.0, 30 against
    // 22), so a shortcut that leaves the viewport alone cannot pass for a fit.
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
    // The notes fill 0–1, 1–2 and 2–3 seconds, so order in time and order by id agree.
    const auto three_notes = [](ShortcutFixture& f) { f.use_clip({{10, 60.0f}, {11, 62.0f}, {12, 64.0f}}); };
    // The ids are captured by value because the returned check runs long after this parameter is
    // gone.
    const auto selected = [](std::set<NoteId> ids) {
        return [ids](const ShortcutFixture& f) { EXPECT_EQ(f.state.note_selection, ids); };
    };
    // Rows with two presses show the order of dispatch. Ctrl+S is served although Enter came first
    // in the events, and Enter is then left over. Ctrl+Shift+Z ends the pass even with nothing to
    // redo, so the Ctrl+S beside it stays in the list. Enter without a take is consumed but lets F
    // act in the same pass.
    const Case cases[] = {
        {"with the settings sheet open Space queues nothing",
         [](ShortcutFixture& f) {
             // With audio loaded Space would otherwise play, so the empty queue is due to the open
             // sheet. The press is also left over, so it remains available to the sheet.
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
             // Note 12 is the last one: Right has nowhere to go, yet the key is consumed and the
             // note sounds again.
             three_notes(f);
             f.state.note_selection = {12};
         },
         {key(Key::Right)},
         {"tone 64.000000"},
         0,
         selected({12})},
        {"Right from the smallest selected id",
         [&](ShortcutFixture& f) {
             // The step starts at 11 and lands on 12, and the selection of two shrinks to that one
             // note.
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
             // Note 11 covers one second of a clip of three, so framing it has to zoom in; the
             // check asks only for more than 1.0 and leaves the margin around the note open.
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
        // A new fixture for each row keeps selections, zoom and queued actions from leaking into
        // the next. Setup and check may be empty and are then skipped.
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
    // Steps are 1, 0.1 with Alt and 0.01 with Shift, and Shift decides when both are held. The
    // upper limit applies to each note by itself: Up takes 95.5 to 96 instead of 96.5 while 60
    // still moves the full semitone to 61, so the distance between them shrinks.
    const Case cases[] = {
        {"Up stops at 96", key(Key::Up), {96.0f, 61.0f}},
        {"Down by a semitone", key(Key::Down), {94.5f, 59.0f}},
        {"Alt+Up by a tenth", key(Key::Up, Modifiers::Alt), {95.6f, 60.1f}},
        {"Shift+Alt+Up by a hundredth", key(Key::Up, Modifiers::Shift | Modifiers::Alt), {95.51f, 60.01f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutFixture f;
        // Note 12 is in the clip but not selected, so it must be missing from the pitches that are
        // set.
        f.use_clip({{10, 95.5f}, {11, 60.0f}, {12, 50.0f}});
        f.state.note_selection = {10, 11};
        f.press({c.press});
        // One press queues two actions in a fixed order: first the tone, at the new pitch of the
        // first selected note, then the canvas event that sets both pitches. The size is asserted
        // because the lines below index into the list.
        ASSERT_EQ(f.actions.size(), 2u);
        EXPECT_FLOAT_EQ(std::get<action::AuditionPitch>(f.actions[0]).pitch, c.pitches[0]);
        const auto* set = std::get_if<kavri_pitch::SetPitches>(&std::get<action::Canvas>(f.actions[1]).event);
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(set->commit);
        // Two entries for a clip of three notes: only the selected ones are changed, in the order
        // of their ids.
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
    // With this note selected Z would zoom to it, so an unchanged zoom later on shows that the
    // field kept the key.
    f.state.note_selection = {10};
    char name[32] = "";
    kavri::Rect field;
    const auto draw_field = [&] {
        ImGui::SetCursorScreenPos({100, 100});
        ImGui::InputText("##preset-name", name, sizeof name);
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        field = {a.x, a.y, b.x, b.y};
    };
    // The first pass only lays out the field, since its rectangle has to be known before the
    // pointer can aim at it.
    f.press({}, draw_field);
    const kavri::Point at = centre(field);
    f.press({move_to(at)}, draw_field);
    // Press and release go in separate passes to give the field the focus. The shortcuts run
    // before the field is drawn, so what they can know of that focus comes from an earlier pass.
    f.press({press_at(at)}, draw_field);
    f.press({release_at(at)}, draw_field);
    f.press({}, draw_field);
    const double zoom = f.state.canvas_viewport.time_zoom;
    // The letter is sent both as a key press and as text: the first is what a shortcut would
    // match, the second is what the field enters.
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
    // The result is kept outside the callback because the button's rectangle and the shown flag
    // are read between passes.
    const auto draw_menu = [&] {
        kavri::show_menu_bar([&] {
            menu = kavri::show_menu_button("M", [&] { kavri::add_menu_item(f.kit(), kavri::new_text_label("Row")); });
        });
    };
    // Closed, Right selects the first note.
    f.press({key(Key::Right)}, draw_menu);
    // Right with nothing selected starts at the first note, where Left starts at the last, and the
    // one queued action is the baseline for the count after the menu opens.
    ASSERT_EQ(f.state.note_selection, std::set<NoteId>{10});
    ASSERT_EQ(f.actions.size(), 1u);
    const kavri::Point at = centre(menu.response.rect);
    f.press({move_to(at), press_at(at)}, draw_menu);
    f.press({release_at(at)}, draw_menu);
    f.press({}, draw_menu);
    // Without this check the final comparison could pass or fail for a menu that never opened.
    ASSERT_TRUE(menu.shown);
    // Open, the menu takes it.
    f.press({key(Key::Right)}, draw_menu);
    // Selection and action count are unchanged from the closed case, and the press is still in the
    // list for the menu to use.
    EXPECT_EQ(f.state.note_selection, std::set<NoteId>{10});
    EXPECT_EQ(f.actions.size(), 1u);
    EXPECT_EQ(f.left_over.size(), 1u);
}

TEST(Shortcuts, TheMainWindowRunsThemInItsPass) {
    ShortcutFixture f;
    // The view takes a pointer to an optional notice, which ShellFixture does not set; this empty
    // one has to outlive the frame below.
    const std::optional<Notice> no_notice;
    f.view.notice = &no_notice;
    AppActionList returned;
    // Uses frame() and not press(), because press() would run the shortcuts itself and hide
    // whether the main window does. The actions are taken from the return value, not from the
    // fixture's list.
    f.frame({key(Key::S, Modifiers::Ctrl)}, [&] { returned = show_main_window(f.kit(), f.view, f.state); });
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<action::Save>(returned[0]));
}

TEST(Shortcuts, AConsumedSpaceTakesTheFocusAway) {
    ShortcutFixture f;
    f.view.audio_loaded = true;
    const kavri::KitId button = kavri::KitId::of("a focused button");
    f.kit().focus().request(button);
    // L is the counterexample: the focus stays on the button, so its loss below is the work of
    // Space and not of just any key press.
    f.press({key(Key::L)});
    EXPECT_TRUE(f.kit().focus().has(button));
    f.press({key(Key::Space)});
    EXPECT_FALSE(f.kit().focus().focused().has_value());
}

// A hint beside a menu row is a promise: its key does what the row does.
TEST(Shortcuts, EveryMenuRowsHintQueuesTheRowsAction) {
    ShortcutFixture f;
    f.use_clip({{10, 60.0f}, {11, 62.0f}});
    // The flags, the clipboard and the selected note give the commands something to work on, so a
    // hinted key has its action to queue.
    f.view.status = AppStatus::Ready;
    f.view.audio_loaded = true;
    f.view.can_undo = true;
    f.view.can_redo = true;
    f.view.note_clipboard_filled = true;
    f.state.note_selection = {10};
    std::vector<MenuLine> lines = file_menu_rows(f.view);
    for (const auto& more : {edit_menu_rows(f.view, f.state), tune_menu_rows(f.view), playback_menu_rows(f.view),
                             view_menu_rows(), help_menu_rows()}) {
        lines.insert(lines.end(), more.begin(), more.end());
    }
    std::size_t hinted = 0;
    // One fixture serves all rows, so the effect of one shortcut on the selection or viewport is
    // still there for the next; only the actions are cleared. The rows themselves were built
    // before the first press.
    for (const MenuLine& line : lines) {
        const auto* row = std::get_if<MenuRow>(&line);
        if (row == nullptr || !row->shortcut) continue;
        SCOPED_TRACE(row->key);
        ++hinted;
        // A row that shows a hint must carry an action; a hint on any other kind of row fails
        // here.
        ASSERT_TRUE(std::holds_alternative<AppAction>(row->effect));
        f.actions.clear();
        f.press({key(row->shortcut->key, row->shortcut->modifiers)});
        ASSERT_EQ(f.actions.size(), 1u) << kavri::format_shortcut_text(*row->shortcut);
        EXPECT_TRUE(same_action(f.actions.front(), std::get<AppAction>(row->effect)));
    }
    // Guards against an empty success: if no row had a hint, the loop would have checked nothing.
    EXPECT_GT(hinted, 0u);
    // Save, named by the sheet too, has its hint.
    const std::vector<MenuLine> file = file_menu_rows(f.view);
    const auto save = std::ranges::find_if(file, [](const MenuLine& l) {
        const auto* r = std::get_if<MenuRow>(&l);
        return r && r->key == "file.save";
    });
    ASSERT_NE(save, file.end());
    EXPECT_EQ(kavri::format_shortcut_text(*std::get<MenuRow>(*save).shortcut), "Ctrl+S");
}

// Every key the window handles is listed on the shortcut sheet: a row that
// names the action, its keys text naming the key.
TEST(Shortcuts, TheSheetListsEveryKeyTheWindowHandles) {
    struct Case {
        kavri::Key key;
        Modifiers modifiers;
        const char* label;  // the sheet row's label
        const char* keys;   // part of its keys text
    };
    const Modifiers ctrl = Modifiers::Ctrl;
    // The keys text need only contain the given part, so several entries can point at one row: Up,
    // Shift+Down and Alt+Up each look for a different piece of the fine pitch row. Keys with a
    // second binding, such as Redo or Fit View, have an entry for each.
    const Case cases[] = {
        {Key::S, ctrl, "Save", "Ctrl + S"},
        {Key::Z, ctrl, "Undo", "Ctrl + Z"},
        {Key::Z, ctrl | Modifiers::Shift, "Redo", "Ctrl + Shift + Z"},
        {Key::Y, ctrl, "Redo", "Ctrl + Y"},
        {Key::A, ctrl, "Select All Notes", "Ctrl + A"},
        {Key::C, ctrl, "Copy Note Settings", "Ctrl + C"},
        {Key::V, ctrl, "Paste Note Settings", "Ctrl + V"},
        {Key::Space, Modifiers::None, "Play", "Space"},
        {Key::Enter, Modifiers::None, "Stop", "Enter"},
        {Key::B, Modifiers::None, "Original", "B"},
        {Key::L, Modifiers::None, "Loop", "L"},
        {Key::R, Modifiers::None, "Record Microphone", "R"},
        {Key::Backspace, ctrl, "Reset Selected Notes", "Ctrl + Backspace"},
        {Key::Delete, ctrl, "Reset Selected Notes", "Ctrl + Del"},
        {Key::Delete, Modifiers::None, "Delete Note", "Del"},
        {Key::Backspace, Modifiers::None, "Delete Note", "Backspace"},
        {Key::Right, Modifiers::None, "Select Previous / Next Note", "→"},
        {Key::Left, Modifiers::None, "Select Previous / Next Note", "←"},
        {Key::Up, Modifiers::None, "Fine Pitch (Toggle Snap)", "↑"},
        {Key::Down, Modifiers::Shift, "Fine Pitch (Toggle Snap)", "Shift"},
        {Key::Up, Modifiers::Alt, "Fine Pitch (Toggle Snap)", "Alt"},
        {Key::Equals, Modifiers::None, "Zoom Timeline", "="},
        {Key::Minus, Modifiers::None, "Zoom Timeline", "-"},
        {Key::Equals, Modifiers::Shift, "Zoom Pitch Rows", "Shift + ="},
        {Key::Minus, Modifiers::Shift, "Zoom Pitch Rows", "Shift + -"},
        {Key::Num0, Modifiers::None, "Fit View", "0"},
        {Key::F, Modifiers::None, "Fit View", "F"},
        {Key::Z, Modifiers::None, "Zoom to Selected Notes", "Z"},
        {Key::Num1, Modifiers::None, "Main Pitch & Length", "1"},
        {Key::F7, Modifiers::None, "Time Tool (Move / Stretch)", "F7"},
        {Key::Num8, Modifiers::None, "Hand Pan", "8"},
        {Key::H, Modifiers::None, "Hand Pan", "H"},
    };
    // English, because the labels in the table are the English ones.
    const std::vector<kavri::ShortcutGroup> groups = app_shortcut_groups(app_text_catalog(kavri::UiLanguage::English));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SCOPED_TRACE(c.keys);
        // The window takes the press.
        ShortcutFixture f;
        // Undo and redo are not made available here; their keys still count as handled, since they
        // are consumed even when there is nothing to do.
        f.use_clip({{10, 60.0f}, {11, 62.0f}});
        f.view.status = AppStatus::Ready;
        f.view.audio_loaded = true;
        f.state.note_selection = {10};
        f.press({key(c.key, c.modifiers)});
        EXPECT_TRUE(f.left_over.empty()) << "the window handles the key";
        // The sheet names it.
        bool listed = false;
        for (const kavri::ShortcutGroup& g : groups) {
            for (const kavri::ShortcutRow& row : g.rows) {
                // Label and keys have to match in the same row; a label in one row and the key in
                // another do not count.
                listed = listed || (row.label == c.label && row.keys.find(c.keys) != std::string::npos);
            }
        }
        EXPECT_TRUE(listed);
    }
}

}  // namespace
}  // namespace app::views

