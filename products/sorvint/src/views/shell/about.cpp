/*
 * Builds the contents of the about dialog, shows it while it is open and turns its result code
 * into editor actions. sorvint_about_dialog gathers the texts, and show_sorvint_about rebuilds
 * them on each call, so a language change shows at once. The body callback draws the identity,
 * folder row and paragraph and returns a code if the folder button was used. queue_about_result
 * only queues actions, so the dialog closes when the caller applies them and passes open as false.
 */
#include "sorvint/views/shell/about.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>

#include "kavri/color.hpp"
#include "kavri/dialogs/about_body.hpp"
#include "kavri/dialogs/about_content.hpp"
#include "kavri/dialogs/about_identity.hpp"
#include "kavri/dialogs/about_pieces.hpp"
#include "kavri/dialogs/about_sheet.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/message_template.hpp"
#include "kavri/theme.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint {

namespace {

constexpr kavri::IconId kAboutMark = 119;
constexpr float kParagraphSize = 11.5f;
// This English text is also the key given to translate_text, so rewording it changes the key the
// catalogs are searched for.
constexpr std::string_view kParagraph =
    "The desktop app and plug-in use the same audio engine. The plug-in saves the rack in the host project. The "
    "desktop app keeps presets in its preset folder.";

// `text` at 11.5 points wrapped to the available width.
void wrapped_paragraph(kavri::KitContext& kit, std::string_view text, kavri::Color colour) {
    // The kit may have no font for this size. ImGui's current font then stands in, still measured
    // and drawn at 11.5, so the reserved height fits the text.
    ImFont* font = kit.fonts().font_for(kavri::FontFamily::Proportional, kParagraphSize);
    if (font == nullptr) font = ImGui::GetFont();
    // ImGui takes a wrap width of 0 as no wrapping at all, so the width is kept at 1 or more.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 size = font->CalcTextSizeA(kParagraphSize, FLT_MAX, width, text.data(), text.data() + text.size());
    // The position is read before Dummy, which moves the cursor on. Dummy reserves the space
    // because AddText only draws and takes no part in layout.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({width, size.y});
    ImGui::GetWindowDrawList()->AddText(font, kParagraphSize, at, kavri::to_imgui_color(colour), text.data(),
                                        text.data() + text.size(), width);
    // Text put straight on the draw list is no widget, so its label is reported by hand. The id is
    // made from the text and therefore differs between languages.
    kit.report_access_node({kavri::KitId::of(text),
                            kavri::AccessRole::Label,
                            std::string(text),
                            {},
                            false,
                            true,
                            {at.x, at.y, at.x + width, at.y + size.y}});
}

}  // namespace

kavri::AboutDialog sorvint_about_dialog(const kavri::KitContext& kit, std::string_view formats,
                                        std::string_view preset_folder) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    kavri::AboutDialog dialog =
        kavri::new_about_dialog("sorvint", "Sorvint", "0.1.1", localize_owned(catalog, "Studio vocal effects rack"));
    dialog.id = kavri::KitId::of("sorvint-about");
    dialog.mark = kAboutMark;
    // The number is a fixed text, not computed from any list of processors, so it has to be kept
    // in step by hand.
    const std::array<kavri::MessageArg, 1> count{{{"count", "21"}}};
    dialog = kavri::about_with_summary(
        std::move(dialog),
        kavri::translate_and_format(catalog, "{count} vocal processors with a reorderable signal chain.", count));
    dialog = kavri::about_with_platforms(std::move(dialog), std::string(formats));
    // The folder detail is optional: an empty path adds none, and the body checks dialog.extra
    // before it offers the row.
    if (!preset_folder.empty()) {
        dialog = kavri::about_with_detail(std::move(dialog), localize_owned(catalog, "Preset folder"),
                                          std::string(preset_folder));
    }
    return dialog;
}

// Dismissal asks for the dialog to close, whereas opening the folder queues nothing that closes
// it. A code that matches neither test queues nothing.
void queue_about_result(std::uint8_t result, EditorActionList& actions) {
    if (result == kavri::kAboutDismissed) {
        push_editor_action(actions, action::SetAboutOpen{false});
    } else if (result == kAboutOpenPresetFolder || result > kavri::kAboutFirstButton) {
        push_editor_action(actions, action::OpenPresetFolder{});
    }
}

void show_sorvint_about(kavri::KitContext& kit, bool open, std::string_view formats, std::string_view preset_folder,
                        EditorActionList& actions) {
    if (!open) return;
    const kavri::AboutDialog dialog = sorvint_about_dialog(kit, formats, preset_folder);
    const kavri::KitDialogTexts& texts = kavri::hosted_chrome_strings(kit);
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    // Captures by reference, which holds because the dialog call below runs while all these locals
    // are alive.
    const auto body = [&]() -> std::uint8_t {
        const kavri::ThemePalette palette = kavri::resolve_context_theme(kit);
        bool copied = false;
        kavri::show_about_identity(dialog, texts, palette, {palette.text, palette.weak_text}, {}, {}, copied);
        (void)kavri::show_build_platform(kit, palette, true);
        ImGui::Dummy({1.0f, 14.0f});
        bool open_folder = false;
        const auto folder_row = [&] {
            kavri::show_about_path_row(
                [&] {
                    (void)kavri::show_about_detail_row(dialog.extra->label, dialog.extra->value, palette.weak_text,
                                                       palette.text, dialog.extra->value);
                },
                kavri::translate_text(catalog, "Open preset folder"), open_folder);
        };
        const auto paragraph = [&] {
            wrapped_paragraph(kit, kavri::translate_text(catalog, kParagraph), palette.weak_text);
        };
        // folder_row reads dialog.extra without a check, so it is passed only when there is one.
        // The explicit std::function gives both branches of the conditional a common type, which a
        // bare lambda and nullptr lack.
        kavri::show_about_body(dialog, palette, dialog.extra ? std::function<void()>(folder_row) : nullptr, paragraph);
        return open_folder ? kAboutOpenPresetFolder : 0;
    };
    queue_about_result(
        kavri::show_about_dialog(
            dialog, kit,
            {.body = body, .website_url = {}, .privacy_url = {}, .offer_shortcuts = false, .offer_notices = false}),
        actions);
}

}  // namespace sorvint
