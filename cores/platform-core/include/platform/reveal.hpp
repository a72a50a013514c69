#pragma once
// Showing a file or a folder in the desktop's file manager.

#include <expected>
#include <filesystem>

#include "platform/io_error.hpp"

namespace platform {

enum class RevealMode : bool {
    Open,    // open the path itself
    Select,  // show the file in its folder (the folder is opened: xdg-open cannot select)
};

// [any-thread] Starts the file manager on a detached worker thread
// ("desktop-path-opener") and returns once it has started; the worker waits
// for it and ends. Errors: the start's I/O error; "path opener worker exited"
// when the worker ends without telling.
[[nodiscard]] std::expected<void, IoError> reveal_in_file_manager(const std::filesystem::path& path, RevealMode mode);

namespace detail {
// The same with another opener program (tests).
[[nodiscard]] std::expected<void, IoError> reveal_in_file_manager_with(const std::filesystem::path& opener,
                                                                     const std::filesystem::path& path,
                                                                     RevealMode mode);
// What the opener is given: the folder of `path` in select mode, else `path`.
std::filesystem::path reveal_target(const std::filesystem::path& path, RevealMode mode);
}  // namespace detail

}  // namespace platform
