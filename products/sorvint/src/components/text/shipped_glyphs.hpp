#pragma once
// The characters the plug-in ships in its texts, generated at build time
// from its and its kits' text tables and sources.

#include <span>

namespace sorvint::detail {

// First and last code point of each range in turn, from U+0080 up.
std::span<const char32_t> shipped_glyph_ranges();

}  // namespace sorvint::detail
