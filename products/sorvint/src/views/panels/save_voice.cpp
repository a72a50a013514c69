/*
 * Draws the form for saving the current voice: a name field with its button, then, when they
 * apply, the last save error, a note about a factory voice of the same name, and a delete button.
 * The field edits the name buffer in the view state directly, while saving, updating and deleting
 * leave as pushed actions. The name row has to come first, because the factory note reads the
 * buffer that the field may just have changed.
 */
#include "sorvint/views/panels/save_voice.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "kavri/access_reports.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/text_field.hpp"
#include "kavri/contrast.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/shell/regions.hpp"
#include "sorvint/views/shell/view_callbacks.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr float kSaveRowTop = 6.0f;
constexpr float kFactoryNoteGap = 6.0f;
constexpr float kDeleteVoiceGap = 4.0f;
constexpr float kSaveButtonRoom = 128.0f;
constexpr float kSaveFieldMinWidth = 160.0f;
constexpr kavri::TextFont kFactoryNoteFont{kavri::FontFamily::Proportional, 11.0f};
constexpr kavri::IconId kDeleteVoiceIcon = 81;

// Changes only A to Z and ignores the locale, so the bytes of multi-byte characters pass through
// untouched.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_folding_ascii(std::string_view a, std::string_view b) {
    // The size test must come first: this form of std::equal reads as many characters from b as a
    // holds.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The note as a wrapped line at the cursor, reported as a label.
void show_factory_note(kavri::KitContext& kit, std::string_view factory_name) {
    const std::array<kavri::MessageArg, 1> name{{{"name", std::string(factory_name)}}};
    const std::string text = kavri::translate_and_format(
        text_catalog_for(kavri::read_active_language(kit)),
        "{name} is a factory voice — your save is a second voice under Yours, and the factory one stays read-only.",
        name);
    const kavri::Rect rect = kavri::show_wrapped_label(text, kFactoryNoteFont, ImGui::GetContentRegionAvail().x,
                                                       kavri::resolve_ui_theme(kit).weak_text);
    // The label is drawn without a widget response, so one is filled in by hand with a fixed ID
    // and the drawn rectangle for the report.
    kavri::KitResponse note;
    note.id = kavri::KitId::of("save-voice-factory-note");
    note.rect = rect;
    kavri::report_label_info(kit, note, text);
}

// Why the last save failed, wrapped in the danger colour, reported as a label.
void show_save_error(kavri::KitContext& kit, const StatusLine& error) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    // The error holds a template and its arguments, not finished text, so it is translated on each
    // draw and follows a change of language.
    const std::string text =
        kavri::translate_and_format(text_catalog_for(kavri::read_active_language(kit)), error.text, error.args);
    const kavri::Rect rect = kavri::show_wrapped_label(text, kFactoryNoteFont, ImGui::GetContentRegionAvail().x,
                                                       kavri::ensure_text_contrast(palette.danger, palette.window));
    kavri::KitResponse shown;
    shown.id = kavri::KitId::of("save-voice-error");
    shown.rect = rect;
    kavri::report_label_info(kit, shown, text);
}

}  // namespace

// Returns the stored spelling of the first match, not the typed one: "  warm pad " finds a factory
// voice named "Warm Pad". A blank name matches nothing, and letters outside ASCII must match byte
// for byte.
std::optional<std::string> find_factory_voice(std::span<const StoredVoice> voices, std::string_view name_text) {
    const std::string_view name = trim_white_space(name_text);
    if (name.empty()) return std::nullopt;
    for (const StoredVoice& voice : voices) {
        if (voice.bank == kFactoryBank && equal_folding_ascii(voice.name, name)) return voice.name;
    }
    return std::nullopt;
}

void save_name_row(kavri::KitContext& kit, const CurrentVoice& current, EditorViewState& view,
                   EditorActionList& actions) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Leaves room for the button and one gap: 400 points with a spacing of 8 give a field of 264.
    // The minimum wins in narrow spaces, where the row may then be wider than the space available.
    const float width = std::max(ImGui::GetContentRegionAvail().x - kSaveButtonRoom - spacing, kSaveFieldMinWidth);
    ImGui::BeginGroup();
    save_name_field(kit, current, view, actions, width);
    ImGui::EndGroup();
}

void save_name_field(kavri::KitContext& kit, const CurrentVoice& current, EditorViewState& view,
                     EditorActionList& actions, float field_width) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    kavri::TextFieldOptions field;
    field.id = "preset-name";
    field.text = &view.voice_name_input;
    field.hint = kavri::translate_text(catalog, "Name this voice…");
    field.accessible_name = kavri::translate_text(catalog, "Voice name");
    field.width = field_width;
    // Reads and clears the request in one step, so focus is asked for once; left set, it would be
    // asked for on every frame.
    field.request_focus = std::exchange(view.save_dialog_requested, false);
    const kavri::TextFieldResponse typed = kavri::show_text_field(kit, field);
    // Only ever set here, so clearing it is up to the code that owns the view state.
    if (typed.focused) view.text_focus = true;
    if (typed.changed) push_editor_action(actions, action::EditVoiceName{view.voice_name_input});
    // Trimmed after the field has run, so that it reflects this frame's typing. The actions below
    // take their own string copy, because the buffer goes on changing.
    const std::string_view name = trim_white_space(view.voice_name_input);
    // Enter with a blank name does nothing, even for a user voice; overwriting the current voice
    // takes a click on the button.
    if (typed.ended_by_enter && !name.empty()) push_editor_action(actions, action::SaveVoiceAs{std::string(name)});

    // A blank name means "overwrite" when the current voice is the user's own. Any typed name
    // means "save as", even if it equals the current one.
    const bool updates = name.empty() && current.origin == VoiceOrigin::User;
    const std::string_view label =
        updates ? kavri::translate_text(catalog, "Save") : kavri::translate_text(catalog, "Save voice");
    // Beside the field's frame, which ends right of the last item it laid out.
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(
        {typed.response.rect.right + ImGui::GetStyle().ItemSpacing.x, ImGui::GetCursorScreenPos().y});
    // The first argument is false only when the name is blank and the current voice is not a user
    // voice, as there is then nothing to save to.
    if (!show_save_voice_button(updates || !name.empty(), label).clicked) return;
    if (updates) {
        push_editor_action(actions, action::UpdateCurrentVoice{});
    } else {
        push_editor_action(actions, action::SaveVoiceAs{std::string(name)});
    }
}

void show_save_voice_body(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                          EditorActionList& actions) {
    detail::add_space(kSaveRowTop);
    save_name_row(kit, model.current, view, actions);
    if (view.save_error) {
        detail::add_space(kFactoryNoteGap);
        show_save_error(kit, *view.save_error);
    }
    // Checks the buffer on every draw, so the note appears and disappears as the name is typed. It
    // does not block saving.
    if (const auto factory = find_factory_voice(model.voices, view.voice_name_input)) {
        detail::add_space(kFactoryNoteGap);
        show_factory_note(kit, *factory);
    }
    // The delete button is offered for user voices only, so it must remain the last part of the
    // body.
    if (model.current.origin != VoiceOrigin::User) return;
    detail::add_space(kDeleteVoiceGap);
    kavri::ButtonSpec remove = kavri::danger_button(
        kavri::translate_text(text_catalog_for(kavri::read_active_language(kit)), "Delete this voice"));
    remove.leading_icon = kDeleteVoiceIcon;
    if (kavri::show_text_button(remove).clicked) {
        // The dialog's closing is queued ahead of the delete question, so a consumer working in
        // list order closes the one before opening the other.
        push_editor_action(actions, action::SetSaveDialogOpen{false});
        push_editor_action(actions, action::AskDeleteVoice{model.current.name});
    }
}

}  // namespace sorvint
