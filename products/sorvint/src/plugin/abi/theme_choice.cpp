/*
 * Packs two setting names into one 32-bit value, where an absent or unknown name falls back to
 * look 2 or tint 3.
 */
#include "sorvint/plugin/abi/theme_choice.hpp"

namespace sorvint {

ThemeChoice theme_choice_from_settings(std::optional<std::string_view> appearance,
                                       std::optional<std::string_view> accent) noexcept {
    std::uint32_t look = 2;
    if (appearance == "system") {
        look = 0;
    } else if (appearance == "light") {
        look = 1;
    }
    std::uint32_t tint = 3;
    if (accent == "blue") {
        tint = 0;
    } else if (accent == "teal") {
        tint = 1;
    } else if (accent == "amber") {
        tint = 2;
    }
    // "light" with "teal" gives 0x01010001.
    return ThemeChoice{1u | (look << 16) | (tint << 24)};
}

}  // namespace sorvint
