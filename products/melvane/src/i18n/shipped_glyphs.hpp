#pragma once
// The characters the application ships in its texts, generated at build
// time from its and its kits' text tables and sources.

#include <span>

namespace app::detail {

// First and last code point of each range in turn, from U+0080 up.
std::span<const char32_t> shipped_glyph_ranges();

}  // namespace app::detail
