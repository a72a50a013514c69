#pragma once
// Native open, save and folder dialogs. The caller blocks while one is open;
// on Linux each dialog is a zenity child started with an argument vector.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_error.hpp"
#include "platform/process.hpp"

namespace platform {

enum class FileDialogMode : std::uint8_t { Open = 0, Save = 1, Folder = 2 };

// One named filter: its extensions without the dot ("wav").
struct FileDialogFilter {
    std::string name;
    std::vector<std::string> extensions;

    friend bool operator==(const FileDialogFilter&, const FileDialogFilter&) = default;
};

// A dialog being built.
struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    std::vector<FileDialogFilter> filters;
    std::string file_name;  // a save dialog's default name; empty: none
    std::string title;      // empty: the system's title
    std::filesystem::path start_folder{};  // where the dialog opens; empty: the system chooses
};

class FileDialogRunner {
public:
    virtual ~FileDialogRunner() = default;
    // [UI thread] Shows the dialog and waits for the answer: an absolute path,
    // or none when the user cancelled. Errors: the dialog program could not be
    // started, failed, or answered something that is not one absolute path.
    [[nodiscard]] virtual std::expected<std::optional<std::filesystem::path>, IoError> run(
        const FileDialogRequest& request) = 0;
};

// The zenity arguments of `request` (argv[0] excluded): "--file-selection",
// "--save --confirm-overwrite" or "--directory", "--title=<title>",
// "--filename=<name>" (inside the start folder when there is one: the
// folder followed by "/" and the name), and one "--file-filter=<name> |
// *.ext ..." per filter.
std::vector<OsString> zenity_dialog_arguments(const FileDialogRequest& request);

// The runner over the zenity program at the absolute path `program`. Exit
// status 0 with one line is the answer (its line break removed), 1 a cancel.
std::unique_ptr<FileDialogRunner> new_zenity_dialog_runner(std::filesystem::path program = "/usr/bin/zenity");

}  // namespace platform
