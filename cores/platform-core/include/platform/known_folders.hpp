#pragma once
// The per-user folders the system stores its files in.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// [any-thread, while no thread changes the environment] The user's roaming
// configuration folder: $XDG_CONFIG_HOME when it holds an absolute path, else
// $HOME/.config when $HOME is absolute, else .config in the home folder of
// the user's passwd entry; none when none of them gives an absolute path.
// The folder is not created.
std::optional<std::filesystem::path> roaming_data_folder();

namespace detail {
// The rule of roaming_data_folder over given values (none: not set).
std::optional<std::filesystem::path> roaming_data_folder_of(const std::optional<std::string>& xdg_config_home,
                                                            const std::optional<std::string>& home,
                                                            const std::optional<std::string>& passwd_home);
}  // namespace detail

}  // namespace platform
