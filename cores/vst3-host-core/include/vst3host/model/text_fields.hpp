#pragma once
// Fixed-size text fields of VST3 records as UTF-8 strings.

#include <span>
#include <string>

namespace vst3host {

// The units up to the first zero (all of them when there is none), as UTF-8
// with every invalid sequence replaced by U+FFFD.
std::string text_from_char8(std::span<const char> field);

// The units up to the first zero (all of them when there is none), decoded
// from UTF-16 with every unpaired surrogate replaced by U+FFFD.
std::string text_from_string128(std::span<const char16_t> field);

}  // namespace vst3host
