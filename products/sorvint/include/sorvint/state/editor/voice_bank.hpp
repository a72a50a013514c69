#pragma once
// The editor's voices: the 28 factory voices and the user bank, the current
// voice with the rack it was loaded, saved or imported with, loading, saving
// (new, replacing after confirmation, or over the current voice), deleting
// after confirmation, and importing and exporting through file dialogs that
// run on worker threads. Each operation's outcome becomes the status line.
// Everything runs on the editor's thread except the dialog workers, which
// touch only their dialog and their channel. [editor-thread]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/file_dialog.hpp"
#include "platform/io_error.hpp"
#include "rack/domain/preset/preset_document.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/settings.hpp"
#include "sync/channel.hpp"

namespace sorvint {

class EditorState;

// The bank texts of a StoredVoice.
inline constexpr std::string_view kFactoryBank = "factory";
inline constexpr std::string_view kUserBank = "user";
// The export name without a current voice.
inline constexpr std::string_view kCustomVoiceName = "Custom Vocal";

// What a dialog worker sends: the chosen path, none for a cancel, or the
// runner's error text.
using DialogAnswer = std::expected<std::optional<std::filesystem::path>, std::string>;

struct ImportJob {
    concurrency::Receiver<DialogAnswer> answer;
};
// Writes `rack` under `name` when a path comes.
struct ExportJob {
    concurrency::Receiver<DialogAnswer> answer;
    std::string name;
    rack::RackState rack;
};
// At most one dialog at a time.
using FileDialogJob = std::variant<std::monostate, ImportJob, ExportJob>;

// A user voice whose file does not read as a voice, and why.
struct UnreadableVoice {
    std::string name;   // the file's stem, as the list shows it
    std::string error;  // the read or conversion error's text

    friend bool operator==(const UnreadableVoice&, const UnreadableVoice&) = default;
};

struct VoiceBankState {
    FileDialogJob file_dialog;
    std::vector<StoredVoice> voices;  // factory voices in their order, then the user bank's listing
    std::vector<UnreadableVoice> unreadable;  // the user voices of the listing that do not read
    std::string preset_folder_text;   // empty without a data folder
    // The voice last loaded, saved or imported, and the rack it was that with;
    // both set and cleared together.
    std::optional<StoredVoice> current_voice;
    std::optional<rack::RackState> current_source;
    std::shared_ptr<platform::FileDialogRunner> dialogs;  // shared with running workers
};

enum class VoiceOrigin : std::uint8_t { Factory = 0, User = 1, None = 2 };

// The current voice as the views show it, built once per frame.
struct CurrentVoice {
    VoiceOrigin origin = VoiceOrigin::None;
    std::string name;
    bool edited = false;  // a current voice whose live rack differs from its source

    friend bool operator==(const CurrentVoice&, const CurrentVoice&) = default;
};

// `text` less its leading and trailing spaces, tabs and line breaks.
std::string_view trim_white_space(std::string_view text);

// Voices list and folder text filled in, no current voice, no dialog job.
VoiceBankState new_voice_bank_state(std::shared_ptr<platform::FileDialogRunner> dialogs);

// The factory voices in list order, then list_user_presets by stem; a failed
// listing gives no user voices.
std::vector<StoredVoice> list_voices();
// The voices list, and the user voices whose files do not read.
void refresh_voice_list(VoiceBankState& bank);

// The user voices of `voices` whose files do not read, each with its error.
std::vector<UnreadableVoice> find_unreadable_voices(std::span<const StoredVoice> voices);

// The controls of `document` whose stored values the rack replaces (not a
// number, or outside the control's range; the master level likewise), as
// "<module name> <control label>" in catalogue order.
std::vector<std::string> replaced_preset_values(const rack::PresetDocument& document);

// A voice of the user bank (else of the factory bank).
bool is_user_voice(const StoredVoice& voice);

void set_current_voice(VoiceBankState& bank, StoredVoice voice, const rack::RackState& source);
void clear_current_voice(VoiceBankState& bank);
CurrentVoice current_voice_record(const VoiceBankState& bank, const rack::RackState& live);

// The rack of a factory voice (exact name) or of the user file whose stem
// equals the name exactly; none, with the status saying why, for a missing
// or unreadable user voice; none and no status for an unknown factory name.
std::optional<rack::RackState> load_voice(EditorState& state, const StoredVoice& target);

// Saves into the user bank under `name`; a factory voice's name is refused.
void save_voice(EditorState& state, std::string_view name, const rack::RackState& rack);

// The trimmed name; asks to replace when a bank file would be replaced
// (letter case aside), else saves.
void save_voice_as(EditorState& state, std::string_view name, const rack::RackState& rack);

// save_voice under the current voice's name when it is a user voice; otherwise nothing.
void update_current_voice(EditorState& state, const rack::RackState& rack);

// Start a dialog job unless one is pending.
void begin_import(EditorState& state);
void begin_export(EditorState& state, const rack::RackState& rack);

// A one-message channel and a detached worker that runs the dialog and sends its answer.
concurrency::Receiver<DialogAnswer> spawn_import_dialog(std::shared_ptr<platform::FileDialogRunner> dialogs);
concurrency::Receiver<DialogAnswer> spawn_export_dialog(std::shared_ptr<platform::FileDialogRunner> dialogs,
                                                        std::string name);

// Takes the pending job's answer without waiting and carries it out; the
// rack of a finished import, for the caller to apply.
std::optional<rack::RackState> poll_file_dialogs(EditorState& state);

// Carries out the pending confirmation and clears it; the rack of a
// confirmed import or reset, for the caller to apply.
std::optional<rack::RackState> run_pending_confirmation(EditorState& state, const rack::RackState& rack);

// The open dialog "Import Sorvint Preset" and the save dialog "Export Sorvint
// Preset" proposing the sanitised name + ".zqpreset.json", each with the one
// filter "Sorvint Preset" for "json".
platform::FileDialogRequest preset_import_request();
platform::FileDialogRequest preset_export_request(std::string_view name);
// [worker thread] Runs the request: a path, none for a cancel, or the runner's error.
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, platform::IoError> preset_import(
    platform::FileDialogRunner& dialogs);
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, platform::IoError> preset_export(
    platform::FileDialogRunner& dialogs, std::string_view name);

}  // namespace sorvint
