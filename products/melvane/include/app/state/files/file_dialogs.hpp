#pragma once
// The main window's native file dialogs: open audio, MIDI and project files,
// save a project, export MIDI and audio, choose an export folder. Each blocks
// the UI thread until the user answers and returns the chosen path, or none
// when the user cancelled or the dialog could not be shown; the latter also
// sets the Error notice "file dialog unavailable: <reason>". Each opens in
// the folder last chosen for its kind of file (the folder of the most recent
// file before any was), and an answer makes its folder the new one.
//
// [UI thread]

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_dialog.hpp"

namespace app {

struct AppState;

// The kinds of file that remember their dialogs' folder: takes and vocal
// guides; MIDI guides and exports; projects; audio exports and stems.
enum class DialogFolder : std::uint8_t { Audio = 0, Midi = 1, Project = 2, Export = 3 };
inline constexpr std::size_t kDialogFolderCount = 4;

// Adds one named filter with its extensions (without the dot).
void add_dialog_filter(platform::FileDialogRequest& request, std::string_view name,
                       std::initializer_list<std::string_view> extensions);
void set_dialog_file_name(platform::FileDialogRequest& request, std::string name);

// `name` as one file-name component: "/" and control characters become "_",
// "." and ".." become "_", an empty result becomes "Vocal Take".
std::string file_name_component(std::string_view name);

// `path` with ".<extension>" added when its file name has no extension.
std::filesystem::path with_default_extension(std::filesystem::path path, std::string_view extension);

// "wav" for encodings 0..2, "flac" for 3..4.
std::string_view audio_export_extension(std::uint8_t encoding);

std::optional<std::filesystem::path> choose_audio_file(AppState& state);
std::optional<std::filesystem::path> choose_midi_file(AppState& state);
std::optional<std::filesystem::path> choose_project_file(AppState& state);
// The save dialogs propose the cleaned project name with the extension and
// add that extension to a chosen name that has none.
std::optional<std::filesystem::path> choose_project_save_path(AppState& state, std::string_view project_name);
std::optional<std::filesystem::path> choose_midi_export_path(AppState& state, std::string_view project_name);
std::optional<std::filesystem::path> choose_audio_export_path(AppState& state, std::string_view project_name,
                                                              std::uint8_t encoding);
std::optional<std::filesystem::path> choose_export_folder(AppState& state);

}  // namespace app
