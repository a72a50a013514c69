#include "views/body_layout.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "kavri/painter.hpp"
#include "kavri/widget_interaction.hpp"

namespace sorvint::detail {

kavri::Rect show_text_line(std::string_view text, kavri::TextFont font, kavri::Color color) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::LaidOutText line = kavri::layout_plain_text(painter, text, font);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    kavri::paint_text_galley(painter, at.x, at.y, line, kavri::detail::faded(color));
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

void place_in_wrapping_row(bool first, float width, float spacing) {
    if (first) return;
    const float right = ImGui::GetItemRectMax().x + spacing + width;
    const float row_right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (right <= row_right + 0.5f) ImGui::SameLine(0.0f, spacing);
}

void add_space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

FixedWidth::FixedWidth(float width)
    : window_(ImGui::GetCurrentWindow()),
      left_(window_->DC.CursorPos.x),
      width_(std::max(width, 0.0f)),
      content_right_(window_->ContentRegionRect.Max.x),
      work_right_(window_->WorkRect.Max.x) {
    ImGui::BeginGroup();
    window_->ContentRegionRect.Max.x = left_ + width_;
    window_->WorkRect.Max.x = left_ + width_;
}

FixedWidth::~FixedWidth() {
    window_->DC.CursorMaxPos.x = std::max(window_->DC.CursorMaxPos.x, left_ + width_);
    window_->ContentRegionRect.Max.x = content_right_;
    window_->WorkRect.Max.x = work_right_;
    ImGui::EndGroup();
}

ImVec2 available_at_least(float minimum) {
    const ImVec2 available = ImGui::GetContentRegionAvail();
    return {std::max(available.x, minimum), std::max(available.y, minimum)};
}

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
        if (size.x != width || size.y != item_height) kit.request_repaint();
        storage->SetFloat(width_key, size.x);
        storage->SetFloat(height_key, size.y);
        right -= size.x + spacing;
    }
    ImGui::PopID();
}

ImVec2 child_size(ImVec2 size) {
    // ImGui reads a side of exactly 0 as "the rest of the window".
    return {std::max(size.x, FLT_MIN), std::max(size.y, FLT_MIN)};
}

kavri::Rect last_item_rect() {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    return {min.x, min.y, max.x, max.y};
}

float current_content_height() {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    return std::max(window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y, 0.0f);
}

}  // namespace sorvint::detail
