#include "platform/folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace platform {

namespace {

bool is_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::expected<void, IoError> create_folders(const std::filesystem::path& path) {
    if (path.empty() || is_folder(path)) return {};
    // Each prefix of the path in turn, so a missing parent is made first.
    std::filesystem::path prefix;
    for (const auto& part : path) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0777) == 0) continue;
        int error = errno;
        if (error == EEXIST && is_folder(prefix)) continue;
        // Something other than a folder stands where a folder of the path must.
        if (error == EEXIST) error = ENOTDIR;
        return std::unexpected(IoError::from_errno(error, "creating the folder '" + prefix.string() + "'"));
    }
    return {};
}

PathKind path_kind(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return PathKind::Missing;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
}

}  // namespace platform
