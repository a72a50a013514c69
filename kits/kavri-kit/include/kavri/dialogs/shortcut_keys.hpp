#pragma once
// A shortcut's keys text as key caps: "Ctrl / ⌘ + Z" lists alternatives
// separated by " / ", each a chord of keys separated by "+" (spaces around
// them optional).
//
// [UI thread, inside a pass] except format_modifier_label and split_chord_keys.

#include <string>
#include <string_view>
#include <vector>

#include "kavri/theme_palette.hpp"

namespace kavri {

// The keys text with this platform's modifier names: "Ctrl / Cmd" and
// "Ctrl/Cmd" become "Ctrl", "Cmd+" "Ctrl+", "Cmd" "Ctrl", "Option+" "Alt+"
// and "Option" "Alt", in that order, every occurrence. "⌘" is left as it is.
std::string format_modifier_label(std::string_view keys);

// The keys of one alternative: trimmed pieces between "+" signs, empty ones
// dropped; a trailing "++" is the key "+". An empty text, "+" alone, or a
// text with no piece left is the single key itself.
std::vector<std::string> split_chord_keys(std::string_view alternative);

// The width in points paint_key_chord gives the caps and separators of
// `keys` (gaps of the 4-point item spacing included).
float measure_key_chord(std::string_view keys);

// The caps of `keys` at the cursor in one row; `hover` 0..1 tints them
// toward the accent.
void paint_key_chord(std::string_view keys, const ThemePalette& palette, float hover);

}  // namespace kavri
