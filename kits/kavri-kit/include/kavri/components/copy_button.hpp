#pragma once
// A small ghost button that copies a text to the clipboard and confirms it:
// "Copied" with a check for 1.8 s and a widening success ring for 0.46 s
// (none under reduced motion), both from one start under the feedback id's
// "dk-copy-t0".
//
// [UI thread]

#include <string_view>

#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/kit_id.hpp"

namespace kavri {

// True in the frame of a click or keyboard activation: `text` is then on the
// context's clipboard and the feedback has (re)started.
// The width show_copy_button takes in this pass (its label or "Copied").
float copy_button_width(KitId feedback_id, const KitDialogTexts& texts, std::string_view label);

bool show_copy_button(KitId feedback_id, const KitDialogTexts& texts, std::string_view label, std::string_view text);

}  // namespace kavri
