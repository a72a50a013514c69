#pragma once
// The buttons in the footer row of the decision (confirm) sheet.
//
// [UI thread]

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavri {

struct DecisionFooterLabels {
    std::optional<std::string_view> extra;  // the extra button, when the dialog offers one
    std::string_view first;
    std::string_view second;
};

// With an extra button: the extra button (result 2), then the pair 8 points
// apart, whose first button sets `flag` (never clears it) and whose second
// gives result 3. Without one: the standard pair (show_confirm_buttons:
// result 2 for the first, 3 for the second). Returns 0 when no button gave
// a result.
std::uint8_t show_decision_footer_buttons(const DecisionFooterLabels& labels, bool& flag);

}  // namespace kavri
