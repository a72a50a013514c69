#pragma once
// What the kit's widgets, and the widget libraries built on the kit, share
// to place and sense an item: ids, interaction at the cursor or at a rect,
// whether the region takes input, and the fading of a disabled region.
//
// [UI thread, inside a pass]

#include <functional>
#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace kavri::detail {

// Whether the current region accepts input.
bool region_enabled();

// The ids of a widget: ImGui's (from its id stack and `salt`) and the kit's.
struct WidgetIds {
    unsigned int imgui = 0;
    KitId kit;
};
WidgetIds widget_ids(std::string_view salt);

// Reserves `size` at the cursor and reads the widget's interaction; `visible`
// is false when the rect is clipped away.
struct Interaction {
    KitResponse response;
    bool visible = false;
};
Interaction interact(KitContext& kit, const WidgetIds& ids, float width, float height, ButtonSense sense);

// Interaction with a rect placed by the caller, without reserving layout
// space; `press_on_click` reports the click at the press instead of the release.
Interaction interact_at(KitContext& kit, const WidgetIds& ids, const Rect& rect, ButtonSense sense,
                        bool press_on_click = false);

// Runs `contents` in a group placed in `area` by its size in the last pass
// (kept under `key`): its right edge at `area.right` when `right`, else its
// left edge at `area.left`; centred vertically, on whole points; the
// area's whole width available to it. A new size asks for another pass. Returns its rectangle.
Rect show_placed_group(KitContext& context, KitId key, const Rect& area, bool right,
                       const std::function<void()>& contents);

// A colour at the opacity of the current region (ImGui's style alpha).
Color faded(Color c);

}  // namespace kavri::detail
