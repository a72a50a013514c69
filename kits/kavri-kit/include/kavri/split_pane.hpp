#pragma once
// Two panes sharing a rectangle through an 8-point handle: the first pane has
// the caller's size (dragged within both panes' minimums, reset to the
// default by a double click), the second takes the rest. The size lives with
// the caller; the kit keeps only the drag in progress, in UI memory under the
// handle's id salted with "resize".
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// Where the first (sized) pane sits, and so which axis is split.
enum class SplitPlacement : std::uint8_t { FirstLeft = 0, FirstRight = 1, FirstTop = 2, FirstBottom = 3 };

struct SplitPaneSpec {
    KitId id{};                   // the pane pair, made by the caller from its id text
    float default_size = 240.0f;  // points: the first pane on first use and after a reset
    float min_first = 140.0f;
    float min_second = 160.0f;
    SplitPlacement placement = SplitPlacement::FirstLeft;
};

// A new spec with the defaults above.
SplitPaneSpec split_pane_spec(std::string_view id, SplitPlacement placement);
// max(size, 48) for a finite size; otherwise unchanged.
SplitPaneSpec split_pane_default_size(SplitPaneSpec spec, float size);
// max(first, 40) and max(second, 40), each only when finite.
SplitPaneSpec split_pane_min_sizes(SplitPaneSpec spec, float first, float second);

// The sizes allowed for the first pane when `total` points are shared.
struct SplitRange {
    float low = 0.0f;
    float high = 0.0f;
};
// min_first..max(min_first, total - min_second) when both minimums fit;
// otherwise both ends total × min_first / (min_first + min_second).
SplitRange split_pane_clamp_sizes(const SplitPaneSpec& spec, float total);

struct SplitRects {
    Rect first;
    Rect handle;
    Rect second;
};
SplitRects split_pane_layout_rects(const SplitPaneSpec& spec, const Rect& rect, float thickness, float first_size);

// The drag record: the pointer along the split axis at the press, and the
// first pane's size then. It exists from a press on the handle until the
// primary button is up.
struct SplitDrag {
    float start_coordinate = 0.0f;
    float start_size = 0.0f;
};
std::optional<SplitDrag> read_split_drag(const KitContext& context, KitId resize_id);

// The pointer facts of this frame the split pane works from.
struct PointerSnapshot {
    bool window_focused = true;
    bool primary_pressed = false;  // a primary press in this frame
    bool primary_down = false;
    std::optional<Point> press;    // where that press happened
    std::optional<Point> latest;   // the frame's last pointer move
};
PointerSnapshot pointer_snapshot(const KitContext& context);

// The handle's cursor (while hovered or dragged) and painting.
void split_pane_handle(const SplitPaneSpec& spec, KitContext& context, const KitResponse& handle, const Rect& handle_rect,
                       const ThemePalette& palette);

// A pane's contents, run in a child region covering `pane`.
using SplitPaneContents = std::function<void(const Rect& pane)>;

// Shows the pane pair over the current window's available space. `size` is
// read at the start (a non-finite value counts as the default) and written
// when the user changes it. A pane with no area does not run its contents.
// Returns the handle's response (its id salted with "resize" holds the drag).
KitResponse show_split_pane(const SplitPaneSpec& spec, float& size, const SplitPaneContents& first,
                            const SplitPaneContents& second);

}  // namespace kavri
