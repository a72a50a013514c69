#pragma once
// Fixed-size text fields of VST3 records as UTF-8 strings.

#include <span>
#include <string>
#include <string_view>

namespace vst3host {

// The units up to the first zero (all of them when there is none), as UTF-8
// with every invalid sequence replaced by U+FFFD.
std::string text_from_char8(std::span<const char> field);

// The units up to the first zero (all of them when there is none), decoded
// from UTF-16 with every unpaired surrogate replaced by U+FFFD.
std::string text_from_string128(std::span<const char16_t> field);

// UTF-8 text as UTF-16 units, every invalid sequence replaced by U+FFFD.
std::u16string utf16_from_text(std::string_view text);

// `text` with A..Z lowered; other bytes unchanged.
std::string ascii_lowercase(std::string_view text);
// Whether `a` and `b` are equal when A..Z count as a..z.
bool equals_ascii_case(std::string_view a, std::string_view b);

}  // namespace vst3host
