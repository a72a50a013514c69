#pragma once
// The replace and delete confirmations of the voice bank: the kit's
// confirmation dialog "sorvint-confirm" while a confirmation is pending
// (drawn by the shell's show_confirm_dialogs). Texts are the product
// catalogue's in the active language.
//
// [editor-thread, inside a pass]

#include <optional>
#include <string>
#include <string_view>

#include "kavri/dialogs/confirm_dialog.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"

namespace sorvint {

// What the dialog of a pending confirmation says, the voice's name between
// quotation marks in its body.
struct ConfirmationTexts {
    kavri::ConfirmKind kind = kavri::ConfirmKind::Neutral;
    std::string_view title;
    std::string body;
    std::string_view confirm;
    std::string_view cancel;
};
// None while nothing is pending. Replacing, an import's included: kind 6,
// "Replace this voice?"; deleting: kind 5, "Delete this voice?"; resetting
// the chain: kind 7, "Reset the vocal chain?". Texts in `catalog`'s language.
std::optional<ConfirmationTexts> confirmation_texts(const PendingConfirm& pending, const kavri::TextCatalog& catalog);

}  // namespace sorvint
