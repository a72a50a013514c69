/*
 * Draws a one-line status strip: a message on the left, set in a tinted pill or behind a plain dot
 * depending on the tone, and a readout on the right that gets its space first. The panel function
 * paints the surface, then opens a child window in which the row is laid out, reported for
 * accessibility, painted and given its tooltip. The readout and tooltip strings come from two
 * functions that draw nothing and depend only on their arguments, so they can be called without a
 * kit context.
 */
#include "kavri/components/status_bar.hpp"

#include <imgui.h>

#include <algorithm>

#include "kavri/color_mix.hpp"
#include "kavri/icons.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr float kBarHeight = 29.0f;
constexpr TextFont kMessageFont{FontFamily::Proportional, 11.5f};
constexpr TextFont kReadoutFont{FontFamily::Proportional, 11.0f};

// The tone colours the icon and, scaled down, the pill's fill and outline; the message colour is a
// blend with the normal text colour.
struct ToneLook {
    Color tone;
    Color message;
    IconId icon = kNoIcon;
};

ToneLook tone_look(const ThemePalette& p, Tone tone) {
    const bool d = p.dark;
    switch (tone) {
        case Tone::Accent:
            return {p.accent_text, mix_color(p.text, p.accent_text, d ? 0.35f : 0.65f), 132};
        case Tone::Success:
            return {p.success, mix_color(p.text, p.success, d ? 0.32f : 0.62f), 139};
        case Tone::Warning:
            return {p.warning, mix_color(p.text, p.warning, d ? 0.38f : 0.68f), 133};
        case Tone::Danger:
            return {p.danger, mix_color(p.text, p.danger, d ? 0.36f : 0.72f), 134};
        default:
            return {p.weak_text, mix_color(p.text, p.weak_text, 0.35f), kNoIcon};
    }
}

// Compares by enumerator order, so a tone declared between Accent and Danger gets the pill even if
// tone_look has no case for it and returns kNoIcon.
bool toned(Tone tone) { return tone >= Tone::Accent && tone <= Tone::Danger; }

// The row inside the panel's margins, `row_w` × `row_h` at the cursor.
void show_status_row(KitContext& kit, const ThemePalette& palette, const StatusBar& bar, float row_w, float row_h) {
    const Painter painter = Painter::for_current_window();
    const detail::Interaction it =
        detail::interact(kit, {bar.id.with("row").imgui_id(), bar.id.with("row")}, row_w, row_h, ButtonSense::Hover);
    const Rect& row = it.response.rect;
    // Reported before the visibility check, so a row that is not drawn still has its access node.
    kit.report_access_node(
        {it.response.id, AccessRole::Label, bar.message, status_bar_readout(bar), false, it.response.enabled, row});
    if (!it.visible) {
        return;
    }
    const float cy = (row.top + row.bottom) / 2.0f;
    const ToneLook look = tone_look(palette, bar.tone);

    const std::string readout = status_bar_readout(bar);
    const LaidOutText right = layout_plain_text(painter, readout, kReadoutFont);
    // The readout takes its natural width, but at most half the row. In a 400-point row a
    // 120-point readout gives g = 120, gap = 8 and left_w = 272; a 500-point readout is held to g
    // = 200. Without a readout the gap vanishes too, and the message gets the whole row.
    const float g = std::min(row_w * 0.5f, right.width);
    const float gap = g > 0.0f ? std::min(row_w - g, 8.0f) : 0.0f;
    if (g > 0.0f) {
        // The "performance" part of the row: the rightmost G points.
        const Rect part{row.right - g, row.top, row.right, row.bottom};
        ImDrawList& list = painter.draw_list();
        // The readout is laid out at full width, which can exceed g; the clip keeps its start and
        // cuts its tail instead of letting it run past the row.
        list.PushClipRect({part.left, part.top}, {part.right, part.bottom}, true);
        paint_text_galley(painter, part.left, cy - right.height / 2.0f, right, detail::faded(palette.weak_text));
        list.PopClipRect();
    }
    const float left_w = row_w - g - gap;

    // Laid out unelided because the full width sizes the pill and later tells whether the message
    // was cut short.
    const LaidOutText whole = layout_plain_text(painter, bar.message, kMessageFont);
    float text_x = row.left + 14.0f;
    float room = left_w - 14.0f;
    if (toned(bar.tone)) {
        text_x = row.left + 26.0f;
        room = left_w - 26.0f - 8.0f;
        // The pill hugs the message: 26 points before the text for the icon and 8 after it. With
        // left_w = 272, room is 238, so a 100-point message gives a pill of 134, and a 300-point
        // one gives 8 + 238 + 26 = 272, exactly left_w. When left_w is under 34, room is negative;
        // the pill still ends at left_w, and the message is left out below.
        const float pill_w = std::min(8.0f + std::min(whole.width, room) + 26.0f, left_w);
        if (pill_w > 20.0f) {
            const Rect pill{row.left, cy - 10.5f, row.left + pill_w, cy + 10.5f};
            painter.fill_rect(pill, CornerRadius::same(6),
                              detail::faded(scale_channels(look.tone, palette.dark ? 0.14f : 0.11f)));
            painter.stroke_rect(pill, CornerRadius::same(6),
                                {1.0f, detail::faded(scale_channels(look.tone, palette.dark ? 0.36f : 0.32f))},
                                StrokeSide::Inside);
        }
        draw_icon(bar.icon.value_or(look.icon), painter, {row.left + 6.5f, cy - 6.5f, row.left + 19.5f, cy + 6.5f},
                  detail::faded(look.tone));
    } else {
        // Without a tone the dot is drawn even when the bar carries its own icon.
        painter.fill_circle({row.left + 3.5f, cy}, 3.2f, detail::faded(palette.weak_text));
    }
    if (room > 4.0f) {
        const ElidedText shown = layout_elided_text(painter, bar.message, kMessageFont, room);
        paint_text_galley(painter, text_x, cy - shown.text.height / 2.0f, shown.text, detail::faded(look.message));
    }
    if (it.response.hovered) {
        if (const auto hover = status_bar_hover_text(bar, whole.width, room)) {
            show_tooltip_text(*hover);
        }
    }
}

}  // namespace

// A readout that is set replaces the items entirely, even when it is an empty string. Otherwise
// the items are joined with a middle dot, written as UTF-8 bytes: "48 kHz" and "2 ch" become "48
// kHz · 2 ch". Empty items at the front add no separator, since the test looks at the text built
// so far.
std::string status_bar_readout(const StatusBar& bar) {
    if (bar.readout) {
        return *bar.readout;
    }
    std::string out;
    for (const std::string& item : bar.items) {
        if (!out.empty()) {
            out += " \xC2\xB7 ";
        }
        out += item;
    }
    return out;
}

// A detail always earns a tooltip, with the message as its first line. Without one, the message is
// repeated only when it was too wide for its room; the half point of slack lets a 100.4-point
// message count as fitting in 100.
std::optional<std::string> status_bar_hover_text(const StatusBar& bar, float message_width, float text_room) {
    if (bar.detail) {
        return bar.message + "\n" + *bar.detail;
    }
    if (message_width > text_room + 0.5f) {
        return bar.message;
    }
    return std::nullopt;
}

KitResponse show_status_bar_panel(const StatusBar& bar) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const Rect panel{at.x, at.y, at.x + width, at.y + kBarHeight};
    const Painter outer = Painter::for_current_window();
    outer.fill_rect(panel, {}, detail::faded(palette.surface));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    // The child has no background of its own, so the surface painted above shows through. EndChild
    // must run whatever BeginChild returns, which is why the result is not tested.
    ImGui::BeginChild(
        bar.id.imgui_id(), {width, kBarHeight}, false,
        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::SetCursorScreenPos({panel.left + 14.0f, panel.top});
    // The 26 points are the 14-point left margin plus 12 on the right: an 800-point panel holds a
    // 774-point row from 14 to 788.
    show_status_row(*kit, palette, bar, std::max(width - 26.0f, 0.0f), kBarHeight);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    outer.fill_rect({panel.left, panel.top, panel.right, panel.top + 1.0f}, {}, detail::faded(palette.edge));
    KitResponse r;
    r.id = bar.id;
    r.rect = panel;
    r.enabled = detail::region_enabled();
    // Hover covers the whole panel, margins included, while the tooltip follows the row's own
    // interaction.
    r.hovered = ImGui::IsMouseHoveringRect({panel.left, panel.top}, {panel.right, panel.bottom});
    return r;
}

}  // namespace kavri
