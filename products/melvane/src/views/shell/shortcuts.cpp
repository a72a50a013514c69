/*
 * Key presses are matched against an ordered table of rows, each with its chords, an optional
 * condition and an effect. The table is rebuilt on every call to handle_shortcuts, because its
 * rows depend on the current status and selection and refer to the caller's objects. A matching
 * press is consumed before its condition is asked, and the first row whose condition holds runs
 * its effect and ends the pass. Effects either queue an action or change the view state directly.
 * Row order matters, because a chord that does not name Shift or Alt also matches with them held.
 */
#include "app/views/shell/shortcuts.hpp"

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "app/state/clip/canvas_feed.hpp"
#include "engine/correction/clip_correction.hpp"
#include "kavri/input_event.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace app::views {

namespace {

using kavri::Key;
using kavri::Modifiers;

// A key as a shortcut row names it: the command modifier must be as given;
// Shift and Alt must be held when named and are ignored when not.
struct Chord {
    Key key;
    bool command = false;
    bool shift = false;
    bool alt = false;
};

// Ctrl and Command count as the same modifier, so one chord serves both kinds of keyboard.
constexpr Modifiers kCommandKeys = Modifiers::Ctrl | Modifiers::Command;

bool chord_matches(const kavri::KeyEvent& e, const Chord& c) {
    // Example: {Z, command} matches Ctrl+Z and also Ctrl+Shift+Z, but not a plain Z. A row that
    // names Shift must therefore stand before the row with the same key that does not.
    return e.pressed && e.key == c.key && any(e.modifiers & kCommandKeys) == c.command &&
           (!c.shift || any(e.modifiers & Modifiers::Shift)) && (!c.alt || any(e.modifiers & Modifiers::Alt));
}

// Consumes the first press that one of `chords` matches; the index of that
// chord, none when no press matches.
std::optional<std::size_t> take_press(kavri::InputEventList& events, const std::vector<Chord>& chords) {
    // The order of the events decides first and the order of the chords second: an early press
    // that matches the last chord wins over a later press that matches the first.
    for (const kavri::InputEvent& event : events.events()) {
        const auto* key = std::get_if<kavri::KeyEvent>(&event);
        if (key == nullptr) continue;
        for (std::size_t i = 0; i < chords.size(); ++i) {
            if (!chord_matches(*key, chords[i])) continue;
            // The first press with exactly these modifiers is this one: an earlier one would have matched.
            events.consume_key_with(key->key, key->modifiers);
            // Returning at once also means the loop does not walk the list any further after the
            // consume call has been made on it.
            return i;
        }
    }
    return std::nullopt;
}

struct ShortcutRow {
    std::vector<Chord> keys;
    std::function<bool()> condition;  // none: always holds
    std::function<void(std::size_t matched)> effect;
    // When the condition fails after a match, the rows below are not tried in this pass. Without
    // it the search goes on, but the press that matched is already consumed.
    bool ends_when_failing = false;
};

bool any_sheet_open(const ViewState& s) {
    return s.start_screen_open || s.about_open || s.shortcuts_open || s.settings_open || s.export_open ||
           s.save_preset_open || s.close_confirm_open;
}

// Besides the zoom and scroll values, a waiting offset is dropped, so that it cannot be applied on
// top of the reset view.
void fit_viewport(kavri_pitch::CanvasViewport& v) {
    v.time_zoom = 1.0;
    v.scroll_start = 0.0;
    v.row_height = 22.0f;
    v.offset = 0.0f;
    v.pending_offset.reset();
}

// The rows in the order they are tried.
std::vector<ShortcutRow> shortcut_rows(const ViewContext& view, ViewState& state, AppActionList& actions,
                                       double duration) {
    // Taken once while the table is built and copied into the conditions, whereas the clip,
    // selection and undo checks read their values when the row is tried.
    const bool ready = view.status == AppStatus::Ready;
    const auto selection = [&state] { return !state.note_selection.empty(); };
    // The action is copied into the effect, but the list is held by reference, as are the view and
    // state in the other lambdas. The rows must not outlive the objects passed in.
    const auto queue = [&actions](AppAction a) { return [&actions, a](std::size_t) { actions.push_back(a); }; };
    const auto clip = [&view] { return view.clip != nullptr; };
    const auto audio = [&view] { return view.audio_loaded; };

    // Redo stands before Undo because the Undo chord also matches with Shift held and would take
    // Ctrl+Shift+Z. For rows with two chords and opposite directions, the matched index picks the
    // direction: 0 is the first chord.
    std::vector<ShortcutRow> rows = {
        {{{Key::Z, true, true}, {Key::Y, true}}, [&view] { return view.can_redo; }, queue(action::Redo{}), true},
        {{{Key::Z, true}}, [&view] { return view.can_undo; }, queue(action::Undo{}), true},
        {{{Key::S, true}}, {}, queue(action::Save{})},
        {{{Key::A, true}},
         clip,
         [&view, &state](std::size_t) {
             state.note_selection.clear();
             for (const engine::NoteView& n : view.clip->notes) state.note_selection.insert(n.id);
         },
         true},
        {{{Key::C, true}}, [=] { return selection() && ready; }, queue(action::CopyNoteSettings{})},
        {{{Key::V, true}},
         [=, &view] { return view.note_clipboard_filled && selection() && ready; },
         queue(action::PasteNoteSettings{})},
        {{{Key::Space}},
         audio,
         [&view, &actions](std::size_t) {
             actions.push_back(view.playing ? AppAction{action::TransportPause{}} : AppAction{action::TransportPlay{}});
         },
         true},
        {{{Key::Enter}}, audio, queue(action::TransportStop{})},
        {{{Key::B}}, audio, queue(action::TransportToggleMonitor{})},
        {{{Key::L}}, audio, queue(action::TransportToggleLoop{})},
        {{{Key::R}}, [ready, &view] { return ready || view.recording; }, queue(action::ToggleRecording{})},
        {{{Key::Backspace, true}, {Key::Delete, true}},
         [=] { return selection() && ready; },
         queue(action::ResetSelected{})},
        {{{Key::Delete}, {Key::Backspace}}, [=] { return selection() && ready; }, queue(action::DeleteSelected{})},
        {{{Key::Right}, {Key::Left}},
         [&view] { return view.clip != nullptr && !view.clip->notes.empty(); },
         [&view, &state, &actions](std::size_t matched) {
             step_note_selection(view, state, actions, matched == 0 ? 1 : -1);
         }},
    };
    // These rows are added only when they can act, rather than given a condition. Without a
    // selection no row names Up or Down, so those presses stay in the event list.
    if (selection() && ready) {
        // Shift first, so that Shift+Alt+Up takes the finest step.
        struct Nudge {
            bool shift;
            bool alt;
            float step;  // semitones
        };
        // Each effect copies its step, since the loop variable is gone by the time a row runs.
        // With Alt+Up the Shift row does not match, the Alt row does, and the pitch rises by 0.1.
        for (const Nudge n : {Nudge{true, false, 0.01f}, Nudge{false, true, 0.1f}, Nudge{false, false, 1.0f}}) {
            rows.push_back({{{Key::Up, false, n.shift, n.alt}, {Key::Down, false, n.shift, n.alt}},
                            clip,
                            [&view, &state, &actions, step = n.step](std::size_t matched) {
                                nudge_selected_pitch(view, state, actions, matched == 0 ? step : -step);
                            }});
        }
    }
    // The Shift rows for Equals and Minus come before the plain ones, which would match with Shift
    // held too. The factors come in reciprocal pairs, 1 / 1.16 = 0.862069 and 1 / 1.35 = 0.740741,
    // so one step in and one step out multiply to about 1.
    const std::vector<ShortcutRow> view_rows = {
        {{{Key::Equals, false, true}},
         {},
         [&state](std::size_t) { kavri_pitch::zoom_pitch_rows_centered(state.canvas_viewport, 1.16f); }},
        {{{Key::Minus, false, true}},
         {},
         [&state](std::size_t) { kavri_pitch::zoom_pitch_rows_centered(state.canvas_viewport, 0.862069f); }},
        {{{Key::Equals}, {Key::Equals, true}},
         {},
         [&state, duration](std::size_t) { kavri_pitch::zoom_time_axis(state.canvas_viewport, duration, 1.35, 0.5); }},
        {{{Key::Minus}, {Key::Minus, true}},
         {},
         [&state, duration](std::size_t) {
             kavri_pitch::zoom_time_axis(state.canvas_viewport, duration, 0.7407407407407407, 0.5);
         }},
        {{{Key::Num0}, {Key::Num0, true}, {Key::F}},
         {},
         [&state](std::size_t) { fit_viewport(state.canvas_viewport); }},
        {{{Key::Z}},
         clip,
         [&view, &state, duration](std::size_t) {
             const CanvasFeed feed = canvas_feed_from_correction(*view.clip);
             const kavri_pitch::NoteSelection selected(state.note_selection.begin(), state.note_selection.end());
             kavri_pitch::fit_view_to_notes(state.canvas_viewport, feed.notes, selected, duration);
         },
         true},
    };
    rows.insert(rows.end(), view_rows.begin(), view_rows.end());
    using kavri_pitch::CanvasTool;
    const std::pair<std::vector<Chord>, CanvasTool> tools[] = {
        {{{Key::Num1}, {Key::F1}}, CanvasTool::Select},  {{{Key::Num2}, {Key::F2}}, CanvasTool::Draw},
        {{{Key::Num3}, {Key::F3}}, CanvasTool::Formant}, {{{Key::Num4}, {Key::F4}}, CanvasTool::Gain},
        {{{Key::Num5}, {Key::F5}}, CanvasTool::Vibrato}, {{{Key::Num6}, {Key::F6}}, CanvasTool::Split},
        {{{Key::Num7}, {Key::F7}}, CanvasTool::Warp},    {{{Key::Num8}, {Key::H}}, CanvasTool::Pan},
    };
    for (const auto& [keys, tool] : tools) {
        // The keys and the tool are copied into the row, because the array they come from ends
        // with this function.
        rows.push_back({keys, {}, [&state, tool](std::size_t) { state.canvas_tool = tool; }});
    }
    return rows;
}

}  // namespace

void handle_shortcuts(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions) {
    // An open menu or popup keeps its keys: arrows, Enter and Space drive it.
    const bool popup_open = ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    // This returns before any press is taken, so text fields, popups and sheets still find their
    // keys in the event list.
    if (ImGui::GetIO().WantTextInput || popup_open || any_sheet_open(state)) return;
    // With a clip the zoom range is based on at least half a second, even if the clip is shorter
    // or empty. Without one, 8 seconds stand in for it.
    const double duration = view.clip ? std::max(view.clip->duration_seconds, 0.5) : 8.0;
    kavri::InputEventList& events = context.events();
    bool space_taken = false;
    for (const ShortcutRow& row : shortcut_rows(view, state, actions, duration)) {
        const std::optional<std::size_t> matched = take_press(events, row.keys);
        if (!matched) continue;
        // Recorded before the condition is asked, so it holds even when no audio is loaded. The
        // Space row ends the loop either way, so no later row can overwrite the value.
        space_taken = row.keys[*matched].key == Key::Space;
        if (!row.condition || row.condition()) {
            row.effect(*matched);
            break;
        }
        if (row.ends_when_failing) break;
    }
    if (space_taken) {
        // A Space that was taken as a shortcut also gives up the kit's focus, if something holds
        // it.
        if (const auto focused = context.focus().focused()) context.focus().surrender(*focused);
    }
}

// Moves the selection to one neighbouring note and queues its pitch to be heard. It needs no prior
// selection, and a selection of several notes shrinks to one.
void step_note_selection(const ViewContext& view, ViewState& state, AppActionList& actions, int step) {
    if (view.clip == nullptr || view.clip->notes.empty()) return;
    const std::vector<engine::NoteView>& notes = view.clip->notes;
    const auto count = static_cast<std::ptrdiff_t>(notes.size());
    // The starting point when nothing is selected, or when the selected id is no longer in the
    // clip: the first note going forward, the last going back.
    std::ptrdiff_t at = step > 0 ? 0 : count - 1;
    if (!state.note_selection.empty()) {
        const NoteId anchor = *state.note_selection.begin();
        const auto it =
            std::find_if(notes.begin(), notes.end(), [&](const engine::NoteView& n) { return n.id == anchor; });
        // The index is held inside the list instead of wrapping. With 5 notes and the last one
        // selected, a step of 1 gives 5, which is clamped to 4, so the last note is selected and
        // heard again.
        if (it != notes.end()) at = std::clamp<std::ptrdiff_t>((it - notes.begin()) + step, 0, count - 1);
    }
    const engine::NoteView& note = notes[static_cast<std::size_t>(at)];
    state.note_selection = {note.id};
    actions.push_back(action::AuditionPitch{note.target_pitch});
}

// Collects the selected notes in clip order and queues one edit for all of them. Each pitch is
// clamped to 24 to 96 by itself: with a step of 1, notes at 95.5 and 90 go to 96 and 91.
void nudge_selected_pitch(const ViewContext& view, const ViewState& state, AppActionList& actions, float step) {
    if (view.clip == nullptr) return;
    std::vector<kavri_pitch::NotePitch> moved;
    for (const engine::NoteView& n : view.clip->notes) {
        if (state.note_selection.contains(n.id))
            moved.push_back({n.id, std::clamp(n.target_pitch + step, 24.0f, 96.0f)});
    }
    if (moved.empty()) return;
    // Only the first moved note is heard. This must come before the next line, which moves the
    // vector away.
    actions.push_back(action::AuditionPitch{moved.front().pitch});
    actions.push_back(action::Canvas{kavri_pitch::SetPitches{std::move(moved), true}});
}

}  // namespace app::views
