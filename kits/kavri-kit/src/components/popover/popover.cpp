/*
 * Shows a card next to an anchor rectangle while the caller's `open` flag is set, and clears the
 * flag on Escape or on a press outside. Placement is computed from the anchor and the screen area
 * before the card is drawn. The heights come from the last pass, kept in the context's UI state
 * under the popover's id, so a change in content settles over further passes. The card's surface
 * is painted after the content into a lower layer, and closing is decided last. The two named
 * popovers at the end are fixed presets of the same function.
 */
#include "kavri/components/popover.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "components/finite_setter.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/empty_state.hpp"
#include "kavri/components/modal.hpp"
#include "kavri/painter.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/theme.hpp"

namespace kavri {

namespace {

constexpr float kAssumedHeight = 180.0f;  // a card opening above its anchor
constexpr std::uint8_t kRadius = 10;

// The card's height in the last pass, to keep it inside the screen area.
struct PopoverHeight {
    float value = 0.0f;
};

// A press on the anchor doesn't count as outside: a button there that toggles `open` would
// otherwise see the card closed first and open it again.
bool pressed_outside_both(const InputEventList& events, const Rect& card, const Rect& anchor) {
    for (int b = 0; b < kPointerButtonCount; ++b) {
        const auto at = events.press_position(static_cast<PointerButton>(b));
        if (at && !card.contains(*at) && !anchor.contains(*at)) return true;
    }
    return false;
}

}  // namespace

PopoverSpec popover_with_width(PopoverSpec spec, float width) {
    detail::set_finite_at_least(spec.width, width, 140.0f);
    return spec;
}

// Picks the corner and width within the area `s`. A NaN width means the whole area's width; others
// are capped to it. The height isn't known here, so vertical choices work with fixed room limits
// and kAssumedHeight.
PopoverPlace place_popover(const PopoverSpec& spec, const Rect& s) {
    const Rect& a = spec.anchor;
    const float w = std::isnan(spec.width) ? s.width() : std::min(spec.width, s.width());
    const float t = a.left - w - 8.0f;
    // Left placement holds only if the card and its 8-point gap fit before the anchor; otherwise
    // the choice falls through to the below rule.
    const bool left_side = spec.placement == PopoverPlacement::Left && t >= s.left;
    // With an area from 0 to 1000, an anchor at 900 and a width of 230, the card starts at 770.
    // The inner max keeps clamp's upper bound from falling under its lower one.
    const float x = left_side ? std::min(t, s.right - w) : std::clamp(a.left, s.left, std::max(s.left, s.right - w));
    // The lowest start that leaves 80 points to the bottom, or the area's top if it is shorter
    // than that.
    const float b = std::max(s.top, s.bottom - 80.0f);
    const float below = s.bottom - a.bottom;
    const float above = a.top - s.top;
    const float under = std::min(a.bottom + 6.0f, b);
    const float over = std::max(s.top, a.top - kAssumedHeight);
    float y = 0.0f;
    if (left_side) {
        y = std::clamp(a.top, s.top, b);
    } else if (spec.placement == PopoverPlacement::Above) {
        y = (above >= 100.0f || below <= above) ? over : under;
    } else {
        // Below wins with 150 points of room or at least as much as above. In an area from 0 to
        // 700 with the anchor at 600 to 630, there are 70 below and 600 above, so the card starts
        // at 600 - 180 = 420.
        y = (below >= 150.0f || below >= above) ? under : over;
    }
    return {x, y, w};
}

// Returns nothing when closed on entry. On the pass that closes the card its rectangle is still
// returned, with `open` already false.
std::optional<Rect> show_popover(KitContext& context, const PopoverSpec& spec, bool& open,
                                 const std::function<void(float content_width)>& content) {
    if (!open) {
        return std::nullopt;
    }
    const ThemePalette palette = resolve_context_theme(context);
    const Rect screen = modal_screen_area(context);
    const PopoverPlace place = place_popover(spec, screen);
    const KitId area = spec.id.with("popover");
    // Nothing is stored on the first pass, so the height reads 0 and the placed position stands.
    const float last_height = read_ui_state<PopoverHeight>(context, area).value_or(PopoverHeight{}).value;
    // Kept inside the screen area: a tall card moves up.
    const float y = std::max(screen.top, std::min(place.y, screen.bottom - last_height));
    const float max_height = std::min(spec.max_height.value_or(screen.height()), screen.bottom - y);

    // The content runs in a region as high as it measured last pass, at most
    // what the card allows; taller content scrolls there with its own bar.
    const KitId content_area = area.with("content");
    const float inner_max = std::max(max_height - 2.0f * kPopoverMarginY, 1.0f);
    const std::optional<PopoverHeight> measured = read_ui_state<PopoverHeight>(context, content_area);
    // Before the first measurement the region takes the largest height allowed; the repaint
    // requested below then lets the next pass fit it.
    const float inner_height = std::min(measured ? measured->value : inner_max, inner_max);

    // Read before the content runs, since the content may close its own popup in this pass. Escape
    // is then left to that popup and doesn't close the card as well.
    const bool popup_open = GImGui->OpenPopupStack.Size > 0;
    ImGui::SetNextWindowPos({place.x, y});
    ImGui::SetNextWindowSize({place.width, std::max(inner_height, 1.0f) + 2.0f * kPopoverMarginY});
    // Begin reads these, so they are pushed before it and popped right after, which leaves the
    // content with the usual padding and border.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kPopoverMarginX, kPopoverMarginY});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const std::string name = "##kavri-popover-" + std::to_string(area.value());
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(2);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::BringWindowToDisplayFront(window);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImDrawListSplitter layers;
    // Channel 1 is for what lies on top; channel 0 receives the surface, whose painting waits
    // until the window's rectangle is read.
    layers.Split(list, 2);
    layers.SetCurrentChannel(list, 1);
    // Without a height of its own the card fits its content up to the screen
    // area, and content that scrolls does so in an area of its own.
    const ImGuiWindowFlags scrolling =
        spec.max_height ? ImGuiWindowFlags_None : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    // The lower bounds of 1 matter: BeginChild takes a size of 0 or less as relative to the
    // remaining room.
    ImGui::BeginChild("content", {std::max(place.width - 2.0f * kPopoverMarginX, 1.0f), std::max(inner_height, 1.0f)},
                      false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav | scrolling);
    content(std::max(ImGui::GetContentRegionAvail().x, 80.0f));
    const ImGuiWindow* inner = ImGui::GetCurrentWindow();
    // Both positions move with the scroll offset, so the difference is the full content height
    // even when scrolled. It is read before EndChild, while the child is still the current window.
    const float content_height = std::max(inner->DC.CursorMaxPos.y - inner->DC.CursorStartPos.y, 1.0f);
    ImGui::EndChild();
    // A repaint is requested only on a change, so a card with steady content comes to rest.
    if (!measured || measured->value != content_height) {
        write_ui_state(context, content_area, PopoverHeight{content_height});
        context.request_repaint();
    }
    const Rect card{window->Pos.x, window->Pos.y, window->Pos.x + window->Size.x, window->Pos.y + window->Size.y};
    const Painter painter = Painter::for_current_window();
    paint_top_highlight(painter, card, {kRadius, kRadius, 0, 0}, palette.dark);
    layers.SetCurrentChannel(list, 0);
    // Replaces the window's clip instead of intersecting with it, as the shadow reaches beyond the
    // window and would be cut off at its edge.
    ImGui::PushClipRect({screen.left - 64.0f, screen.top - 64.0f}, {screen.right + 64.0f, screen.bottom + 64.0f}, false);
    paint_shadow(painter, card, CornerRadius::same(kRadius), card_shadow(palette.dark));
    painter.fill_rect(card, CornerRadius::same(kRadius), palette.raised);
    painter.stroke_rect(card, CornerRadius::same(kRadius), {1.0f, palette.edge}, StrokeSide::Inside);
    ImGui::PopClipRect();
    layers.Merge(list);
    ImGui::End();
    write_ui_state(context, area, PopoverHeight{card.height()});

    InputEventList& events = context.events();
    // With a popup open the key isn't consumed here, but a press outside still closes the card.
    if (!popup_open && events.consume_key_with(Key::Escape, Modifiers::None)) {
        open = false;
    } else if (pressed_outside_both(events, card, spec.anchor)) {
        open = false;
    }
    return card;
}

namespace {

// Passes the popover's id on to `body` along with the width. The lambda captures by reference,
// which works because show_popover runs the content before it returns.
std::optional<Rect> show_instance(KitContext& context, PopoverSpec spec, bool& open,
                                  const std::function<void(float, KitId)>& body) {
    const KitId id = spec.id;
    return show_popover(context, spec, open, [&](float width) { body(width, id); });
}

}  // namespace

std::optional<Rect> show_add_fx_popover(KitContext& context, const Rect& anchor, bool& open,
                                        const std::function<void(float content_width, KitId popover)>& body) {
    // The empty last field leaves the maximum height unset, so the card fits its content. The id
    // is fixed, so the remembered heights are shared by calls in the same context.
    return show_instance(context, {KitId::of("sorvint-add-fx-popover"), anchor, 230.0f, PopoverPlacement::Below, {}},
                         open, body);
}

std::optional<Rect> show_peak_guard_popover(KitContext& context, const Rect& anchor, bool& open,
                                            const std::function<void(float content_width, KitId popover)>& body) {
    return show_instance(context, {KitId::of("rack-peak-guard"), anchor, 302.0f, PopoverPlacement::Below, {}}, open,
                         body);
}

}  // namespace kavri
