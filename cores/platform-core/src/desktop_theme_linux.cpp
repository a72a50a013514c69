/*
 * Tells from the GTK_THEME variable whether the desktop prefers dark colours.
 */
#include "platform/desktop_theme.hpp"

#include "platform/environment.hpp"

namespace platform {

// "Adwaita:dark" gives true; "Adwaita" or no value gives nullopt, meaning unknown, never false.
std::optional<bool> detail::desktop_prefers_dark_of(std::optional<std::string_view> gtk_theme) {
    if (gtk_theme && gtk_theme->ends_with(":dark")) {
        return true;
    }
    return std::nullopt;
}

std::optional<bool> desktop_prefers_dark() {
    const auto value = environment_variable("GTK_THEME");
    return detail::desktop_prefers_dark_of(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

}  // namespace platform
