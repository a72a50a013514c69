/*
 * Asks the user to confirm a pending step and queues the answer as an editor action.
 * confirmation_texts turns the pending state into wording, and its empty result is what keeps the
 * dialog away. The pending state is only read here: neither the step itself nor the clearing of
 * the state happens in these functions, so both are left to whoever handles the queued action.
 */
#include "sorvint/views/panels/confirmations.hpp"

#include <array>
#include <string>
#include <variant>

#include "kavri/i18n/language_choice.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/shell/regions.hpp"

namespace sorvint {

namespace {

// The voice's name as the body's argument.
std::array<kavri::MessageArg, 1> name_argument(std::string_view name) { return {{{"name", std::string(name)}}}; }

}  // namespace

// Replacing and deleting put the voice's name into the body, while a reset has none to show and
// needs only the type test. A new kind of confirmation needs its own branch, or it falls through
// to the empty result and no dialog appears.
std::optional<ConfirmationTexts> confirmation_texts(const PendingConfirm& pending, const kavri::TextCatalog& catalog) {
    if (const auto* replace = std::get_if<ReplaceVoice>(&pending)) {
        return ConfirmationTexts{
            kavri::ConfirmKind::Replace, kavri::translate_text(catalog, "Replace this voice?"),
            kavri::translate_and_format(catalog, "“{name}” is already in your bank. Saving replaces it.",
                                        name_argument(replace->name)),
            kavri::translate_text(catalog, "Replace"), kavri::translate_text(catalog, "Keep it")};
    }
    if (const auto* remove = std::get_if<DeleteVoice>(&pending)) {
        return ConfirmationTexts{
            kavri::ConfirmKind::Delete, kavri::translate_text(catalog, "Delete this voice?"),
            kavri::translate_and_format(catalog, "“{name}” will be removed from your bank. This cannot be undone.",
                                        name_argument(remove->name)),
            kavri::translate_text(catalog, "Delete"), kavri::translate_text(catalog, "Keep it")};
    }
    if (std::holds_alternative<ResetRack>(pending)) {
        return ConfirmationTexts{
            kavri::ConfirmKind::Reset, kavri::translate_text(catalog, "Reset the vocal chain?"),
            std::string(kavri::translate_text(
                catalog, "Every module returns to the Studio Lead chain. Changes not saved as a voice are lost.")),
            kavri::translate_text(catalog, "Reset"), kavri::translate_text(catalog, "Keep it")};
    }
    return std::nullopt;
}

void show_confirm_dialogs(kavri::KitContext& kit, const ShellModel&, EditorViewState& view, EditorActionList& actions) {
    const std::optional<ConfirmationTexts> texts =
        confirmation_texts(view.pending_confirm, text_catalog_for(kavri::read_active_language(kit)));
    if (!texts) return;
    kavri::ConfirmDialogSpec spec;
    spec.title = texts->title;
    spec.message = texts->body;
    spec.confirm_label = texts->confirm;
    spec.cancel_label = texts->cancel;
    // One id serves all the kinds of confirmation, as a single pending state is shown at a time.
    spec.id = kavri::KitId::of("sorvint-confirm");
    spec.kind = texts->kind;
    switch (kavri::confirm_dialog_default(kit, spec)) {
        case kavri::ConfirmDecision::Confirm:
            push_editor_action(actions, action::ConfirmPending{});
            break;
        case kavri::ConfirmDecision::Cancel:
            push_editor_action(actions, action::CancelPending{});
            break;
        // No answer yet: nothing is queued, and the dialog is shown again on the next call as long
        // as the state is still pending.
        case kavri::ConfirmDecision::None:
            break;
    }
}

}  // namespace sorvint
