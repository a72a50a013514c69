#pragma once
// The kit's tooltip: one text in the kit's popup frame (raised fill, edge
// outline), shown below the item it tells of, or above it where the display
// ends below, so that it never covers the item's own row; and never over a
// popup, popover or menu open in front of the item's window.
//
// [UI thread, inside a pass]

#include <optional>
#include <span>
#include <string_view>

#include "kavri/shapes.hpp"

namespace kavri {

inline constexpr Point kTooltipPadding{9.0f, 6.0f};  // points inside the frame
inline constexpr float kTooltipGap = 6.0f;           // points between the item and the tooltip
inline constexpr float kTooltipRadius = 6.0f;

struct TooltipPlace {
    float x = 0.0f;  // the tooltip's top-left corner
    float y = 0.0f;
};

// Where a `width` x `height` tooltip of `item` goes on `display`: its left
// edge at the item's, kept on the display; its top kTooltipGap below the
// item, or its bottom kTooltipGap above it when it would pass the display's
// bottom there and fits above.
TooltipPlace tooltip_place(const Rect& item, float width, float height, const Rect& display);

// tooltip_place, or where that covers one of `obstacles`: the other side
// of the item, then its right and its left, each on the display and clear
// of the item and the obstacles; none where no side is.
std::optional<TooltipPlace> tooltip_place_clear_of(const Rect& item, float width, float height, const Rect& display,
                                                   std::span<const Rect> obstacles);

// Shows `text` as the tooltip of this pass, placed by tooltip_place for the
// last item when the pointer is on it (else for the pointer's point). ImGui
// keeps a tooltip window hidden in the pass it first appears in, so that
// pass asks for another one: an idle window would otherwise never show it.
// The windows in front of the item's own (open popups, popovers and menus)
// are kept clear; with no room beside them no tooltip shows.
void show_tooltip_text(std::string_view text);

}  // namespace kavri
