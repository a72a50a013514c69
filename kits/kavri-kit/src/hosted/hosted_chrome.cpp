/*
 * Paints the title bar, the waiting placeholder and the outer frame of a hosted window, and
 * reports presses on the bar as flags. Nothing here closes, resets or bypasses anything itself;
 * the caller acts on HostedTitleBarResult. The title bar is laid out from both ends: the buttons
 * and the status chip claim room on the right first, then badge, title and subtitle share what is
 * left. Widgets take their place from the ImGui cursor, so the bar moves the cursor before showing
 * each one and restores it at the end.
 */
#include "kavri/hosted/hosted_chrome.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavri/color_mix.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr float kInset = 12.0f;
constexpr float kItemGap = 8.0f;
constexpr float kButtonSide = 24.0f;
constexpr float kChipHeight = 22.0f;
constexpr IconId kCloseIcon = 76;
constexpr IconId kResetIcon = 23;
constexpr TextFont kTitleFont{FontFamily::Proportional, 13.0f};
constexpr TextFont kPillFont{FontFamily::Proportional, 11.0f};
constexpr TextFont kChipFont{FontFamily::Proportional, 10.0f};
constexpr TextFont kCaptionFont{FontFamily::Proportional, 12.5f};

Rect centred(Point c, float w, float h) { return {c.x - w / 2.0f, c.y - h / 2.0f, c.x + w / 2.0f, c.y + h / 2.0f}; }
Point centre_of(const Rect& r) { return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}; }

void paint_text_centred_y(const Painter& painter, float x, const Rect& row, const LaidOutText& text, Color color) {
    paint_text_galley(painter, x, row.top + (row.height() - text.height) / 2.0f, text, color);
}

// Text width plus 29 points, but at least 62: a label 40 wide gives 69, one 30 wide gives 62. The
// title bar uses this to place the chip and the chip uses it for its own size, so both must call
// it or the chip would miss its right edge.
float status_chip_width(const Painter& painter, std::string_view label) {
    return std::max(62.0f, measure_text_width(painter, label, kChipFont) + 29.0f);
}

}  // namespace

// The tooltip also serves as the widget id source and the accessible name, so two buttons in the
// same id scope need different tooltips.
bool show_chrome_icon_button(KitContext& context, const ThemePalette& palette, IconId icon, std::string_view tooltip,
                             bool danger) {
    // Interaction comes before painting because the colours depend on this frame's hover state and
    // the rectangle comes from the response.
    const KitResponse r = detail::interact(context, detail::widget_ids(tooltip), kButtonSide, kButtonSide,
                                           ButtonSense::Click)
                              .response;
    const Painter painter = Painter::for_current_window();
    if (r.hovered) {
        context.set_cursor_role(CursorRole::PointingHand);
        const Color fill = danger ? with_alpha(palette.danger, palette.dark ? 46 : 32) : palette.control;
        painter.fill_rect(r.rect, CornerRadius::same(6), detail::faded(fill));
        show_tooltip_text(tooltip);
    }
    const Color ink = r.hovered ? (danger ? palette.danger : palette.text) : palette.weak_text;
    draw_icon(icon, painter, centred(centre_of(r.rect), 13.0f, 13.0f), detail::faded(ink));
    context.report_access_node({r.id, AccessRole::Button, std::string(tooltip), {}, false, r.enabled, r.rect});
    return r.clicked;
}

// Anything other than kBypassBypassed gets the active label and the green dot, but the strong text
// colour is kept for kBypassActive alone. The title bar therefore skips the chip for kBypassNone.
bool show_chrome_status_chip(KitContext& context, const ThemePalette& palette, std::uint8_t bypass,
                             const HostedChromeTexts& texts) {
    const bool bypassed = bypass == kBypassBypassed;
    const std::string_view label = bypassed ? texts.bypassed : texts.active;
    const Painter painter = Painter::for_current_window();
    const LaidOutText text = layout_plain_text(painter, label, kChipFont);
    const float width = status_chip_width(painter, label);
    const KitResponse r =
        detail::interact(context, detail::widget_ids("kavri-hosted-status"), width, kChipHeight, ButtonSense::Click)
            .response;
    const Rect& chip = r.rect;
    Color fill = bypassed ? mix_color(palette.window, palette.surface, 0.45f)
                          : mix_color(palette.surface, palette.raised, 0.55f);
    Color outline = bypassed ? palette.edge : with_alpha(palette.success, palette.dark ? 96 : 112);
    if (r.hovered) {
        // Hover mixes from the fill picked above, so the active and bypassed chips still differ
        // under the pointer.
        fill = mix_color(fill, palette.control, 0.55f);
        outline = mix_color(palette.edge, palette.weak_text, 0.38f);
        context.set_cursor_role(CursorRole::PointingHand);
        show_tooltip_text(texts.toggle_bypass);
    }
    // Radius 11 is half of the chip height of 22, which makes the ends full half circles.
    painter.fill_rect(chip, CornerRadius::same(11), detail::faded(fill));
    // The stroke lies half a point inside, where a full-height radius would overshoot.
    painter.stroke_rect(chip, CornerRadius::same(10), {1.0f, detail::faded(outline)}, StrokeSide::Inside);
    // Dot and label are centred as one block, with the label starting 11 points after the block's
    // left edge. For a chip 69 wide and text 40 wide the block is 51, so it starts 9 points in.
    const float content_left = chip.left + (chip.width() - (text.width + 11.0f)) / 2.0f;
    const Point dot{content_left + 2.8f, (chip.top + chip.bottom) / 2.0f};
    if (bypassed) {
        painter.fill_circle(dot, 2.6f, detail::faded(mix_color(palette.weak_text, palette.edge, 0.45f)));
    } else {
        // The wide translucent circle is a glow and has to be painted before the solid dot that
        // covers its middle.
        painter.fill_circle(dot, 5.2f, detail::faded(with_alpha(palette.success, palette.dark ? 58 : 42)));
        painter.fill_circle(dot, 2.8f, detail::faded(palette.success));
    }
    paint_text_centred_y(painter, content_left + 11.0f, chip, text,
                         detail::faded(bypass == kBypassActive ? palette.text : palette.weak_text));
    context.report_access_node({r.id, AccessRole::Button, std::string(label), {}, false, r.enabled, r.rect});
    return r.clicked;
}

// Adds 7 points of padding per side and limits the result: text 60 wide gives 74, 10 gives 28 and
// 300 gives 200, where the caller elides the text.
float hosted_subtitle_pill_width(float text_width) { return std::clamp(text_width + 14.0f, 28.0f, 200.0f); }

// Paints the bar at the cursor over the available width and returns the presses of this frame. The
// order matters: `right` shrinks with each control, and its final value limits both the title text
// and the double-press area.
HostedTitleBarResult paint_window_chrome_controls(KitContext& context, const ThemePalette& palette, IconId icon,
                                                  std::string_view title, std::string_view subtitle,
                                                  std::uint8_t bypass, const HostedChromeTexts& texts) {
    HostedTitleBarResult result;
    const Painter painter = Painter::for_current_window();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // At least one point, so the bar keeps a positive width when the content region is used up.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const Rect bar{at.x, at.y, at.x + width, at.y + kHostedTitleBarHeight};
    const bool dark = palette.dark;
    const CornerRadius top_round{14, 14, 0, 0};
    painter.fill_rect(bar, top_round, detail::faded(mix_color(palette.raised, palette.surface, dark ? 0.36f : 0.48f)));
    paint_inner_highlight(painter, bar, top_round, detail::faded(color_from_unmultiplied(255, 255, 255, dark ? 30 : 190)));
    // Half a point above the bottom edge, so the one-point line lies fully inside the bar.
    painter.line({bar.left, bar.bottom - 0.5f}, {bar.right, bar.bottom - 0.5f}, {1.0f, detail::faded(palette.edge)});

    // Right to left: close, reset and the status chip.
    const float button_top = bar.top + (bar.height() - kButtonSide) / 2.0f;
    // `right` is the right edge of the next control. With bar.right at 500, close covers 464 to
    // 488 and reset 436 to 460. A chip 62 wide then covers 368 to 430, leaving `right` at 368 and
    // content_right at 360.
    float right = bar.right - kInset;
    ImGui::SetCursorScreenPos({right - kButtonSide, button_top});
    result.close_clicked = show_chrome_icon_button(context, palette, kCloseIcon, texts.close, true);
    right -= kButtonSide + 4.0f;
    ImGui::SetCursorScreenPos({right - kButtonSide, button_top});
    result.reset_requested = show_chrome_icon_button(context, palette, kResetIcon, texts.reset_size, false);
    right -= kButtonSide;
    if (bypass != kBypassNone) {
        right -= 4.0f + 2.0f;
        // The label choice must match the one in show_chrome_status_chip, since the width is
        // needed here before the chip is shown.
        const float chip_width = status_chip_width(painter, bypass == kBypassBypassed ? texts.bypassed : texts.active);
        ImGui::SetCursorScreenPos({right - chip_width, bar.top + (bar.height() - kChipHeight) / 2.0f});
        result.bypass_toggle_clicked = show_chrome_status_chip(context, palette, bypass, texts);
        right -= chip_width;
    }
    const float content_right = right - kItemGap;

    // Left to right: badge, title and the subtitle pill.
    const bool bypassed = bypass == kBypassBypassed;
    const Color badge_colour = bypassed ? palette.weak_text : palette.accent;
    const Rect badge{bar.left + kInset, bar.top + 8.0f, bar.left + kInset + 22.0f, bar.top + 30.0f};
    const std::uint8_t fill_alpha = bypassed ? (dark ? 22 : 18) : (dark ? 34 : 24);
    painter.fill_rect(badge, CornerRadius::same(6), detail::faded(with_alpha(badge_colour, fill_alpha)));
    painter.stroke_rect(badge, CornerRadius::same(6), {1.0f, detail::faded(with_alpha(badge_colour, bypassed ? 58 : 92))},
                        StrokeSide::Inside);
    draw_icon(icon, painter, centred(centre_of(badge), 13.0f, 13.0f), detail::faded(badge_colour));
    float x = badge.right + kItemGap;
    // In a narrow window content_right can lie left of x, so the room is held at zero or more.
    const ElidedText heading = layout_elided_text(painter, title, kTitleFont, std::max(content_right - x, 0.0f));
    paint_text_centred_y(painter, x, bar, heading.text, detail::faded(bypassed ? palette.weak_text : palette.text));
    x += heading.text.width + kItemGap;
    if (!subtitle.empty()) {
        // The subtitle is laid out twice: whole, to learn its natural width, and again below to
        // fit the pill it was finally given.
        const LaidOutText sub = layout_plain_text(painter, subtitle, kPillFont);
        const float pill_width = std::min(hosted_subtitle_pill_width(sub.width), std::max(content_right - x, 0.0f));
        // With no room left after the title, the pill and its access node are both left out.
        if (pill_width > 0.0f) {
            const Rect pill{x, bar.top + 9.0f, x + pill_width, bar.top + 29.0f};
            const Color pill_fill = mix_color(palette.window, palette.surface, dark ? 0.5f : 0.35f);
            painter.fill_rect(pill, CornerRadius::same(5), detail::faded(pill_fill));
            painter.stroke_rect(pill, CornerRadius::same(5), {1.0f, detail::faded(palette.edge)}, StrokeSide::Inside);
            // The 14 points match the padding in hosted_subtitle_pill_width, so a pill at its
            // natural width leaves exactly the text width.
            const ElidedText fitted = layout_elided_text(painter, subtitle, kPillFont, std::max(pill_width - 14.0f, 0.0f));
            paint_text_centred_y(painter, pill.left + 7.0f, pill, fitted.text, detail::faded(palette.weak_text));
            // Reports the whole subtitle, even where the painted one is shortened.
            context.report_access_node({detail::widget_ids("kavri-hosted-subtitle").kit, AccessRole::Label,
                                        std::string(subtitle), {}, false, true, pill});
        }
    }

    // Runs after the controls because it needs the final `right`, and it adds to the reset
    // button's result without clearing it.
    if (const auto pressed = context.events().double_press_position(PointerButton::Primary)) {
        // Not over the buttons and the chip, which lie right of `right`.
        if (bar.contains(*pressed) && pressed->x < right) {
            result.reset_requested = true;
        }
    }
    // The controls moved the cursor, so it goes back to the start and a dummy item claims the
    // bar's area. Without this, the content below would start at the wrong height.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({width, kHostedTitleBarHeight});
    return result;
}

// Fills the body while no picture exists yet, with an icon, a caption and a line sweeping along
// the top edge. Returns whether that line was drawn this frame, which is false with reduced motion
// or a body of 60 points or less.
bool paint_hosted_placeholder(KitContext& context, const Painter& painter, const Rect& body, CornerRadius radius,
                              const ThemePalette& palette, IconId icon, std::string_view caption) {
    painter.fill_rect(body, radius, detail::faded(palette.window));
    const float width = body.width();
    const bool sweep = !palette.reduced_motion && width > 60.0f;
    bool drawn = false;
    if (sweep) {
        // 28 percent of the width within 48 to 180 points: a body 400 wide gives 112.
        const float length = std::clamp(0.28f * width, 48.0f, 180.0f);
        // The fraction of now * 0.9 runs from 0 to 1 in about 1.11 seconds. It is taken in double
        // before narrowing, so a large clock value does not make the motion coarse.
        const double scaled = context.now() * 0.9;
        const float phase = static_cast<float>(scaled - std::floor(scaled));
        // Travels from one length left of the body to its right edge. For width 400 and phase 0.5
        // the offset is -112 + 512 * 0.5 = 144, so the line spans 144 to 256.
        const float s = body.left - length + (width + length) * phase;
        const float from = std::max(body.left, s);
        const float to = std::min(body.right, from + length);
        if (to > from) {
            const Color ink = with_alpha(palette.accent, palette.dark ? 145 : 125);
            painter.line({from, body.top + 0.5f}, {to, body.top + 0.5f}, {1.5f, detail::faded(ink)});
            drawn = true;
        }
        // The sweep needs a new frame each time; the still variant asks for none, so it does not
        // keep the interface repainting.
        context.request_repaint();
    }
    const Point c = centre_of(body);
    const Rect badge = centred({c.x, c.y - 14.0f}, 42.0f, 42.0f);
    painter.fill_rect(badge, CornerRadius::same(11), detail::faded(palette.surface));
    painter.stroke_rect(badge, CornerRadius::same(11), {1.0f, detail::faded(palette.edge)}, StrokeSide::Inside);
    draw_icon(icon, painter, centred(centre_of(badge), 18.0f, 18.0f), detail::faded(palette.accent));
    const LaidOutText text = layout_plain_text(painter, caption, kCaptionFont);
    paint_text_galley(painter, c.x - text.width / 2.0f, c.y + 22.0f - text.height / 2.0f, text,
                      detail::faded(palette.weak_text));
    return drawn;
}

// Strokes the outline, the inner highlight and the resize grip. It paints over whatever is already
// in the draw list, so it has to run after the window's contents.
void paint_hosted_window_frame(const Painter& painter, const Rect& window, const ThemePalette& palette) {
    const bool dark = palette.dark;
    if (dark) {
        painter.stroke_rect(window.expanded(0.5f), CornerRadius::same(14),
                            {1.0f, detail::faded(color_from_unmultiplied(0, 0, 0, 170))}, StrokeSide::Middle);
    }
    const Color edge = mix_color(palette.edge, palette.weak_text, dark ? 0.28f : 0.22f);
    painter.stroke_rect(window, CornerRadius::same(14), {1.0f, detail::faded(edge)}, StrokeSide::Inside);
    // Inset by one point with radius 13 instead of 14, which keeps the highlight parallel to the
    // outline around the corners.
    paint_inner_highlight(painter, window.expanded(-1.0f), CornerRadius::same(13),
                          detail::faded(color_from_unmultiplied(255, 255, 255, dark ? 14 : 170)));
    const Color grip = with_alpha(palette.weak_text, dark ? 96 : 112);
    // Three parallel diagonals in the bottom right corner. For m = 3.5 the line runs from 8.5
    // points left of the right edge to 8.5 points above the bottom edge, ending 5 points inside on
    // the other axis.
    for (const float m : {3.5f, 7.0f, 10.5f}) {
        painter.line({window.right - 5.0f - m, window.bottom - 5.0f}, {window.right - 5.0f, window.bottom - 5.0f - m},
                     {1.0f, detail::faded(grip)});
    }
}

}  // namespace kavri
