/*
 * Opens one of two dialogs from its button and shows the last decision taken in the start-up
 * stage. Which dialog is open, both dialog specs and that decision live in a function-local
 * static, so the open dialog is drawn again each frame until it reports that it is done. Without a
 * current kit context nothing is drawn and the height is 0.
 */
#include "dialogs_section.hpp"

#include <imgui.h>

#include <cstdint>
#include <string>

#include "kavri/buttons.hpp"
#include "kavri/dialogs/shortcuts_dialog.hpp"
#include "kavri/dialogs/startup_stage.hpp"
#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/testing/app_dialog_fixtures.hpp"

namespace gallery {

namespace {

// A single value rather than two flags, so at most one dialog is open at a time.
enum class OpenDialog : std::uint8_t { None, Shortcuts, Startup };

struct DialogsState {
    OpenDialog open = OpenDialog::None;
    kavri::ShortcutsDialogSpec shortcuts = dialog_fixtures::app_shortcuts_spec();
    kavri::StartupStageSpec startup = dialog_fixtures::app_startup_spec();
    bool show_on_launch = true;
    std::string last = "none";
};

DialogsState& state() {
    static DialogsState s;
    return s;
}

// The return after the switch covers a value outside the listed kinds; having no default case lets
// compilers warn when a new kind is not handled.
std::string describe(const kavri::StartupDecision& d) {
    using Kind = kavri::StartupDecision::Kind;
    switch (d.kind) {
        case Kind::None: return "none";
        case Kind::Action: return "action " + d.text;
        case Kind::Recent: return "recent " + d.text;
        case Kind::ClearRecent: return "clear recent";
        case Kind::Secondary: return "secondary (4)";
        case Kind::Primary: return "primary or dismissed (5)";
    }
    return "none";
}

}  // namespace

float draw_dialogs_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return 0.0f;
    }
    DialogsState& s = state();
    // Points into the same static object, so the pointer stays valid between frames.
    s.startup.show_on_launch = &s.show_on_launch;
    painter.text(origin, kavri::FontFamily::Emphasis, 14.0f, palette.text, "Shortcuts and start-up dialogs");
    ImGui::SetCursorScreenPos({origin.x, origin.y + 28.0f});
    if (kavri::show_text_button(kavri::secondary_button("Keyboard Shortcuts…")).clicked) {
        s.open = OpenDialog::Shortcuts;
    }
    ImGui::SameLine();
    if (kavri::show_text_button(kavri::secondary_button("Start-up…")).clicked) {
        s.open = OpenDialog::Startup;
    }
    // The open check comes first, so the dialog is drawn only while it is the open one; a true
    // result closes it.
    if (s.open == OpenDialog::Shortcuts && kavri::show_shortcuts_dialog(*kit, s.shortcuts)) {
        s.open = OpenDialog::None;
    } else if (s.open == OpenDialog::Startup) {
        const kavri::StartupDecision d = kavri::show_startup_stage(*kit, s.startup);
        // None means no decision in this frame, so the stage stays open and s.last keeps its text.
        if (d.kind != kavri::StartupDecision::Kind::None) {
            s.last = describe(d);
            // Clearing the recent list is recorded but leaves the stage open; the other decisions
            // close it.
            if (d.kind != kavri::StartupDecision::Kind::ClearRecent) s.open = OpenDialog::None;
        }
    }
    painter.text({origin.x, origin.y + 68.0f}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "Last start-up decision: " + s.last);
    return 90.0f;
}

}  // namespace gallery
