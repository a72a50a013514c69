#pragma once
// The modules rail of the side panel (all 21 kinds as tiles, two a row,
// each with its status light and a still preview of its screen), and the
// surfaces the rack page and its cards draw: the card frame, the macro
// strip's frame and the ghost that follows a dragged card. The rail defines
// the shell's show_modules_rail.
//
// [editor-thread, inside a pass]

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_studio/macro_dials.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/views/shell/module_pickers.hpp"

namespace sorvint {

// What the rail reads and writes this frame; all outlive the call.
struct ModulesRail {
    const rack::RackState& rack;
    EditorViewState& view;  // selected module, scroll_to_module, sample rate
    const kavri::ThemePalette& palette;
    EditorActionList& actions;
};

// The scroll area "modules-rail-scroll" over the available space, its body
// modules_rail_rows.
void modules_rail_show(kavri::KitContext& kit, const ModulesRail& rail);
// The kinds 0 to 20 in the shell's modules grid, drawn by rail_row_tiles.
void modules_rail_rows(kavri::KitContext& kit, const ModulesRail& rail);
// The grid's tile callable: rail_tile_show of each kind.
ModuleTile rail_row_tiles(kavri::KitContext& kit, const ModulesRail& rail);

// A tile's state from the rack and the view.
struct RailTileState {
    bool in_chain = false;
    bool enabled = false;   // in the chain and switched on
    bool selected = false;  // the selected module, or the comp when none is
};
RailTileState rail_tile_state(const rack::RackState& rack, const EditorViewState& view, rack::ModuleKind kind);

// A tile's fill and edge by its state, hover and the module's colour.
struct RailTileLook {
    kavri::Color fill;
    kavri::Color edge;
    float edge_width = 1.0f;
    kavri::Color name;
};
RailTileLook rail_tile_look(const kavri::ThemePalette& palette, const RailTileState& state, bool hovered,
                            kavri::Color module_colour);

// One tile `width` x `height` at the cursor. A click adds a kind that is
// not chained, else selects it and sets the view's scroll_to_module; a
// primary double click on a chained tile also switches the module.
kavri::KitResponse rail_tile_show(kavri::KitContext& kit, const ModulesRail& rail, rack::ModuleKind kind, float width,
                                  float height);

// The card frame's inputs.
struct CardFrame {
    kavri::Color accent;
    kavri::KitId id;  // the card's UI-memory id
    std::uint8_t margin_left = 0;
    std::uint8_t margin_right = 0;
    std::uint8_t margin_top = 0;
    std::uint8_t margin_bottom = 0;
    bool active = false;     // the module is enabled
    bool selected = false;
    bool expanded = false;   // the drawer is open
    bool highlight = false;  // the accent bar along an active card's top
    std::uint8_t corner_radius = 0;
};

// The border and fill of a card frame at hover ease `hover` (0..1).
struct CardFrameLook {
    kavri::Color fill;
    kavri::Color border;
    float border_width = 1.0f;
};
CardFrameLook card_frame_look(const kavri::ThemePalette& palette, const CardFrame& frame, float hover);

// `content` inside the frame across the available width; the hover ease
// runs over 0.1 s under the frame's id. Returns the frame's response.
kavri::KitResponse module_card_frame(kavri::KitContext& kit, const kavri::ThemePalette& palette,
                                     const CardFrame& frame, const std::function<void()>& content);

// The macro strip's frame: the strip's accent and whether it is enabled.
struct MacroStripFrame {
    kavri::Color accent;
    bool enabled = false;
};
// What the user did in the strip this frame.
struct MacroStripResult {
    std::optional<kavri_studio::MacroDialChange> macro;  // a dial moved
    std::optional<std::size_t> scene;                    // a scene was clicked
};
// The strip's content (header, screen, dials and scenes), drawn in the
// frame's palette.
using MacroStripContent = std::function<MacroStripResult(const kavri::ThemePalette& palette)>;
// The frame across the available width, margins 12 and 9, radius 10, then
// `content` inside it; returns the content's result.
MacroStripResult macro_strip_show(kavri::KitContext& kit, const kavri::ThemePalette& palette,
                                  const MacroStripFrame& frame, const MacroStripContent& content);

// The ghost of a dragged card.
struct CardDragGhost {
    kavri::Color fill;
    kavri::Color text;
    kavri::Color accent;
    std::string_view name;  // the module's English name, translated when drawn
};
inline constexpr float kCardDragGhostWidth = 146.0f;
inline constexpr float kCardDragGhostHeight = 26.0f;
// The ghost in a floating area whose top-left corner is `at`.
void card_drag_ghost_show(kavri::KitContext& kit, const CardDragGhost& ghost, kavri::Point at);

}  // namespace sorvint
