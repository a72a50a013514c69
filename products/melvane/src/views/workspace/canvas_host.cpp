/*
 * One pass of the note canvas is run here: view data and state are gathered into the canvas input,
 * the canvas is drawn, and its output is written back. The hovered note, layout and visible body
 * are stored first, because the overlay for an incoming take is placed by that body. The canvas's
 * events are dispatched last, so a selection made in this pass reaches the canvas input in the
 * next one. Selecting notes changes the view state directly, while the other events that have an
 * effect are queued as actions.
 */
#include "app/views/workspace/canvas_host.hpp"

#include <utility>
#include <variant>

#include <imgui.h>

#include <algorithm>

#include "app/i18n/app_texts.hpp"
#include "app/views/shell/start_status_notice.hpp"
#include "kavri/color.hpp"
#include "kavri/components/progress_bar.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"
#include "kavri_pitch/note_canvas.hpp"
#include "kavri_studio/waveform_preview.hpp"
#include "views/workspace/page.hpp"

namespace app::views {

namespace {

std::string text(const kavri::TextCatalog& catalog, std::string_view key) {
    return std::string(kavri::translate_text(catalog, key));
}

// The canvas's menu and double clicks act while the program renders or is ready.
bool canvas_acts(AppStatus status) { return status == AppStatus::Rendering || status == AppStatus::Ready; }

// Turns one canvas event into the pass's view-state change or queued action.
struct CanvasEventDispatch {
    ViewState& state;
    AppActionList& actions;

    void operator()(kavri_pitch::SelectNotes& e) const {
        // The event carries the complete new selection, so the old one is replaced rather than
        // added to.
        state.note_selection = std::set<kavri_pitch::NoteId>(e.ids.begin(), e.ids.end());
    }
    void operator()(kavri_pitch::Seek& e) const { actions.push_back(action::TransportSeek{e.time}); }
    void operator()(kavri_pitch::GridDoubleClicked& e) const {
        actions.push_back(action::TransportTogglePlay{e.time});
    }
    // A short region is queued too: the handler decides whether looping goes on.
    void operator()(kavri_pitch::SetLoopRange& e) const {
        if (e.command == kavri_pitch::LoopCommand::Nothing) return;
        std::optional<engine::PlaybackRegion> region;
        // A region is filled in only for Set. Any other command that gets this far queues an empty
        // one.
        if (e.command == kavri_pitch::LoopCommand::Set) region = engine::PlaybackRegion{e.start, e.end};
        actions.push_back(action::TransportSetLoop{region});
    }
    void operator()(kavri_pitch::AuditionPitch& e) const { actions.push_back(action::AuditionPitch{e.pitch}); }
    // Takes every event type without an overload above and forwards it as a canvas edit, so a new
    // event type ends up here by default. The overloads above must keep their non-const reference:
    // the events are visited as non-const, and for a const reference this template would be the
    // better match and would win.
    template <class Edit>
    void operator()(Edit& e) const {
        // The event is moved from, so an event list must not be used again after it has been
        // dispatched.
        actions.push_back(action::Canvas{kavri_pitch::CanvasEvent{std::move(e)}});
    }
};

constexpr float kIncomingWaveHeight = 96.0f;
constexpr float kIncomingMaxWidth = 720.0f;
constexpr float kIncomingMargin = 40.0f;

// The take an import is analysing, over the canvas body: its overview with the
// analysed share marked, and under it the status and its progress bar.
void show_incoming_take(kavri::KitContext& ui, const ViewContext& view, const ViewState& state) {
    const kavri::Rect body = state.canvas_body;
    // The take is left out when the canvas body is too small: it needs more than 80 px of width
    // and more than 144 px of height, which leaves room for the 140 px card.
    if (body.width() <= 2.0f * kIncomingMargin || body.height() <= kIncomingWaveHeight + 48.0f) return;
    // NoInputs keeps this layer from catching the mouse, so the canvas underneath still receives
    // it.
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoInputs;
    // A child window of its own: drawn after the canvas's, so over its grid and hint.
    ImGui::SetCursorScreenPos({body.left, body.top});
    ImGui::BeginChild("pitch-incoming-take", {body.width(), body.height()}, false, kFlags);
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(ui);
    kavri::Painter::for_current_window().fill_rect(body, {}, kavri::scale_channels(palette.window, 0.92f));
    // The card fills the body less a 40 px margin on each side, up to 720 px. A body of 500 px
    // gives 420, and one of 1000 gives 720.
    const float width = std::min(body.width() - 2.0f * kIncomingMargin, kIncomingMaxWidth);
    const float height = kIncomingWaveHeight + 44.0f;
    // Centres the card in the body on both axes: the space left over is split evenly between the
    // two sides.
    ImGui::SetCursorScreenPos({(body.left + body.right - width) * 0.5f, (body.top + body.bottom - height) * 0.5f});
    ImGui::BeginChild("card", {width, height}, false, kFlags);
    const float fraction = std::clamp(view.progress, 0.0f, 1.0f);
    const OverviewLevels levels = overview_levels(view.incoming_overview);
    kavri_studio::WaveformPreview wave{
        .id_salt = "pitch-incoming-wave", .peaks = levels.peaks, .rms = levels.rms, .label = "Waveform preview"};
    wave.interactive = false;
    wave = kavri_studio::waveform_preview_with_height(wave, kIncomingWaveHeight);
    wave = kavri_studio::waveform_preview_with_fraction(wave, fraction);
    kavri_studio::show_waveform_preview(wave);
    ImGui::Dummy({1.0f, 8.0f});
    kavri::ProgressBar bar;
    bar.id = "pitch-incoming-progress";
    bar.label = status_left_text(view, state, state.ui_language);
    bar.fraction = fraction;
    // The same threshold as in busy_text: while the label shows no percentage yet, the bar shows
    // no definite share either.
    bar.indeterminate = view.progress <= 0.001f;
    kavri::show_progress_bar(bar);
    ImGui::EndChild();
    ImGui::EndChild();
}

}  // namespace

kavri_pitch::CanvasLabels canvas_labels(const kavri::TextCatalog& catalog) {
    kavri_pitch::CanvasLabels labels;
    labels.snap_to_scale = text(catalog, "action.snap_selected");
    labels.reset_pitch_edit = text(catalog, "action.reset_selected");
    labels.split_note = text(catalog, "action.split_mid");
    labels.merge_with_next = text(catalog, "action.glue_selected");
    labels.octave_up = text(catalog, "action.octave_up");
    labels.octave_down = text(catalog, "action.octave_down");
    labels.copy_settings = text(catalog, "action.copy_notes");
    labels.paste_settings = text(catalog, "action.paste_notes");
    labels.delete_note = text(catalog, "action.delete_notes");
    labels.lane_gain = text(catalog, "lane.gain");
    labels.lane_formant = text(catalog, "lane.formant");
    labels.lane_vibrato = text(catalog, "lane.vibrato");
    labels.lane_drift = text(catalog, "lane.drift");
    labels.lane_fine = text(catalog, "lane.fine");
    labels.reanalyze_region = text(catalog, "action.reanalyze");
    labels.empty_hint = text(catalog, "canvas.empty_hint");
    labels.pitch_ruler = text(catalog, "canvas.pitch_ruler");
    return labels;
}

std::vector<kavri_pitch::TimeStretch> pending_audio_stretches(const ViewContext& view) {
    std::vector<kavri_pitch::TimeStretch> stretches;
    // Without a render rate frames cannot be turned into seconds, so nothing is marked as pending
    // and the division below is avoided.
    if (view.render_rate == 0) return stretches;
    const double rate = view.render_rate;
    for (const pcm::FrameRange& span : view.stale_spans) {
        // Frames become seconds on the canvas's time axis. At 44100 frames per second, a span from
        // 22050 to 44100 becomes 0.5 to 1.0 s.
        stretches.push_back({static_cast<double>(span.start) / rate, static_cast<double>(span.end) / rate});
    }
    return stretches;
}

// Builds the canvas input without drawing. The result keeps a pointer to the given selection, so
// the caller must hold that selection until the canvas has been shown; passing a temporary would
// leave the pointer dangling.
kavri_pitch::CanvasInput note_canvas_input(const CanvasFeed& clip, const ViewContext& view, const ViewState& state,
                                           const kavri_pitch::NoteSelection& selection,
                                           const kavri::TextCatalog& catalog) {
    kavri_pitch::CanvasInput input = kavri_pitch::with_playhead(canvas_input_of(clip), view.play_position);
    input.labels = canvas_labels(catalog);
    // Without a loop region, the loop range stays as canvas_input_of left it.
    if (view.loop_region) input.loop_range = {true, view.loop_region->first, view.loop_region->second};
    input.selection = &selection;
    input.lane_override = static_cast<std::uint8_t>(state.active_lane);
    input.snap_override = state.snap_enabled;
    input.paste_available = view.note_clipboard_filled;
    input.menu_enabled = canvas_acts(view.status);
    return input;
}

void show_note_canvas_panel(kavri::KitContext& ui, const CanvasFeed& clip, const ViewContext& view,
                            ViewState& state, AppActionList& actions) {
    // The viewport is part of the state and is handed to the canvas, so the guide-note switch and
    // the tool must be copied into it before the canvas is drawn.
    state.canvas_viewport.show_guide_notes = state.references_shown;
    state.canvas_viewport.tool = state.canvas_tool;
    // Held in a local because the canvas input points to it until show_note_canvas returns.
    const kavri_pitch::NoteSelection selection(state.note_selection.begin(), state.note_selection.end());
    kavri_pitch::CanvasInput input =
        note_canvas_input(clip, view, state, selection, app_text_catalog(state.ui_language));
    const std::vector<kavri_pitch::TimeStretch> pending = pending_audio_stretches(view);
    input.pending_audio = pending;
    kavri_pitch::CanvasOutput output = kavri_pitch::show_note_canvas(input, ui, state.canvas_viewport);
    // Overwritten on each pass, also with nothing when no note is hovered. The status bar reads it
    // to describe the note under the pointer.
    state.focused_note = output.hovered_note;
    state.canvas_layout = output.layout;
    // Must be stored before the overlay below is drawn, since show_incoming_take reads its area
    // from the state.
    state.canvas_body = output.visible_body;
    const bool analysing = view.status == AppStatus::Importing || view.status == AppStatus::Analyzing;
    // The overlay needs both an overview and a running import or analysis, so an overview that is
    // still there afterwards does not cover the canvas.
    if (view.incoming_overview && analysing) show_incoming_take(ui, view, state);
    dispatch_canvas_events(std::move(output.events), state, actions);
}

// Takes the list by value because edits are moved out of it. Events are handled in list order, so
// of two selections in one pass the later one stays.
void dispatch_canvas_events(kavri_pitch::CanvasEventList events, ViewState& state, AppActionList& actions) {
    const CanvasEventDispatch dispatch{state, actions};
    for (kavri_pitch::CanvasEvent& event : events) std::visit(dispatch, event);
}

std::set<kavri_pitch::NoteId> select_all_notes(const ClipView& clip) {
    std::set<kavri_pitch::NoteId> all;
    for (const NoteRow& row : clip.rows) all.insert(row.id);
    return all;
}

}  // namespace app::views
