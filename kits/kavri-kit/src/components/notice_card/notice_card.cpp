/*
 * Draws a card of a given width around content whose height is unknown until it has run. The
 * content is laid out first in the front channel of the window's draw list; its bottom edge then
 * fixes the rectangle, and the shadow, fill and border go into the back channel. Merging puts them
 * beneath the content. At the end the cursor returns to the card's corner and the whole rectangle
 * is registered as one item, which gives the hover state returned.
 */
#include "kavri/components/notice_card.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kavri/painter.hpp"
#include "kavri/surface_paint.hpp"

namespace kavri {

namespace {

constexpr float kMarginLeft = 12.0f;
constexpr float kMarginRight = 8.0f;
constexpr float kMarginTop = 8.0f;
constexpr float kMarginBottom = 9.0f;

}  // namespace

KitResponse show_notice_card(const NoticeCardLook& look, const std::function<void()>& content) {
    // A fade that isn't finite counts as 0. Here it scales the shadow and the bottom bar; fill and
    // border take their colours from `look` as given.
    const float fade = std::clamp(std::isfinite(look.fade) ? look.fade : 0.0f, 0.0f, 1.0f);
    const float width = std::max(look.width, 0.0f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const Painter painter = Painter::for_current_window();
    const ImVec2 at = ImGui::GetCursorScreenPos();

    // The frame goes to the back channel once the content's height is known.
    list->ChannelsSplit(2);
    // `content` must not split this draw list itself: ImDrawList's built-in channels don't nest.
    list->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos({at.x + kMarginLeft, at.y + kMarginTop});
    const float inner = std::max(width - kMarginLeft - kMarginRight, 1.0f);
    // The height isn't known yet, so the clip is 10000 points tall and in effect limits the width
    // alone.
    ImGui::PushClipRect({at.x, at.y}, {at.x + width, at.y + 10000.0f}, true);
    ImGui::BeginGroup();
    // The wrap position is window-local, so it builds on GetCursorPosX and not on the screen
    // position `at`.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner);
    content();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::PopClipRect();
    const float content_bottom = ImGui::GetItemRectMax().y;
    // Content ending 40 points below `at` gives a card 49 high; the lower bound keeps an empty one
    // at 8 + 9 = 17.
    const Rect rect{at.x, at.y, at.x + width, std::max(content_bottom, at.y + kMarginTop) + kMarginBottom};

    list->ChannelsSetCurrent(0);
    const CornerRadius radius = CornerRadius::same(static_cast<std::uint8_t>(kNoticeCardRadius));
    // A fade of 0.5 gives alpha 46; one that rounds to 0 skips the shadow.
    const auto shadow_alpha = static_cast<std::uint8_t>(std::lround(92.0f * fade));
    if (shadow_alpha > 0) paint_shadow(painter, rect, radius, Shadow{0, 6, 18, 0, Color{0, 0, 0, shadow_alpha}});
    painter.fill_rect(rect, radius, look.fill);
    painter.stroke_rect(rect, radius, Stroke{1.0f, look.border}, StrokeSide::Inside);
    list->ChannelsSetCurrent(1);
    // The bar is inset 10 points on either side, so a card of 21 points or less has none.
    if (rect.width() - 20.0f > 1.0f) {
        const Color bar = scale_opacity(look.tone, 0.55f * fade);
        if (bar.a > 0)
            painter.fill_rect({rect.left + 10.0f, rect.bottom - 2.0f, rect.right - 10.0f, rect.bottom - 0.5f},
                              CornerRadius::same(1), bar);
    }
    list->ChannelsMerge();

    // The content has moved the cursor, so it goes back to the corner before ItemSize advances the
    // layout by the full card.
    ImGui::SetCursorScreenPos({rect.left, rect.top});
    const ImGuiID id = ImGui::GetID("##notice-card");
    ImGui::ItemSize(ImVec2{rect.width(), rect.height()});
    const ImRect bb{{rect.left, rect.top}, {rect.right, rect.bottom}};
    ImGui::ItemAdd(bb, id);
    KitResponse response;
    response.rect = rect;
    response.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    return response;
}

}  // namespace kavri
