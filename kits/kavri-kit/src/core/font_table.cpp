/*
 * Keeps one font per family and baked size, and picks the one that suits a requested text size.
 */
#include "kavri/font_table.hpp"

namespace kavri {

void FontTable::set(FontFamily family, std::size_t size_index, ImFont* font) {
    if (static_cast<std::size_t>(family) < kFontFamilyCount && size_index < kBakedFontSizes.size()) {
        fonts_[static_cast<std::size_t>(family)][size_index] = font;
    }
}

ImFont* FontTable::font_for(FontFamily family, float size) const {
    const auto f = static_cast<std::size_t>(family);
    if (f >= kFontFamilyCount) {
        return nullptr;
    }
    // Assumes kBakedFontSizes ascends: the first filled slot at or above the size is then the
    // closest larger one. With 14 and 20 filled, 16 gives 20 and 30 falls back to 20.
    ImFont* fallback = nullptr;
    for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i) {
        ImFont* font = fonts_[f][i];
        if (font == nullptr) {
            continue;
        }
        if (kBakedFontSizes[i] >= size) {
            return font;
        }
        fallback = font;
    }
    return fallback;
}

bool FontTable::empty() const {
    for (const auto& family : fonts_) {
        for (ImFont* font : family) {
            if (font != nullptr) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace kavri
