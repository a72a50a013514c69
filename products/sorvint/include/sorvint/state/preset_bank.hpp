#pragma once
// The user preset bank: one preset document per file, data folder /
// "presets" / (sanitised name + ".zqpreset.json"), shared by every instance
// in every process. Saves into the bank hold the bank lock (data folder /
// ".bank.lock", waiting); reads, listings, deletions and exports take none
// and rely on every write being an atomic rename. Every function is
// [any-thread] and may block on the disk; none runs on the audio thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rack/domain/preset/preset_document.hpp"
#include "rack/domain/preset/preset_error.hpp"
#include "rack/domain/rack/rack_state.hpp"

namespace sorvint {

using rack::PresetError;

inline constexpr std::string_view kPresetSuffix = ".zqpreset.json";
inline constexpr std::string_view kBankLockName = ".bank.lock";
inline constexpr std::string_view kPresetsFolderName = "presets";
inline constexpr std::string_view kUntitledName = "Untitled";
inline constexpr std::string_view kImportedVoiceName = "Imported Voice";
// Longest sanitised name: characters, and bytes of UTF-8 (a file name holds 255 bytes).
inline constexpr std::size_t kMaxNameCharacters = 96;
inline constexpr std::size_t kMaxNameBytes = 200;

// One preset file of the bank folder.
struct BankEntry {
    std::string stem;             // the file name less ".zqpreset.json"
    std::filesystem::path path;   // the full path

    friend bool operator==(const BankEntry&, const BankEntry&) = default;
};

struct ImportedPreset {
    std::string name;  // the name it is saved under
    rack::RackState rack;
};

// Data folder / "presets"; none without a data folder.
std::optional<std::filesystem::path> presets_folder();

// The file-name form of a preset name: every character other than a letter
// or digit of any script, space, "-", "." and "_" becomes "-"; outer spaces
// go; at most 96 characters and 200 bytes are kept (cut at a character);
// trailing spaces go again; nothing left gives "Untitled".
std::string sanitize_preset_name(std::string_view name);

// presets folder / (sanitised name + ".zqpreset.json"); none without a data folder.
std::optional<std::filesystem::path> preset_file_path(std::string_view name);

// Errors: I/O "read" (a missing file included, "file is larger than 1 MiB",
// "the file is not valid UTF-8"); InvalidRackJson with the path and the
// reader's message.
[[nodiscard]] std::expected<rack::PresetDocument, PresetError> read_preset_file(const std::filesystem::path& path);

// Creates the bank folder (for every destination), then writes the document
// atomically. Errors: I/O "create", "encode", "save".
[[nodiscard]] std::expected<std::filesystem::path, PresetError> write_preset_file(
    const rack::PresetDocument& document, const std::filesystem::path& destination);

// Error: I/O "delete".
[[nodiscard]] std::expected<void, PresetError> delete_preset_file(const std::filesystem::path& path);

// Every entry of `folder` whose name is valid UTF-8 and ends in
// ".zqpreset.json" (exact case, whatever kind of entry), sorted stably by
// the stem folded to lower case (bytes), ties by the stem itself. Error: I/O
// "list" naming the folder when it cannot be opened or read.
[[nodiscard]] std::expected<std::vector<BankEntry>, PresetError> scan_preset_folder(
    const std::filesystem::path& folder);

// The bank listing; empty when it cannot be scanned (no folder included).
std::vector<BankEntry> list_user_presets();

// The first entry whose path, as text (invalid sequences replaced) folded to
// lower case, equals `lower_case_path`.
std::optional<BankEntry> find_bank_entry_by_path(std::span<const BankEntry> listing, std::string_view lower_case_path);

// Under the bank lock: the sanitised name, or the stem of an existing entry
// equal to it after folding (that file is replaced and keeps its letter
// case), becomes the document's name and file. Returns the final name.
// Errors: I/O "create", "open" and "lock" (the lock file), "list", then
// those of write_preset_file.
[[nodiscard]] std::expected<std::string, PresetError> save_preset_to_bank(std::string_view name,
                                                                          const rack::RackState& rack);

// Writes the rack under `name` unchanged to `destination`; no lock. Returns the destination.
[[nodiscard]] std::expected<std::filesystem::path, PresetError> export_preset_file(
    const std::filesystem::path& destination, std::string_view name, const rack::RackState& rack);

// The name an imported document is saved under: its own name unless blank
// after trimming, else the file name of `source` less ".zqpreset.json" or
// ".json", else (neither suffix, or a name that is not UTF-8) "Imported Voice".
std::string import_preset_name(std::string_view document_name, const std::filesystem::path& source);

// Reads and converts `source`, named by import_preset_name; nothing is saved.
// Errors: those of read_preset_file and of the conversion.
[[nodiscard]] std::expected<ImportedPreset, PresetError> read_preset_import(const std::filesystem::path& source);

// read_preset_import (its error saves nothing), then saves the rack into the
// bank under that name; the name it was saved under comes back.
[[nodiscard]] std::expected<ImportedPreset, PresetError> import_preset_file(const std::filesystem::path& source);

}  // namespace sorvint
