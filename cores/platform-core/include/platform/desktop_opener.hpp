#pragma once
// The desktop's opener (xdg-open): the one place that starts it, for links,
// files and folders alike.

#include <expected>
#include <filesystem>
#include <span>

#include "platform/io_error.hpp"
#include "platform/process.hpp"

namespace platform {

// The opener program: absolute, so that PATH cannot change it.
inline constexpr const char* kDesktopOpener = "/usr/bin/xdg-open";

// [any-thread] Starts `opener` with `arguments` (argument vector, no shell)
// on a detached worker thread ("desktop-path-opener") and returns once it
// has started; the worker reaps it and ends. Errors: the start's I/O error;
// "path opener worker exited" when the worker ends without telling.
[[nodiscard]] std::expected<void, IoError> start_desktop_opener(const std::filesystem::path& opener,
                                                              std::span<const OsString> arguments);

}  // namespace platform
