/*
 * Offers four buttons that open sample dialog sheets and shows how the last one ended. One state
 * object, kept between frames, holds which sheet is open and the text of the last outcome.
 * draw_sheets_section sets the open sheet on a click and then calls show_open_sheet, which builds
 * that sheet with a long scrolling body and a shared pair of footer buttons. finish turns a result
 * into the outcome text and closes the sheet.
 */
#include "sheets_section.hpp"

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "kavri/buttons.hpp"
#include "kavri/dialogs/sheet_instances.hpp"
#include "kavri/dialogs/sheet_pieces.hpp"
#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"

namespace gallery {

namespace {

// A single value, not a flag per sheet, so at most one sheet is open; None means that no sheet is
// shown.
enum class OpenSheet : std::uint8_t { None, Confirm, Shortcuts, Decision, About };

struct SheetsState {
    OpenSheet open = OpenSheet::None;
    std::string last = "none";
};

// The static is created on the first call and then returned by reference, so the button row and
// show_open_sheet work on the same object.
SheetsState& state() {
    static SheetsState s;
    return s;
}

// Thirty lines of text: more than the sheet's body shows at once.
kavri::SheetBodyCodes long_body(const kavri::ThemePalette& palette, const char* what) {
    // Fetched inside the body callback, while the sheet's own window is the current one.
    const kavri::Painter painter = kavri::Painter::for_current_window();
    for (int i = 1; i <= 30; ++i) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy({200.0f, 18.0f});
        painter.text({at.x, at.y + 2.0f}, kavri::FontFamily::Proportional, 13.0f, palette.text,
                     std::string(what) + " line " + std::to_string(i) + " of the scrolled body");
    }
    return {};
}

// Dismissal is tested first, so it wins over a footer code given with it. Otherwise 0 leaves the
// sheet open, 3 is recorded as confirmed and other codes as cancelled.
void finish(SheetsState& s, const kavri::SheetOutcome& outcome, std::uint8_t footer_code) {
    if (outcome.dismissed) {
        s.last = "dismissed";
        s.open = OpenSheet::None;
    } else if (footer_code != 0) {
        s.last = footer_code == 3 ? "confirmed" : "cancelled";
        s.open = OpenSheet::None;
    }
}

void show_open_sheet(kavri::KitContext& kit, const kavri::ThemePalette& palette) {
    SheetsState& s = state();
    // Starts at 0, meaning no button pressed, each time the function runs; the footer callback
    // stores the buttons' code in it by reference.
    std::uint8_t code = 0;
    const auto footer = [&] { code = kavri::show_confirm_buttons("Cancel", "Discard"); };
    switch (s.open) {
        case OpenSheet::None:
            return;
        // The braces are needed: without them the later case labels would jump past the
        // initialisation of body, which C++ does not allow.
        case OpenSheet::Confirm: {
            const auto body = [&] { return long_body(palette, "Unsaved changes"); };
            finish(
                s,
                kavri::show_sheet_confirm(kit, kavri::KitId::of("gallery-sheet-confirm"), "Close", false, body, footer),
                code);
            return;
        }
        case OpenSheet::Shortcuts: {
            const auto body = [&] { return long_body(palette, "Shortcut"); };
            // The spec made apart: GCC 12 misreads the moves of two empty
            // titles through show_sheet_shortcuts under the sanitizers.
            const kavri::SheetSpec spec = kavri::shortcuts_sheet_spec(
                kit, kavri::KitId::of("gallery-sheet-shortcuts"), std::nullopt, std::nullopt, NAN);
            finish(s, kavri::show_sheet(spec, kit, body, footer), code);
            return;
        }
        case OpenSheet::Decision: {
            const auto body = [&] { return long_body(palette, "Start"); };
            finish(s, kavri::show_sheet_decision(kit, kavri::KitId::of("gallery-sheet-decision"), 560.0f, body, footer),
                   code);
            return;
        }
        case OpenSheet::About: {
            const auto body = [&] { return long_body(palette, "About"); };
            finish(s, kavri::show_sheet_about(kit, kavri::KitId::of("gallery-sheet-about"), 424.0f, body, footer),
                   code);
            return;
        }
    }
}

}  // namespace

float draw_sheets_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return 0.0f;
    }
    SheetsState& s = state();
    painter.text(origin, kavri::FontFamily::Emphasis, 14.0f, palette.text, "Dialog sheets");
    ImGui::SetCursorScreenPos({origin.x, origin.y + 28.0f});
    const std::pair<const char*, OpenSheet> buttons[] = {{"Confirm…", OpenSheet::Confirm},
                                                         {"Shortcuts…", OpenSheet::Shortcuts},
                                                         {"Decision…", OpenSheet::Decision},
                                                         {"About…", OpenSheet::About}};
    bool first = true;
    // SameLine is called before every button but the first, so no pending SameLine is left after
    // the row.
    for (const auto& [label, sheet] : buttons) {
        if (!first) {
            ImGui::SameLine();
        }
        first = false;
        if (kavri::show_text_button(kavri::secondary_button(label)).clicked) {
            // Replaces whichever sheet was open. show_open_sheet runs further down in the same
            // call, so the chosen sheet appears in this frame.
            s.open = sheet;
        }
    }
    // Painted before the sheet runs, so a new outcome shows up on the next frame.
    painter.text({origin.x, origin.y + 68.0f}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "Last sheet outcome: " + s.last);
    show_open_sheet(*kit, palette);
    // Covers the heading, buttons and outcome line; an open sheet does not add to it.
    return 90.0f;
}

}  // namespace gallery
