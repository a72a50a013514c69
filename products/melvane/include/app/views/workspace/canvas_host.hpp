#pragma once
// The stage's host of the note canvas: each pass it hands the canvas the
// clip, the transport and the view settings with translated labels, and
// turns what the canvas reports into view-state changes or queued actions.
// It never edits the session: every edit goes to the action handler as the
// canvas reported it.
//
// [UI thread, inside a pass]

#include <set>

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "app/state/clip/canvas_feed.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri_pitch/canvas_input.hpp"

namespace app::views {

// The canvas's context-menu, ruler, hint and lane texts from `catalog`.
kavri_pitch::CanvasLabels canvas_labels(const kavri::TextCatalog& catalog);

// The edited stretches the audio playing does not have yet, in seconds.
std::vector<kavri_pitch::TimeStretch> pending_audio_stretches(const ViewContext& view);

// The pass's canvas input for `clip`: the labels, the play position (at
// least 0), the loop region when `view` has one, `selection` (borrowed: it
// must outlive the pass), the active lane and the snap toggle as overrides,
// paste enabled by copied note settings, and the note menu and double clicks
// on only while the program renders or is ready.
kavri_pitch::CanvasInput note_canvas_input(const CanvasFeed& clip, const ViewContext& view, const ViewState& state,
                                           const kavri_pitch::NoteSelection& selection,
                                           const kavri::TextCatalog& catalog);

// Walks `events` in report order as show_note_canvas_panel does.
void dispatch_canvas_events(kavri_pitch::CanvasEventList events, ViewState& state, AppActionList& actions);

// Draws the canvas at the cursor in the space left, keeps where it drew its
// body in `state`, and walks its events in order: a new selection replaces `state.note_selection`; seek, play-from
// (double click on empty ground), loop region and reference tone queue
// TransportSeek, TransportTogglePlay, TransportSetLoop and AuditionPitch;
// every other event queues one Canvas action carrying it unchanged.
void show_note_canvas_panel(kavri::KitContext& ui, const CanvasFeed& clip, const ViewContext& view,
                            ViewState& state, AppActionList& actions);

// The selection of every note of `clip`, for select-all.
std::set<kavri_pitch::NoteId> select_all_notes(const ClipView& clip);

}  // namespace app::views
