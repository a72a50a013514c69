/*
 * Provides a work folder closed to group and others. Under an absolute runtime folder it has a
 * fixed name and is used again by later calls; otherwise each call makes a new one with a random
 * suffix among the temporary files. A failure under the runtime folder is returned, without
 * falling back to the temporary one.
 */
#include "platform/work_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/environment.hpp"

namespace platform {

namespace detail {

std::expected<std::filesystem::path, IoError> private_work_folder_in(
    const std::optional<std::filesystem::path>& runtime_folder, std::string_view name) {
    if (runtime_folder && runtime_folder->is_absolute()) {
        const std::filesystem::path folder = *runtime_folder / std::string(name);
        // Something of that name may exist already; the checks below decide whether it will do.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected(IoError::from_errno(errno, "creating the folder '" + folder.string() + "'"));
        }
        struct stat info {};
        // lstat does not follow a symbolic link, so a link of this name fails the directory test.
        if (::lstat(folder.c_str(), &info) != 0) {
            return std::unexpected(IoError::from_errno(errno, "reading the folder '" + folder.string() + "'"));
        }
        // 0077 covers the bits of group and others: mode 0700 passes, 0750 does not.
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0) {
            return std::unexpected(
                IoError::other("the work folder '" + folder.string() + "' is not private to this user"));
        }
        return folder;
    }
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    const std::string pattern = ((error ? std::filesystem::path("/tmp") : temporary) / std::string(name)).string() +
                                "-XXXXXX";
    // mkdtemp writes the chosen suffix over the X's, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        return std::unexpected(IoError::from_errno(errno, "creating a folder from '" + pattern + "'"));
    }
    return std::filesystem::path(buffer.data());
}

}  // namespace detail

std::expected<std::filesystem::path, IoError> private_work_folder(std::string_view name) {
    std::optional<std::filesystem::path> runtime;
    if (const auto value = environment_variable("XDG_RUNTIME_DIR"); value && !value->empty()) {
        runtime = std::filesystem::path(*value);
    }
    return detail::private_work_folder_in(runtime, name);
}

}  // namespace platform
