#pragma once
// What the desktop says of its light or dark theme.

#include <optional>
#include <string_view>

namespace platform {

// [any-thread, while no thread changes the environment] True when the
// desktop uses a dark theme (GTK_THEME ends in ":dark"); none when unknown.
std::optional<bool> desktop_prefers_dark();

namespace detail {
// The rule of desktop_prefers_dark over a GTK_THEME value (none: not set).
std::optional<bool> desktop_prefers_dark_of(std::optional<std::string_view> gtk_theme);
}  // namespace detail

}  // namespace platform
