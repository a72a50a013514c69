#pragma once
// The rack page: a toolbar (the compact Peak Guard button when asked, Add FX
// with its picker, reset chain, expand or collapse all drawers) over a
// scrolling column of the polish console and one module card per chain
// entry, whose cards reorder by dragging their handles. The page changes the
// rack only through queued actions; drawers, selection and the scroll target
// live in the view state. Defines the shell's show_rack_page.
//
// UI memory: "rack-card-drag" holds the kind being dragged (none: no drag),
// "sorvint-add-fx-open" whether the Add FX popover is open.
//
// [editor-thread, inside a pass]

#include <cstddef>
#include <span>
#include <vector>

#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/shapes.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/views/shell/shell_model.hpp"

namespace sorvint {

inline constexpr kavri::KitId kRackCardDragId = kavri::KitId::of("rack-card-drag");
inline constexpr kavri::KitId kAddFxOpenId = kavri::KitId::of("sorvint-add-fx-open");

inline constexpr float kRackToolbarHeight = 28.0f;  // points
inline constexpr float kRackDropLineGap = 2.5f;     // the insertion line beyond a card's edge, points
inline constexpr float kRackDropLineWidth = 2.5f;   // points

// One card as the page laid it out this frame, in chain order.
struct RackCardRect {
    std::size_t position = 0;  // in the chain
    rack::ModuleKind kind = rack::ModuleKind::Gate;
    kavri::Rect rect;  // screen points
};

struct RackDropTarget {
    bool show_line = false;
    float line_y = 0.0f;
    std::size_t target = 0;  // the chain position the dragged card moves to
    float line_left = 0.0f;
    float line_right = 0.0f;
};

// Where the card at chain position `dragged` lands with the pointer at
// `pointer_y`: before the first card whose middle lies below the pointer
// (2.5 points above it), else last (2.5 points below the last card); no line
// where the card would stay in place. The line spans the first card. An
// empty list lands nowhere (target 0, no line).
RackDropTarget rack_drop_target(std::span<const RackCardRect> cards, std::size_t dragged, float pointer_y);

// Whether a chained module's drawer counts as open: its state is open, or
// follows the module and the module is enabled.
bool rack_drawer_open(const rack::RackState& rack, const EditorViewState& view, rack::ModuleKind kind);

// The whole page for one frame at the cursor, across the available space.
// `guard_in_toolbar` starts the toolbar with the compact Peak Guard button.
void rack_page_show(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view, bool guard_in_toolbar,
                    EditorActionList& actions);

// The toolbar row, 28 points high, items 4 apart.
void rack_toolbar_show(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                       bool guard_in_toolbar, EditorActionList& actions);

// The scroll area's content: the card column, then the drop handling of a
// drag in progress.
void rack_page_body(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                    EditorActionList& actions);

// The polish console, 7 points, then the cards (or the empty chain's
// placeholder), 5 points after each; returns the cards as laid out.
std::vector<RackCardRect> rack_card_column(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                                           EditorActionList& actions);

// The chip of the dragged `kind` on the tooltip layer, 12 points right of
// and 14 points above `pointer`.
void rack_drag_ghost(kavri::KitContext& kit, rack::ModuleKind kind, kavri::Point pointer);

}  // namespace sorvint
