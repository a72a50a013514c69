// The editor's voice operations and the two file-dialog workers.
//
// Sections: the voices list and the current voice; load and save; the
// dialogs; confirmations.

#include "sorvint/state/editor/voice_bank.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "platform/process.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/preset/preset_document.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/state/editor/editor_state.hpp"
#include "sorvint/state/preset_bank.hpp"
#include "state/name_text.hpp"

namespace sorvint {

namespace {

constexpr std::string_view kPresetFilterName = "Sorvint Preset";
constexpr std::string_view kImportTitle = "Import Sorvint Preset";
constexpr std::string_view kExportTitle = "Export Sorvint Preset";

// The comparison is exact, so a name differing only in case does not count as a factory name.
bool is_factory_name(std::string_view name) {
    const auto names = rack::factory_preset_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Lists the bank anew on each call, so the path found reflects the files as they are now and not
// the list shown in the editor. The stem must match exactly.
std::optional<BankEntry> user_entry_named(std::string_view stem) {
    for (BankEntry& entry : list_user_presets()) {
        if (entry.stem == stem) return std::move(entry);
    }
    return std::nullopt;
}

// The user voice that saving under `name` would replace: the bank replaces a
// file whose stem is equal after folding, so the paths are compared folded.
std::optional<BankEntry> entry_replaced_by(std::string_view name) {
    const auto path = preset_file_path(name);
    // Without a path there is nothing to replace; the save that follows reports what is wrong with
    // the name.
    if (!path) return std::nullopt;
    const std::vector<BankEntry> listing = list_user_presets();
    return find_bank_entry_by_path(listing, detail::fold_to_lower(platform::utf8_lossy(path->string())));
}

// The imported rack saved under `name`: the import's status and current voice.
std::optional<rack::RackState> save_import(EditorState& state, std::string_view name, const rack::RackState& rack) {
    // A failed save leaves the current voice and the list as they were. After a successful one the
    // name used is the one the bank returned, which need not be the one asked for.
    auto saved = save_preset_to_bank(name, rack);
    if (!saved) {
        state.status_line = StatusLine{"Import failed: {error}", {{"error", saved.error().message()}}};
        return std::nullopt;
    }
    set_current_voice(state.bank, {*saved, std::string(kUserBank)}, rack);
    refresh_voice_list(state.bank);
    state.status_line = StatusLine{"Imported {name}", {{"name", *saved}}};
    return rack;
}

// Gives a rack only if the import was saved straight away. An unreadable file, a failed save and a
// name that needs confirmation all give nullopt.
std::optional<rack::RackState> import_from(EditorState& state, const std::filesystem::path& path) {
    auto imported = read_preset_import(path);
    if (!imported) {
        state.status_line = StatusLine{"Import failed: {error}", {{"error", imported.error().message()}}};
        return std::nullopt;
    }
    if (auto existing = entry_replaced_by(imported->name)) {
        // The rack travels with the question, so run_pending_confirmation can finish the import
        // without reading the file again.
        state.view.pending_confirm = ReplaceVoice{existing->stem, imported->rack};
        return std::nullopt;
    }
    return save_import(state, imported->name, imported->rack);
}

// A user voice's file: its document and the rack of it.
struct ReadVoice {
    // Kept beside the rack because replaced_preset_values checks the values as the file stores
    // them.
    rack::PresetDocument document;
    rack::RackState rack;
};
// Both the loading of a voice and the search for unreadable ones go through here, so a voice is
// marked unreadable by the same two steps that would make its loading fail.
std::expected<ReadVoice, PresetError> read_user_voice(const std::filesystem::path& path) {
    auto document = read_preset_file(path);
    if (!document) return std::unexpected(std::move(document.error()));
    auto rack = rack::rack_from_preset_document(*document);
    if (!rack) return std::unexpected(std::move(rack.error()));
    return ReadVoice{std::move(*document), *rack};
}

// Keeps three outcomes apart: an error becomes its text, a cancelled dialog stays an empty
// optional, and a choice is a path.
DialogAnswer answer_of(std::expected<std::optional<std::filesystem::path>, platform::IoError> result) {
    if (!result) return std::unexpected(result.error().message());
    return std::move(*result);
}

// A detached worker running `dialog` and sending its answer; a receiver that
// is gone by then drops it.
template <class Dialog>
concurrency::Receiver<DialogAnswer> spawn_dialog(Dialog dialog) {
    // The worker sends a single answer, so one place is enough and try_send has no need to wait.
    auto [sender, receiver] = concurrency::make_bounded_channel<DialogAnswer>(1);
    // Nothing joins this thread, so the closure has to own all it uses; the callers therefore
    // capture the shared runner and the name by value.
    std::thread([dialog = std::move(dialog), sender = std::move(sender)]() mutable {
        try {
            (void)sender.try_send(answer_of(dialog()));
        } catch (...) {
            // The channel closes with the sender; the editor drops the job.
        }
    }).detach();
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(receiver);
}

platform::FileDialogRequest preset_dialog_request(platform::FileDialogMode mode, std::string_view title) {
    platform::FileDialogRequest request;
    request.mode = mode;
    request.filters.push_back({std::string(kPresetFilterName), {"json"}});
    request.title = title;
    return request;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    constexpr std::string_view kWhite = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(kWhite);
    if (first == std::string_view::npos) return {};
    // The result is a view into the argument and lives no longer than it. For "  Lead \n" first is
    // 2 and the last kept character is at 5, which gives a length of 4.
    return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}

// ---- the voices list and the current voice ----

std::vector<StoredVoice> list_voices() {
    std::vector<StoredVoice> voices;
    // Factory voices come first, then the user's. A name may occur in both groups, so a voice is
    // identified by its name and bank together.
    for (const std::string_view name : rack::factory_preset_names()) {
        voices.push_back({std::string(name), std::string(kFactoryBank)});
    }
    for (BankEntry& entry : list_user_presets()) voices.push_back({std::move(entry.stem), std::string(kUserBank)});
    return voices;
}

// The bank alone decides; load_voice treats a voice of any other bank as a factory one.
bool is_user_voice(const StoredVoice& voice) { return voice.bank == kUserBank; }

// The list must be renewed first, since the unreadable voices are searched for in it. Each call
// reads the file of every listed user voice, so it belongs after changes to the bank and not in
// each frame.
void refresh_voice_list(VoiceBankState& bank) {
    bank.voices = list_voices();
    bank.unreadable = find_unreadable_voices(bank.voices);
}

std::vector<UnreadableVoice> find_unreadable_voices(std::span<const StoredVoice> voices) {
    std::vector<UnreadableVoice> out;
    // One listing serves the whole search, instead of one for each voice.
    const std::vector<BankEntry> listing = list_user_presets();
    for (const StoredVoice& voice : voices) {
        if (!is_user_voice(voice)) continue;
        const auto entry =
            std::find_if(listing.begin(), listing.end(), [&](const BankEntry& e) { return e.stem == voice.name; });
        // A voice whose file is no longer listed is passed over, not reported as unreadable.
        if (entry == listing.end()) continue;
        if (auto read = read_user_voice(entry->path); !read) out.push_back({voice.name, read.error().message()});
    }
    return out;
}

// Returns the names of controls whose stored value lies outside the catalogue's range, in
// catalogue order with the master level last. Modules and controls the document lacks are skipped,
// as they have no value to replace. Nothing is changed here; load_voice uses the result for its
// message.
std::vector<std::string> replaced_preset_values(const rack::PresetDocument& document) {
    std::vector<std::string> out;
    for (const rack::ModuleSpec& spec : rack::module_catalogue()) {
        const auto wire = document.modules.find(std::string(spec.id));
        if (wire == document.modules.end()) continue;
        for (const rack::ParamSpec& control : spec.controls) {
            const auto value = wire->second.controls.find(std::string(control.id));
            if (value == wire->second.controls.end()) continue;
            const float v = value->second;
            // A choice is stored as an index: four options allow 0 to 3, so a stored 5 is
            // reported. The test for an empty list keeps size() - 1 from wrapping round to a huge
            // number.
            const float high = control.value_kind == rack::ValueKind::Choice
                                   ? static_cast<float>(control.options.empty() ? 0 : control.options.size() - 1)
                                   : control.max;
            const float low = control.value_kind == rack::ValueKind::Choice ? 0.0f : control.min;
            // NaN compares false with both limits and would slip through without the isfinite
            // test.
            if (!std::isfinite(v) || v < low || v > high) {
                out.push_back(std::string(spec.name) + " " + std::string(control.label));
            }
        }
    }
    const float level = document.master.level_db;
    if (!std::isfinite(level) || level < rack::kMasterLevelMinDb || level > rack::kMasterLevelMaxDb) {
        out.emplace_back("Master Level");
    }
    return out;
}

VoiceBankState new_voice_bank_state(std::shared_ptr<platform::FileDialogRunner> dialogs) {
    VoiceBankState bank;
    refresh_voice_list(bank);
    // The text stays at its default when there is no preset folder. The conversion is lossy, so it
    // suits display and not the opening of files.
    if (const auto folder = presets_folder()) bank.preset_folder_text = platform::utf8_lossy(folder->string());
    bank.dialogs = std::move(dialogs);
    return bank;
}

// The rack is kept as the baseline with which current_voice_record later compares the live one, so
// voice and source must be set together.
void set_current_voice(VoiceBankState& bank, StoredVoice voice, const rack::RackState& source) {
    bank.current_voice = std::move(voice);
    bank.current_source = source;
}

void clear_current_voice(VoiceBankState& bank) {
    bank.current_voice.reset();
    bank.current_source.reset();
}

CurrentVoice current_voice_record(const VoiceBankState& bank, const rack::RackState& live) {
    // Without a current voice the record is a default one, and the live rack is not looked at.
    if (!bank.current_voice) return {};
    // The last field is true when the live rack differs from the baseline, or when there is no
    // baseline to compare with.
    return {is_user_voice(*bank.current_voice) ? VoiceOrigin::User : VoiceOrigin::Factory, bank.current_voice->name,
            !bank.current_source || !rack::rack_state_equal(live, *bank.current_source)};
}

// ---- load and save ----

std::optional<rack::RackState> load_voice(EditorState& state, const StoredVoice& target) {
    if (!is_user_voice(target)) {
        auto rack = rack::factory_preset_rack(target.name);
        // An unknown factory name changes neither the current voice nor the status line.
        if (!rack) return std::nullopt;
        set_current_voice(state.bank, {target.name, std::string(kFactoryBank)}, *rack);
        state.status_line = StatusLine{"Loaded {name}", {{"name", target.name}}};
        return rack;
    }
    const auto entry = user_entry_named(target.name);
    // The shown list can be older than the folder. A missing file therefore renews the list as
    // well as telling the user.
    if (!entry) {
        refresh_voice_list(state.bank);
        state.status_line = StatusLine{"{name} was not found in the preset folder", {{"name", target.name}}};
        return std::nullopt;
    }
    auto read = read_user_voice(entry->path);
    // The current voice stays as it was, since nothing has been loaded yet.
    if (!read) {
        state.status_line =
            StatusLine{"Could not load {name}: {error}", {{"name", target.name}, {"error", read.error().message()}}};
        return std::nullopt;
    }
    set_current_voice(state.bank, {target.name, std::string(kUserBank)}, read->rack);
    // The check runs on the document, which still has the values as stored. Out-of-range values do
    // not stop the load; they only change the message.
    const std::vector<std::string> replaced = replaced_preset_values(read->document);
    if (replaced.empty()) {
        state.status_line = StatusLine{"Loaded {name}", {{"name", target.name}}};
    } else {
        std::string names;
        // The separator goes before each name but the first, so two names read "A, B".
        for (const std::string& control : replaced) names += (names.empty() ? "" : ", ") + control;
        state.status_line = StatusLine{"Loaded {name}; values out of range replaced: {controls}",
                                       {{"name", target.name}, {"controls", names}}};
    }
    return read->rack;
}

void save_voice(EditorState& state, std::string_view name, const rack::RackState& rack) {
    // Factory names are refused before the bank is touched, and the refusal takes the same error
    // path as a failed save.
    auto saved = is_factory_name(name)
                     ? std::expected<std::string, PresetError>(std::unexpect, PresetError{PresetError::FactoryName{}})
                     : save_preset_to_bank(name, rack);
    if (!saved) {
        state.status_line = StatusLine{"Could not save {name}: {error}",
                                       {{"name", std::string(name)}, {"error", saved.error().message()}}};
        // The dialog stays open and says why.
        state.view.save_error = state.status_line;
        return;
    }
    // From here on the save has succeeded: the error is cleared, the voice saved becomes the
    // current one with this rack as its baseline, and the dialog's fields are emptied as it
    // closes.
    state.view.save_error.reset();
    set_current_voice(state.bank, {*saved, std::string(kUserBank)}, rack);
    refresh_voice_list(state.bank);
    state.view.voice_name_input.clear();
    state.view.voice_search.clear();
    state.view.save_dialog_open = false;
    state.status_line = StatusLine{"Saved {name}", {{"name", *saved}}};
}

// Saves at once only if no user voice would be replaced. Otherwise it leaves a question behind and
// run_pending_confirmation does the saving.
void save_voice_as(EditorState& state, std::string_view name, const rack::RackState& rack) {
    const std::string_view trimmed = trim_white_space(name);
    if (trimmed.empty()) {
        state.status_line = StatusLine{"Give this voice a name before saving"};
        return;
    }
    if (auto existing = entry_replaced_by(trimmed)) {
        // The missing rack marks this as a save and not an import; on confirmation the rack that
        // is live at that time is written, not the one passed here.
        state.view.pending_confirm = ReplaceVoice{existing->stem, std::nullopt};
        return;
    }
    save_voice(state, trimmed, rack);
}

void update_current_voice(EditorState& state, const rack::RackState& rack) {
    if (!state.bank.current_voice || !is_user_voice(*state.bank.current_voice)) return;
    // Copied because save_voice takes a view and replaces the current voice, which owns this
    // string. No confirmation is asked, as the voice is overwritten under its own name.
    const std::string name = state.bank.current_voice->name;
    save_voice(state, name, rack);
}

// ---- the dialogs ----

platform::FileDialogRequest preset_import_request() {
    return preset_dialog_request(platform::FileDialogMode::Open, kImportTitle);
}

platform::FileDialogRequest preset_export_request(std::string_view name) {
    platform::FileDialogRequest request = preset_dialog_request(platform::FileDialogMode::Save, kExportTitle);
    // The voice's name is sanitized before it is offered as a file name, and the suffix is added
    // after that.
    request.file_name = sanitize_preset_name(name) + std::string(kPresetSuffix);
    return request;
}

std::expected<std::optional<std::filesystem::path>, platform::IoError> preset_import(
    platform::FileDialogRunner& dialogs) {
    return dialogs.run(preset_import_request());
}

std::expected<std::optional<std::filesystem::path>, platform::IoError> preset_export(
    platform::FileDialogRunner& dialogs, std::string_view name) {
    return dialogs.run(preset_export_request(name));
}

concurrency::Receiver<DialogAnswer> spawn_import_dialog(std::shared_ptr<platform::FileDialogRunner> dialogs) {
    return spawn_dialog([dialogs = std::move(dialogs)] { return preset_import(*dialogs); });
}

concurrency::Receiver<DialogAnswer> spawn_export_dialog(std::shared_ptr<platform::FileDialogRunner> dialogs,
                                                        std::string name) {
    return spawn_dialog(
        [dialogs = std::move(dialogs), name = std::move(name)] { return preset_export(*dialogs, name); });
}

void begin_import(EditorState& state) {
    // The monostate stands for no open dialog. Import and export share this one slot, so a request
    // made while either is open is ignored.
    if (!std::holds_alternative<std::monostate>(state.bank.file_dialog)) return;
    state.bank.file_dialog = ImportJob{spawn_import_dialog(state.bank.dialogs)};
}

void begin_export(EditorState& state, const rack::RackState& rack) {
    if (!std::holds_alternative<std::monostate>(state.bank.file_dialog)) return;
    // Name and rack are fixed when the dialog opens, so edits made while it is open do not reach
    // the exported file. A rack without a current voice goes out under the custom name.
    std::string name = state.bank.current_voice ? state.bank.current_voice->name : std::string(kCustomVoiceName);
    // The name is passed as a copy because the job below still needs it.
    auto answer = spawn_export_dialog(state.bank.dialogs, name);
    state.bank.file_dialog = ExportJob{std::move(answer), std::move(name), rack};
}

std::optional<rack::RackState> poll_file_dialogs(EditorState& state) {
    // The job is taken out of its slot first and put back only if the worker has not answered yet.
    // On the other paths the slot is thus already free for a new dialog.
    FileDialogJob job = std::exchange(state.bank.file_dialog, std::monostate{});
    if (std::holds_alternative<std::monostate>(job)) return std::nullopt;
    auto& answer_channel =
        std::holds_alternative<ImportJob>(job) ? std::get<ImportJob>(job).answer : std::get<ExportJob>(job).answer;
    // A deadline that has long passed makes this a check without waiting, so it can be called from
    // the editor's regular work.
    auto received = answer_channel.recv_before(std::chrono::steady_clock::time_point::min());
    if (!received) {
        // On any other receive error the job is dropped without a message; this covers a worker
        // that ended without sending an answer.
        if (received.error() == concurrency::RecvError::Timeout) state.bank.file_dialog = std::move(job);
        return std::nullopt;
    }
    const bool importing = std::holds_alternative<ImportJob>(job);
    // The answer has three layers: whether one arrived, whether the dialog failed, and whether a
    // file was chosen. Each test here opens one of them.
    if (!*received) {
        state.status_line =
            StatusLine{importing ? "Import failed: {error}" : "Export failed: {error}", {{"error", received->error()}}};
        return std::nullopt;
    }
    if (!**received) return std::nullopt;  // cancelled
    const std::filesystem::path& path = ***received;
    // Only an import can hand a rack back to the caller; an export ends with a status line and
    // nullopt.
    if (importing) return import_from(state, path);
    const ExportJob& exported = std::get<ExportJob>(job);
    auto written = export_preset_file(path, exported.name, exported.rack);
    state.status_line = written ? StatusLine{"Exported {name}", {{"name", exported.name}}}
                                : StatusLine{"Export failed: {error}", {{"error", written.error().message()}}};
    return std::nullopt;
}

// ---- confirmations ----

std::optional<rack::RackState> run_pending_confirmation(EditorState& state, const rack::RackState& rack) {
    // Taking the question out first means that one confirmation runs once, and that the view no
    // longer shows it afterwards.
    PendingConfirm pending = std::exchange(state.view.pending_confirm, std::monostate{});
    if (auto* replace = std::get_if<ReplaceVoice>(&pending)) {
        // A rack stored with the question belongs to an import and is returned after saving.
        // Without one the live rack is saved, and as the caller already has it, nothing is
        // returned.
        if (replace->imported_rack) return save_import(state, replace->name, *replace->imported_rack);
        save_voice(state, replace->name, rack);
        return std::nullopt;
    }
    if (std::holds_alternative<ResetRack>(pending)) {
        // The default rack belongs to no voice, so current_voice_record gives an empty record
        // after the reset.
        clear_current_voice(state.bank);
        state.status_line = "Vocal chain reset to Studio Lead";
        return rack::rack_default();
    }
    if (auto* remove = std::get_if<DeleteVoice>(&pending)) {
        // The file is looked up again, as it may have gone since the question was asked; in that
        // case nothing is deleted.
        const auto entry = user_entry_named(remove->name);
        if (!entry) return std::nullopt;
        if (auto deleted = delete_preset_file(entry->path); !deleted) {
            state.status_line = StatusLine{"Could not delete {name}: {error}",
                                           {{"name", remove->name}, {"error", deleted.error().message()}}};
            return std::nullopt;
        }
        refresh_voice_list(state.bank);
        const auto& current = state.bank.current_voice;
        // The bank is compared too, so deleting a user voice does not clear a current factory
        // voice of the same name. The live rack is left alone and nullopt is returned.
        if (current && is_user_voice(*current) && current->name == remove->name) clear_current_voice(state.bank);
        state.status_line = StatusLine{"Deleted {name}", {{"name", remove->name}}};
    }
    return std::nullopt;
}

}  // namespace sorvint
