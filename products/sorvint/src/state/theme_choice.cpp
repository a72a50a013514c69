/*
 * Converts between the settings file's theme words and the packed ThemeChoice. Appearance sits in
 * byte 2 and accent in byte 3; each is the word's index in its table, so reordering a table
 * changes what packed values mean.
 */
#include "sorvint/state/theme_choice.hpp"

#include <algorithm>
#include <array>

namespace sorvint {

namespace {

constexpr std::array<std::string_view, 3> kAppearanceTexts{"system", "light", "dark"};
constexpr std::array<std::string_view, 4> kAccentTexts{"blue", "teal", "amber", "graphite"};

// The index of `text` in `texts`, else the last index.
template <std::size_t N>
std::uint32_t byte_of(std::optional<std::string_view> text, const std::array<std::string_view, N>& texts) {
    const auto found = std::find(texts.begin(), texts.end(), text.value_or(std::string_view{}));
    return static_cast<std::uint32_t>(text && found != texts.end() ? found - texts.begin() : N - 1);
}

}  // namespace

std::string_view appearance_setting_text(std::uint8_t appearance) noexcept {
    // A value past the table gives its last word, so 7 reads as "dark".
    return kAppearanceTexts[std::min<std::size_t>(appearance, kAppearanceTexts.size() - 1)];
}

std::string_view accent_setting_text(std::uint8_t accent) noexcept {
    return kAccentTexts[std::min<std::size_t>(accent, kAccentTexts.size() - 1)];
}

ThemeChoice theme_choice_from_settings(std::optional<std::string_view> appearance,
                                       std::optional<std::string_view> accent) noexcept {
    // "dark" and "teal" give 1 | 2 << 16 | 1 << 24 = 0x01020001; a missing or unknown text takes
    // the last index.
    return ThemeChoice{1u | (byte_of(appearance, kAppearanceTexts) << 16) | (byte_of(accent, kAccentTexts) << 24)};
}

}  // namespace sorvint
