/*
 * Thin functions that wrap a kit or view call in the setup it needs: an item width, a palette, a
 * translated label or a hand-built response. They keep no state of their own; choices made in the
 * menu and settings leave through the action list or the references passed in.
 */
#include "sorvint/views/shell/closures.hpp"

#include <imgui.h>

#include <algorithm>

#include "kavri/animation.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/widget_info.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/theme.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/panels/settings.hpp"
#include "sorvint/views/shell/describe_control.hpp"

namespace sorvint {

namespace {

constexpr kavri::IconId kPreviousIcon = 2;

}  // namespace

void write_ui_flag(kavri::KitContext& kit, kavri::KitId id, bool value) { kavri::write_ui_state(kit, id, value); }

// Works only once the reset button has reported its access node, and returns false before that.
// The response carries just the id, with no click or focus set, so this adds the name and role and
// does not pass on an event.
bool report_reset_button(kavri::KitContext& kit, kavri::KitId reset_id, std::string_view module_name) {
    const kavri::AccessNode* node = kit.find_access_node(reset_id);
    if (node == nullptr) return false;
    kavri::KitResponse response;
    response.id = reset_id;
    kavri::WidgetInfo info;
    info.role = kavri::WidgetRole::Button;
    info.name = control_label(kit, {DescribedControl::CardReset, module_name, false});
    return kavri::report_widget_info(kit, response, info);
}

kavri::KitResponse previous_voice_button(kavri::KitContext& kit, bool enabled) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    return kavri::add_icon_button_enabled(enabled, {.label = kavri::translate_text(catalog, "Previous voice"),
                                                    .icon = kPreviousIcon,
                                                    .badge_tone = kavri::Tone::None,
                                                    .kind = kavri::ButtonKind::Ghost,
                                                    .size = kavri::IconButtonSize::Medium});
}

// show_menu_view takes no width, so it travels as ImGui's item width; push and pop must stay
// paired.
void menu_bar_view_entry(kavri::KitContext& kit, float width, const MenuBarState& state, bool& modules_view,
                         EditorActionList& actions) {
    ImGui::PushItemWidth(width);
    show_menu_view(kit, state, modules_view, actions);
    ImGui::PopItemWidth();
}

// The content is called without a check, so it must not be empty. The width is measured inside the
// palette scope, just before the content runs, and the content has to leave ImGui's item width
// stack as it found it.
void macro_strip_content(kavri::KitContext& kit, const kavri::ThemePalette& palette,
                         const std::function<void()>& content) {
    kavri::scoped_palette(kit, palette, [&] {
        ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
        content();
        ImGui::PopItemWidth();
    });
}

void settings_sheet_body(kavri::KitContext& kit, const kavri::TextCatalog& catalog, ThemeChoice applied,
                         const AudioCardInputs& audio, EditorActionList& actions) {
    show_settings_body(kit, catalog, applied, audio, actions);
}

}  // namespace sorvint
