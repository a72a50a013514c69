#pragma once
// What the editor's content bodies share to lay themselves out: lines of
// text at the cursor, space, a region of fixed width, child regions that
// fill or cap their space, and a scroll area that shrinks to its content.
//
// [editor-thread, inside a pass]

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/shapes.hpp"
#include "kavri/text_layout.hpp"

struct ImGuiWindow;

namespace sorvint::detail {

// One line of `text` as an item at the cursor, in the region's opacity.
kavri::Rect show_text_line(std::string_view text, kavri::TextFont font, kavri::Color color);
// The same, cut with "…" to at most `max_width`; returns the text shown.
std::string show_elided_line(std::string_view text, kavri::TextFont font, kavri::Color color, float max_width);

// In a row that wraps: the next item, `width` wide, goes beside the last one
// `spacing` apart when it fits the region, else on a new line. `first`
// starts the row.
void place_in_wrapping_row(bool first, float width, float spacing);

// Moves the cursor `points` further down before the next item.
void add_space(float points);

// `item`, `item_height` high, as one group centred vertically in a row
// `row_height` high that starts at the cursor (at its top when taller).
void centre_in_row(float row_height, float item_height, const std::function<void()>& item);

// From here to the end of the scope the region's available width ends
// `width` points (at least 0) right of the cursor, and with `height` its
// available height ends that far below it, drawing clipped there. With
// `fill` the group it opens is at least `width` wide. The region's rectangle
// is `rect()`.
class BoundedRegion {
public:
    BoundedRegion(float width, std::optional<float> height, bool fill);
    ~BoundedRegion();
    BoundedRegion(const BoundedRegion&) = delete;
    BoundedRegion& operator=(const BoundedRegion&) = delete;
    kavri::Rect rect() const { return rect_; }

private:
    ImGuiWindow* window_;
    kavri::Rect rect_;
    bool fill_;
    bool clipped_;
    ImVec2 content_max_;
    ImVec2 work_max_;
};

// The region exactly `width` wide: its available width and at least as wide.
class FixedWidth : public BoundedRegion {
public:
    explicit FixedWidth(float width) : BoundedRegion(width, std::nullopt, true) {}
};

// A child region of `size` (each side at least 1 point: ImGui takes a
// smaller one for the rest of the window) at the cursor running `content`;
// returns its rectangle. It only lays out: no fill of its own.
template <class Content>
kavri::Rect show_child_region(const char* id, ImVec2 size, ImGuiWindowFlags flags, Content&& content);

// The available size with each side raised to at least `minimum`.
ImVec2 available_at_least(float minimum);

// Lays `items` out leftward from the region's right edge, `spacing` apart,
// centred in the region's available height, each placed by its size in the
// last frame; a size that changed asks for another frame.
void show_right_to_left(kavri::KitContext& kit, const char* id, float spacing,
                        std::span<const std::function<void()>> items);

// A vertical scroll area `width` wide that is as high as its content was
// last frame, at most `max_height` (the full height before it has been
// measured); returns its rectangle.
template <class Content>
kavri::Rect show_shrinking_scroll_area(const char* id, float width, float max_height, Content&& content);

// A frame across the available width: `content` inside the margins, the
// fill painted beneath it once its height is known, then the border (none
// at a width of 0). Returns the frame's rectangle.
struct PaintedFrame {
    kavri::Color fill;
    kavri::Color border;
    float border_width = 1.0f;
    std::uint8_t radius = 0;
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};
kavri::Rect show_painted_frame(const PaintedFrame& frame, const std::function<void()>& content);

// --- implementation of the templates

ImVec2 child_size(ImVec2 size);
kavri::Rect last_item_rect();
// The content height of the current window, from its start to the lowest item.
float current_content_height();

template <class Content>
kavri::Rect show_child_region(const char* id, ImVec2 size, ImGuiWindowFlags flags, Content&& content) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, 0u);
    ImGui::BeginChild(id, child_size(size), false, flags);
    ImGui::PopStyleColor();
    content();
    ImGui::EndChild();
    return last_item_rect();
}

template <class Content>
kavri::Rect show_shrinking_scroll_area(const char* id, float width, float max_height, Content&& content) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    const float measured = storage->GetFloat(key, -1.0f);
    const float height = measured < 0.0f ? max_height : std::min(measured, max_height);
    float content_height = 0.0f;
    const kavri::Rect rect = show_child_region(id, {width, height}, ImGuiWindowFlags_None, [&] {
        content();
        content_height = current_content_height();
    });
    storage->SetFloat(key, content_height);
    return rect;
}

}  // namespace sorvint::detail
