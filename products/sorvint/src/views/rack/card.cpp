/*
 * Draws one effect's card in the rack: a header row with grip, power switch, title and two
 * buttons, and below it a drawer with the screen and controls. module_card_show sets up the frame
 * and id scope, module_card_content draws the header and, when the card is expanded,
 * module_card_body. Clicks become entries in the EditorActionList, so the module's state does not
 * change while the card is being drawn. The grip's drag state and the title click travel back up
 * to the caller in ModuleCardResult.
 */
#include "sorvint/views/rack/card.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "kavri/access_reports.hpp"
#include "kavri/animation.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/message_template.hpp"
#include "kavri/icons.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri_studio/oled_screen.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "sorvint/views/rack/card_callbacks.hpp"
#include "sorvint/views/rack/control_grid.hpp"
#include "sorvint/views/rack/module_detail.hpp"
#include "sorvint/views/rack/rail.hpp"
#include "sorvint/views/shell/closures.hpp"
#include "sorvint/views/shell/describe_control.hpp"
#include "sorvint/views/shell/wrappers.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

using kavri::Color;

constexpr float kCardRowSpacing = 6.0f;
constexpr float kCardRowHeight = 24.0f;
constexpr float kCardScreenWidth = 184.0f;  // the wide drawer's screen cell
constexpr float kCardNarrowScreenHeight = 74.0f;
constexpr kavri::TextFont kCardNoteFont{kavri::FontFamily::Proportional, 11.0f};
constexpr kavri::IconId kCardResetIcon = 77;
constexpr kavri::IconId kCardRemoveIcon = 76;

// Fills the {effect} slot of a translated template: "Remove {effect} from chain" with the name
// "Reverb" reads "Remove Reverb from chain". The name is inserted as given, so callers pass one
// that is already translated.
std::string card_effect_text(const kavri::TextCatalog& catalog, std::string_view key, std::string_view name) {
    const std::array<kavri::MessageArg, 1> args{{{"effect", std::string(name)}}};
    return kavri::translate_and_format(catalog, key, args);
}

// Reports the control's button node and describes it; true for a click.
bool card_control_clicked(kavri::KitContext& kit, const kavri::KitResponse& response,
                          const ControlDescription& description) {
    kavri::report_button_info(kit, response, control_label(kit, description), false);
    const ControlEvent event = describe_control(kit, response, description);
    // Double and triple clicks count as well, so quick repeated presses on a button are not
    // dropped.
    return event == ControlEvent::Clicked || event == ControlEvent::DoubleClicked ||
           event == ControlEvent::TripleClicked;
}

// The next item of the header row: beside the last one, its top `height`
// centred in the row that starts at `row_top`.
void module_card_row_next(float row_top, float height) {
    // SameLine supplies the x position and the next line replaces y. An item 22 high in the
    // 24-high row starts 1 below row_top, and one 24 high starts exactly at it.
    ImGui::SameLine(0.0f, kCardRowSpacing);
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, row_top + (kCardRowHeight - height) * 0.5f});
}

// Draws the drag handle and reports what the pointer does with it; moving the card is left to the
// caller, which gets the rectangle and the three flags.
CardHandleResponse module_card_grip(kavri::KitContext& kit, const ModuleCardInput& card) {
    const kavri::detail::Interaction grip = kavri::detail::interact(
        kit, kavri::detail::widget_ids("card-grip"), 12.0f, kCardRowHeight, kavri::ButtonSense::Click);
    CardHandleResponse handle;
    handle.rect = grip.response.rect;
    handle.hovered = grip.response.hovered;
    // Holding the button is not enough: ImGui also wants the mouse moved past its drag threshold,
    // so a plain press does not start a drag.
    handle.dragged = grip.response.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    const kavri::KitId dragging = grip.response.id.with("dragging");
    // True only in the first pass of a drag, when the last pass stored false or nothing. Over
    // passes with dragged at no, yes, yes, no, this gives no, yes, no, no.
    handle.drag_started = handle.dragged && !kavri::read_ui_state<bool>(kit, dragging).value_or(false);
    // Stored in each pass, also when false, and only after the old value was read. Without the
    // false the next drag would never count as started.
    kavri::write_ui_state(kit, dragging, handle.dragged);

    if (grip.visible) {
        const Color dots = handle.hovered || handle.dragged ? card.palette.text
                                                            : kavri::scale_opacity(card.palette.weak_text, 0.7f);
        kavri_studio::paint_grip_dots(kavri::Painter::for_current_window(), handle.rect, kavri::detail::faded(dots));
    }
    // Dragging is tested first, so the grabbing cursor stays while the pointer is off the grip and
    // the tooltip does not show during a drag.
    if (handle.dragged) {
        kit.set_cursor_role(kavri::CursorRole::Grabbing);
    } else if (handle.hovered) {
        kit.set_cursor_role(kavri::CursorRole::Grab);
        const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
        kavri::show_tooltip_text(kavri::translate_text(catalog, "Drag to reorder effect in vocal signal chain"));
    }
    return handle;
}

// The click area under the header line: name, status and the drawer's icon.
bool module_card_title_area(kavri::KitContext& kit, const ModuleCardInput& card, const CardHeaderTexts& texts) {
    // The 52 held back fits the two 20-wide buttons and the 6-wide gap before each. With 300
    // available the title gets 248; it never goes below 70.
    const float width = std::max(ImGui::GetContentRegionAvail().x - 46.0f - kCardRowSpacing, 70.0f);
    ImGui::BeginGroup();
    const kavri::detail::Interaction title = kavri::detail::interact(
        kit, kavri::detail::widget_ids("card-title"), width, kCardRowHeight, kavri::ButtonSense::ClickAndFocus);
    const kavri::Rect& r = title.response.rect;
    if (title.visible) {
        if (title.response.hovered) {
            kavri::Painter::for_current_window().fill_rect(
                r, kavri::CornerRadius::same(6), kavri::detail::faded(kavri::scale_opacity(card.palette.control, 0.55f)));
        }
        // The click area has already moved the cursor on, so it is set back to draw the header
        // line on top of that area.
        ImGui::SetCursorScreenPos({r.left, r.top});
        const detail::BoundedRegion area(r.width(), r.height(), false);
        const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
        show_card_header_line(kit, catalog,
                              {texts.name, card.palette.text, card.palette.weak_text, card.module.enabled != 0,
                               texts.description, card.expanded});
    }
    // The group makes click area and text one item, so the next SameLine continues from the whole
    // title.
    ImGui::EndGroup();
    if (title.response.hovered) kit.set_cursor_role(kavri::CursorRole::PointingHand);
    return card_control_clicked(kit, title.response, {DescribedControl::CardTitle, card.spec.name, card.expanded});
}

// The reset and remove buttons differ in colour, glyph and texts only.
struct ModuleCardButton {
    // Makes the button's id, so it must differ between the buttons of one card.
    const char* salt;
    DescribedControl control;
    kavri::IconId icon;
    // A text key with an {effect} slot, filled through card_effect_text when the button is
    // hovered.
    std::string_view hover_key;
    Color colour;
    // Applies to the weak text colour while the pointer is elsewhere; on hover the glyph takes the
    // button's own colour at full strength.
    float idle_opacity;
};

bool module_card_button(kavri::KitContext& kit, const ModuleCardInput& card, const ModuleCardButton& button,
                 std::string_view name) {
    const kavri::detail::Interaction hit = kavri::detail::interact(kit, kavri::detail::widget_ids(button.salt), 20.0f,
                                                                   22.0f, kavri::ButtonSense::ClickAndFocus);
    const kavri::Rect& r = hit.response.rect;
    if (hit.visible) {
        const kavri::Painter painter = kavri::Painter::for_current_window();
        const bool hovered = hit.response.hovered;
        if (hovered) {
            painter.fill_rect(r, kavri::CornerRadius::same(5),
                              kavri::detail::faded(kavri::scale_opacity(button.colour, 0.18f)));
        }
        const Color glyph = hovered ? button.colour : kavri::scale_opacity(card.palette.weak_text, button.idle_opacity);
        kavri::draw_icon(button.icon, painter, r.expanded(-4.5f), kavri::detail::faded(glyph));
    }
    if (hit.response.hovered) {
        const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
        kavri::show_tooltip_text(card_effect_text(catalog, button.hover_key, name));
    }
    // The description carries the untranslated name from the spec, while the tooltip above uses
    // the translated one passed in.
    const bool clicked = card_control_clicked(kit, hit.response, {button.control, card.spec.name, false});
    if (button.control == DescribedControl::CardReset) (void)report_reset_button(kit, hit.response.id, card.spec.name);
    return clicked;
}

}  // namespace

// Two kinds have a width threshold of their own. A width exactly at the threshold already counts
// as wide.
bool module_card_is_wide(rack::ModuleKind kind, float available_width) {
    const bool wide_kind = kind == rack::ModuleKind::Expander || kind == rack::ModuleKind::StereoDetune;
    return available_width >= (wide_kind ? kCardWideFromWideKinds : kCardWideFrom);
}

ModuleCardResult module_card_show(kavri::KitContext& kit, const ModuleCardInput& card, EditorActionList& actions) {
    const Color accent = parse_hex_colour(card.spec.colour);
    const std::uint64_t kind = rack::kind_index(card.kind);
    // Built from the module kind alone, so the drawer's animation follows the kind when the card
    // moves in the chain, and two cards of one kind would share it.
    const kavri::KitId drawer = kavri::KitId::of("vocal-module-card").with(kind).with("expand");
    const float openness =
        kavri::animate_toggle(card.palette, kit, drawer, card.expanded, 0.16f, kavri::Easing::EaseOutCubic).value;
    CardFrame frame;
    frame.accent = accent;
    frame.id = kavri::KitId::of("kavri-rack-card").with("zq-card").with(kind);
    frame.margin_left = 11;
    frame.margin_right = 11;
    frame.margin_top = 8;
    frame.margin_bottom = 8;
    frame.active = card.module.enabled != 0;
    frame.selected = card.selected;
    frame.expanded = card.expanded;
    frame.highlight = true;
    frame.corner_radius = 10;

    // Filled inside the frame's callback, which captures it by reference; the frame's own call
    // does not hand the result back.
    ModuleCardResult result;
    ImGui::PushID("module-card");
    // Ids such as "card-grip" are the same text in each card, so the kind has to be in the scope
    // to keep the cards' controls apart.
    ImGui::PushID(static_cast<int>(kind));
    module_card_frame(kit, card.palette, frame, [&] { result = module_card_content(kit, card, openness, actions); });
    ImGui::PopID();
    ImGui::PopID();
    return result;
}

// Draws the header, then the monitor note if it applies, then the drawer. The header's result is
// returned in both states, so a collapsed card can still be dragged and clicked.
ModuleCardResult module_card_content(kavri::KitContext& kit, const ModuleCardInput& card, float openness,
                                     EditorActionList& actions) {
    const detail::FixedWidth full(ImGui::GetContentRegionAvail().x);
    const ModuleCardResult result = module_card_header(kit, card, actions);

    // For DynamicEq the note shows in both states, for Expander only while collapsed.
    const bool note_here = card.kind == rack::ModuleKind::DynamicEq ||
                           (card.kind == rack::ModuleKind::Expander && !card.expanded);
    const std::optional<std::size_t> listen = rack::spec_control_position(card.spec, "listen");
    // The position is tested before it is used as an index, since a spec may have no "listen"
    // control. The value is a float, and 0.5 or more counts as on.
    if (note_here && card.module.enabled != 0 && listen && card.module.values[*listen] >= 0.5f) {
        const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
        detail::show_text_line(kavri::translate_text(catalog, "Sidechain monitor on"), kCardNoteFont,
                               palette_ensure_contrast(card.palette.warning, card.palette.window));
    }
    // The test uses the expanded flag, not openness, so a closing drawer vanishes at once and only
    // opening is seen to fade in.
    if (!card.expanded) return result;
    detail::add_space(6.0f);
    ImGui::BeginGroup();
    module_card_body(kit, card, openness, actions);
    ImGui::EndGroup();
    return result;
}

// Translates the header's texts once, so the title, the tooltips and the power switch's label
// share the same wording of the name.
ModuleCardResult module_card_header(kavri::KitContext& kit, const ModuleCardInput& card, EditorActionList& actions) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    const std::string_view name = kavri::translate_text(catalog, card.spec.name);
    const std::string_view description = kavri::translate_text(catalog, card.spec.description);
    const std::string power = card_effect_text(catalog, "{effect} power", name);
    ImGui::BeginGroup();
    const ModuleCardResult result = module_card_header_row(kit, card, {name, description, power}, actions);
    ImGui::EndGroup();
    return result;
}

ModuleCardResult module_card_header_row(kavri::KitContext& kit, const ModuleCardInput& card,
                                        const CardHeaderTexts& texts, EditorActionList& actions) {
    ModuleCardResult result;
    // Taken before the first item is placed, because each later item is centred against this one
    // top edge.
    const float row_top = ImGui::GetCursorScreenPos().y;
    const bool enabled = card.module.enabled != 0;
    const Color accent = parse_hex_colour(card.spec.colour);

    result.handle = module_card_grip(kit, card);

    module_card_row_next(row_top, 22.0f);
    const kavri::KitResponse power =
        show_rack_stomp_switch({rack::kind_index(card.kind), enabled, card.meters.moving, accent, texts.power_label});
    if (power.clicked) {
        // The new state is the opposite of what this pass drew. Selection is queued as well, so
        // switching a module also brings it into focus as the selected one.
        push_editor_action(actions, action::SetModuleEnabled{!enabled, card.kind});
        push_editor_action(actions, action::SelectModule{card.kind});
    }

    module_card_row_next(row_top, kCardRowHeight);
    if (module_card_title_area(kit, card, texts)) {
        // The click selects the module here and is also reported to the caller; this function does
        // not open or close the drawer.
        result.title_clicked = true;
        push_editor_action(actions, action::SelectModule{card.kind});
    }

    // Array order is the order on screen, left to right.
    const std::array<ModuleCardButton, 2> buttons{{
        {"card-reset", DescribedControl::CardReset, kCardResetIcon, "Reset {effect} controls to defaults", accent,
         0.75f},
        {"card-remove", DescribedControl::CardRemove, kCardRemoveIcon, "Remove {effect} from chain",
         card.palette.danger, 0.8f},
    }};
    for (const ModuleCardButton& button : buttons) {
        module_card_row_next(row_top, 22.0f);
        // The call both draws the button and reports the click, so it has to run for each entry
        // before anything is skipped.
        if (!module_card_button(kit, card, button, texts.name)) continue;
        if (button.control == DescribedControl::CardReset) {
            push_editor_action(actions, action::ResetModule{card.kind});
        } else {
            push_editor_action(actions, action::RemoveModule{card.kind});
        }
    }
    // The row ends at its full height whatever the last item's.
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, row_top});
    // The buttons start 1 below the top and are 22 high, so they end at 23; this item carries the
    // row to its full 24.
    ImGui::Dummy({0.0f, kCardRowHeight});
    return result;
}

// Draws the drawer: screen and main controls side by side if there is room, otherwise stacked,
// then the module's detail part.
void module_card_body(kavri::KitContext& kit, const ModuleCardInput& card, float openness,
                      EditorActionList& actions) {
    const Color accent = parse_hex_colour(card.spec.colour);
    // Openness counts as at least 0.45, so the drawer starts at 0.45 + 0.55 * 0.45, about 0.70,
    // and reaches 1 when fully open. It fades in from partly visible, not from nothing.
    const float opacity = 0.45f + 0.55f * std::max(openness, 0.45f);
    // Multiplied into the current alpha, so a card that is already dimmed stays dimmed; the pop at
    // the end must be reached on each path.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * std::min(opacity, 1.0f));
    const std::size_t main = module_main_control_count(card.spec);
    const ControlGridContext grid{card.spec, card.module, accent, card.palette, actions};
    // A rate of 0 or any other value under 8000 is raised to 8000 before the screen gets it.
    const std::uint32_t rate = std::max(card.sample_rate, 8000u);
    // Both layouts draw the screen through this one function and differ only in the height they
    // pass.
    const auto screen = [&](float height) {
        effect_screen_cycle(kit, card.kind, card.module, accent, height, card.meters.moving, card.palette.reduced_motion,
                            card.meters, rate);
    };
    // Covers the controls from 0 up to the main count, and is drawn by whichever layout is chosen.
    const auto main_controls = [&] { show_card_in_rack_list([&] { control_grid_show(kit, grid, 0, main); }); };
    if (module_card_is_wide(card.kind, ImGui::GetContentRegionAvail().x)) {
        const EffectScreenDef cell{accent, screen_meter_signals(card.meters).level, kCardScreenWidth,
                                   kScreenCarouselHeight, card.module.enabled != 0};
        show_effect_screen_panel(
            cell,
            [&](const kavri_studio::OledScreenSpec& panel) {
                // Uses the panel's width if it has one, otherwise the 184 of the screen cell.
                const detail::FixedWidth width(panel.width.value_or(kCardScreenWidth));
                show_screen_carousel(screen);
            },
            main_controls);
    } else {
        screen(kCardNarrowScreenHeight);
        detail::add_space(4.0f);
        main_controls();
    }
    // Comes after the branch, so the detail part follows the main controls in both layouts and
    // fades with them.
    module_detail_show(kit, grid);
    ImGui::PopStyleVar();
}

}  // namespace sorvint
