/*
 * Shows the presets folder through the desktop's opener: made_presets_folder finds or creates it,
 * reveal_folder_command describes the call, and open_with starts it. Success means only that the
 * opener was started, not that a window appeared.
 */
#include "sorvint/state/presets_folder.hpp"

#include <fmt/format.h>

#include <utility>

#include "platform/desktop_opener.hpp"
#include "sorvint/state/data_folder.hpp"
#include "sorvint/state/preset_bank.hpp"

namespace sorvint {

namespace {

constexpr const char* kOpenerName = "xdg-open";

std::expected<void, PresetError> open_with(ShellCommand command, const std::filesystem::path& folder) {
    // The opener may outlive the editor's frame: its worker reaps it.
    auto started = platform::start_desktop_opener(command.program, command.arguments);
    if (!started) {
        return std::unexpected(PresetError::io(
            rack::IoOperation::Open, folder.string(),
            fmt::format("the desktop could not start `{}`: {}", command.name, started.error().system_text())));
    }
    return {};
}

std::expected<std::filesystem::path, PresetError> made_presets_folder() {
    const auto folder = presets_folder();
    if (!folder) {
        return std::unexpected(PresetError::io(rack::IoOperation::Create,
                                               (data_dir_relative() / kPresetsFolderName).string(),
                                               std::string(kNoDataFolder)));
    }
    // Made before opening, so that a user with no saved preset yet still gets a folder to look at.
    if (auto made = ensure_folder(*folder); !made) return std::unexpected(std::move(made.error()));
    return *folder;
}

}  // namespace

// Builds the command without starting anything. Here `name` serves the error message alone, while
// `program` is what gets started.
ShellCommand reveal_folder_command(const std::filesystem::path& folder) {
    return ShellCommand{platform::kDesktopOpener, kOpenerName, {folder.string()}};
}

std::expected<void, PresetError> open_presets_folder() {
    auto folder = made_presets_folder();
    if (!folder) return std::unexpected(std::move(folder.error()));
    return open_with(reveal_folder_command(*folder), *folder);
}

namespace detail {

// Takes the same route with another opener: the program and its name are replaced in the default
// command, so the folder argument stays the same in both cases.
std::expected<void, PresetError> open_presets_folder_with(const std::filesystem::path& opener, std::string_view name) {
    auto folder = made_presets_folder();
    if (!folder) return std::unexpected(std::move(folder.error()));
    ShellCommand command = reveal_folder_command(*folder);
    command.program = opener;
    command.name = std::string(name);
    return open_with(std::move(command), *folder);
}

}  // namespace detail

}  // namespace sorvint
