#pragma once
// The two small buttons of the kit's cards and dialog rows, laid out at the
// cursor. Ids come from ImGui's id stack and the label.
//
// [UI thread]

#include <cstdint>
#include <string_view>

namespace kavri {

// The close button: a Ghost, Small icon button with icon 76, named by
// `tooltip`. Nothing and false when not `shown`; true when clicked.
bool add_dialog_icon_button(bool shown, std::string_view tooltip);

// A Small text button: kind Danger when `action_kind` is 4 (the danger
// tone), else Secondary; at least `width` wide when that is finite and
// positive. True when clicked.
bool add_dialog_button(std::string_view label, std::uint8_t action_kind, float width);

}  // namespace kavri
