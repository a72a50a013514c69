/*
 * Supplies the pieces about dialogs are drawn from: the fact card and its rows, links, separator,
 * path chip, app mark and platform line, plus the choice between a footer row and a column. The
 * interactive pieces ask detail::interact for a rect and a response, and paint only when visible.
 * Fact rows and links take the strength of their hover effect from dialog_hover_progress.
 * show_link_text goes through show_kit_link, which tests the address before it calls the launcher.
 */
#include "kavri/dialogs/about_pieces.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kavri/color.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/dialogs/dialog_motion.hpp"
#include "kavri/dialogs/recent_file_row.hpp"
#include "kavri/font_table.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "kit_link.hpp"
#include "platform/link.hpp"
#include "platform/os_machine.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr float kRowHeight = 28.0f;
// Shared by the fact rows and the separator, so the separator starts in line with the labels.
constexpr float kRowInset = 12.0f;
constexpr float kLabelValueGap = 10.0f;

// Progress times the alpha at full strength: 0.5 with 150 gives 75. The clamp comes before the
// cast because converting a float outside the integer's range is undefined.
std::uint8_t scaled_alpha(float progress, float scale) {
    return static_cast<std::uint8_t>(std::clamp(std::round(progress * scale), 0.0f, 255.0f));
}

}  // namespace

LinkLauncher platform_link_launcher() {
    return [](std::string_view url) { return platform::open_link(url).has_value(); };
}

// Paints a frame behind rows whose height is known only after they ran. The rows draw in channel
// 1, the background then goes into channel 0, and merging puts 0 beneath 1; the outline follows
// the merge and so lies on top. ImGui does not support nested splits on one draw list, so rows
// must not split it again. Returns what rows gave, or 0 when there is nothing to show.
std::uint8_t show_fact_card(const ThemePalette& palette, const AboutDialog& dialog,
                            const std::function<std::uint8_t()>& rows) {
    if ((dialog.facts.empty() && !dialog.extra) || !rows) return 0;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    list.ChannelsSplit(2);
    list.ChannelsSetCurrent(1);
    ImGui::BeginGroup();
    ImGui::Dummy({width, 4.0f});
    const std::uint8_t choice = rows();
    ImGui::Dummy({width, 4.0f});
    ImGui::EndGroup();
    // After EndGroup the last item is the whole group, so its lower edge includes both pads of 4.
    const Rect frame{top_left.x, top_left.y, top_left.x + width, ImGui::GetItemRectMax().y};
    list.ChannelsSetCurrent(0);
    const Painter painter = Painter::for_current_window();
    painter.fill_rect(frame, CornerRadius::same(10), detail::faded(palette.dark ? palette.surface : palette.window));
    list.ChannelsMerge();
    painter.stroke_rect(frame, CornerRadius::same(10), {1.0f, detail::faded(palette.edge)}, StrokeSide::Inside);
    return choice;
}

// Picks Row while one line still fits. Text widths of 120, 80 and 60 make 296 with two gaps of 18;
// two buttons with labels of 50 make 90 + 6 + 90 = 186. With 16 more that is 498, so 498 available
// gives Row and 497 gives Column.
AboutFooterLayout layout_about_footer(const Painter& painter, const KitDialogTexts& texts, std::string_view notice,
                                      bool offer_shortcuts, bool offer_notices, float available) {
    constexpr TextFont kTextFont{FontFamily::Proportional, 11.0f};
    constexpr TextFont kButtonFont{FontFamily::Proportional, 12.0f};
    const float line = measure_text_width(painter, notice, kTextFont) + 18.0f +
                       measure_text_width(painter, texts.privacy_policy(), kTextFont) + 18.0f +
                       measure_text_width(painter, texts.website(), kTextFont);
    float buttons = 0.0f;
    for (const auto& [offered, label] : {std::pair{offer_shortcuts, texts.shortcuts()}, std::pair{offer_notices, texts.notices()}}) {
        if (!offered) continue;
        if (buttons > 0.0f) buttons += 6.0f;
        buttons += measure_text_width(painter, label, kButtonFont) + 40.0f;
    }
    return line + buttons + 16.0f > available ? AboutFooterLayout::Column : AboutFooterLayout::Row;
}

void show_fact_row(KitContext& context, const ThemePalette& palette, KitId id, const AboutFact& fact) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 160.0f);
    // The ImGui id comes from the fact's address, so the fact must stay at the same place between
    // frames for the row to keep its id.
    const detail::WidgetIds ids{ImGui::GetID(static_cast<const void*>(&fact)), id};
    const detail::Interaction seen = detail::interact(context, ids, width, kRowHeight, ButtonSense::Hover);
    const Rect row = seen.response.rect;
    // Called before the visibility return, so clipped rows ask for their progress too.
    const float progress = dialog_hover_progress(context, id, seen.response.hovered);
    if (!seen.visible) return;
    const Painter painter = Painter::for_current_window();
    // Below this limit the fill would hardly show: 0.005 times 150 is an alpha of 0.75 out of 255.
    if (progress > 0.005f) {
        const Rect fill{row.left + 4.0f, row.top + 1.0f, row.right - 4.0f, row.bottom - 1.0f};
        painter.fill_rect(fill, CornerRadius::same(6),
                          with_alpha(palette.control, scaled_alpha(progress, palette.dark ? 150.0f : 130.0f)));
    }
    const TextFont label_font{FontFamily::Proportional, 11.8f};
    const TextFont value_font = fact.monospace ? TextFont{FontFamily::Monospace, 11.5f}
                                               : TextFont{FontFamily::Proportional, 11.8f};
    const LaidOutText label = layout_plain_text(painter, fact.label, label_font);
    const float label_x = row.left + kRowInset;
    paint_text_galley(painter, label_x, row.top + (kRowHeight - label.height) / 2.0f, label, palette.weak_text);
    // Leaves out 24 for the insets and 14 between the texts: a width of 300 and a label of 80
    // leave 182.
    const float room = std::max(width - label.width - kRowInset * 2.0f - 14.0f, 60.0f);
    const ElidedText value = layout_elided_text(painter, fact.value, value_font, room);
    // Right-aligned, but never closer than 10 to the label. The limit matters when room sits at
    // its floor of 60: the value then gives up its right inset rather than cover the label.
    const float value_x = std::max(row.right - kRowInset - value.text.width, label_x + label.width + kLabelValueGap);
    paint_text_galley(painter, value_x, row.top + (kRowHeight - value.text.height) / 2.0f, value.text, palette.text);
    if (value.elided && seen.response.hovered) show_tooltip_text(fact.value);
}

// Draws a link that keeps its place but goes inert when its address is not openable: no hand
// cursor, no hover fade, no launch, and an access node marked as disabled.
KitResponse detail::show_kit_link(KitContext& context, const ThemePalette& palette, const WidgetIds& ids,
                                  std::string_view label, std::string_view url, Color rest,
                                  const LinkLauncher& launch) {
    const Painter painter = Painter::for_current_window();
    const TextFont font{FontFamily::Proportional, 11.0f};
    const LaidOutText text = layout_plain_text(painter, label, font);
    const bool openable = platform::is_openable_link(url);
    // EndDisabled has to match this on every path, so a hidden link skips the painting but does
    // not return early.
    ImGui::BeginDisabled(!openable);
    const Interaction seen = interact(context, ids, text.width, std::max(text.height, kKitLinkMinHeight), ButtonSense::ClickAndFocus);
    KitResponse response = seen.response;
    response.enabled = openable;
    const float progress = dialog_hover_progress(context, ids.kit, openable && response.hovered);
    if (openable && response.hovered) context.set_cursor_role(CursorRole::PointingHand);
    if (seen.visible) {
        const Rect r = response.rect;
        const float top = r.top + (r.height() - text.height) / 2.0f;
        paint_text_galley(painter, r.left, top, text, faded(mix_color(rest, palette.accent_text, progress)));
        if (progress > 0.05f) {
            const float y = top + text.height + 0.5f;
            painter.line({r.left, y}, {r.left + text.width, y},
                         Stroke{1.0f, with_alpha(palette.accent_text, scaled_alpha(progress, 175.0f))});
        }
    }
    ImGui::EndDisabled();
    context.report_access_node({response.id, AccessRole::Button, std::string(label), {}, false, openable, response.rect});
    // With an empty launcher the click is still returned in the response. The launcher's own
    // result is not passed on.
    if (openable && response.clicked && launch) (void)launch(url);
    return response;
}

KitResponse show_link_text(KitContext& context, const ThemePalette& palette, std::string_view label,
                           std::string_view url, const LinkLauncher& launch) {
    return detail::show_kit_link(context, palette, detail::widget_ids(label), label, url, palette.weak_text, launch);
}

// Returns the full-width strip, not the drawn line. In a width of 300 the line runs from 12 to
// 288; at 24 or less the insets meet and nothing is drawn, though the strip still takes its height
// of 1.
Rect add_inset_separator(const ThemePalette& palette) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({width, 1.0f});
    const Rect strip{at.x, at.y, at.x + width, at.y + 1.0f};
    const float left = strip.left + kRowInset;
    const float right = std::max(strip.right - kRowInset, left);
    if (right > left) {
        const Color color = mix_color(palette.edge, palette.surface, palette.dark ? 0.42f : 0.35f);
        Painter::for_current_window().line({left, strip.top + 0.5f}, {right, strip.top + 0.5f},
                                           Stroke{1.0f, detail::faded(color)});
    }
    return strip;
}

bool show_path_chip(KitContext& context, const ThemePalette& palette, std::string_view path) {
    const Painter painter = Painter::for_current_window();
    const std::string shown = shorten_parent(path);
    const LaidOutText text = layout_plain_text(painter, shown, {FontFamily::Monospace, 11.5f});
    // The ids are made from the full path, not the shortened text, so two paths that shorten alike
    // are told apart.
    const detail::Interaction seen = detail::interact(context, detail::widget_ids(path), text.width + 20.0f,
                                                      text.height + 12.0f, ButtonSense::ClickAndFocus);
    if (seen.visible) {
        const Rect r = seen.response.rect;
        painter.fill_rect(r, CornerRadius::same(8), detail::faded(seen.response.hovered ? palette.control
                                                                                          : palette.surface));
        painter.stroke_rect(r, CornerRadius::same(8), Stroke{1.0f, detail::faded(palette.edge)}, StrokeSide::Inside);
        paint_text_galley(painter, r.left + 12.0f, r.top + 6.0f, text, detail::faded(palette.text));
    }
    return seen.response.clicked;
}

KitResponse show_app_mark(KitContext& context, const ThemePalette& palette, const AboutDialog& dialog) {
    const detail::Interaction seen =
        detail::interact(context, detail::widget_ids("app-mark"), 20.0f, 20.0f, ButtonSense::ClickAndFocus);
    if (seen.visible) {
        const Painter painter = Painter::for_current_window();
        // An empty MarkPainter paints nothing, but the 20 x 20 area still takes part in
        // interaction and its response is returned.
        if (const auto* mark = std::get_if<MarkPainter>(&dialog.mark); mark != nullptr && *mark) {
            (*mark)(painter, seen.response.rect);
        } else if (const auto* icon = std::get_if<IconId>(&dialog.mark)) {
            draw_icon(*icon, painter, seen.response.rect, detail::faded(palette.accent_text));
        }
    }
    return seen.response;
}

AboutLabel build_about_label(std::string_view text) { return AboutLabel{std::string(text)}; }

KitResponse show_build_platform(KitContext& context, const ThemePalette& palette, bool centred) {
    constexpr TextFont kFont{FontFamily::Proportional, 12.0f};
    const Painter painter = Painter::for_current_window();
    const LaidOutText line = layout_plain_text(painter, platform::os_machine_text(), kFont);
    if (centred) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float room = ImGui::GetContentRegionAvail().x;
        // The cursor moves before interact, so the hover area and the reported rect move with the
        // text. A line wider than the room stays at the left.
        ImGui::SetCursorScreenPos({at.x + std::max((room - line.width) / 2.0f, 0.0f), at.y});
    }
    const detail::WidgetIds ids = detail::widget_ids("kavri-build-platform");
    const detail::Interaction in =
        detail::interact(context, ids, std::max(line.width, 1.0f), std::max(line.height, kFont.size), ButtonSense::Hover);
    if (in.visible) {
        paint_text_galley(painter, in.response.rect.left, in.response.rect.top, line, detail::faded(palette.weak_text));
    }
    // Reported outside the visibility check, so the label is there even when the line is clipped.
    context.report_access_node({ids.kit, AccessRole::Label, line.text, {}, false, in.response.enabled, in.response.rect});
    return in.response;
}

}  // namespace kavri
