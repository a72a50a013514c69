#pragma once
// A small floating card beside the button that opened it (its anchor),
// drawn in front of everything inside the usable screen area. The caller
// owns the open flag and the content; the popover places the card, paints
// it and closes it on Escape (unless a select list or menu is open) or on a
// press outside both card and anchor.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

enum class PopoverPlacement : std::uint8_t { Below = 0, Above = 1, Left = 2 };

struct PopoverSpec {
    KitId id;
    Rect anchor;  // screen points
    float width = 280.0f;
    PopoverPlacement placement = PopoverPlacement::Below;
    std::optional<float> max_height;  // taller content scrolls inside it, with a bar; none: the content's height up to the screen area
};

// max(width, 140) for a finite width; a non-finite one keeps the spec's.
PopoverSpec popover_with_width(PopoverSpec spec, float width);

struct PopoverPlace {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
};
// Where the card goes on the usable screen rectangle `screen` (the card is
// taken as 180 points high when it opens above its anchor).
PopoverPlace place_popover(const PopoverSpec& spec, const Rect& screen);

// The inner margins of the card, points.
inline constexpr float kPopoverMarginX = 12.0f;
inline constexpr float kPopoverMarginY = 10.0f;

// While `open`, shows the card with `content(content_width)` inside (the
// width beside the scroll bar while there is one) and
// returns the card's rectangle, also in the frame it closes (`open` is then
// false). Nothing while closed.
std::optional<Rect> show_popover(KitContext& context, const PopoverSpec& spec, bool& open,
                                 const std::function<void(float content_width)>& content);

// The rack's Add FX picker: "sorvint-add-fx-popover", 230 points, below.
std::optional<Rect> show_add_fx_popover(KitContext& context, const Rect& anchor, bool& open,
                                        const std::function<void(float content_width, KitId popover)>& body);
// The peak guard's options: "rack-peak-guard", 302 points, below, as high as
// its content where the screen area allows.
std::optional<Rect> show_peak_guard_popover(KitContext& context, const Rect& anchor, bool& open,
                                            const std::function<void(float content_width, KitId popover)>& body);

}  // namespace kavri
