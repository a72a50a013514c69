/*
 * Shows two or three decision buttons in a row and folds their clicks into one code plus a flag.
 */
#include "kavri/dialogs/decision_footer.hpp"

#include <imgui.h>

#include "kavri/buttons.hpp"
#include "kavri/dialogs/sheet_pieces.hpp"

namespace kavri {

std::uint8_t show_decision_footer_buttons(const DecisionFooterLabels& labels, bool& flag) {
    if (!labels.extra) {
        return show_confirm_buttons(labels.first, labels.second);
    }
    std::uint8_t result = 0;
    if (show_text_button(secondary_button(*labels.extra)).clicked) {
        result = 2;
    }
    ImGui::SameLine();
    // The same pair, whose first button here answers through the dialog's flag.
    ImGui::BeginGroup();
    const std::uint8_t pair = show_confirm_buttons(labels.first, labels.second);
    ImGui::EndGroup();
    // Code 2 already stands for the extra button, so the pair's own 2 goes out through flag, which
    // is set here but never cleared.
    if (pair == 2) {
        flag = true;
    } else if (pair == 3) {
        result = 3;
    }
    return result;
}

}  // namespace kavri
