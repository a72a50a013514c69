#pragma once
// The characters the gallery and its kits ship in their texts, generated at
// build time from their text tables and sources.

#include <span>

namespace gallery {

// First and last code point of each range in turn, from U+0080 up.
std::span<const char32_t> shipped_glyph_ranges();

}  // namespace gallery
