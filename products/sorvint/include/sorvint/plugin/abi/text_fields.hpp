#pragma once
// Texts written into the fixed-size fields of VST3 records, and the UTF-8
// form of one character. [any-thread]; the field writers allocate nothing.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "vst3/base.h"

namespace sorvint {

// Zero-fills the field, then copies the text's bytes from its start; a text
// longer than the field minus one byte is cut so the field ends in a zero.
void copy_to_char8_field(std::string_view text, std::span<char> field) noexcept;

// Zero-fills `capacity` units at `destination`, then writes the UTF-8 text
// as UTF-16 (surrogate pairs above U+FFFF), a character only while it leaves
// room for one terminating zero unit, so a long text is cut at a character
// boundary. Invalid UTF-8 is written as U+FFFD. Returns the units written.
std::size_t copy_to_utf16_field(std::string_view text, vst3_char16* destination, std::size_t capacity) noexcept;

// Appends the UTF-8 form of `scalar`, a Unicode scalar value (no surrogate,
// at most U+10FFFF: the caller checks).
void append_utf8(std::string& out, char32_t scalar);

}  // namespace sorvint
