#pragma once
// One module card of the rack page: a frame in the module's colour whose
// header carries the drag handle, the power switch, the name with its
// subtitle, and the reset and remove buttons; while expanded, a drawer with
// the effect screen, the main controls and the detail sections. The card
// changes the rack only through queued actions.
//
// [editor-thread, inside a pass]

#include <cstdint>
#include <string_view>

#include "kavri/kit_context.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/views/screens/effect_screen.hpp"

namespace sorvint {

// What one card reads this frame; all outlive the call.
struct ModuleCardInput {
    rack::ModuleKind kind;
    const rack::ModuleSpec& spec;
    const rack::ModuleState& module;  // plain values and the switch
    bool selected = false;
    bool expanded = false;  // the drawer is open
    const kavri::ThemePalette& palette;
    std::uint32_t sample_rate = 48000;  // raised to at least 8000
    ScreenMeters meters;                // the effect screen's live signals
};

// The drag handle as the page reads it.
struct CardHandleResponse {
    kavri::Rect rect;
    bool hovered = false;
    bool drag_started = false;  // the pointer moved past the drag threshold this frame
    bool dragged = false;       // held and moved past the threshold
};

struct ModuleCardResult {
    CardHandleResponse handle;
    bool title_clicked = false;  // the page toggles the drawer
};

// Card widths from which the drawer shows the screen beside the controls.
inline constexpr float kCardWideFrom = 420.0f;
inline constexpr float kCardWideFromWideKinds = 576.0f;  // the expander and the stereo detune
bool module_card_is_wide(rack::ModuleKind kind, float available_width);

// The card at the cursor across the available width.
ModuleCardResult module_card_show(kavri::KitContext& kit, const ModuleCardInput& card, EditorActionList& actions);

// The frame's content: the header, the sidechain-monitor note and, while
// expanded, 6 points and the drawer at `openness` (0..1).
ModuleCardResult module_card_content(kavri::KitContext& kit, const ModuleCardInput& card, float openness,
                                     EditorActionList& actions);

// The localised name and description and the switch's "{effect} power",
// then the header row in a horizontal row.
ModuleCardResult module_card_header(kavri::KitContext& kit, const ModuleCardInput& card, EditorActionList& actions);

// The localised texts of one header.
struct CardHeaderTexts {
    std::string_view name;
    std::string_view description;
    std::string_view power_label;  // "{effect} power"
};
// Handle, switch, title area, reset and remove, 6 points apart.
ModuleCardResult module_card_header_row(kavri::KitContext& kit, const ModuleCardInput& card,
                                        const CardHeaderTexts& texts, EditorActionList& actions);

// The drawer: the effect screen beside the main controls (wide) or above
// them (narrow), then the detail sections; faded in with `openness`.
void module_card_body(kavri::KitContext& kit, const ModuleCardInput& card, float openness,
                      EditorActionList& actions);

}  // namespace sorvint
