/*
 * Draws the voices rail and the dialog that saves a voice, and picks the texts both need in the
 * active language. The rail writes the search text and category straight into EditorViewState, and
 * the caller's callbacks fill in the bank buttons and the list. The dialog only reads the view
 * state: it appears while save_dialog_open is set and asks to be closed through the action list.
 * Its title and hint follow from where the current voice came from.
 */
#include "sorvint/views/panels/voices.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "kavri/components/modal.hpp"
#include "kavri/components/text_field.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/tone.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/shell/view_callbacks.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr float kRailGap = 6.0f;

}  // namespace

// Categories 0 to 4 have their own labels; 5 and any higher number fall to the FX label, so a new
// category needs its own case here.
std::string_view voice_category_label(const kavri::KitContext& kit, std::uint8_t category) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    switch (category) {
        case 0:
            return kavri::translate_text(catalog, "voice category: Pop");
        case 1:
            return kavri::translate_text(catalog, "voice category: R&B");
        case 2:
            return kavri::translate_text(catalog, "voice category: Rock");
        case 3:
            return kavri::translate_text(catalog, "voice category: Voice");
        case 4:
            return kavri::translate_text(catalog, "voice category: Choir");
        default:
            return kavri::translate_text(catalog, "voice category: FX");
    }
}

// Only a user voice gets the update title, because saving can overwrite it. Factory and unsaved
// voices share the plain save title and differ in the hint.
SaveVoiceTexts save_voice_texts(VoiceOrigin origin, const kavri::TextCatalog& catalog) {
    const std::string_view save = kavri::translate_text(catalog, "Save voice");
    switch (origin) {
        case VoiceOrigin::Factory:
            return {save, kavri::translate_text(catalog, "Factory voice · read-only; enter a name for your copy")};
        case VoiceOrigin::User:
            return {kavri::translate_text(catalog, "Update voice"),
                    kavri::translate_text(catalog, "Your save · overwrite with Save or enter a new name")};
        case VoiceOrigin::None:
            return {save, kavri::translate_text(catalog, "Not saved yet · name this voice and press Save voice")};
    }
    // Reached only when origin matches none of the cases above.
    return {save, kavri::translate_text(catalog, "Your save · overwrite with Save or enter a new name")};
}

// Returns the dialog's area only while it stays open; both a dialog that is not open and one being
// closed in this pass give nullopt.
std::optional<kavri::Rect> show_save_voice_modal(kavri::KitContext& kit, const CurrentVoice& voice,
                                                 const EditorViewState& view, EditorActionList& actions,
                                                 const std::function<void()>& form) {
    if (!view.save_dialog_open) return std::nullopt;
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    const SaveVoiceTexts texts = save_voice_texts(voice.origin, catalog);
    kavri::ModalSpec spec = kavri::new_modal_spec(kavri::KitId::of("sorvint-save-voice"), std::string(texts.title));
    spec = kavri::modal_with_width(std::move(spec), 450.0f);
    spec = kavri::modal_with_subtitle(std::move(spec), std::string(texts.hint));
    spec = kavri::modal_with_close_label(std::move(spec), localize_owned(catalog, "Cancel"));
    spec = kavri::modal_with_icon(std::move(spec), 65, kavri::Tone::Accent);
    const kavri::ModalResult result = kavri::show_modal(kit, spec, form);
    if (result.closed) {
        // The view is const here, so closing is queued as an action and the flag stays set until
        // that action is handled.
        push_editor_action(actions, action::SetSaveDialogOpen{false});
        return std::nullopt;
    }
    return result.rect;
}

kavri::Rect show_voices_rail(kavri::KitContext& kit, EditorViewState& view, const VoicesRailContent& content) {
    const std::string_view hint =
        kavri::translate_text(text_catalog_for(kavri::read_active_language(kit)), "Find a vocal preset");
    kavri::TextFieldOptions filter;
    filter.id = "preset-filter";
    // The field edits the view's own string in place, so the text outlives this pass and needs no
    // copying back.
    filter.text = &view.voice_search;
    filter.hint = hint;
    filter.accessible_name = hint;
    filter.width = std::max(ImGui::GetContentRegionAvail().x, 64.0f);
    // The flag is only ever raised here. An unfocused field leaves it as it was, so focus noted by
    // another field is not lost.
    if (kavri::show_text_field(kit, filter).focused) view.text_focus = true;

    detail::add_space(kRailGap);
    show_voice_category_filter(kit, view.voice_category);
    detail::add_space(kRailGap);
    content.bank_actions();
    detail::add_space(kRailGap);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // The height is measured after the filters and buttons above have taken theirs. The list gets
    // what is left, but never less than kVoicesListMinHeight, even if that runs past the rail.
    return detail::show_child_region("voices-rail-scroll", {available.x, std::max(available.y, kVoicesListMinHeight)},
                                     ImGuiWindowFlags_None, content.voice_list);
}

}  // namespace sorvint
