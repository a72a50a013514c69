/*
 * Checks how input over a hosted editor's area becomes the records the editor receives. The
 * fixture draws frames in which the area is sensed and the bridge then passes events to a
 * RecordingEditor, whose list the tests compare. Capture and focus persist between frames, so the
 * order of the frames in a test matters, and many tests clear the list after setting up. The types
 * seen here are 1 move, 2 press, 3 release, 4 leave, 5 wheel, 6 key down, 7 key up and 8 text. The
 * later tests call the record, key code and UTF-8 helpers directly.
 */
#include "kavri/hosted/editor_bridge.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/testing/recording_editor.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::EditorInputEvent;
using kavri::InputEvent;
using kavri::Key;
using kavri::KeyEvent;
using kavri::Modifiers;
using kavri::PointerButton;
using kavri::PointerMoved;
using kavri::TextEvent;
using kavri::WheelEvent;
using kavri::WheelUnit;
using kavri::testing::RecordingEditor;

// The editor gets positions relative to the corner at (100, 100): a pointer at (150, 160) in the
// window arrives as (50, 60).
constexpr kavri::Rect kArea{100, 100, 500, 400};

ButtonEvent press(float x, float y, Modifiers m = Modifiers::None) {
    return {PointerButton::Primary, true, x, y, m, 1};
}
ButtonEvent release(float x, float y) { return {PointerButton::Primary, false, x, y, Modifiers::None, 1}; }

// Frames of a window that shows the editor area at kArea; `extra` draws more
// after it (a text field, a popup).
class BridgeFrames : public testing::Test {
protected:
    // The area is sensed before the bridge runs, because the bridge needs that result. Anything in
    // `extra` comes after both, so a popup or field drawn there affects the bridge through state
    // left by earlier frames.
    void frame(const std::vector<InputEvent>& events, const std::function<void()>& extra = {}) {
        headless.frame(events, [&] {
            const auto sensed = kavri::sense_editor_area(headless.kit(), "editor", kArea);
            kavri::bridge_hosted_editor_input(state, headless.kit(), kArea, sensed, editor);
            if (extra) {
                extra();
            }
        });
    }
    // The record types in order of arrival, for tests where the sequence matters more than the
    // contents.
    std::vector<std::uint32_t> types() const {
        std::vector<std::uint32_t> out;
        for (const EditorInputEvent& r : editor.records) out.push_back(r.type);
        return out;
    }
    kavri::testing::HeadlessContext headless{800, 600};
    // Kept for the whole test, since a capture that begins in one frame ends in a later one.
    kavri::EditorBridgeState state;
    RecordingEditor editor;
};

TEST_F(BridgeFrames, APressInsideCapturesUntilItsReleaseThenThePointerLeavesOnce) {
    frame({});  // ImGui finds the hovered window from the last frame's windows
    frame({PointerMoved{150, 160}});
    frame({press(150, 160)});
    EXPECT_TRUE(state.captured);
    // Outside the area, but the button is still held, so this must arrive as a move and not as a
    // leave.
    frame({PointerMoved{600, 450}});
    frame({release(600, 450)});
    EXPECT_FALSE(state.captured);
    frame({PointerMoved{650, 500}});
    // A frame without events, to show that the leave is not sent again while the pointer stays
    // away.
    frame({});
    EXPECT_EQ(types(), (std::vector<std::uint32_t>{1, 2, 1, 3, 4}));
    EXPECT_EQ(editor.records[1], (EditorInputEvent{2, 0, 0, 0, 50, 60}));
    EXPECT_EQ(editor.records[2], (EditorInputEvent{1, 0, 0, 0, 500, 350}));  // outside, still the editor's
    EXPECT_EQ(editor.records[3], (EditorInputEvent{3, 0, 0, 0, 500, 350}));
    EXPECT_EQ(editor.records[4], (EditorInputEvent{4}));
    // The press gave the area the keyboard; the editor heard of it once.
    EXPECT_EQ(editor.focus_changes, std::vector<bool>{true});
}

// The release is passed on by where it happens, even though the press before it was not the
// editor's. Its x is 200 − 100 = 100.
TEST_F(BridgeFrames, APressOutsideAndAReleaseInsideSendsOnlyTheRelease) {
    frame({PointerMoved{50, 50}});
    frame({press(50, 50)});
    frame({PointerMoved{200, 200}, release(200, 200)});
    EXPECT_TRUE(editor.records_of(2).empty());
    ASSERT_EQ(editor.records_of(3).size(), 1u);
    EXPECT_EQ(editor.records_of(3)[0].x, 100.0f);
}

TEST_F(BridgeFrames, APopupOverTheAreaTakesThePointer) {
    bool reopen = true;
    const auto popup = [&] {
        // While `reopen` is set, the popup is opened again in any frame that finds it closed;
        // clearing the flag lets the press beside it close it for good.
        if (reopen && !ImGui::IsPopupOpen("cover")) {
            ImGui::OpenPopup("cover");
        }
        // The popup starts at (200, 200) and its content is 200 by 100, so (250, 250) lies on it
        // while (150, 150) is beside it and still over the area.
        ImGui::SetNextWindowPos({200, 200});
        if (ImGui::BeginPopup("cover")) {
            ImGui::Dummy({200, 100});
            ImGui::EndPopup();
        }
    };
    // Opens the popup before the pointer arrives, so the move in the next frame already finds it
    // in the way.
    frame({}, popup);
    frame({PointerMoved{250, 250}}, popup);
    frame({press(250, 250)}, popup);
    frame({release(250, 250)}, popup);
    frame({WheelEvent{0, 1, WheelUnit::Line}}, popup);
    EXPECT_TRUE(editor.records_of(1).empty());
    EXPECT_TRUE(editor.records_of(2).empty());
    EXPECT_TRUE(editor.records_of(5).empty());
    EXPECT_FALSE(state.captured);
    // A press beside the popup closes it and stays there; the next one reaches the editor.
    reopen = false;
    frame({PointerMoved{150, 150}}, popup);
    frame({press(150, 150)}, popup);
    frame({release(150, 150)}, popup);
    EXPECT_TRUE(editor.records_of(2).empty());
    // The same press at the same place now counts, as the popup is gone.
    frame({press(150, 150)}, popup);
    EXPECT_EQ(editor.records_of(2).size(), 1u);
}

TEST_F(BridgeFrames, WheelStepsArriveInLinesOnlyOverTheArea) {
    struct Case {
        const char* name;
        WheelEvent wheel;
        float dx;
        float dy;
    };
    // The editor gets wheel steps in lines whatever the unit: 96 points arrive as 2 lines, so 48
    // points make one, and a page counts as 5 lines.
    const Case cases[] = {
        {"one line up", {0, 1, WheelUnit::Line, Modifiers::None}, 0, 1},
        {"half a line sideways", {-0.5f, 0, WheelUnit::Line, Modifiers::None}, -0.5f, 0},
        {"96 points", {0, 96, WheelUnit::Point, Modifiers::None}, 0, 2},
        {"one page down", {0, -1, WheelUnit::Page, Modifiers::None}, 0, -5},
    };
    frame({PointerMoved{300, 300}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the pointer move and the records of earlier cases, so exactly one wheel record
        // must remain.
        editor.records.clear();
        frame({c.wheel});
        ASSERT_EQ(editor.records.size(), 1u);
        EXPECT_EQ(editor.records[0], (EditorInputEvent{5, 0, 0, 0, c.dx, c.dy}));
    }
    editor.records.clear();
    frame({PointerMoved{700, 300}});
    frame({WheelEvent{0, 1, WheelUnit::Line}});
    EXPECT_TRUE(editor.records_of(5).empty());
}

TEST_F(BridgeFrames, KeysUseTheTableCodesAndOthersAreDropped) {
    frame({PointerMoved{300, 300}});  // hovering gives the editor the keyboard
    // Four events but three records: F1 has no code and is left out without disturbing the order
    // of the rest.
    frame({KeyEvent{Key::Z, true, false, Modifiers::Ctrl}, KeyEvent{Key::F1, true, false, Modifiers::None},
           KeyEvent{Key::Num5, true, true, Modifiers::Shift}, KeyEvent{Key::Z, false, false, Modifiers::Ctrl}});
    ASSERT_EQ(editor.records.size(), 3u);
    // After the type come the button, the modifiers and the key code: Ctrl is 2 and Z is 35.
    // Below, Shift is 1 and the digit 5 is 20 + 5 = 25.
    EXPECT_EQ(editor.records[0], (EditorInputEvent{6, 0, 2, 35}));
    EXPECT_EQ(editor.records[1], (EditorInputEvent{6, 0, 1, 25}));  // a repeat is a press
    EXPECT_EQ(editor.records[2], (EditorInputEvent{7, 0, 2, 35}));
}

TEST_F(BridgeFrames, TabGoesToTheFocusedEditorAndKeepsTheFocusThere) {
    frame({});
    frame({PointerMoved{300, 300}});
    frame({press(300, 300)});
    frame({release(300, 300)});
    // Remembered so that the end of the test can tell whether Tab moved the focus.
    const auto area = headless.kit().focus().focused();
    ASSERT_TRUE(area);
    editor.records.clear();
    // Tab forwards and Shift+Tab backwards are both tried, as either could carry the focus to
    // another control.
    frame({KeyEvent{Key::Tab, true, false, Modifiers::None}, KeyEvent{Key::Tab, true, false, Modifiers::Shift}});
    EXPECT_EQ(editor.records, (std::vector<EditorInputEvent>{{6, 0, 0, 6}, {6, 0, 1, 6}}));
    EXPECT_EQ(headless.kit().focus().focused(), area);
}

TEST_F(BridgeFrames, TextBecomesOneRecordPerScalarValue) {
    frame({PointerMoved{300, 300}});
    // Seven bytes for three characters: one for the letter, two for U+00E9 and four for U+1F600.
    // The last does not fit in 16 bits, so the record must carry the full scalar value.
    frame({TextEvent{"a\xC3\xA9\xF0\x9F\x98\x80"}});
    ASSERT_EQ(editor.records.size(), 3u);
    EXPECT_EQ(editor.records[0], (EditorInputEvent{8, 0, 0, 0x61}));
    EXPECT_EQ(editor.records[1], (EditorInputEvent{8, 0, 0, 0xE9}));
    EXPECT_EQ(editor.records[2], (EditorInputEvent{8, 0, 0, 0x1F600}));
}

TEST_F(BridgeFrames, KeysTypedIntoAFocusedTextFieldStayOutOfTheEditor) {
    std::array<char, 32> buffer{};
    bool focus_field = true;
    const auto field = [&] {
        ImGui::SetCursorScreenPos({520, 20});
        // The focus is requested once only; asking in every frame would keep interfering with the
        // field while it is typed into.
        if (focus_field) {
            ImGui::SetKeyboardFocusHere();
            focus_field = false;
        }
        ImGui::InputText("##field", buffer.data(), buffer.size());
    };
    // The pointer rests over the area, which would otherwise give the editor the keyboard, so the
    // field's focus has to win over hovering.
    frame({PointerMoved{300, 300}}, field);
    frame({}, field);
    editor.records.clear();
    frame({KeyEvent{Key::A, true, false, Modifiers::None}, TextEvent{"a"},
           KeyEvent{Key::A, false, false, Modifiers::None}}, field);
    frame({}, field);
    EXPECT_EQ(std::string(buffer.data()), "a");
    EXPECT_TRUE(editor.records.empty());
}

TEST_F(BridgeFrames, KeysStayOutWhileAnotherKitControlHasTheFocus) {
    frame({PointerMoved{300, 300}});
    // No control with this id is drawn; holding the focus is enough to keep the keys out although
    // the pointer is over the area.
    headless.kit().focus().request(kavri::KitId::of("another control"));
    editor.records.clear();
    frame({KeyEvent{Key::A, true, false, Modifiers::None}, TextEvent{"a"}});
    EXPECT_TRUE(editor.records.empty());
    // A click on the area takes the focus back.
    frame({press(300, 300)});
    frame({release(300, 300)});
    editor.records.clear();
    // With the pointer away from the area, the key can reach the editor only through the focus
    // that the click gave it.
    frame({PointerMoved{700, 500}});
    frame({KeyEvent{Key::A, true, false, Modifiers::None}});
    EXPECT_EQ(editor.records_of(6).size(), 1u);
}

TEST_F(BridgeFrames, TheEditorsCursorShowsOverTheArea) {
    struct Case {
        std::uint32_t request;
        kavri::CursorRole role;
    };
    // Requests 0 to 6 each have a role; 7 lies outside that range and falls back to the default
    // cursor.
    const Case cases[] = {{0, kavri::CursorRole::Default},         {1, kavri::CursorRole::PointingHand},
                          {2, kavri::CursorRole::Text},            {3, kavri::CursorRole::VerticalResize},
                          {4, kavri::CursorRole::HorizontalResize}, {5, kavri::CursorRole::Grab},
                          {6, kavri::CursorRole::Grabbing},        {7, kavri::CursorRole::Default}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        editor.cursor = c.request;
        frame({PointerMoved{300, 300}});
        EXPECT_EQ(headless.kit().cursor_role(), c.role);
    }
    // The editor still asks for the grab cursor, but with the pointer off the area its request
    // must have no effect.
    editor.cursor = 5;
    frame({PointerMoved{700, 300}});
    EXPECT_EQ(headless.kit().cursor_role(), kavri::CursorRole::Default);
}

TEST(EditorInputRecord, BytesLieAtTheSurfaceOffsets) {
    const EditorInputEvent record =
        kavri::make_editor_input(kavri::editor_event::Button{1, true, {12.5f, -3.0f}, Modifiers::Ctrl | Modifiers::Alt});
    std::array<unsigned char, 24> bytes{};
    // Copies the raw bytes, so the checks cover the layout in memory and not just the field
    // values.
    std::memcpy(bytes.data(), &record, bytes.size());
    // Joins four bytes with the lowest first, so the checks demand little-endian order in the
    // record itself.
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
               std::uint32_t{bytes[at + 3]} << 24;
    };
    EXPECT_EQ(u32(0), 2u);
    EXPECT_EQ(u32(4), 1u);
    // Ctrl is 2 and Alt is 4, which combine to 6.
    EXPECT_EQ(u32(8), 6u);
    EXPECT_EQ(u32(12), 0u);
    // 12.5 is 1.5625 × 2^3, so the exponent field holds 127 + 3 = 130.
    EXPECT_EQ(u32(16), 0x41480000u);  // 12.5f
    EXPECT_EQ(u32(20), 0xC0400000u);  // -3.0f
}

TEST(EditorInputRecord, HostSettingsRecords) {
    namespace ev = kavri::editor_event;
    struct Case {
        const char* name;
        kavri::EditorEvent event;
        EditorInputEvent expected;
    };
    // A setting is repeated in two fields: dark is 1 in the second and 1.0 in the fifth, and
    // German is 5 in the second and the fourth. A leaving pointer carries nothing but its type.
    const Case cases[] = {
        {"dark", ev::Appearance{true}, {10, 1, 0, 0, 1.0f, 0}},
        {"light", ev::Appearance{false}, {10, 0, 0, 0, 0.0f, 0}},
        {"German", ev::Language{kavri::UiLanguage::German}, {12, 5, 0, 5}},
        {"mode 2", ev::Mode{2}, {13, 2, 0, 2}},
        {"pointer left", ev::PointerLeft{}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::make_editor_input(c.event), c.expected);
    }
}

TEST(EditorKeyCodes, EveryCodeOfTheTable) {
    // The digits run from 20 to 29, so the two ends stand for them all. Of the letters, those
    // listed take 30 to 35 in alphabetical order.
    const std::pair<Key, std::uint32_t> table[] = {
        {Key::Down, 1},     {Key::Left, 2},     {Key::Right, 3},     {Key::Up, 4},       {Key::Escape, 5},
        {Key::Tab, 6},      {Key::Backspace, 7}, {Key::Enter, 8},    {Key::Space, 9},    {Key::Insert, 10},
        {Key::Delete, 11},  {Key::Home, 12},    {Key::End, 13},      {Key::PageUp, 14},  {Key::PageDown, 15},
        {Key::Minus, 16},   {Key::Equals, 17},  {Key::Period, 18},   {Key::Comma, 19},   {Key::Num0, 20},
        {Key::Num9, 29},    {Key::A, 30},       {Key::C, 31},        {Key::V, 32},       {Key::X, 33},
        {Key::Y, 34},       {Key::Z, 35},
    };
    for (const auto& [key, code] : table) {
        SCOPED_TRACE(code);
        EXPECT_EQ(kavri::editor_key_code(key), code);
    }
    // A letter outside the table, such as B, must give no code rather than a neighbour's.
    for (const Key key : {Key::B, Key::F1, Key::Slash, Key::Unknown}) {
        EXPECT_EQ(kavri::editor_key_code(key), std::nullopt);
    }
}

TEST(Utf8Scalars, MalformedSequencesAreSkipped) {
    // The lead byte at the end lacks its second byte; it is dropped and the letter before it is
    // kept.
    EXPECT_EQ(kavri::utf8_scalars("a\xC3"), std::vector<char32_t>{U'a'});
    // The literal is split because a hex escape takes every hex digit after it, and "b" is one.
    // The two bytes would spell "/", which must be written in a single byte.
    EXPECT_EQ(kavri::utf8_scalars("\xC0\xAF" "b"), std::vector<char32_t>{U'b'});  // overlong
    // These bytes would give U+D800, which is not a scalar value. Decoding goes on after them, so
    // the letter still arrives.
    EXPECT_EQ(kavri::utf8_scalars("\xED\xA0\x80" "c"), std::vector<char32_t>{U'c'});  // surrogate
}

}  // namespace
