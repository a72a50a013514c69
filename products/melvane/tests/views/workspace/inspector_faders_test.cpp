/*
 * Drives the note inspector's faders with synthetic pointer input and checks the actions that come
 * out. Each test sets rows and a selection, draws a frame so that the widgets have rectangles,
 * then sends its input. A fader shows the note's own value plus its base, while the actions carry
 * the own value alone, so the expected numbers have the base taken off. Nothing applies the
 * actions to the rows, which stay as the test set them.
 */
#include "app/views/workspace/inspector.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "views/workspace/inspector_fixture.hpp"

namespace app::views {
namespace {

using kavri::ButtonEvent;
using kavri::PointerButton;
using kavri::PointerMoved;
using testing::Inspector;
using testing::row_of;

// Three quarters along the track from -24 to +12 dB shows 3 dB; with the base of -1.5 dB taken
// off, the action carries 4.5 dB. Press and release on one spot give a single finished change and
// no gesture end.
TEST_F(Inspector, AClickOnAFaderIsOneChangeAndADragIsContinuingWithOneGestureEnd) {
    const NoteRow row = row_of(41);
    set_rows({row});
    state_.note_selection = {41};
    const std::vector<AppActionList> click = drag("Note Gain", 0.75f, {});
    ASSERT_EQ(all_.size(), 1u);
    const auto& gain = std::get<action::SetNoteGain>(all_[0]);
    EXPECT_FALSE(gain.continuing);
    EXPECT_NEAR(gain.value, -24.0f + 0.75f * 36.0f - row.base_gain_db, 0.05f);

    // all_ grows across frames, so the click's action has to go before the gesture ends are
    // counted.
    all_.clear();
    const std::vector<AppActionList> frames = drag("Note Gain", 0.25f, {0.3f, 0.4f, 0.5f, 0.6f});
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_TRUE(frames[0].empty());  // the press alone
    for (std::size_t i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(frames[i].size(), 1u);
        EXPECT_TRUE(std::get<action::SetNoteGain>(frames[i][0]).continuing);
    }
    const auto ends = std::count_if(all_.begin(), all_.end(),
                                    [](const AppAction& a) { return std::holds_alternative<action::EndGesture>(a); });
    EXPECT_EQ(ends, 1);
    ASSERT_FALSE(frames[5].empty());
    EXPECT_TRUE(std::holds_alternative<action::EndGesture>(frames[5].back()));
}

TEST_F(Inspector, AShiftDragMovesAQuarterOfThePointersWay) {
    set_rows({row_of(6)});
    state_.note_selection = {6};
    frame();
    const std::optional<kavri::Rect> track = slider("Note Gain");
    ASSERT_TRUE(track);
    const float width = track->width() - 12.0f;
    // The middle of the track stands for -6 dB, yet the expected value below has no such term:
    // with Shift held, the press itself does not jump the value.
    const float x = track->left + 6.0f + 0.5f * width;
    const float y = (track->top + track->bottom) * 0.5f;
    frame({PointerMoved{x, y}});
    frame({ButtonEvent{PointerButton::Primary, true, x, y, kavri::Modifiers::Shift}});
    frame({PointerMoved{x + 40.0f, y}});
    ASSERT_EQ(actions_.size(), 1u);
    const auto& gain = std::get<action::SetNoteGain>(actions_[0]);
    EXPECT_TRUE(gain.continuing);
    // From the shown -1.5 dB by 40 px of a 36-dB track at a quarter; the note's level taken off.
    EXPECT_NEAR(gain.value, 40.0f / width * 36.0f * 0.25f, 1e-3f);
}

TEST_F(Inspector, ThePitchFaderSendsTheShownSemitonesLessTheBaseOffset) {
    NoteRow row = row_of(5);
    row.base_cents = 50.0f;
    set_rows({row});
    state_.note_selection = {5};
    // 1.2 lies past the right end of the track, so the fader stops at its maximum of +12 st;
    // frames[2] is that second move.
    const std::vector<AppActionList> frames = drag("Pitch Offset", 0.55f, {0.8f, 1.2f});
    ASSERT_GE(frames.size(), 3u);
    ASSERT_EQ(frames[2].size(), 1u);
    EXPECT_EQ(std::get<action::SetNotePitch>(frames[2][0]).value, 1150.0f);  // +12 st x 100 - 50
}

TEST_F(Inspector, NotesGoneFromTheClipAreCountedButNotEdited) {
    set_rows({row_of(7)});
    state_.note_selection = {7, 999};
    frame();
    EXPECT_TRUE(shows_text("2 notes selected"));
    const std::vector<AppActionList> frames = drag("Note Gain", 0.2f, {0.4f});
    ASSERT_EQ(frames[1].size(), 1u);
    // The title counts both selected ids, but the action names only the note that has a row.
    EXPECT_EQ(std::get<action::SetNotesGain>(frames[1][0]).notes, (std::vector<NoteId>{7}));

    // With none of them left only the title shows.
    state_.note_selection = {998, 999};
    frame();
    EXPECT_TRUE(shows_text("2 notes selected"));
    EXPECT_FALSE(slider("Note Gain"));
}

TEST_F(Inspector, TheResetControlOfAnOverriddenFaderFollowsTheGlobalValueAlone) {
    NoteRow row = row_of(8);
    row.own_gain_db = 4.0f;
    set_rows({row});
    state_.note_selection = {8};
    frame();
    std::vector<kavri::Rect> resets;
    for (const kavri::AccessNode& n : nodes(kavri::AccessRole::Button))
        if (n.label == "Follow global setting") resets.push_back(n.rect);
    ASSERT_EQ(resets.size(), 1u);  // only the overridden gain fader has one
    // click() draws through draw() and not frame(), so actions_ is not emptied between its frames
    // and has to be emptied here.
    actions_.clear();
    const kavri::Rect r = resets[0];
    ui_.click((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f, [&] { draw(); });
    ASSERT_EQ(actions_.size(), 1u);  // over the click's frames
    const auto& follow = std::get<action::FollowGlobal>(actions_[0]);
    EXPECT_EQ(follow.notes, (std::vector<NoteId>{8}));
    EXPECT_EQ(follow.field, NoteField::Gain);
}

}  // namespace
}  // namespace app::views
