/*
 * Shows a row of buttons that open sample kit dialogs, and a line with the last outcome. The
 * buttons only write to one static record; further down in the same call, that record decides
 * which dialog is built and handed to the kit. The sample is rebuilt for every call, so nothing of
 * a dialog is kept here except which one is open, its decision kind and the busy flag. A result
 * other than "none yet" is turned into text and closes the dialog.
 */
#include "kit_dialogs_section.hpp"

#include <imgui.h>

#include <cstdint>
#include <string>

#include "kavri/buttons.hpp"
#include "kavri/dialogs/about_sheet.hpp"
#include "kavri/dialogs/decision_dialog.hpp"
#include "kavri/dialogs/startup_dialog.hpp"
#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"
#include "kavri_pitch/app_mark.hpp"

namespace gallery {

namespace {

// A single value rather than a flag for each dialog, so at most one of them is shown at a time.
enum class Open : std::uint8_t { None, About, Decision, Startup };

struct KitDialogsState {
    Open open = Open::None;
    kavri::DecisionKind kind = kavri::DecisionKind::CloseProduct;
    bool busy = false;
    std::string last = "none";
};

// The record is created on the first call and lives until the program ends, which lets a choice
// made in one frame still hold in the next.
KitDialogsState& state() {
    static KitDialogsState s;
    return s;
}

kavri::AboutDialog sample_about(const kavri::ThemePalette& palette) {
    kavri::AboutDialog about = kavri::new_about_dialog("melvane", "Melvane", "2.4.1", "Pitch and timing correction");
    about = kavri::about_dialog_with_text_b(kavri::about_dialog_with_text_a(std::move(about), "Beta"),
                                            "Drop an audio file on the start screen to begin.");
    about.facts = {{"Engine", "pitch 3.2 · 48 kHz", true},
                   {"Project folder", "/home/ana/Music/Melvane Projects/Lead vocals for the second chorus", false}};
    // The palette is captured by value, because the callable leaves this function inside `about`
    // and may run after the caller's reference has ended.
    about.mark = kavri::MarkPainter([palette](const kavri::Painter& p, const kavri::Rect& r) {
        kavri_pitch::paint_app_mark(p, r, palette);
    });
    return about;
}

// Builds the record for one kind of decision. The id is the same for every kind, so they all count
// as one dialog to whatever keys its state by id.
kavri::DecisionDialog sample_decision(kavri::DecisionKind kind, bool busy) {
    kavri::DecisionDialog dialog;
    dialog.id = kavri::KitId::of("gallery-kit-decision");
    dialog.kind = kind;
    dialog.busy = busy;
    switch (kind) {
        case kavri::DecisionKind::CloseProduct: dialog.text = "Melvane"; break;
        case kavri::DecisionKind::SwitchItem: dialog.text = "Harmony take 3"; break;
        case kavri::DecisionKind::Custom:
            dialog.text = "Leave the recording?";
            dialog.custom_body = "The take is still being written to disk.";
            // Set for the custom kind alone; the other kinds keep the record's own default.
            dialog.can_save = false;
            break;
        // OpenFile and NewDocument end up here and keep the default text, since they have no
        // sample name to show.
        default: break;
    }
    // The detail line is added after the switch, so every kind carries it.
    return kavri::decision_with_detail(std::move(dialog), "lead-vocal.melvane — edited 2 minutes ago");
}

kavri::StartupDialog sample_startup() {
    kavri::StartupDialog dialog;
    dialog.id = kavri::KitId::of("gallery-kit-startup");
    dialog.title = "Melvane";
    dialog.version = "2.4.1";
    dialog.subtitle = "Pitch and timing correction";
    dialog.actions = {{"An audio file from disk", "open", "Open Audio", 53, 1},
                      {"Record from a microphone", "record", "Record", 57, 0}};
    dialog.recent = {"/home/ana/takes/lead.melvane", "/home/ana/takes/harmony one.melvane"};
    dialog.can_clear = true;
    dialog.demo_label = "";
    return kavri::startup_with_close_label(
        kavri::startup_with_hint(std::move(dialog), "Or drop an audio file anywhere in this window."), "Close");
}

// Gives the short word used in the outcome line. The switch has no default label, so a compiler
// that checks enum switches can point out a kind added later; the final return covers a value
// outside the list.
const char* kind_name(kavri::DecisionKind kind) {
    switch (kind) {
        case kavri::DecisionKind::CloseProduct: return "close";
        case kavri::DecisionKind::OpenFile: return "open";
        case kavri::DecisionKind::NewDocument: return "new";
        case kavri::DecisionKind::SwitchItem: return "switch";
        case kavri::DecisionKind::Custom: return "custom";
    }
    return "?";
}

// Shows the dialog named by the state, if there is one. Each branch treats a zero code or
// Kind::None as "still open" and leaves the state alone, so the dialog comes back on the next
// call.
void show_open_dialog(kavri::KitContext& kit, const kavri::ThemePalette& palette) {
    KitDialogsState& s = state();
    switch (s.open) {
        case Open::None: return;
        case Open::About: {
            if (const std::uint8_t code = kavri::open_about_dialog(sample_about(palette), kit); code != 0) {
                s.last = "about " + std::to_string(code);
                s.open = Open::None;
            }
            return;
        }
        case Open::Decision: {
            if (const std::uint8_t code = kavri::show_decision_dialog(sample_decision(s.kind, s.busy), kit); code != 0) {
                // Needs `s.kind` as it was when the dialog was shown. A code of 2 for CloseProduct
                // reads "decision close 2": the small integer is promoted to int, so it prints as
                // digits and not as a character.
                s.last = std::string("decision ") + kind_name(s.kind) + " " + std::to_string(code);
                s.open = Open::None;
            }
            return;
        }
        case Open::Startup: {
            const kavri::StartupDecision d = kavri::show_startup_dialog(sample_startup(), kit);
            if (d.kind != kavri::StartupDecision::Kind::None) {
                // The scoped enum has to be cast before it can be printed. The dialog's own text
                // follows after a space, which stays at the end when that text is empty.
                s.last = "start-up " + std::to_string(static_cast<int>(d.kind)) + " " + d.text;
                s.open = Open::None;
            }
            return;
        }
    }
}

}  // namespace

float draw_kit_dialogs_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    // Without a kit context no dialog can be shown, so nothing is painted and the section takes up
    // no height.
    if (kit == nullptr) return 0.0f;
    KitDialogsState& s = state();
    painter.text(origin, kavri::FontFamily::Emphasis, 14.0f, palette.text, "About, decision and start-up dialogs");
    // The painter works with absolute points while the buttons follow ImGui's cursor, so the
    // cursor is moved below the title by hand.
    ImGui::SetCursorScreenPos({origin.x, origin.y + 28.0f});
    if (kavri::show_text_button(kavri::secondary_button("About…")).clicked) s.open = Open::About;
    const std::pair<const char*, kavri::DecisionKind> kinds[] = {{"Close…", kavri::DecisionKind::CloseProduct},
                                                                {"Open…", kavri::DecisionKind::OpenFile},
                                                                {"New…", kavri::DecisionKind::NewDocument},
                                                                {"Switch…", kavri::DecisionKind::SwitchItem},
                                                                {"Custom…", kavri::DecisionKind::Custom}};
    // SameLine comes before each button because About has already started the row.
    for (const auto& [label, kind] : kinds) {
        ImGui::SameLine();
        if (kavri::show_text_button(kavri::secondary_button(label)).clicked) {
            s.open = Open::Decision;
            // The kind is stored along with the open value, as the dialog is rebuilt from both
            // further down.
            s.kind = kind;
        }
    }
    ImGui::SameLine();
    if (kavri::show_text_button(kavri::secondary_button("Start-up…")).clicked) s.open = Open::Startup;
    ImGui::SameLine();
    // Only the decision sample reads this flag, and it does so later in the same call, so a click
    // already affects the dialog shown in this frame.
    if (kavri::show_text_button(kavri::ghost_button(s.busy ? "Busy: on" : "Busy: off")).clicked) s.busy = !s.busy;
    // Painted before the dialogs run, so a new outcome appears here one frame later.
    painter.text({origin.x, origin.y + 68.0f}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "Last outcome: " + s.last);
    show_open_dialog(*kit, palette);
    // A fixed height for the title, the buttons and the outcome line at 68; the dialogs do not
    // count towards it.
    return 90.0f;
}

}  // namespace gallery
