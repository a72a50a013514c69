#pragma once
// A file command of the main window, and the file dialogs it may open.

#include <cstdint>
#include <filesystem>
#include <variant>

namespace app {

struct LoadDemo {};
struct ImportAudio {
    std::filesystem::path path;  // a vocal take
};
struct OpenProject {
    std::filesystem::path path;  // a project file
};
struct StartRecording {};
struct Quit {};

// 0 LoadDemo, 1 ImportAudio, 2 OpenProject, 3 StartRecording, 4 Quit (the index).
using FileCommand = std::variant<LoadDemo, ImportAudio, OpenProject, StartRecording, Quit>;

// 0 open vocal audio, 1 open project, 2 vocal guide, 3 MIDI guide.
enum class FileDialogKind : std::uint8_t { VocalAudio = 0, Project = 1, VocalGuide = 2, MidiGuide = 3 };

}  // namespace app
