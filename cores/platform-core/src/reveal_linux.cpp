/*
 * Hands the desktop opener one argument: the path itself in Open mode, otherwise the folder that
 * contains it. The target is worked out from the path's text, without looking at the disk.
 */
#include "platform/reveal.hpp"

#include <vector>

#include "platform/desktop_opener.hpp"

namespace platform {

namespace detail {

std::filesystem::path reveal_target(const std::filesystem::path& path, RevealMode mode) {
    if (mode == RevealMode::Open) return path;
    std::filesystem::path file = path;
    // "/a/b/" names the folder b: its folder is /a.
    if (!file.has_filename() && file.has_relative_path()) file = file.parent_path();
    // "/" skips the step above and is its own parent.
    std::filesystem::path folder = file.parent_path();
    // A bare name such as "a.txt" has no parent part; its folder is the current one.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::expected<void, IoError> reveal_in_file_manager_with(const std::filesystem::path& opener,
                                                         const std::filesystem::path& path, RevealMode mode) {
    const std::vector<OsString> arguments{reveal_target(path, mode).string()};
    return start_desktop_opener(opener, arguments);
}

}  // namespace detail

std::expected<void, IoError> reveal_in_file_manager(const std::filesystem::path& path, RevealMode mode) {
    return detail::reveal_in_file_manager_with(kDesktopOpener, path, mode);
}

}  // namespace platform
