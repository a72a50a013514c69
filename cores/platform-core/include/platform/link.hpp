#pragma once
// Opening a web address in the desktop's browser.

#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

// [any-thread] True for an address that starts with "https://" and has
// something after it, and holds no control character.
bool is_openable_link(std::string_view url);

// [any-thread] Starts the desktop opener with `url` as its only argument and
// reaps it. Anything but an openable https address is refused without
// starting a process. Errors: "only https addresses are opened" for a
// refused address; the opener's start error.
[[nodiscard]] std::expected<void, IoError> open_link(std::string_view url);

namespace detail {
// The same with another opener program (tests).
[[nodiscard]] std::expected<void, IoError> open_link_with(const std::filesystem::path& opener, std::string_view url);
}  // namespace detail

}  // namespace platform
