#pragma once
// Layout helpers of the modal's surface: the display rectangle and a frame
// with margins whose fill is painted beneath contents laid out first.

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/shapes.hpp"

namespace kavri::detail {

// The context's whole display, points.
Rect display_rect(const KitContext& context);

struct FrameMargins {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};

// Lays `contents` out at the cursor inside `margins` in a frame `width`
// wide (without a width: as wide as the contents and the margins), then
// fills the frame (transparent: no fill) beneath them and advances the
// cursor below it. Returns the frame's rectangle.
Rect show_margin_frame(std::optional<float> width, const FrameMargins& margins, Color fill, CornerRadius radius,
                       const std::function<void()>& contents);

// A margin frame as wide as the available width whose contents end at its
// right margin, with a 1-point outline `stroke` inside its edge.
Rect show_outlined_frame(const FrameMargins& margins, Color fill, Color stroke, CornerRadius radius,
                         const std::function<void()>& contents);

// While it lives, the current window's content ends at `right` (screen
// points): what the region's available width reads for the contents of a
// frame or a right-aligned slot. Restores the window's own on leaving.
class ContentRightEdge {
public:
    explicit ContentRightEdge(float right);
    ~ContentRightEdge();
    ContentRightEdge(const ContentRightEdge&) = delete;
    ContentRightEdge& operator=(const ContentRightEdge&) = delete;

private:
    float content_max_;
    float work_max_;
};

// The ImGui window name of the modal surface `id` (modals and sheets share
// one prefix, so they stack as one family).
std::string modal_window_name(KitId id);
// Begins the modal surface `id`'s window over `screen`: no background,
// decoration, move, padding or border; brought to the front when
// `appearing`. The caller ends it with ImGui::End.
void begin_modal_window(KitId id, const Rect& screen, bool appearing);
// Whether the current window is the front-most modal surface shown in this
// pass or the last.
bool is_top_modal_window();

// A footer row of at least `size` at the cursor with `contents` laid out
// in it at item spacing `spacing`.
void show_footer_row(const std::function<void()>& contents, ImVec2 spacing, ImVec2 size);

// A 1-point horizontal line across a strip `width` × 1 at the cursor.
void show_divider_strip(float width, Color color);

}  // namespace kavri::detail
