#pragma once
// A contiguous range of one module's controls: compact cells (knobs and
// two-option choices) packed into rows of 74-point boxes, 4 points apart,
// then a full-width row per selector. An enabled module's range draws in
// its own colour; the grid queues nothing itself, its rows do.
//
// [editor-thread, inside a pass]

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/theme_palette.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/editor/editor_action.hpp"

namespace sorvint {

// What every cell of one module's grid reads; all outlive the call.
struct ControlGridContext {
    const rack::ModuleSpec& spec;
    const rack::ModuleState& module;  // plain values and the switch
    kavri::Color accent;              // the module's catalogue colour
    const kavri::ThemePalette& palette;
    EditorActionList& actions;
};

inline constexpr float kControlCellHeight = 74.0f;
inline constexpr float kControlChoiceCellWidth = 112.0f;
inline constexpr float kControlCellGap = 4.0f;

// "voice_input", "engine", or a choice of 3 or more options.
bool control_is_selector(const rack::ParamSpec& spec);

// The width of the range's continuous cells from the kind, the id of the
// range's first control and the available width.
float control_cell_width(rack::ModuleKind kind, std::string_view first_id, float available);

// `palette` with the accent in the module's colour (made readable on the
// surface in a light palette), the accent text readable on the window and
// the tint derived from the surface as the kit derives it.
kavri::ThemePalette control_grid_palette(const kavri::ThemePalette& palette, kavri::Color accent);

// Controls [from, to): tinted while the module is enabled; nothing when
// `from` is not below `to`.
void control_grid_show(kavri::KitContext& kit, const ControlGridContext& grid, std::size_t from, std::size_t to);
// control_grid_show as a callback of the range.
using ControlGridCallback = std::function<void(std::size_t from, std::size_t to)>;
ControlGridCallback control_grid_callback(kavri::KitContext& kit, const ControlGridContext& grid);

// The untinted layout: cell rows, then selector rows.
void control_grid_layout(kavri::KitContext& kit, const ControlGridContext& grid, std::size_t from, std::size_t to);
// One row of cells, 4 points apart; `width` is the continuous cells' width.
void control_row(kavri::KitContext& kit, const ControlGridContext& grid, std::span<const std::size_t> cells,
                 float width);
// One control in a `width` × 74 box, centred.
void control_cell(kavri::KitContext& kit, const ControlGridContext& grid, std::size_t index, float width);
// One selector across the available width.
void selector_row(kavri::KitContext& kit, const ControlGridContext& grid, std::size_t index);

}  // namespace sorvint
