#pragma once
// The editor theme start-up derives from settings.json: byte 0 always 1,
// byte 1 always 0, byte 2 the appearance (0 system, 1 light, 2 dark), byte 3
// the accent (0 blue, 1 teal, 2 amber, 3 graphite).

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvint {

struct ThemeChoice {
    std::uint32_t bits = 0x03020001;  // dark, graphite

    std::uint8_t appearance() const noexcept { return static_cast<std::uint8_t>(bits >> 16); }
    std::uint8_t accent() const noexcept { return static_cast<std::uint8_t>(bits >> 24); }
    friend bool operator==(const ThemeChoice&, const ThemeChoice&) = default;
};

// The settings.json texts of the appearance byte ("system", "light", "dark";
// any other byte is dark) and of the accent byte ("blue", "teal", "amber",
// "graphite"; any other is graphite).
std::string_view appearance_setting_text(std::uint8_t appearance) noexcept;
std::string_view accent_setting_text(std::uint8_t accent) noexcept;

// Exact, case-sensitive texts: "system", "light" (anything else is dark);
// "blue", "teal", "amber" (anything else is graphite).
ThemeChoice theme_choice_from_settings(std::optional<std::string_view> appearance,
                                       std::optional<std::string_view> accent) noexcept;

}  // namespace sorvint
