/*
 * Finds the user's data folder from XDG_DATA_HOME, or else below HOME; a relative or empty value
 * counts as unset, and with neither usable there is none.
 */
#include "platform/local_data_folder.hpp"

#include "platform/environment.hpp"

namespace platform {

namespace detail {

std::optional<std::filesystem::path> local_data_folder_of(const std::optional<std::string>& xdg_data_home,
                                                          const std::optional<std::string>& home) {
    const auto absolute = [](const std::optional<std::string>& v) { return v && !v->empty() && v->front() == '/'; };
    if (absolute(xdg_data_home)) return std::filesystem::path(*xdg_data_home);
    // A HOME of /home/u gives /home/u/.local/share.
    if (absolute(home)) return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

}  // namespace detail

std::optional<std::filesystem::path> local_data_folder() {
    return detail::local_data_folder_of(environment_variable("XDG_DATA_HOME"), environment_variable("HOME"));
}

}  // namespace platform
