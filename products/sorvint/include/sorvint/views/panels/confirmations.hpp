#pragma once
// The replace and delete confirmations of the voice bank: the kit's
// confirmation dialog "sorvint-confirm" while a confirmation is pending
// (drawn by the shell's show_confirm_dialogs). Texts are Chinese when the UI
// language is, else English.
//
// [editor-thread, inside a pass]

#include <optional>
#include <string>
#include <string_view>

#include "kavri/dialogs/confirm_dialog.hpp"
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
// the chain: kind 7, "Reset the vocal chain?".
std::optional<ConfirmationTexts> confirmation_texts(const PendingConfirm& pending, bool chinese);

}  // namespace sorvint
