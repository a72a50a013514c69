// The inspector's selected-note section: the hint, one note's faders, or the
// mean faders of several notes.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/i18n/app_texts.hpp"
#include "app/views/shell/shared_labels.hpp"
#include "app/views/workspace/inspector.hpp"
#include "app/views/workspace/note_fader.hpp"
#include "engine/model/project.hpp"
#include "fx/formant_shift_settings.hpp"
#include "kavri/font_table.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "views/workspace/note_controls.hpp"
#include "views/workspace/text_line.hpp"

namespace app::views {

namespace {

constexpr float kHintSize = 11.5f;
constexpr float kVibratoLineSize = 10.5f;
constexpr float kPitchLabelSize = 11.0f;
constexpr float kVibratoLineDepth = 2.0f;  // cents; shallower vibrato gets no line

// A text of the section as a label node, for assistive tools.
void report_text(kavri::KitContext& ui, std::string_view text, const kavri::Rect& rect) {
    // The node's id is made from the text alone, so two labels with the same text get the same id.
    ui.report_access_node({kavri::KitId::of(text), kavri::AccessRole::Label, std::string(text), {}, false, true, rect});
}

// `text` broken at spaces into lines no wider than the space left.
void show_wrapped_text(kavri::KitContext& ui, std::string_view text, kavri::TextFont font, kavri::Color colour) {
    // Fills each line greedily: a word is added while the line still fits, else the line is drawn
    // and the word opens the next one. The whole text is reported as one label, not line by line.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string_view word = text.substr(at, space == std::string_view::npos ? text.size() - at : space - at);
        at = space == std::string_view::npos ? text.size() : space + 1;
        // The joined line is measured as a whole. Two spaces in a row yield an empty word, which
        // keeps the second space within a line; at the start of a line it vanishes.
        const std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
        // The test for an empty line lets a word wider than the space have a line of its own
        // instead of drawing an empty line before it.
        if (!line.empty() && kavri::measure_text_width(painter, longer, font) > width) {
            show_text_line(line, font, colour);
            line = std::string(word);
        } else {
            line = longer;
        }
    }
    // Stands in when nothing is drawn: empty text then reports a rectangle of zero height at the
    // start.
    kavri::Rect last{start.x, start.y, start.x, start.y};
    // The loop draws a line only when the next word overflows it, so the last one is still pending
    // here.
    if (!line.empty()) last = show_text_line(line, font, colour);
    report_text(ui, text, {start.x, start.y, start.x + width, last.bottom});
}

// Shared by the helpers below for one call of show_selected_note_section. It holds references to
// the kit and the action list, so it must not outlive that call.
struct SectionContext {
    kavri::KitContext& ui;
    const kavri::TextCatalog catalog;
    const kavri::ThemePalette palette;
    AppActionList& actions;
};

// What a fader acts on: its reset kind, and its change turned into an action.
struct FaderUse {
    std::string_view label_key;
    std::string_view id;
    std::string value_text;
    float min;
    float max;
    bool zero_mark;
    bool overridden;
    // In the fader's units, such as semitones or percent; the maker passed to run_fader converts
    // back to what the action takes.
    float shown;
    NoteField field;
};

// Shows the fader and queues its actions: a reset alone, else the change
// (continuing while dragged), then the end of a drag.
template <class MakeAction>
void run_fader(SectionContext& c, const FaderUse& use, const std::vector<NoteId>& ids, MakeAction&& make) {
    const NoteFaderSpec spec = note_fader_spec(kavri::translate_text(c.catalog, use.label_key), use.id,
                                               use.value_text, use.min, use.max, use.zero_mark, use.overridden,
                                               c.catalog);
    // The fader edits this local copy. The note itself is not touched here: the new value leaves
    // only through the queued action.
    float value = use.shown;
    const FaderResult r = show_note_fader(c.ui, spec, value);
    // A reset drops a change made in the same frame, which would otherwise set the override again
    // right after it was cleared.
    if (r.reset_clicked) {
        c.actions.push_back(action::FollowGlobal{ids, use.field});
        return;
    }
    // The flag tells the action that the gesture goes on. It is true on the release frame as well,
    // while a plain click sends false and gets no EndGesture.
    if (r.changed) c.actions.push_back(make(value, r.dragging || r.drag_stopped));
    // Queued after the last change, so that change still belongs to the gesture, and queued even
    // when the release frame changed nothing.
    if (r.drag_stopped) c.actions.push_back(action::EndGesture{});
}

std::string signed_text(float value, int decimals, std::string_view unit) {
    return signed_number_text(value, decimals) + std::string(unit);
}
std::string percent_text(float value) { return fmt::format("{:.0f}%", value); }

// Shows the sum of the note's own offset and its base where there is one, but sends only the own
// part: each maker subtracts the base again. The dot depends on the own part alone, so a base
// offset does not mark the note as overridden.
void show_one_note(SectionContext& c, const NoteRow& row, const engine::Project& project) {
    const kavri_pitch::PitchLabel name = kavri_pitch::format_pitch_label(row.pitch);
    const std::string title = fmt::format("{} {:+d}\xC2\xA2", name.name, name.cents);
    // Pitch counts semitones with 69 at the concert pitch. With 440 Hz a pitch of 81 gives
    // 2^(12/12) * 440 = 880 Hz.
    const float frequency =
        static_cast<float>(std::exp2((row.pitch - 69.0) / 12.0) * project.tuning.concert_pitch_hz);
    // Seconds to whole milliseconds: a note from 1.25 to 1.5 gives 250.
    const double length_ms = std::round((row.end - row.start) * 1000.0);
    // Converting a NaN or an out-of-range double to an unsigned integer is undefined, so NaN and
    // infinity become 0 and the rest is held between 0 and the largest 32-bit value.
    const auto duration_ms =
        static_cast<std::uint32_t>(std::isfinite(length_ms) ? std::clamp(length_ms, 0.0, 4294967295.0) : 0.0);
    show_note_header_label(title, frequency, duration_ms, c.palette.text, c.palette.weak_text);
    if (row.vibrato_depth_cents > kVibratoLineDepth) {
        const std::string line = fmt::format("{} {:.1f} Hz \xC2\xB7 \xC2\xB1{:.0f}\xC2\xA2",
                                             kavri::translate_text(c.catalog, "lane.vibrato"), row.vibrato_rate_hz,
                                             row.vibrato_depth_cents);
        report_text(c.ui, line,
                    show_text_line(line, {kavri::FontFamily::Proportional, kVibratoLineSize}, c.palette.weak_text));
    }

    // run_fader takes a list for its reset action, so the single note is passed as a list of one.
    const std::vector<NoteId> ids{row.id};
    // Cents to semitones: 150 manual and -30 base cents show as 1.2.
    const float pitch = std::clamp((row.manual_cents + row.base_cents) / 100.0f, -12.0f, 12.0f);
    run_fader(c,
              {"note.manual_pitch", "note-fader-pitch", signed_text(pitch, 2, " st"), -12.0f, 12.0f, true,
               std::abs(row.manual_cents) > 0.05f, pitch, NoteField::Pitch},
              ids, [&](float v, bool live) -> AppAction {
                  // The reverse of the shown sum: with a base of -30 cents, 1.5 semitones become
                  // 150 + 30 = 180 manual cents. The limit is wider than the fader's 1200 cents
                  // because the base is taken off.
                  return action::SetNotePitch{{row.id, std::clamp(v * 100.0f - row.base_cents, -3600.0f, 3600.0f), live}};
              });
    // Gets the manual offset alone and not the shown sum, in line with what SetNotePitch stores.
    show_pitch_nudge_row(NudgedNote{row.id, row.manual_cents}, c.actions);
    ImGui::Dummy({0.0f, 2.0f});

    const float gain = std::clamp(row.own_gain_db + row.base_gain_db, -24.0f, 12.0f);
    run_fader(c,
              {"note.gain", "note-fader-gain", signed_text(gain, 1, " dB"), -24.0f, 12.0f, true,
               std::abs(row.own_gain_db) > 0.05f, gain, NoteField::Gain},
              ids, [&](float v, bool live) -> AppAction {
                  // With a base of 3 dB, the fader at -2 dB asks for an own gain of -5 dB.
                  return action::SetNoteGain{{row.id, std::clamp(v - row.base_gain_db, -24.0f, 12.0f), live}};
              });
    // The row already holds the resulting shift, so nothing is added for display; the own part
    // only decides the dot.
    const float formant = std::clamp(row.formant_semitones, -12.0f, 12.0f);
    // No resolved global shift counts as 0, so the fader's value is then the note's own shift.
    const float global_shift = fx::resolve_formant_shift(project.formant).value_or(0.0f);
    run_fader(c,
              {"note.formant", "note-fader-formant", signed_text(formant, 1, " st"), -12.0f, 12.0f, true,
               std::abs(row.own_formant_semitones) > 0.05f, formant, NoteField::Formant},
              ids, [&](float v, bool live) -> AppAction {
                  // Takes the global shift off again: 3 semitones shown with a global 1 are sent
                  // as 2.
                  return action::SetNoteFormant{{row.id, std::clamp(v - global_shift, -12.0f, 12.0f), live}};
              });
    // A factor of 0 to 2 shown as 0 to 200 %. Whether it is overridden comes from a flag, since no
    // single value could stand for "not set".
    const float keep = row.vibrato_keep * 100.0f;
    run_fader(c,
              {"note.vibrato", "note-fader-vibrato", percent_text(keep), 0.0f, 200.0f, false, row.vibrato_keep_set,
               keep, NoteField::VibratoKeep},
              ids, [&](float v, bool live) -> AppAction {
                  return action::SetNoteVibrato{{row.id, std::clamp(v / 100.0f, 0.0f, 2.0f), live}};
              });
    // Stored as 0 to 1 and shown as percent; 35 on the fader is sent as 0.35.
    const float drift = row.drift * 100.0f;
    run_fader(c,
              {"knob.drift", "note-fader-drift", percent_text(drift), 0.0f, 100.0f, false, row.drift_set, drift,
               NoteField::Drift},
              ids, [&](float v, bool live) -> AppAction {
                  return action::SetNoteDrift{{row.id, std::clamp(v / 100.0f, 0.0f, 1.0f), live}};
              });
}

template <class Value>
float mean_of(const std::vector<const NoteRow*>& rows, Value&& value) {
    // Needs at least one row, as an empty list would divide 0 by 0. show_several_notes returns
    // before calling it when no row was found.
    double sum = 0.0;
    for (const NoteRow* r : rows) sum += value(*r);
    return static_cast<float>(sum / static_cast<double>(rows.size()));
}

// The title counts the whole selection, while the faders work on the notes found in the clip.
// Without a clip only the title appears.
void show_several_notes(SectionContext& c, const ClipView* clip, const std::set<NoteId>& selection) {
    const kavri::MessageArg args[] = {{"count", std::to_string(selection.size())}};
    const std::string title = kavri::translate_and_format(c.catalog, "note.multi", args);
    report_text(c.ui, title,
                show_text_line(title, {kavri::FontFamily::Proportional, kHintSize + 1.0f}, c.palette.text));
    std::vector<const NoteRow*> rows;
    std::vector<NoteId> ids;
    for (NoteId id : selection) {
        // Ids with no row in the clip are skipped, so `rows` and `ids` stay in step and the
        // actions name only notes that were found.
        if (const NoteRow* row = clip ? find_note_row(*clip, id) : nullptr) {
            rows.push_back(row);
            ids.push_back(id);
        }
    }
    // Has to come before the means below, which need at least one row.
    if (rows.empty()) return;
    ImGui::Dummy({0.0f, 2.0f});
    show_text_line(kavri::translate_text(c.catalog, "note.manual_pitch"),
                   {kavri::FontFamily::Proportional, kPitchLabelSize}, c.palette.text);
    // Several notes get the nudge row but no pitch fader; passing the list selects NudgeNotes,
    // which shifts each note by the same cents.
    show_pitch_nudge_row(ids, c.actions);
    ImGui::Dummy({0.0f, 2.0f});

    // One overridden note is enough to show the dot, and with it the reset for all found notes.
    const auto any = [&](auto&& overridden) { return std::any_of(rows.begin(), rows.end(), overridden); };
    // Gains of 2 and -4 dB show as -1 dB. The action carries the fader's value without subtracting
    // a base, unlike the single note's, since each note can have a different one.
    const float gain = std::clamp(mean_of(rows, [](const NoteRow& r) { return r.own_gain_db + r.base_gain_db; }),
                                  -24.0f, 12.0f);
    run_fader(c,
              {"note.gain", "multi-fader-gain", signed_text(gain, 1, " dB"), -24.0f, 12.0f, true,
               any([](const NoteRow* r) { return std::abs(r->own_gain_db) > 0.05f; }), gain, NoteField::Gain},
              ids, [&](float v, bool live) -> AppAction { return action::SetNotesGain{{ids, v, live}}; });
    // The mean of the resulting shifts. As with the gain, the shown value is sent as it is,
    // without taking off the global shift.
    const float formant =
        std::clamp(mean_of(rows, [](const NoteRow& r) { return r.formant_semitones; }), -12.0f, 12.0f);
    run_fader(c,
              {"note.formant", "multi-fader-formant", signed_text(formant, 1, " st"), -12.0f, 12.0f, true,
               any([](const NoteRow* r) { return std::abs(r->own_formant_semitones) > 0.05f; }), formant,
               NoteField::Formant},
              ids, [&](float v, bool live) -> AppAction { return action::SetNotesFormant{{ids, v, live}}; });
    // Each factor is turned into percent before averaging: 0.5 and 1.0 show as 75 %. The maker
    // divides by 100 again.
    const float keep = mean_of(rows, [](const NoteRow& r) { return r.vibrato_keep * 100.0f; });
    run_fader(c,
              {"note.vibrato", "multi-fader-vibrato", percent_text(keep), 0.0f, 200.0f, false,
               any([](const NoteRow* r) { return r->vibrato_keep_set; }), keep, NoteField::VibratoKeep},
              ids, [&](float v, bool live) -> AppAction {
                  return action::SetNotesVibrato{{ids, std::clamp(v / 100.0f, 0.0f, 2.0f), live}};
              });
    const float drift = mean_of(rows, [](const NoteRow& r) { return r.drift * 100.0f; });
    run_fader(c,
              {"knob.drift", "multi-fader-drift", percent_text(drift), 0.0f, 100.0f, false,
               any([](const NoteRow* r) { return r->drift_set; }), drift, NoteField::Drift},
              ids, [&](float v, bool live) -> AppAction {
                  return action::SetNotesDrift{{ids, std::clamp(v / 100.0f, 0.0f, 1.0f), live}};
              });
}

}  // namespace

// Chooses by the size of the selection: none shows the hint, one the note's header and faders,
// more the mean faders. Edits are only queued in `actions`.
void show_selected_note_section(kavri::KitContext& ui, const ViewContext& view, ViewState& state,
                                AppActionList& actions) {
    SectionContext c{ui, app_text_catalog(state.ui_language), kavri::resolve_ui_theme(ui), actions};
    const std::set<NoteId>& selection = state.note_selection;
    if (selection.empty()) {
        show_wrapped_text(ui, kavri::translate_text(c.catalog, "note.none"), {kavri::FontFamily::Proportional, kHintSize},
                          c.palette.weak_text);
        return;
    }
    // The hint above needs no project. A single note does, for its concert pitch and global
    // formant shift.
    if (!view.project) return;
    if (selection.size() == 1) {
        // The selection can name a note the current clip does not hold; nothing is shown then.
        const NoteRow* row = view.clip_view ? find_note_row(*view.clip_view, *selection.begin()) : nullptr;
        if (row != nullptr) show_one_note(c, *row, *view.project);
        return;
    }
    show_several_notes(c, view.clip_view.get(), selection);
}

}  // namespace app::views
