// The workspace panels drawn by the real frame update over an editing
// session of the demo take, their actions applied by the real handler.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "actions/handler_fixtures.hpp"
#include "app/window/frame_pass.hpp"
#include "app/views/workspace/inspector.hpp"
#include "app/views/workspace/lanes.hpp"

namespace app::views {
namespace {

using kavri::ButtonEvent;
using kavri::PointerButton;
using kavri::PointerMoved;

// Draws one panel at a time through the session's views function, so the actions it returns take
// the same way as in a running frame. Call show() before the first pass, as it decides what the
// passes draw.
class RoundTrip : public app::testing::HandlerFixture {
protected:
    // One pass of the frame update with `events`; the panel drawn in a
    // 344-px-wide pane at (20, 20).
    void pass(const std::vector<kavri::InputEvent>& events = {}) {
        ui_.frame(events, [&] { update_frame(*state_, ui_.kit(), now_); });
    }
    void show(std::function<void(kavri::KitContext&, const ViewContext&, ViewState&, AppActionList&)> panel,
              ImVec2 size = {344.0f, 820.0f}) {
        // The panel and the size are held by value, since the function is called in later passes,
        // after show() has returned.
        state_->views = [panel = std::move(panel), size, this](kavri::KitContext& ui, const ViewContext& view,
                                                                  ViewState& s) {
            // Shares ownership of the clip view of the latest pass, so a test can read it once the
            // frame is over.
            seen_ = view.clip_view;
            AppActionList actions;
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            ImGui::BeginChild("pane", size);
            panel(ui, view, s, actions);
            ImGui::EndChild();
            return actions;
        };
    }
    // Searches the nodes of the last frame drawn, so a pass has to come first. The result is empty
    // when no slider has this label.
    std::optional<kavri::Rect> slider(std::string_view label) {
        for (const kavri::AccessNode& n : ui_.kit().access_nodes())
            if (n.role == kavri::AccessRole::Slider && n.label == label) return n.rect;
        return std::nullopt;
    }

    std::shared_ptr<const ClipView> seen_;
};

TEST_F(RoundTrip, AFaderDragOverThirtyFramesIsOneUndoStepOfTheNotesGain) {
    state_->ui.note_selection = {notes()[0].id};
    show(show_selected_note_section);
    pass();
    ASSERT_TRUE(seen_);
    ASSERT_EQ(seen_->rows.size(), notes().size());
    const std::optional<kavri::Rect> track = slider("Note Gain");
    ASSERT_TRUE(track);
    const float y = (track->top + track->bottom) * 0.5f;
    const float left = track->left + 10.0f;
    pass({PointerMoved{left, y}});
    pass({ButtonEvent{PointerButton::Primary, true, left, y}});
    // Thirty steps of 6 pixels end at left + 180, the point where the button is then released, so
    // the release adds no movement.
    for (int i = 1; i <= 30; ++i) pass({PointerMoved{left + 6.0f * static_cast<float>(i), y}});
    pass({ButtonEvent{PointerButton::Primary, false, left + 180.0f, y}});
    pass();

    ASSERT_NE(edit_of(0), nullptr);
    EXPECT_GT(std::abs(edit_of(0)->gain_db), 1.0f);
    // The thirty moves must merge into a single step, and the gesture must be closed once the
    // button is up.
    EXPECT_EQ(undo_steps(), 1u);
    EXPECT_FALSE(state_->edit_gesture.active);
    // The row shows what the session now holds.
    ASSERT_TRUE(seen_);
    EXPECT_NEAR(seen_->rows[0].own_gain_db, edit_of(0)->gain_db, 1e-5f);
    EXPECT_NEAR(seen_->rows[0].base_gain_db, notes()[0].leveling_db, 1e-5f);

    apply(action::Undo{});
    // Either outcome counts as undone: the note has no edit any more, or its edit holds no gain.
    EXPECT_TRUE(edit_of(0) == nullptr || edit_of(0)->gain_db == 0.0f);
}

TEST_F(RoundTrip, ALaneEditWithItsCommitSetsTheFormantOfTheNotesItCovers) {
    const NoteId first = notes()[1].id;
    const NoteId second = notes()[2].id;
    state_->ui.note_selection = {first, second};
    state_->ui.active_lane = kavri_pitch::LaneKind::Formant;
    show([](kavri::KitContext& ui, const ViewContext& view, ViewState& s, AppActionList& a) {
        show_lane_panel(ui, view.clip_view->canvas, view, s, a);
    }, {900.0f, 164.0f});
    pass();
    ASSERT_TRUE(seen_);
    const kavri_pitch::TimeWindow w = kavri_pitch::visible_time_window(state_->ui.canvas_viewport, seen_->duration);
    const kavri_pitch::NoteBlob& blob = seen_->canvas.notes[1];
    // The pane starts at x = 20 and is 900 wide, so the track runs from 20 + 64 = 84 to 920 - 27 =
    // 893. The note's middle is placed on it by its share of the visible window.
    const float x = 84.0f + static_cast<float>(((blob.start + blob.end) * 0.5 - w.start) / w.span) * (893.0f - 84.0f);
    const float y = 90.0f;
    pass({PointerMoved{x, y}});
    pass({ButtonEvent{PointerButton::Primary, true, x, y}});
    pass({PointerMoved{x, y - 20.0f}});
    EXPECT_TRUE(clip().note_formants.empty());  // previews change nothing
    pass({ButtonEvent{PointerButton::Primary, false, x, y - 20.0f}});
    pass();

    // Both id lists are sorted, as the order in which the formants are stored is not part of the
    // check.
    std::vector<std::uint64_t> shifted;
    for (const auto& f : clip().note_formants) shifted.push_back(f.note.value);
    std::sort(shifted.begin(), shifted.end());
    std::vector<std::uint64_t> expected{first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shifted, expected);
    EXPECT_EQ(undo_steps(), 1u);
}

TEST_F(RoundTrip, TheGainLaneShowsTheValueItSet) {
    // Full leveling gives the notes levels of their own.
    pitch::CorrectionParams params = project().correction;
    params.leveling = 1.0f;
    apply(action::SetGlobalCorrection{params, false});
    const auto levelled = std::find_if(notes().begin(), notes().end(),
                                       [](const engine::NoteView& n) { return std::abs(n.leveling_db) > 0.5f; });
    ASSERT_NE(levelled, notes().end());
    // The id and the index are taken before the edit is applied, so the iterator is not needed
    // afterwards.
    const NoteId id = levelled->id;
    const std::size_t index = static_cast<std::size_t>(levelled - notes().begin());
    apply(action::EditLane{{std::vector<kavri_pitch::NoteValue>{{id, 3.0f}}, true, kavri_pitch::LaneKind::Gain}});
    const CanvasFeed feed = canvas_feed_from_correction(*state_->clip_correction);
    // The chosen note has a leveling of more than 0.5 dB. If the 3 dB were added on top of it, the
    // feed would miss 3 by far more than the tolerance.
    EXPECT_NEAR(feed.notes[index].gain, 3.0f, 1e-4f);
}

}  // namespace
}  // namespace app::views
