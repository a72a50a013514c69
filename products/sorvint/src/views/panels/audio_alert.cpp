/*
 * Shows a warning card with the caller's message and three small buttons under it; two of them
 * queue an editor action, while the third writes its result straight into the view state.
 */
#include "sorvint/views/panels/audio_alert.hpp"

#include <imgui.h>

#include <string>

#include "kavri/buttons.hpp"
#include "kavri/components/alert_card.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

void audio_alert_popover(kavri::KitContext& kit, std::string_view message, EditorViewState& view,
                         EditorActionList& actions) {
    if (view.audio_alert_dismissed) return;
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    ImGui::PushID("sorvint-audio-alert");
    kavri::AlertCardSpec card;
    card.id_salt = "sorvint-audio-alert";
    card.title = std::string(kavri::translate_text(catalog, "Audio is not available"));
    card.body = std::string(message);
    card.tone = kavri::Tone::Warning;
    (void)kavri::show_alert_card(card);
    const auto button = [](std::string_view label) {
        kavri::ButtonSpec spec = kavri::ghost_button(label);
        spec.size = kavri::ButtonSize::Small;
        return kavri::show_text_button(spec).clicked;
    };
    if (button(kavri::translate_text(catalog, "Restart audio"))) push_editor_action(actions, action::RestartAudio{});
    ImGui::SameLine();
    if (button(kavri::translate_text(catalog, "Open settings"))) {
        push_editor_action(actions, action::ShowPanel{EditorPanel::Settings});
    }
    ImGui::SameLine();
    // No action is queued here: the flag makes the early return at the top hold from the next call
    // on, and this function does not clear it.
    if (button(kavri::translate_text(catalog, "Dismiss"))) view.audio_alert_dismissed = true;
    ImGui::PopID();
    // Reached only when the alert was drawn, so a dismissed alert leaves no gap behind.
    detail::add_space(8.0f);
}

}  // namespace sorvint
