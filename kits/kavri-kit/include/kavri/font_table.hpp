#pragma once
// The kit's font families as ImGui fonts, each baked at the sizes the kit
// uses. A text of another size draws with the nearest larger baked size
// scaled down (the largest one scaled up beyond it).

#include <array>
#include <cstddef>
#include <cstdint>

struct ImFont;

namespace kavri {

enum class FontFamily : std::uint8_t { Proportional, Monospace, Emphasis, Button };
inline constexpr std::size_t kFontFamilyCount = 4;

// The baked sizes in points, at display scale 1 (8.5: the canvas's value chips).
inline constexpr std::array<float, 7> kBakedFontSizes = {8.5f, 11.0f, 12.0f, 13.0f, 14.0f, 16.0f, 20.0f};

class FontTable {
public:
    void set(FontFamily family, std::size_t size_index, ImFont* font);
    // The font to draw `family` at `size` points with; null when none is baked.
    ImFont* font_for(FontFamily family, float size) const;
    bool empty() const;

private:
    std::array<std::array<ImFont*, kBakedFontSizes.size()>, kFontFamilyCount> fonts_{};
};

}  // namespace kavri
