/*
 * Tests the layer between the app's views and the pitch canvas: events going out as actions, view
 * data coming in as canvas and lane input, and both panels under a simulated pointer. The plain
 * tests call the conversion functions directly. The panel fixtures draw a take in a headless
 * window, clear the action list before each frame they run, and work out where a note lies so that
 * the pointer can hit it. Queued actions are inspected but not applied, so a drag leaves the take
 * itself as it was.
 */
#include "app/views/workspace/canvas_host.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>

#include "actions/handler_fixtures.hpp"
#include "app/views/workspace/lanes.hpp"
#include "kavri_pitch/note_canvas.hpp"
#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

using kavri::ButtonEvent;
using kavri::PointerButton;
using kavri::PointerMoved;

// The analysed demo take as the frame update hands it to the views.
struct TakeView {
    std::shared_ptr<const ClipView> clip;
    ViewContext view;
};

TakeView take_view(AppStatus status = AppStatus::Ready) {
    const app::testing::DemoTake& take = app::testing::demo_take();
    TakeView t;
    t.clip = std::make_shared<const ClipView>(build_clip_view(take.correction, &take.overview));
    t.view.status = status;
    t.view.project = take.project;
    // The view shares the clip with TakeView::clip. Whoever swaps one must swap the other, as
    // ScaleLockPanel::use_scale does.
    t.view.clip_view = t.clip;
    return t;
}

ViewState fresh_state() {
    ViewState state = init_view_state();
    // Tests compare the selection with exact sets, so it has to start empty whatever the initial
    // state holds.
    state.note_selection.clear();
    return state;
}

TEST(CanvasEvents, TransportRequestsBecomeTheirActionsAndEditsTravelUnchanged) {
    ViewState state = fresh_state();
    AppActionList actions;
    kavri_pitch::CanvasEventList events;
    events.push_back(kavri_pitch::Seek{1.5});
    events.push_back(kavri_pitch::GridDoubleClicked{2.25});
    // A region shorter than the handler's 0.05 s is queued all the same.
    events.push_back(kavri_pitch::SetLoopRange{kavri_pitch::LoopCommand::Set, 1.0, 1.04});
    events.push_back(kavri_pitch::SetLoopRange{kavri_pitch::LoopCommand::Clear, 0.0, 0.0});
    events.push_back(kavri_pitch::SetLoopRange{kavri_pitch::LoopCommand::Nothing, 0.0, 0.0});
    events.push_back(kavri_pitch::AuditionPitch{64.0f});
    events.push_back(kavri_pitch::SplitNote{7, 1.25});
    events.push_back(kavri_pitch::SelectNotes{{9, 3, 9}});
    events.push_back(kavri_pitch::SetPitches{{{3, 61.5f}}, true});
    dispatch_canvas_events(std::move(events), state, actions);

    // Nine events give seven actions, in the order of the events. The loop command Nothing queues
    // nothing, and SelectNotes is written straight into the state, where the ids {9, 3, 9}
    // collapse to {3, 9}. Clear still queues an action, one without a region.
    ASSERT_EQ(actions.size(), 7u);
    EXPECT_EQ(std::get<action::TransportSeek>(actions[0]).seconds, 1.5);
    EXPECT_EQ(std::get<action::TransportTogglePlay>(actions[1]).seconds, 2.25);
    const auto& loop = std::get<action::TransportSetLoop>(actions[2]);
    ASSERT_TRUE(loop.region);
    EXPECT_EQ(*loop.region, (engine::PlaybackRegion{1.0, 1.04}));
    EXPECT_FALSE(std::get<action::TransportSetLoop>(actions[3]).region);
    EXPECT_EQ(std::get<action::AuditionPitch>(actions[4]).pitch, 64.0f);
    const auto& split = std::get<kavri_pitch::SplitNote>(std::get<action::Canvas>(actions[5]).event);
    EXPECT_EQ(split.id, 7u);
    EXPECT_EQ(split.time, 1.25);
    const auto& moved = std::get<kavri_pitch::SetPitches>(std::get<action::Canvas>(actions[6]).event);
    ASSERT_EQ(moved.pitches.size(), 1u);
    EXPECT_EQ(moved.pitches[0].pitch, 61.5f);
    EXPECT_TRUE(moved.commit);
    EXPECT_EQ(state.note_selection, (std::set<NoteId>{3, 9}));
}

TEST(CanvasHostInputs, StatusPlayPositionLoopAndClipboardReachTheCanvasAndTheLanes) {
    struct Case {
        const char* name;
        AppStatus status;
        bool canvas_acts;
        bool lanes_edit;
    };
    // Rendering is the status that tells the two apart: notes can still be edited on the canvas
    // while the lanes are closed.
    const Case cases[] = {
        {"rendering: the canvas acts, the lanes wait", AppStatus::Rendering, true, false},
        {"ready: both", AppStatus::Ready, true, true},
        {"analysing: neither", AppStatus::Analyzing, false, false},
        {"exporting: neither", AppStatus::Exporting, false, false},
    };
    const kavri::TextCatalog english = app_text_catalog(kavri::UiLanguage::English);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeView t = take_view(c.status);
        // A position before the start is held at 0.0 for the canvas and the lanes alike.
        t.view.play_position = -0.75;
        t.view.loop_region = engine::PlaybackRegion{1.0, 2.5};
        t.view.note_clipboard_filled = true;
        const ViewState state = fresh_state();
        const kavri_pitch::NoteSelection selection{t.clip->rows[1].id};
        const kavri_pitch::CanvasInput canvas = note_canvas_input(t.clip->canvas, t.view, state, selection, english);
        EXPECT_EQ(canvas.menu_enabled, c.canvas_acts);
        EXPECT_EQ(canvas.playhead, 0.0);
        EXPECT_TRUE(canvas.loop_range.present);
        EXPECT_EQ(canvas.loop_range.end, 2.5);
        EXPECT_TRUE(canvas.paste_available);
        // The input keeps the address of the caller's set, not a copy, so the set must outlive the
        // input. That is why the last check below uses a named empty set.
        EXPECT_EQ(canvas.selection, &selection);
        EXPECT_EQ(canvas.notes.size(), t.clip->rows.size());
        const kavri_pitch::ExpressionLanes lanes = lane_panel_input(t.clip->canvas, t.view, state, selection, english);
        EXPECT_EQ(lanes.editing_enabled, c.lanes_edit);
        EXPECT_EQ(lanes.playhead, 0.0);
        EXPECT_EQ(lanes.key_column_width, 64.0f);
    }
    // Without a loop region the canvas shows none.
    const TakeView t = take_view();
    const kavri_pitch::NoteSelection none;
    EXPECT_FALSE(note_canvas_input(t.clip->canvas, t.view, fresh_state(), none, english).loop_range.present);
}

TEST(CanvasHostInputs, LabelsComeFromTheCatalogueOfTheLanguage) {
    const kavri::TextCatalog german = app_text_catalog(kavri::UiLanguage::German);
    const kavri_pitch::CanvasLabels labels = canvas_labels(german);
    EXPECT_EQ(labels.empty_hint, kavri::translate_text(german, "canvas.empty_hint"));
    EXPECT_EQ(labels.snap_to_scale, kavri::translate_text(german, "action.snap_selected"));
    EXPECT_EQ(labels.lane_fine, kavri::translate_text(german, "lane.fine"));
    // Makes sure that the equalities above were not met by the canvas's built-in fallback texts.
    EXPECT_NE(labels.empty_hint, kavri_pitch::CanvasLabels{}.empty_hint);
    // English keeps the catalogue's own texts, not the canvas's fallbacks.
    EXPECT_EQ(canvas_labels(app_text_catalog(kavri::UiLanguage::English)).split_note, "Split Note at Midpoint");
}

TEST(SelectAllNotes, AnEmptyClipGivesNoneAndDuplicatesCollapse) {
    ClipView clip;
    EXPECT_TRUE(select_all_notes(clip).empty());
    clip.rows.resize(3);
    clip.rows[0].id = 9;
    clip.rows[1].id = 4;
    clip.rows[2].id = 9;
    EXPECT_EQ(select_all_notes(clip), (std::set<NoteId>{4, 9}));
}

// The canvas panel over the headless window, with the geometry the canvas
// lays its body out with, for pointing at notes.
class CanvasPanel : public ::testing::Test {
protected:
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        // After a call actions_ holds what that one frame queued; read it before running the next.
        actions_.clear();
        ui_.frame(events, [&] {
            // Taken before the panel is drawn, because drawing moves ImGui's cursor and uses up
            // the room.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            origin_ = {at.x, at.y};
            room_ = ImGui::GetContentRegionAvail();
            show_note_canvas_panel(ui_.kit(), t_.clip->canvas, t_.view, state_, actions_);
        });
    }

    // The centre of note `index`'s blob in the last frame.
    kavri::Point note_centre(std::size_t index) const {
        using namespace kavri_pitch;
        // Builds the layout afresh from the viewport and the panel's room instead of reading
        // state_.canvas_layout, so that the geometry test can compare the two. The content starts
        // below the header, shifted up by the scroll offset, and is as tall as all pitch rows or
        // the body, whichever is more. The result holds for the last frame's viewport, so run the
        // frames that fit the take first.
        const CanvasViewport& v = state_.canvas_viewport;
        const CanvasSizes sizes = canvas_sizes(room_.x, room_.y, 220.0f);
        const float rows = std::clamp(v.row_height, kMinRowHeight, kMaxRowHeight) * kPitchRows;
        const float top = origin_.y + kHeaderHeight - v.offset;
        const kavri::Rect content{origin_.x, top, origin_.x + sizes.content_width,
                                  top + std::max(sizes.body_height, rows)};
        const CanvasLayout layout = canvas_layout(content, visible_time_window(v, t_.clip->duration), v.row_height);
        const NoteBlob& n = t_.clip->canvas.notes[index];
        return {x_at_time(layout, (n.start + n.end) * 0.5), row_centre_y(layout, n.pitch)};
    }

    testing::WorkspaceUi ui_{1200.0f, 700.0f};
    TakeView t_ = take_view();
    ViewState state_ = fresh_state();
    AppActionList actions_;
    kavri::Point origin_;
    ImVec2 room_;
};

TEST_F(CanvasPanel, ASelectionAndAnEditInOneFrameQueueOnlyTheEdit) {
    state_.canvas_tool = CanvasTool::Draw;
    for (int i = 0; i < 3; ++i) frame();  // the canvas fits the take first
    const NoteId id = t_.clip->rows[2].id;
    const kavri::Point p = note_centre(2);
    frame({PointerMoved{p.x, p.y}});
    frame({ButtonEvent{PointerButton::Primary, true, p.x, p.y}});
    // The press alone selects nothing; the selection waits for the first move.
    EXPECT_TRUE(state_.note_selection.empty());
    // The stroke's first move selects the note and previews the curve.
    frame({PointerMoved{p.x + 12.0f, p.y - 6.0f}});
    // That one frame yields a selection and a curve. The selection goes into the state, so the
    // list holds a single action, the preview with commit false.
    ASSERT_EQ(actions_.size(), 1u);
    const auto* canvas = std::get_if<action::Canvas>(&actions_[0]);
    ASSERT_NE(canvas, nullptr);
    const auto* curve = std::get_if<kavri_pitch::DrawCurve>(&canvas->event);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->id, id);
    EXPECT_FALSE(curve->commit);
    EXPECT_EQ(state_.note_selection, (std::set<NoteId>{id}));
    frame({ButtonEvent{PointerButton::Primary, false, p.x + 12.0f, p.y - 6.0f}});
    // The release queues the curve once more, now with commit true, which tells the final edit
    // from its previews.
    ASSERT_EQ(actions_.size(), 1u);
    EXPECT_TRUE(std::get<kavri_pitch::DrawCurve>(std::get<action::Canvas>(actions_[0]).event).commit);
}

TEST_F(CanvasPanel, TheHoveredNoteBecomesTheFocusedNote) {
    for (int i = 0; i < 3; ++i) frame();
    const kavri::Point p = note_centre(1);
    frame({PointerMoved{p.x, p.y}});
    // A further frame without events: the focus has to hold while the pointer rests.
    frame();
    EXPECT_EQ(state_.focused_note, t_.clip->rows[1].id);
}

TEST_F(CanvasPanel, TheKeptGeometryPointsAtEachNote) {
    for (int i = 0; i < 3; ++i) frame();
    const kavri::Rect& body = state_.canvas_body;
    EXPECT_GE(body.left, origin_.x);
    EXPECT_GE(body.top, origin_.y + kavri_pitch::kHeaderHeight);
    EXPECT_LE(body.right, origin_.x + room_.x);
    EXPECT_LE(body.bottom, origin_.y + room_.y);
    for (std::size_t i = 0; i < t_.clip->canvas.notes.size(); ++i) {
        SCOPED_TRACE(i);
        const kavri_pitch::NoteBlob& n = t_.clip->canvas.notes[i];
        const kavri::Point want = note_centre(i);
        // The layout the panel stored must place the note where note_centre does, or code that
        // points at notes through the state would miss them.
        EXPECT_FLOAT_EQ(kavri_pitch::x_at_time(state_.canvas_layout, (n.start + n.end) * 0.5), want.x);
        EXPECT_FLOAT_EQ(kavri_pitch::row_centre_y(state_.canvas_layout, n.pitch), want.y);
    }
}

// A take of D4 notes whose detected key (C major at 15%) is too uncertain to
// lock, under a project locked to D major.
struct ScaleLockPanel : CanvasPanel {
    ScaleLockPanel() {
        // Three notes start at 0, 1 and 2 s and last 0.8 s, leaving gaps of 0.2 s. They go into
        // correction_ alone: until use_scale builds a clip from it, the panel still shows the demo
        // take.
        for (std::uint64_t id = 1; id <= 3; ++id) {
            engine::NoteView n;
            n.id = n.key = id;
            n.start_seconds = static_cast<double>(id - 1);
            n.end_seconds = n.start_seconds + 0.8;
            n.center_pitch = n.detected_pitch = n.target_pitch = 62.0f;
            correction_.notes.push_back(n);
        }
        correction_.duration_seconds = 3.0;
        correction_.key.key = tonality::KeyCandidate{1.0f, 0, tonality::KeyMode::Major};
        correction_.key.confidence = 0.15f;
    }
    void use_scale(std::optional<harmony::Scale> scale) {
        // The scale is baked into the clip view when it is built, so a change of lock needs a new
        // one, set in both places that hold it.
        t_.clip = std::make_shared<const ClipView>(build_clip_view(correction_, nullptr, scale));
        t_.view.clip_view = t_.clip;
    }
    // The pitches of the last SetPitches the canvas queued.
    std::optional<float> dragged_pitch() const {
        // Stays empty if the last frame queued no pitches, and the comparison with a number then
        // fails. Of several edits the last one wins, read by its first note.
        std::optional<float> pitch;
        for (const AppAction& a : actions_)
            if (const auto* c = std::get_if<action::Canvas>(&a))
                if (const auto* moved = std::get_if<kavri_pitch::SetPitches>(&c->event))
                    if (!moved->pitches.empty()) pitch = moved->pitches.front().pitch;
        return pitch;
    }
    // Whether a vertex of the row band of `pitch` has the opaque colour `rgb`.
    bool row_has_colour(float pitch, std::uint32_t rgb) const {
        const kavri_pitch::CanvasLayout& layout = state_.canvas_layout;
        // The band reaches half a row above and below the pitch's centre line and spans the notes
        // area from side to side. Colours are compared exactly, so a blended shade does not count.
        const float y = kavri_pitch::row_centre_y(layout, pitch);
        const float half = layout.row_height * 0.5f;
        const kavri::Color want = kavri::Color::rgb(rgb);
        for (const kavri::testing::DrawnVertex& v :
             ui_.drawn().vertices_in({layout.notes_rect.left, y - half, layout.notes_rect.right, y + half}))
            if (v.color == want) return true;
        return false;
    }

    engine::ClipCorrection correction_;
};

TEST_F(ScaleLockPanel, TheGridAndSnapFollowTheLockedScaleNotTheUncertainKey) {
    struct Case {
        const char* name;
        std::optional<harmony::Scale> scale;
        float snapped;      // D4 dragged up 1.4 rows
        bool e_flat_tinted;  // E♭4's row in the out-of-scale colour
    };
    // D4 is 62, so a rise of 1.4 rows aims at 63.4. D major has no E♭ (63), and the nearest note
    // it allows is E (64); with every class allowed the result is 63. The detected C major has no
    // E♭ either, so if it were used in place of a lock, the second row would give 64 and a tinted
    // row.
    const Case cases[] = {
        {"D major locked", harmony::Scale{harmony::Note::D, {harmony::ScaleKind::Tag::Major, 0}}, 64.0f, true},
        {"no lock: the key is too uncertain, every class", std::nullopt, 63.0f, false},
        {"chromatic is no lock", harmony::Scale{harmony::Note::D, {harmony::ScaleKind::Tag::Chromatic, 0}}, 63.0f,
         false},
    };
    constexpr std::uint32_t kOutOfScaleDark = 0x0E1015;
    constexpr std::uint32_t kBlackKeyDark = 0x14161D;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_scale(c.scale);
        // A new state drops the selection and viewport of the case before; the three frames then
        // fit the take again.
        state_ = fresh_state();
        state_.snap_enabled = true;
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(row_has_colour(63.0f, kOutOfScaleDark), c.e_flat_tinted);
        EXPECT_EQ(row_has_colour(63.0f, kBlackKeyDark), !c.e_flat_tinted);
        EXPECT_FALSE(row_has_colour(64.0f, kOutOfScaleDark));  // E is in both

        const kavri::Point p = note_centre(1);
        // Measured from the layout just drawn, since the row height depends on how the take was
        // fitted. Screen y grows downwards, so rising means subtracting.
        const float rise = 1.4f * state_.canvas_layout.row_height;
        frame({PointerMoved{p.x, p.y}});
        frame({ButtonEvent{PointerButton::Primary, true, p.x, p.y}});
        frame({PointerMoved{p.x, p.y - rise * 0.5f}});
        frame({PointerMoved{p.x, p.y - rise}});
        // Has to be read before the release, whose frame clears the list.
        EXPECT_EQ(dragged_pitch(), c.snapped);
        // Lets go of the button and runs an idle frame, so that the next case does not begin in
        // the middle of a drag.
        frame({ButtonEvent{PointerButton::Primary, false, p.x, p.y - rise}});
        frame();
    }
}

// The lane panel in a 900 × 164 child, as the stage gives it room.
class LanePanel : public ::testing::Test {
protected:
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        actions_.clear();
        ui_.frame(events, [&] {
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            ImGui::BeginChild("stage-lanes", {900.0f, 164.0f});
            show_lane_panel(ui_.kit(), t_.clip->canvas, t_.view, state_, actions_);
            ImGui::EndChild();
        });
        // actions_ forgets the earlier frames; this total lets a test claim that a whole gesture
        // queued nothing.
        queued_ += actions_.size();
    }
    // The x of note `index`'s middle and a y inside the plot.
    kavri::Point bar(std::size_t index, float from_top) const {
        // Maps the note's middle time onto the plot, which runs from x = 84 (child at 20 plus the
        // key column of 64) to 893 (920 - 27). With a window starting at 0 and spanning 4 s, a
        // middle of 1 s lies a quarter along: 84 + 0.25 × 809 = 286.25. A from_top of 40 gives y =
        // 70.
        const kavri_pitch::TimeWindow w = kavri_pitch::visible_time_window(state_.canvas_viewport, t_.clip->duration);
        const float left = 20.0f + 64.0f;
        const float right = 20.0f + 900.0f - 27.0f;
        const kavri_pitch::NoteBlob& n = t_.clip->canvas.notes[index];
        const double mid = (n.start + n.end) * 0.5;
        return {left + static_cast<float>((mid - w.start) / w.span) * (right - left), 30.0f + from_top};
    }
    kavri::Point tab(std::string_view label) {
        // Searches the nodes of the last frame, so one must have run. A label that is not found
        // fails the test without stopping it, and the point returned is then the origin.
        for (const kavri::AccessNode& n : ui_.kit().access_nodes())
            if (n.label == label) return {(n.rect.left + n.rect.right) / 2.0f, (n.rect.top + n.rect.bottom) / 2.0f};
        ADD_FAILURE() << "no tab " << label;
        return {};
    }
    std::vector<action::EditLane> lane_edits() const {
        // Copies the edits out, so they stay valid when the next frame clears actions_.
        std::vector<action::EditLane> edits;
        for (const AppAction& a : actions_)
            if (const auto* e = std::get_if<action::EditLane>(&a)) edits.push_back(*e);
        return edits;
    }

    testing::WorkspaceUi ui_{1000.0f, 400.0f};
    TakeView t_ = take_view();
    ViewState state_ = fresh_state();
    AppActionList actions_;
    std::size_t queued_ = 0;  // over every frame
};

TEST_F(LanePanel, ATabSwitchesTheLaneByItsTranslatedNameAndADragQueuesItsEdits) {
    state_.ui_language = kavri::UiLanguage::German;
    frame();
    const kavri::TextCatalog german = app_text_catalog(kavri::UiLanguage::German);
    const kavri::Point formant = tab(kavri::translate_text(german, "lane.formant"));
    // click runs its own frames and needs the panel drawn in them, with the same child name and
    // place as in frame(). Because frame() is bypassed, actions_ is not cleared in between, and
    // the check that it is empty covers the whole click.
    ui_.click(formant.x, formant.y, [&] {
        ImGui::SetCursorScreenPos({20.0f, 20.0f});
        ImGui::BeginChild("stage-lanes", {900.0f, 164.0f});
        show_lane_panel(ui_.kit(), t_.clip->canvas, t_.view, state_, actions_);
        ImGui::EndChild();
    });
    EXPECT_EQ(state_.active_lane, kavri_pitch::LaneKind::Formant);
    EXPECT_TRUE(actions_.empty());

    const kavri::Point p = bar(3, 40.0f);
    frame({PointerMoved{p.x, p.y}});
    frame({ButtonEvent{PointerButton::Primary, true, p.x, p.y}});
    frame({PointerMoved{p.x, p.y - 30.0f}});
    std::vector<action::EditLane> edits = lane_edits();
    // How many previews a move queues is left open; what counts is that the latest is not
    // committed.
    ASSERT_FALSE(edits.empty());
    EXPECT_FALSE(edits.back().edit.commit);
    frame({ButtonEvent{PointerButton::Primary, false, p.x, p.y - 30.0f}});
    edits = lane_edits();
    // The release gives exactly one edit, committed, and its values name just the note under the
    // pointer.
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(edits[0].edit.commit);
    EXPECT_EQ(edits[0].edit.lane, kavri_pitch::LaneKind::Formant);
    ASSERT_TRUE(edits[0].edit.values);
    ASSERT_EQ(edits[0].edit.values->size(), 1u);
    EXPECT_EQ((*edits[0].edit.values)[0].id, t_.clip->rows[3].id);
}

TEST_F(LanePanel, WhileTheProgramRendersADragQueuesNothing) {
    // The same drag as in the test above, with the lanes closed by the status. The check uses
    // queued_, because actions_ would speak for the release frame alone and miss a preview queued
    // during the move.
    t_.view.status = AppStatus::Rendering;
    const kavri::Point p = bar(3, 40.0f);
    frame({PointerMoved{p.x, p.y}});
    frame({ButtonEvent{PointerButton::Primary, true, p.x, p.y}});
    frame({PointerMoved{p.x, p.y - 30.0f}});
    frame({ButtonEvent{PointerButton::Primary, false, p.x, p.y - 30.0f}});
    EXPECT_EQ(queued_, 0u);
}

}  // namespace
}  // namespace app::views
