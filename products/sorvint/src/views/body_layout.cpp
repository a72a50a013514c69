/*
 * Layout helpers on top of ImGui for text lines, rows, bounded regions and painted frames. Those
 * that paint or shift content submit a Dummy or a group, so that ImGui counts the space as an
 * item. Several read the rectangle of the item submitted last, so they must be called before
 * anything else is submitted.
 */
#include "views/body_layout.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "kavri/painter.hpp"
#include "kavri/widget_interaction.hpp"

namespace sorvint::detail {

kavri::Rect show_text_line(std::string_view text, kavri::TextFont font, kavri::Color color) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::LaidOutText line = kavri::layout_plain_text(painter, text, font);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    kavri::paint_text_galley(painter, at.x, at.y, line, kavri::detail::faded(color));
    // The minimum sizes keep a line's space even when the text is empty.
    ImGui::Dummy({std::max(line.width, 1.0f), std::max(line.height, font.size)});
    return last_item_rect();
}

std::string show_elided_line(std::string_view text, kavri::TextFont font, kavri::Color color, float max_width) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::ElidedText line = kavri::layout_elided_text(painter, text, font, std::max(max_width, 0.0f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    kavri::paint_text_galley(painter, at.x, at.y, line.text, kavri::detail::faded(color));
    ImGui::Dummy({std::max(line.text.width, 1.0f), std::max(line.text.height, font.size)});
    return line.text.text;
}

// Call it after one item and before the next. If the last item ends at 180, a 60 wide item with
// spacing 8 needs 248; a row edge at 240 leaves it on the next line. The half point absorbs
// rounding.
void place_in_wrapping_row(bool first, float width, float spacing) {
    if (first) return;
    const float right = ImGui::GetItemRectMax().x + spacing + width;
    const float row_right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (right <= row_right + 0.5f) ImGui::SameLine(0.0f, spacing);
}

void add_space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

void centre_in_row(float row_height, float item_height, const std::function<void()>& item) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Opened before the cursor is lowered, so the group's rectangle includes the gap above the
    // item.
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos({at.x, at.y + std::max((row_height - item_height) / 2.0f, 0.0f)});
    item();
    ImGui::EndGroup();
}

// Narrows the current window's right edge for the object's lifetime; with a height it also sets
// the bottom and clips. The old edges are saved for the destructor, which has to run while the
// same window is current.
BoundedRegion::BoundedRegion(float width, std::optional<float> height, bool fill)
    : window_(ImGui::GetCurrentWindow()),
      fill_(fill),
      clipped_(height.has_value()),
      content_max_(window_->ContentRegionRect.Max),
      work_max_(window_->WorkRect.Max) {
    const ImVec2 at = window_->DC.CursorPos;
    const float w = std::max(width, 0.0f);
    const float h = height ? std::max(*height, 0.0f) : std::max(content_max_.y - at.y, 0.0f);
    rect_ = {at.x, at.y, at.x + w, at.y + h};
    ImGui::BeginGroup();
    // ImGui widgets take their width from one or the other of these rectangles, so both move
    // together.
    window_->ContentRegionRect.Max.x = rect_.right;
    window_->WorkRect.Max.x = rect_.right;
    if (clipped_) {
        window_->ContentRegionRect.Max.y = rect_.bottom;
        window_->WorkRect.Max.y = rect_.bottom;
        ImGui::PushClipRect({rect_.left, rect_.top}, {rect_.right, rect_.bottom}, true);
    }
}

BoundedRegion::~BoundedRegion() {
    if (clipped_) ImGui::PopClipRect();
    // Done before EndGroup, which measures the group from this position, so content narrower than
    // the region still takes its full width.
    if (fill_) window_->DC.CursorMaxPos.x = std::max(window_->DC.CursorMaxPos.x, rect_.right);
    window_->ContentRegionRect.Max = content_max_;
    window_->WorkRect.Max = work_max_;
    ImGui::EndGroup();
}

// The fill's height is known only after the content has run. The content is therefore drawn into
// channel 1 and the fill later into channel 0, which Merge puts underneath.
kavri::Rect show_painted_frame(const PaintedFrame& frame, const std::function<void()>& content) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, frame.left + frame.right);
    ImDrawListSplitter layers;
    layers.Split(list, 2);
    layers.SetCurrentChannel(list, 1);
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos({origin.x + frame.left, origin.y + frame.top});
    {
        const FixedWidth inner(width - frame.left - frame.right);
        content();
    }
    const float inner_bottom = std::max(ImGui::GetItemRectMax().y, origin.y + frame.top);
    const kavri::Rect rect{origin.x, origin.y, origin.x + width, inner_bottom + frame.bottom};
    ImGui::SetCursorScreenPos(origin);
    // Covers the padding too, so the group's rectangle takes in the whole frame.
    ImGui::Dummy({rect.width(), rect.height()});
    ImGui::EndGroup();
    layers.SetCurrentChannel(list, 0);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::CornerRadius radius = kavri::CornerRadius::same(frame.radius);
    painter.fill_rect(rect, radius, kavri::detail::faded(frame.fill));
    layers.Merge(list);
    // Drawn after the merge, so the border lies over the content.
    if (frame.border_width > 0.0f) {
        painter.stroke_rect(rect, radius, {frame.border_width, kavri::detail::faded(frame.border)},
                            kavri::StrokeSide::Inside);
    }
    return rect;
}

ImVec2 available_at_least(float minimum) {
    const ImVec2 available = ImGui::GetContentRegionAvail();
    return {std::max(available.x, minimum), std::max(available.y, minimum)};
}

// Places items from the right edge leftward by the sizes stored in the previous frame, because a
// size is known only after drawing. With a right edge of 400, spacing 10 and settled widths 60 and
// 40, the items start at 340 and 290.
void show_right_to_left(kavri::KitContext& kit, const char* id, float spacing,
                        std::span<const std::function<void()>> items) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    ImGui::PushID(id);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetContentRegionAvail().y;
    float right = start.x + ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < items.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const ImGuiID width_key = ImGui::GetID("width");
        const ImGuiID height_key = ImGui::GetID("height");
        ImGui::PopID();
        const float width = storage->GetFloat(width_key, 0.0f);
        const float item_height = storage->GetFloat(height_key, 0.0f);
        ImGui::SetCursorScreenPos({right - width, start.y + std::max((height - item_height) / 2.0f, 0.0f)});
        ImGui::BeginGroup();
        items[i]();
        ImGui::EndGroup();
        const ImVec2 size = ImGui::GetItemRectSize();
        // A new or resized item was placed with an old size, so another frame is requested to
        // settle it.
        if (size.x != width || size.y != item_height) kit.request_repaint();
        storage->SetFloat(width_key, size.x);
        storage->SetFloat(height_key, size.y);
        right -= size.x + spacing;
    }
    ImGui::PopID();
}

ImVec2 child_size(ImVec2 size) {
    // ImGui reads a side below 1 as "the rest of the window".
    return {std::max(size.x, 1.0f), std::max(size.y, 1.0f)};
}

kavri::Rect last_item_rect() {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    return {min.x, min.y, max.x, max.y};
}

// Measures what the window has submitted so far, so the result depends on when it is called.
float current_content_height() {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    return std::max(window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y, 0.0f);
}

}  // namespace sorvint::detail
