/*
 * Draws the inside of an alert card and reports clicks on its close and action buttons.
 * alert_card_content computes one layout and hands it to the drawing functions: a wide card puts
 * icon, texts and buttons in one row, a narrow one stacks the texts below an icon row. An action
 * that does not fit goes on a line of its own underneath. Every function draws at the current
 * ImGui cursor, so the order of calls is the order on screen.
 */
#include "dialogs/content/alert_card_content.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "components/vertical_space.hpp"
#include "kavri/components/dialog_buttons.hpp"
#include "kavri/painter.hpp"
#include "primitives/buttons/button_widget.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri::detail {

namespace {

constexpr TextFont kTitleFont{FontFamily::Emphasis, 13.0f};
constexpr TextFont kBodyFont{FontFamily::Proportional, 12.0f};

// Hands the tone's enum number on as the button's kind, so reordering Tone would change what
// add_dialog_button receives.
std::uint8_t action_kind(Tone tone) { return static_cast<std::uint8_t>(tone); }

bool has_action(const AlertCardSpec& spec) { return spec.action_label.has_value(); }

// Reserves the space in the layout and returns it in screen coordinates for the painter.
Rect allocate(float w, float h) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({w, h});
    return {at.x, at.y, at.x + w, at.y + h};
}

// A side of 15.5 in a box from 0 to 22 gives 3.25 to 18.75.
Rect centred(const Rect& r, float side) {
    const float cx = (r.left + r.right) / 2.0f;
    const float cy = (r.top + r.bottom) / 2.0f;
    return {cx - side / 2.0f, cy - side / 2.0f, cx + side / 2.0f, cy + side / 2.0f};
}

}  // namespace

AlertCardClicks alert_card_content(const AlertCardSpec& spec, const AlertCardLook& look, float width) {
    const AlertCardLayout layout = layout_sheet_header(std::max(width, 1.0f), spec);
    AlertCardClicks clicks = layout.wide ? alert_card_row(spec, layout, look) : show_sheet_title(spec, layout, look);
    if (!layout.fits && has_action(spec)) {
        space_below_last_item(8.0f);
        // The call stands left of the || on purpose: the other way round, an action already set
        // would skip drawing the row for that frame.
        clicks.action = alert_card_action_row(spec, layout) || clicks.action;
    }
    return clicks;
}

AlertCardClicks alert_card_row(const AlertCardSpec& spec, const AlertCardLayout& layout, const AlertCardLook& look) {
    const Painter painter = Painter::for_current_window();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    const Rect slot = allocate(layout.icon_column + 4.0f, 22.0f);
    // A neutral card shows its icon without the disc behind it.
    if (spec.tone != Tone::Neutral) {
        const Point c{(slot.left + slot.right) / 2.0f, (slot.top + slot.bottom) / 2.0f};
        painter.fill_circle(c, 11.0f, faded(with_alpha(look.tone, look.dark ? 28 : 22)));
    }
    draw_icon(look.icon, painter, centred(slot, 15.5f), faded(look.tone));
    ImGui::SameLine(0.0f, layout.gap);
    const bool beside = layout.fits && has_action(spec);
    // What the texts may use once the buttons are taken off. A width of 400, a close width of 24
    // and an action of 90 leave 400 - 34 - 24 - 100 = 242; the floor of 1 keeps a tiny card from a
    // negative wrap width.
    const float column =
        std::max(layout.width - 34.0f - layout.close_width - (beside ? layout.action_width + 10.0f : 0.0f), 1.0f);
    alert_card_texts(spec, look, column);
    AlertCardClicks clicks;
    if (spec.closable || beside) {
        ImGui::SameLine(0.0f, layout.gap);
        // SameLine gives the x, while the y goes back to the card's top so the buttons do not
        // depend on the text's height.
        ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, start.y});
        clicks = alert_card_buttons(spec, layout, start.x + layout.width);
    }
    ImGui::EndGroup();
    return clicks;
}

// The stacked form. It fills in only the close click; the action is left to the caller's extra
// row.
AlertCardClicks show_sheet_title(const AlertCardSpec& spec, const AlertCardLayout& layout, const AlertCardLook& look) {
    AlertCardClicks clicks;
    ImGui::BeginGroup();
    clicks.close = alert_card_icon_row(spec, layout, look);
    space_below_last_item(4.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2.0f});
    show_wrapped_text(spec.title, kTitleFont, layout.width, faded(look.title));
    if (!spec.body.empty()) {
        show_wrapped_text(spec.body, kBodyFont, layout.width, faded(look.body));
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    return clicks;
}

bool alert_card_icon_row(const AlertCardSpec& spec, const AlertCardLayout& layout, const AlertCardLook& look) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    const Rect slot = allocate(18.0f, 18.0f);
    draw_icon(look.icon, Painter::for_current_window(), slot, faded(look.tone));
    bool closed = false;
    if (spec.closable) {
        ImGui::SameLine(0.0f, 0.0f);
        // Right-aligned, but never over the icon: at a width of 200 the button starts 176 in, at
        // 30 it starts at 18 instead of 6.
        ImGui::SetCursorScreenPos({std::max(start.x + layout.width - 24.0f, slot.right), start.y});
        closed = add_dialog_icon_button(true, spec.close_tooltip);
    }
    ImGui::EndGroup();
    return closed;
}

void alert_card_texts(const AlertCardSpec& spec, const AlertCardLook& look, float width) {
    // One group makes title and body a single item, so the SameLine in alert_card_row lands beside
    // both.
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 3.0f});
    show_wrapped_text(spec.title, kTitleFont, width, faded(look.title));
    if (!spec.body.empty()) {
        show_wrapped_text(spec.body, kBodyFont, width, faded(look.body));
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

// With a right edge of 400 the close button starts at 376 and an action of 90 covers 280 to 370.
// Without a close button the action ends at 400.
AlertCardClicks alert_card_buttons(const AlertCardSpec& spec, const AlertCardLayout& layout, float right) {
    AlertCardClicks clicks;
    const float top = ImGui::GetCursorScreenPos().y;
    // Right to left: the close button ends at the card's inner edge, the action 6 points before it.
    float x = right;
    ImGui::BeginGroup();
    if (spec.closable) {
        x -= 24.0f;
        ImGui::SetCursorScreenPos({x, top});
        clicks.close = add_dialog_icon_button(true, spec.close_tooltip);
        x -= 6.0f;
    }
    // Tested again because a closable card comes here even when it has no action or the action
    // does not fit.
    if (layout.fits && spec.action_label) {
        ImGui::SetCursorScreenPos({x - layout.action_width, top});
        clicks.action = add_dialog_button(*spec.action_label, action_kind(spec.tone), layout.action_width);
    }
    ImGui::EndGroup();
    return clicks;
}

// Needs an action label, which is dereferenced without a test; alert_card_content checks for it
// first.
bool alert_card_action_row(const AlertCardSpec& spec, const AlertCardLayout& layout) {
    const float avail = std::max(layout.width, 1.0f);
    // An action wider than the card shrinks to it: 300 in a card of 200 becomes 200 at offset 0,
    // while 80 stays and starts 120 in.
    const float width = std::min(layout.action_width, avail);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({at.x + avail - width, at.y});
    return add_dialog_button(*spec.action_label, action_kind(spec.tone), width);
}

}  // namespace kavri::detail
