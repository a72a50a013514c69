/*
 * Asks the user for file and folder paths and remembers where each kind of dialog was last used.
 * Each choose function builds a request, through open_dialog or save_dialog where file types
 * matter, and hands it to run_dialog, which sets the start folder, shows the dialog and records
 * the folder of the answer in the app state. Save names are cleaned before the dialog and given a
 * missing extension after it. An empty result means there is no path to use, whether nothing was
 * picked, the dialog failed or no dialog service is set.
 */
#include "app/state/files/file_dialogs.hpp"

#include <utility>

#include "app/state/app_state.hpp"
#include "app/state/jobs/job_bodies.hpp"

namespace app {

namespace {

constexpr std::string_view kUnavailablePrefix = "file dialog unavailable: ";

// The folder a dialog of `kind` opens in: the last one chosen for it, else
// that of the most recent file, else none.
std::filesystem::path start_folder(const AppState& state, DialogFolder kind) {
    // The enum value is the index into dialog_folders, here and where run_dialog stores the
    // answer, so a new kind needs a slot there.
    const std::filesystem::path& last = state.dialog_folders[static_cast<std::size_t>(kind)];
    if (!last.empty()) return last;
    if (!state.recent_paths.empty()) return state.recent_paths.front().parent_path();
    return {};
}

std::optional<std::filesystem::path> run_dialog(AppState& state, platform::FileDialogRequest request,
                                                DialogFolder kind) {
    if (!state.file_dialogs) return std::nullopt;
    request.start_folder = start_folder(state, kind);
    auto answer = state.file_dialogs->run(request);
    // The answer has two layers: an error means the dialog could not run and is shown as a notice,
    // while an empty optional inside a good answer is passed on silently.
    if (!answer) {
        set_notice(state.notice, NoticeKind::Error, std::string(kUnavailablePrefix) + answer.error().message(),
                   NoticeClock::now());
        return std::nullopt;
    }
    // A picked folder is remembered as it is, a picked file by its parent: /takes/a.wav stores
    // /takes. With no pick the earlier folder stays.
    if (*answer) {
        state.dialog_folders[static_cast<std::size_t>(kind)] =
            request.mode == platform::FileDialogMode::Folder ? **answer : (*answer)->parent_path();
    }
    return *std::move(answer);
}

std::optional<std::filesystem::path> open_dialog(AppState& state, DialogFolder kind, std::string_view filter,
                                                 std::initializer_list<std::string_view> extensions) {
    platform::FileDialogRequest request;
    add_dialog_filter(request, filter, extensions);
    return run_dialog(state, std::move(request), kind);
}

std::optional<std::filesystem::path> save_dialog(AppState& state, DialogFolder kind, std::string_view filter,
                                                 std::string_view extension, std::string_view project_name) {
    platform::FileDialogRequest request;
    request.mode = platform::FileDialogMode::Save;
    add_dialog_filter(request, filter, {extension});
    // The name is cleaned first, so project "A/B" saved as mid is offered as "A_B.mid" and not as
    // a file inside a folder A.
    set_dialog_file_name(request, file_name_component(project_name) + "." + std::string(extension));
    auto path = run_dialog(state, std::move(request), kind);
    if (!path) return std::nullopt;
    return with_default_extension(*std::move(path), extension);
}

}  // namespace

void add_dialog_filter(platform::FileDialogRequest& request, std::string_view name,
                       std::initializer_list<std::string_view> extensions) {
    platform::FileDialogFilter filter{std::string(name), {}};
    for (std::string_view extension : extensions) filter.extensions.emplace_back(extension);
    request.filters.push_back(std::move(filter));
}

void set_dialog_file_name(platform::FileDialogRequest& request, std::string name) {
    request.file_name = std::move(name);
}

std::string file_name_component(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // Bytes of multi-byte UTF-8 characters are 0x80 and above. Compared as a signed char they
        // would be negative, fall below 0x20 and turn into underscores.
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(c == '/' || byte < 0x20 || byte == 0x7f ? '_' : c);
    }
    // Both names refer to directories, so neither can serve as a file name.
    if (out == "." || out == "..") return "_";
    if (out.empty()) return std::string(kFallbackProjectName);
    return out;
}

std::filesystem::path with_default_extension(std::filesystem::path path, std::string_view extension) {
    // Any extension counts, not just the wanted one: "mix.aif" is returned unchanged, while "mix"
    // with wav becomes "mix.wav".
    if (path.filename().has_extension()) return path;
    path += ".";
    path += extension;
    return path;
}

std::string_view audio_export_extension(std::uint8_t encoding) { return encoding >= 3 ? "flac" : "wav"; }

std::optional<std::filesystem::path> choose_audio_file(AppState& state) {
    return open_dialog(state, DialogFolder::Audio, "Audio", {"wav", "flac", "mp3", "aiff", "aif", "ogg"});
}

std::optional<std::filesystem::path> choose_midi_file(AppState& state) {
    return open_dialog(state, DialogFolder::Midi, "MIDI", {"mid", "midi"});
}

std::optional<std::filesystem::path> choose_project_file(AppState& state) {
    return open_dialog(state, DialogFolder::Project, "Melvane Project", {"melvane"});
}

std::optional<std::filesystem::path> choose_project_save_path(AppState& state, std::string_view project_name) {
    return save_dialog(state, DialogFolder::Project, "Melvane Project", "melvane", project_name);
}

std::optional<std::filesystem::path> choose_midi_export_path(AppState& state, std::string_view project_name) {
    return save_dialog(state, DialogFolder::Midi, "Standard MIDI", "mid", project_name);
}

std::optional<std::filesystem::path> choose_audio_export_path(AppState& state, std::string_view project_name,
                                                              std::uint8_t encoding) {
    // The filter label follows from the extension, so the two agree for each encoding: 2 gives
    // WAV, 3 gives FLAC.
    const std::string_view extension = audio_export_extension(encoding);
    return save_dialog(state, DialogFolder::Export, extension == "flac" ? "FLAC Audio" : "WAV Audio", extension,
                       project_name);
}

std::optional<std::filesystem::path> choose_export_folder(AppState& state) {
    platform::FileDialogRequest request;
    request.mode = platform::FileDialogMode::Folder;
    // Shares its remembered folder with choose_audio_export_path, so each opens where the other
    // was last used.
    return run_dialog(state, std::move(request), DialogFolder::Export);
}

}  // namespace app
