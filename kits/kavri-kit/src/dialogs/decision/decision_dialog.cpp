/*
 * Asks whether to save, discard or keep editing, and turns buttons, keys and dismissal into one
 * outcome code. decision_texts chooses the words, putting the record's own texts ahead of the
 * kit's defaults. show_decision_dialog hands a body and a footer callback to show_sheet, then
 * reads what the footer stored in its local variables. The outcome passes through
 * latch_pending_choice before it reaches the caller.
 */
#include "kavri/dialogs/decision_dialog.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "kavri/dialogs/decision_footer.hpp"
#include "kavri/dialogs/dialog_body.hpp"
#include "kavri/dialogs/pending_choice.hpp"
#include "kavri/dialogs/sheet_instances.hpp"
#include "kavri/dialogs/sheet_pieces.hpp"
#include "kavri/dialogs/stage_text.hpp"
#include "kavri/font_table.hpp"
#include "kavri/painter.hpp"
#include "kavri/i18n/message_template.hpp"
#include "kavri/input_event.hpp"
#include "kavri/theme.hpp"

namespace kavri {

namespace {

// The record with `text` in `field`; an empty text keeps the record's.
DecisionDialog with_text(DecisionDialog dialog, std::optional<std::string> DecisionDialog::*field, std::string text) {
    if (!text.empty()) dialog.*field = std::move(text);
    return dialog;
}

}  // namespace

DecisionDialog decision_with_detail(DecisionDialog dialog, std::string text) {
    return with_text(std::move(dialog), &DecisionDialog::detail, std::move(text));
}

DecisionDialog decision_with_body(DecisionDialog dialog, std::string text) {
    return with_text(std::move(dialog), &DecisionDialog::body, std::move(text));
}

// Replaces the save button's label, ahead of the save_as and kind defaults in decision_texts. The
// record is taken by value, so a caller must use the returned one.
DecisionDialog dialog_with_text_a(DecisionDialog dialog, std::string text) {
    return with_text(std::move(dialog), &DecisionDialog::save_label, std::move(text));
}

// Replaces the label of the button that answers kDecisionDiscard.
DecisionDialog dialog_with_text_c(DecisionDialog dialog, std::string text) {
    return with_text(std::move(dialog), &DecisionDialog::discard_label, std::move(text));
}

// Replaces the keep-editing label, which both the two-button and the three-button footer use.
DecisionDialog dialog_with_text_b(DecisionDialog dialog, std::string text) {
    return with_text(std::move(dialog), &DecisionDialog::keep_label, std::move(text));
}

namespace {

// dialog.text plays a different part per kind: it fills the placeholder for CloseProduct and
// SwitchItem, is the whole title for Custom, and is ignored for OpenFile and NewDocument.
std::string title_of(const KitDialogTexts& texts, const DecisionDialog& dialog) {
    switch (dialog.kind) {
        case DecisionKind::CloseProduct: return fill_placeholder(texts.save_before_close(), "product", dialog.text);
        case DecisionKind::OpenFile: return std::string(texts.save_before_open());
        case DecisionKind::NewDocument: return std::string(texts.save_before_new());
        case DecisionKind::SwitchItem: return fill_placeholder(texts.save_before_switch(), "target", dialog.text);
        case DecisionKind::Custom: return dialog.text;
    }
    // Reached only when kind holds a value outside the cases above.
    return std::string(texts.save_before_open());
}

}  // namespace

DecisionTexts decision_texts(const KitDialogTexts& texts, const DecisionDialog& dialog) {
    DecisionTexts out;
    out.title = title_of(texts, dialog);
    // An explicit body wins for every kind, so a Custom dialog shows custom_body only while body
    // is unset.
    if (dialog.body) {
        out.body = *dialog.body;
    } else if (dialog.kind == DecisionKind::Custom) {
        out.body = dialog.custom_body;
    } else {
        out.body = std::string(dialog.can_save ? texts.unsaved_body() : texts.unsaved_workspace_body());
    }
    // The first match wins: a CloseProduct dialog with save_as set and no save_label shows the
    // save_as text, not save_and_close.
    if (dialog.save_label) {
        out.save = *dialog.save_label;
    } else if (dialog.save_as) {
        out.save = std::string(texts.save_as());
    } else {
        out.save = std::string(dialog.kind == DecisionKind::CloseProduct ? texts.save_and_close()
                                                                          : texts.save_and_continue());
    }
    out.discard = dialog.discard_label ? *dialog.discard_label : std::string(texts.discard_changes());
    out.keep = dialog.keep_label ? *dialog.keep_label : std::string(texts.keep_editing());
    return out;
}

std::uint8_t show_decision_dialog(const DecisionDialog& dialog, KitContext& context) {
    const KitDialogTexts& texts = hosted_chrome_strings(context);
    const ThemePalette palette = resolve_context_theme(context);
    const DecisionTexts words = decision_texts(texts, dialog);
    // Both are written by the footer callback, which captures them by reference, and are read once
    // show_sheet has returned.
    std::uint8_t code = 0;
    bool keep = false;
    const auto body = [&]() -> SheetBodyCodes {
        DialogBodySpec spec;
        spec.id = dialog.id;
        spec.tone = Tone::Warning;
        spec.busy = dialog.busy;
        spec.status = texts.saving_changes();
        spec.spinner_color = palette.accent;
        spec.status_color = palette.weak_text;
        const auto column = [&](float width, IconId icon) {
            show_confirm_header(palette, icon, spec.tone, [&] {
                show_stage_text_block(width, words.title, words.body, palette.text, palette.weak_text);
                if (dialog.detail) {
                    ImGui::Dummy({1.0f, 2.0f});
                    const ImVec2 at = ImGui::GetCursorScreenPos();
                    // The detail gets a fixed 16-point strip, whatever its length; the text is
                    // painted into it 1 point down.
                    ImGui::Dummy({width, 16.0f});
                    Painter::for_current_window().text({at.x, at.y + 1.0f}, FontFamily::Proportional, 12.0f,
                                                       palette.weak_text, *dialog.detail);
                }
            });
        };
        // The decision buttons are the sheet's footer.
        (void)show_dialog_body(spec, column, nullptr);
        return {};
    };
    const auto footer = [&] {
        // The meaning of code 3 depends on this branch. With three buttons it is the save answer
        // and keep editing comes back through `keep`; with two it is the second button, keep
        // editing.
        if (dialog.can_save) {
            code = show_decision_footer_buttons({words.discard, words.keep, words.save}, keep);
        } else {
            code = show_confirm_buttons(words.discard, words.keep);
        }
    };
    // The text field that had keyboard focus when this pass began.
    const bool typing = ImGui::GetIO().WantTextInput;
    SheetSpec sheet_spec = confirm_sheet_spec(dialog.id, std::string(texts.close()), dialog.busy);
    if (dialog.width) sheet_spec = dialog_with_width(std::move(sheet_spec), *dialog.width);
    const SheetOutcome sheet = show_sheet(sheet_spec, context, body, footer);

    std::uint8_t outcome = 0;
    // While busy, clicks, dismissal and keys give no outcome, and the keys are not consumed
    // either.
    if (!dialog.busy) {
        // The order sets the priority within one pass: a button beats a dismissal, and both beat
        // the keyboard.
        if (code == 2) {
            outcome = kDecisionDiscard;
        } else if (code == 3) {
            outcome = dialog.can_save ? kDecisionSave : kDecisionKeepEditing;
        } else if (keep) {
            outcome = kDecisionKeepEditing;
        } else if (sheet.dismissed) {
            // Closing the sheet without choosing counts as keep editing, so it neither saves nor
            // discards.
            outcome = kDecisionKeepEditing;
        } else if (!typing) {
            InputEventList& events = context.events();
            // Each key is consumed in its own statement, so Enter does not leave a Ctrl+S from the
            // same pass in the list. Without can_save, Ctrl+S is not consumed at all and Enter
            // means keep editing.
            const bool enter = events.consume_key_with(Key::Enter, Modifiers::None);
            const bool save_keys = dialog.can_save && events.consume_key_with(Key::S, Modifiers::Ctrl);
            if (enter || save_keys) outcome = dialog.can_save ? kDecisionSave : kDecisionKeepEditing;
        }
    }
    // Called on every pass, also with 0 when nothing was chosen, under the dialog's id.
    return latch_pending_choice<std::uint8_t>(context, dialog.id, outcome);
}

}  // namespace kavri
