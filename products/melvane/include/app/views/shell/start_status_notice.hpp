#pragma once
// The start screen shown when the program opens, the status bar along the
// window's bottom and the floating notice pill over the stage.
//
// [UI thread, inside a pass]

#include <optional>
#include <string>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "kavri/dialogs/startup_stage.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/tone.hpp"
#include "kavri/ui_language.hpp"

namespace app::views {

// The status bar's height along the window's bottom edge, in points.
inline constexpr float kStatusBarHeight = 29.0f;

// The start-up dialog "melvane-start" (588 wide) while `start_screen_open`:
// the tiles "audio", "project" and "mic" queue ChooseFile (vocal audio,
// project) and ToggleRecording; a recent entry queues RunFileCommand with
// OpenProject for a ".melvane" path (compared exactly), ImportAudio for any
// other; the demo button queues RunFileCommand with LoadDemo. Each queued
// action, a close and a dismissal clear `start_screen_open`. Recent paths
// that are not valid UTF-8 are left out of the list.
void show_start_screen(kavri::KitContext& context, const ViewContext& view, ViewState& state,
                       AppActionList& actions);

// The recent entries the start screen lists: the paths that are valid UTF-8, in order.
std::vector<std::string> start_screen_recent(const ViewContext& view);
// What a start-screen decision queues; none for a close, the clear request,
// an unknown tile or a recent text that matches no path.
std::optional<AppAction> start_screen_action(const ViewContext& view, const kavri::StartupDecision& decision);

// The status bar's left text: while recording "status.recording", " · " and
// the recorded time; else the busy status (with " · " and the percentage
// above 0.001 progress), else the output's failure, else the focused note's
// summary, else the scale and key text, else "status.ready".
std::string status_left_text(const ViewContext& view, const ViewState& state, kavri::UiLanguage language);
// The left text's tone: accent while recording (shown with the record mark,
// a state rather than a fault), danger for the output's failure.
kavri::Tone status_tone(const ViewContext& view);
// The right text: detector, project rate in kHz, note count and time zoom
// (100..2400 %), joined by " · ".
std::string status_right_text(const ViewContext& view, const ViewState& state, kavri::UiLanguage language);

// The kit status bar "melvane-status", 29 points high along the display's bottom.
void show_status_bar(const ViewContext& view, const ViewState& state);

// 1 when hovered; else clamp((5 − max(age, 0)) / 0.35, 0.15, 1).
float notice_opacity(float age_seconds, bool hovered);

// The lines a notice's card shows at most; a longer text is cut and ends in "…".
inline constexpr int kNoticeMaxLines = 4;

// `text` as the card shows it when wrapped at `wrap_width` points in the
// current font: whole up to kNoticeMaxLines lines, else its longest head
// that fits them with "…". [UI thread, inside a pass]
std::string notice_card_text(std::string_view text, float wrap_width);

// The current notice as its chip in a card in the area
// "pitch-floating-toast" above the bottom centre of the stage, in front of
// the start screen and the sheets; the chip's close button queues
// DismissNotice. Writes `notice_hovered` for the next pass (cleared without
// a notice, when nothing is drawn).
void show_floating_notice(kavri::KitContext& context, const ViewContext& view, ViewState& state,
                          AppActionList& actions);

}  // namespace app::views
