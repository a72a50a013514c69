#pragma once
// The per-user folder for data kept on this machine only (caches, downloads).

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// [any-thread, while no thread changes the environment] $XDG_DATA_HOME when
// it holds an absolute path, else $HOME/.local/share when $HOME is absolute;
// none otherwise. The folder is not created.
std::optional<std::filesystem::path> local_data_folder();

namespace detail {
// The rule of local_data_folder over given values (none: not set).
std::optional<std::filesystem::path> local_data_folder_of(const std::optional<std::string>& xdg_data_home,
                                                          const std::optional<std::string>& home);
}  // namespace detail

}  // namespace platform
