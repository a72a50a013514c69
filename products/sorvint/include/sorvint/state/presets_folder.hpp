#pragma once
// Showing the preset bank's folder in the desktop's file manager.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rack/domain/preset/preset_error.hpp"

namespace sorvint {

using rack::PresetError;

// A program to start and its arguments after its own name; not started yet.
struct ShellCommand {
    std::filesystem::path program;
    std::string name;  // the name errors give
    std::vector<std::string> arguments;
};

// The desktop's opener ("/usr/bin/xdg-open") with `folder` as its only argument.
ShellCommand reveal_folder_command(const std::filesystem::path& folder);

// [editor thread] Creates the presets folder and its parents, starts the
// file manager on it and returns at once; a detached thread waits for the
// started process. Errors: I/O "create" naming the presets folder (nothing is
// started); I/O "open" naming it with "the desktop could not start
// `xdg-open`: " and the system's reason.
[[nodiscard]] std::expected<void, PresetError> open_presets_folder();

namespace detail {
// open_presets_folder with `opener` (named `name` in errors) in place of the desktop's program.
[[nodiscard]] std::expected<void, PresetError> open_presets_folder_with(const std::filesystem::path& opener,
                                                                        std::string_view name);
}  // namespace detail

}  // namespace sorvint
