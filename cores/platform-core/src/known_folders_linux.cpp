/*
 * Finds the user's configuration folder from XDG_CONFIG_HOME, then HOME, then the password
 * database. A value that is unset, empty or relative is passed over, so the result is an absolute
 * path or none. The choice itself takes its three candidates as arguments and reads no
 * environment.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/environment.hpp"

namespace platform {

namespace {

bool is_absolute(const std::optional<std::string>& value) { return value && !value->empty() && value->front() == '/'; }

std::optional<std::string> passwd_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size, so the buffer then starts at 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    for (;;) {
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // Doubling stops at 1 MiB: from 16384 bytes that is six doublings, after which ERANGE ends
        // in none.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
        return std::string(found->pw_dir);
    }
}

}  // namespace

namespace detail {

std::optional<std::filesystem::path> roaming_data_folder_of(const std::optional<std::string>& xdg_config_home,
                                                            const std::optional<std::string>& home,
                                                            const std::optional<std::string>& passwd_home) {
    if (is_absolute(xdg_config_home)) return std::filesystem::path(*xdg_config_home);
    if (is_absolute(home)) return std::filesystem::path(*home) / ".config";
    if (is_absolute(passwd_home)) return std::filesystem::path(*passwd_home) / ".config";
    return std::nullopt;
}

}  // namespace detail

std::optional<std::filesystem::path> roaming_data_folder() {
    const auto xdg = environment_variable("XDG_CONFIG_HOME");
    const auto home = environment_variable("HOME");
    // The password database is asked only when neither variable can decide.
    if (is_absolute(xdg) || is_absolute(home)) return detail::roaming_data_folder_of(xdg, home, std::nullopt);
    return detail::roaming_data_folder_of(xdg, home, passwd_home());
}

}  // namespace platform
