/*
 * Draws the lower parts of an about dialog with ImGui: the fact card and what follows it, the
 * footer buttons, the links row and single detail rows. The drawing calls lay out and paint one
 * frame at the current cursor. Button clicks come back through reference arguments that are
 * written only on a click, so the caller sets their starting value. The body and the links row
 * dereference the current kit context, so one must be active.
 */
#include "kavri/dialogs/about_body.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "kavri/buttons.hpp"
#include "kavri/components/copy_button.hpp"
#include "kavri/dialogs/about_content.hpp"
#include "kavri/dialogs/about_pieces.hpp"
#include "kavri/dialogs/about_sheet.hpp"
#include "kavri/dialogs/sheet_surface.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri/theme.hpp"
#include "kit_link.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr IconId kNoticesIcon = 54;
constexpr IconId kShortcutsIcon = 205;
constexpr IconId kDetailActionIcon = 51;
constexpr TextFont kDetailLabelFont{FontFamily::Proportional, 11.2f};
constexpr TextFont kDetailValueFont{FontFamily::Proportional, 11.3f};

constexpr TextFont kLinkFont{FontFamily::Proportional, 11.0f};

// Plain text of the links row, reported as a label, centred in the row's
// height as the links are.
void show_plain_text(KitContext& context, std::string_view text, Color color) {
    const Painter painter = Painter::for_current_window();
    const LaidOutText laid = layout_plain_text(painter, text, kLinkFont);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect rect{at.x, at.y, at.x + laid.width, at.y + std::max(laid.height, detail::kKitLinkMinHeight)};
    // The dummy reserves the space and moves the cursor on; the text is then painted at the
    // position saved before it. The width floor of 1 keeps an item even for empty text.
    ImGui::Dummy({std::max(rect.width(), 1.0f), rect.height()});
    paint_text_galley(painter, at.x, at.y + (rect.height() - laid.height) / 2.0f, laid, detail::faded(color));
    context.report_access_node({detail::widget_ids(text).kit, AccessRole::Label, std::string(text), {}, false, true, rect});
}

// A kit link under `dialog` + `salt`; the opener sees only https addresses.
void show_link(KitContext& context, KitId dialog, std::string_view salt, std::string_view label, std::string_view address,
               Color color, const AboutLinkOpener& open) {
    // The dialog's id, masked to 31 bits so the cast stays non-negative, scopes the ImGui id and
    // keeps the same salt apart in two dialogs. The scope can close before drawing because both
    // ids are already computed.
    ImGui::PushID(static_cast<int>(dialog.value() & 0x7fffffff));
    const detail::WidgetIds ids{ImGui::GetID(salt.data(), salt.data() + salt.size()), dialog.with(salt)};
    ImGui::PopID();
    // An empty opener is tolerated, and the launcher still answers true; show_kit_link drops that
    // result.
    const LinkLauncher launch = [&](std::string_view url) {
        if (open) open(url);
        return true;
    };
    (void)detail::show_kit_link(context, resolve_ui_theme(context), ids, label, address, color, launch);
}

ButtonSpec with_icon(std::string_view label, IconId icon) {
    ButtonSpec spec = secondary_button(label);
    spec.leading_icon = icon;
    return spec;
}

}  // namespace

// Centres the version badge, a gap of 8 and the caption as one line. With 300 available, a badge
// text of 30 and a caption of 100, the line is max(46, 28) + 8 + 100 = 154 and the indent 73. A
// line wider than the room starts at 0.
float about_version_line_indent(float available, float badge_text_width, float caption_width) {
    const float line = std::max(badge_text_width + 16.0f, 28.0f) + 8.0f + caption_width;
    return std::max((available - line) / 2.0f, 0.0f);
}

void show_copy_info_button(KitId dialog, const KitDialogTexts& texts, std::string_view copied_text,
                           bool& copy_requested) {
    if (show_copy_button(copy_info_id(dialog), texts, texts.copy_info(), copied_text)) {
        copy_requested = true;
    }
}

void show_about_footer_buttons(const AboutFooterFlags& flags, const KitDialogTexts& texts, std::uint8_t& decision) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6.0f, ImGui::GetStyle().ItemSpacing.y});
    if (flags.show_notices && show_text_button(with_icon(texts.notices(), kNoticesIcon)).clicked) {
        decision = kAboutOpenNotices;
    }
    // Needed only between two buttons; with a single one, SameLine would pull it up beside
    // whatever was drawn before.
    if (flags.show_notices && flags.show_shortcuts) {
        ImGui::SameLine();
    }
    if (flags.show_shortcuts && show_text_button(with_icon(texts.shortcuts(), kShortcutsIcon)).clicked) {
        decision = kAboutOpenShortcuts;
    }
    ImGui::PopStyleVar();
}

// Stacks the label over the value, each cut to the available width. The result tells whether the
// value was cut; a cut label is not reported.
bool show_about_detail_row(std::string_view label, std::string_view value, Color label_color, Color value_color,
                           std::string_view hover) {
    const Painter painter = Painter::for_current_window();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2.0f});
    ImGui::BeginGroup();
    const ElidedText top = layout_elided_text(painter, label, kDetailLabelFont, width);
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({std::max(top.text.width, 1.0f), std::max(top.text.height, kDetailLabelFont.size)});
    paint_text_galley(painter, at.x, at.y, top.text, detail::faded(label_color));
    const ElidedText shown = layout_elided_text(painter, value, kDetailValueFont, width);
    at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({std::max(shown.text.width, 1.0f), std::max(shown.text.height, kDetailValueFont.size)});
    paint_text_galley(painter, at.x, at.y, shown.text, detail::faded(value_color));
    // IsItemHovered refers to the last item, so this has to come after the value's dummy and
    // before EndGroup, which makes the whole group the last item.
    if (!hover.empty() && ImGui::IsItemHovered()) {
        show_tooltip_text(hover);
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    return shown.elided;
}

void show_about_links(KitId dialog, std::string_view website, const KitDialogTexts& texts, Color color,
                      const AboutLinkOpener& open) {
    KitContext& context = *current_kit_context();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6.0f, 6.0f});
    show_plain_text(context, texts.rights_notice(), color);
    // The website link and its dot are dropped together when either the address or its label is
    // empty, so no stray dot is left.
    if (!website.empty() && !texts.website().empty()) {
        ImGui::SameLine();
        show_plain_text(context, "·", color);
        ImGui::SameLine();
        show_link(context, dialog, "link-web", texts.website(), website, color, open);
    }
    ImGui::SameLine();
    show_plain_text(context, "·", color);
    ImGui::SameLine();
    show_link(context, dialog, "link-priv", texts.privacy_policy(), about_privacy_url(), color, open);
    ImGui::PopStyleVar();
}

void show_about_detail_action(std::string_view label, bool& requested) {
    if (show_text_button(with_icon(label, kDetailActionIcon)).clicked) {
        requested = true;
    }
}

void show_about_body(const AboutDialog& dialog, const ThemePalette& palette, const std::function<void()>& following,
                     const std::function<void()>& extra) {
    KitContext& context = *current_kit_context();
    AboutFactsList list;
    list.count = dialog.facts.size();
    // The callbacks borrow dialog, palette and context by reference, so the list must not outlive
    // this call.
    list.fact_row = [&](std::size_t index, KitId id) { show_fact_row(context, palette, id, dialog.facts[index]); };
    list.separator = [&] { (void)add_inset_separator(palette); };
    // The card holds the fact rows alone: without facts it is not drawn.
    if (!dialog.facts.empty()) {
        (void)show_fact_card(palette, dialog, [&] {
            bool unused = false;
            show_about_facts_list(dialog.id.with("facts"), list, unused);
            return std::uint8_t{0};
        });
    }
    if (following) {
        // The gap of 14 sets the following part off from the card, so it is left out when no card
        // was drawn.
        if (!dialog.facts.empty()) ImGui::Dummy({1.0f, 14.0f});
        following();
    }
    if (extra) {
        ImGui::Dummy({1.0f, 14.0f});
        add_horizontal_rule(palette);
        ImGui::Dummy({1.0f, 12.0f});
        extra();
    }
}

}  // namespace kavri
