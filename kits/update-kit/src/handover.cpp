/*
 * Verifies a saved installer and starts the helper beside the running executable, passing it what
 * it needs through environment variables. The path goes from installer_helper_path through
 * launch_installer to launch_installer_with, which does the work and yields the helper's process
 * id; launch_installer drops that id.
 */
#include "update/handover.hpp"

#include <string>
#include <vector>

#include "platform/detached_process.hpp"
#include "platform/environment.hpp"
#include "update/release/download.hpp"

namespace update {

std::optional<std::filesystem::path> installer_helper_path() {
    const auto self = platform::executable_path();
    if (!self) return std::nullopt;
    return self->parent_path() / kInstallerHelperName;
}

namespace detail {

std::expected<int, Error> launch_installer_with(const std::filesystem::path& helper,
                                                const std::filesystem::path& installer, const Download& release) {
    // Checked before anything starts, so a failed check leaves no helper waiting for the
    // application to end.
    if (!verify_saved_installer(installer, release)) return std::unexpected(Error::fixed(Error::Kind::InstallerUnverified));
    // The helper gives up with exit code 2 when one of these is missing or the process id is not a
    // positive decimal number.
    const std::vector<platform::OsString> variables{
        std::string(kParentVariable) + "=" + std::to_string(platform::current_process_id()),
        std::string(kInstallerVariable) + "=" + installer.string(),
        std::string(kShaVariable) + "=" + release.sha256,
    };
    auto started = platform::start_detached_helper(helper, platform::environment_with(variables));
    if (!started) return std::unexpected(Error{Error::Kind::Os, started.error().message()});
    return *started;
}

}  // namespace detail

std::expected<void, Error> launch_installer(const std::filesystem::path& installer, const Download& release) {
    // No known location gives an empty path, which fails to start with the system's text.
    auto started = detail::launch_installer_with(installer_helper_path().value_or(std::filesystem::path()), installer,
                                                 release);
    if (!started) return std::unexpected(std::move(started.error()));
    return {};
}

}  // namespace update
