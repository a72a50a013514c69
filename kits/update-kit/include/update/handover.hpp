#pragma once
// Handing a verified installer to the installer helper, which waits until the
// application has exited, checks the installer's SHA-256 once more and runs
// it. The application keeps no handle to the helper.
//
// Linux: the helper is the program kInstallerHelperName beside the running
// executable, started without a shell in a session of its own; it waits on a
// process handle of the application, reads the installer through one
// descriptor and executes that same descriptor.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "update/error.hpp"
#include "update/release/feed.hpp"

namespace update {

inline constexpr std::string_view kInstallerHelperName = "melvane-update-helper";

// The variables the helper reads: the application's process id in decimal,
// the installer's path and the release's "sha256".
inline constexpr const char* kParentVariable = "QUELOR_UPDATE_PARENT";
inline constexpr const char* kInstallerVariable = "QUELOR_UPDATE_INSTALLER";
inline constexpr const char* kShaVariable = "QUELOR_UPDATE_SHA";

// The helper beside the running executable; none when the system does not
// tell where that is.
std::optional<std::filesystem::path> installer_helper_path();

// [install worker] Checks `installer` against `release` once more and starts
// the helper; returns once it has been created. Errors: InstallerUnverified
// (nothing is started); Os with the operating system's text when the helper
// cannot be started.
[[nodiscard]] std::expected<void, Error> launch_installer(const std::filesystem::path& installer,
                                                          const Download& release);

namespace detail {
// launch_installer with the helper program at `helper`; the helper's process id.
[[nodiscard]] std::expected<int, Error> launch_installer_with(const std::filesystem::path& helper,
                                                              const std::filesystem::path& installer,
                                                              const Download& release);
}  // namespace detail

}  // namespace update
