/*
 * Keeps presets as files in a folder under the data folder and moves them in and out of it. A save
 * takes the bank lock, scans the folder, cleans the name, reuses an entry that differs only in
 * letter case, and then writes the document atomically. An import reads and converts its source
 * first and then goes through that same save, while an export writes to a path the caller picks.
 * Names and paths are matched by their fold_to_lower form.
 */
#include "sorvint/state/preset_bank.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "json/writer.hpp"
#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "platform/save_lock.hpp"
#include "sorvint/state/data_folder.hpp"
#include "state/name_text.hpp"
#include "state/outside_file.hpp"

namespace sorvint {

namespace {

using rack::IoOperation;

std::filesystem::path presets_folder_relative() { return data_dir_relative() / kPresetsFolderName; }

PresetError no_data_folder(const std::filesystem::path& would_be) {
    return PresetError::io(IoOperation::Create, would_be.string(), std::string(kNoDataFolder));
}

std::string_view trim_spaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view trim_trailing_spaces(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

bool keeps_character(UChar32 c) {
    // A slash is not kept, so a cleaned name stays a single path component; the sign test keeps
    // ICU's negative value for ill-formed bytes away from the property lookup.
    return c == ' ' || c == '-' || c == '.' || c == '_' || (c >= 0 && detail::is_name_alphanumeric(static_cast<char32_t>(c)));
}

}  // namespace

std::optional<std::filesystem::path> presets_folder() {
    const auto data = data_dir();
    if (!data) return std::nullopt;
    return *data / kPresetsFolderName;
}

// Turns free text into a file stem: a character outside the kept set becomes a dash, outer spaces
// go, then the length is cut. " A/B? " becomes " A-B- " and then "A-B-"; a name of spaces alone
// becomes kUntitledName.
std::string sanitize_preset_name(std::string_view name) {
    std::string replaced;
    replaced.reserve(name.size());
    const auto length = static_cast<int32_t>(name.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(name.data(), i, length, c);
        if (keeps_character(c)) {
            replaced.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        } else {
            replaced.push_back('-');  // an ill-formed sequence counts as one character
        }
    }

    // Only plain spaces need trimming, since tabs and other white space are dashes by now. The
    // view points into `replaced`, which has to outlive it.
    const std::string_view trimmed = trim_spaces(replaced);
    // The cut keeps whole characters: at most 96 of them and 200 bytes.
    std::size_t characters = 0;
    int32_t cut = 0;
    const auto trimmed_length = static_cast<int32_t>(trimmed.size());
    while (cut < trimmed_length && characters < kMaxNameCharacters) {
        int32_t next = cut;
        U8_FWD_1(trimmed.data(), next, trimmed_length);
        // Tested before the character is accepted, so the cut does not split one. With three-byte
        // characters the 66th ends at byte 198 and the 67th would end at 201, so 66 are kept.
        if (static_cast<std::size_t>(next) > kMaxNameBytes) break;
        cut = next;
        ++characters;
    }
    // The cut can fall just after a space: 95 letters, a space and more text leave 96 characters,
    // of which the last is trimmed.
    const std::string_view kept = trim_trailing_spaces(trimmed.substr(0, static_cast<std::size_t>(cut)));
    return kept.empty() ? std::string(kUntitledName) : std::string(kept);
}

std::optional<std::filesystem::path> preset_file_path(std::string_view name) {
    const auto folder = presets_folder();
    if (!folder) return std::nullopt;
    return *folder / (sanitize_preset_name(name) + std::string(kPresetSuffix));
}

std::expected<rack::PresetDocument, PresetError> read_preset_file(const std::filesystem::path& path) {
    auto text = detail::read_stored_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    // A preset asked for by path must exist, so the empty optional becomes an error with the
    // system's text for ENOENT.
    if (!*text) {
        return std::unexpected(
            PresetError::io(IoOperation::Read, path.string(), std::generic_category().message(ENOENT)));
    }
    auto document = rack::preset_document_from_text(**text);
    if (!document) {
        return std::unexpected(PresetError{PresetError::InvalidRackJson{path.string(), document.error().message()}});
    }
    return std::move(*document);
}

std::expected<std::filesystem::path, PresetError> write_preset_file(const rack::PresetDocument& document,
                                                                    const std::filesystem::path& destination) {
    const auto folder = presets_folder();
    if (!folder) return std::unexpected(no_data_folder(presets_folder_relative()));
    if (auto made = ensure_folder(*folder); !made) return std::unexpected(std::move(made.error()));
    // Encoded in full before the destination is touched, so a document that fails to encode leaves
    // an existing file as it was.
    auto text = rack::preset_document_to_text(document);
    if (!text) {
        return std::unexpected(PresetError::io(IoOperation::Encode, destination.string(), text.error().message()));
    }
    if (auto written = write_file_atomically(destination, *text); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return destination;
}

std::expected<void, PresetError> delete_preset_file(const std::filesystem::path& path) {
    if (auto removed = platform::remove_file(path); !removed) {
        return std::unexpected(PresetError::io(IoOperation::Delete, path.string(), removed.error().system_text()));
    }
    return {};
}

// Lists by file name alone, without opening a file. Entries whose name is not UTF-8 or lacks the
// suffix are skipped silently; a folder that cannot be read is an error.
std::expected<std::vector<BankEntry>, PresetError> scan_preset_folder(const std::filesystem::path& folder) {
    const auto list_error = [&](const std::error_code& code) {
        return PresetError::io(IoOperation::List, folder.string(), code.message());
    };
    std::error_code code;
    std::filesystem::directory_iterator it(folder, code);
    if (code) return std::unexpected(list_error(code));

    struct Keyed {
        std::string folded;
        BankEntry entry;
    };
    std::vector<Keyed> found;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(code)) {
        if (code) return std::unexpected(list_error(code));
        const std::string file_name = it->path().filename().string();
        if (!json::is_valid_utf8(file_name) || !file_name.ends_with(kPresetSuffix)) continue;
        std::string stem = file_name.substr(0, file_name.size() - kPresetSuffix.size());
        std::string folded = detail::fold_to_lower(stem);
        found.push_back({std::move(folded), BankEntry{std::move(stem), it->path()}});
    }
    // A failed increment makes the iterator equal to end, so the loop stops and the error is seen
    // here instead of passing as a short listing.
    if (code) return std::unexpected(list_error(code));

    std::stable_sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
        // Letter case only breaks ties: "Bass", "amp" and "bass" list as "amp", "Bass", "bass".
        if (a.folded != b.folded) return a.folded < b.folded;
        return a.entry.stem < b.entry.stem;
    });
    std::vector<BankEntry> listing;
    listing.reserve(found.size());
    for (auto& keyed : found) listing.push_back(std::move(keyed.entry));
    return listing;
}

// No data folder and an unreadable presets folder both give an empty listing; a caller that needs
// the error uses scan_preset_folder.
std::vector<BankEntry> list_user_presets() {
    const auto folder = presets_folder();
    if (!folder) return {};
    auto listing = scan_preset_folder(*folder);
    return listing ? std::move(*listing) : std::vector<BankEntry>{};
}

// Only the entry's side is folded here: the caller passes a path already lowered with
// fold_to_lower, since one with capitals left in it matches nothing.
std::optional<BankEntry> find_bank_entry_by_path(std::span<const BankEntry> listing, std::string_view lower_case_path) {
    for (const BankEntry& entry : listing) {
        if (detail::fold_to_lower(platform::utf8_lossy(entry.path.string())) == lower_case_path) return entry;
    }
    return std::nullopt;
}

std::expected<std::string, PresetError> save_preset_to_bank(std::string_view name, const rack::RackState& rack) {
    const auto data = data_dir();
    if (!data) return std::unexpected(no_data_folder(presets_folder_relative()));
    const std::filesystem::path folder = *data / kPresetsFolderName;
    if (auto made = ensure_folder(folder); !made) return std::unexpected(std::move(made.error()));

    const std::filesystem::path lock_path = *data / kBankLockName;
    // Held from the scan to the end of the write, so two saves that both take it cannot each miss
    // the other's new file. The lock file lies beside the presets folder, not in it, and so stays
    // out of the listing.
    auto lock = platform::SaveLock::take(lock_path, platform::LockWait::Yes);
    if (!lock) {
        const auto operation =
            lock.error().kind == platform::SaveLockError::Kind::Open ? IoOperation::Open : IoOperation::Lock;
        return std::unexpected(PresetError::io(operation, lock_path.string(), lock.error().io.system_text()));
    }
    // The lock is released when `lock` goes, on every path below.
    auto listing = scan_preset_folder(folder);
    if (!listing) return std::unexpected(std::move(listing.error()));

    std::string final_name = sanitize_preset_name(name);
    const std::string folded = detail::fold_to_lower(final_name);
    // Saving "lead" when "Lead" exists replaces that file and returns "Lead", so the two spellings
    // share one file.
    for (const BankEntry& entry : *listing) {
        if (detail::fold_to_lower(entry.stem) == folded) {
            final_name = entry.stem;
            break;
        }
    }
    const rack::PresetDocument document = rack::preset_document_from_rack(final_name, rack);
    // The existing file keeps its letter case; its stem is a file name already.
    auto written = write_preset_file(document, folder / (final_name + std::string(kPresetSuffix)));
    if (!written) return std::unexpected(std::move(written.error()));
    return final_name;
}

std::expected<std::filesystem::path, PresetError> export_preset_file(const std::filesystem::path& destination,
                                                                     std::string_view name,
                                                                     const rack::RackState& rack) {
    return write_preset_file(rack::preset_document_from_rack(name, rack), destination);
}

std::string import_preset_name(std::string_view document_name, const std::filesystem::path& source) {
    if (!detail::is_blank(document_name)) return std::string(document_name);
    const std::string file_name = source.filename().string();
    if (!json::is_valid_utf8(file_name)) return std::string(kImportedVoiceName);
    // The preset suffix is tried first and wins when both fit. A file named just ".json" gives an
    // empty name, which a later save turns into kUntitledName.
    for (const std::string_view suffix : {kPresetSuffix, std::string_view(".json")}) {
        if (file_name.ends_with(suffix)) return file_name.substr(0, file_name.size() - suffix.size());
    }
    return std::string(kImportedVoiceName);
}

std::expected<ImportedPreset, PresetError> read_preset_import(const std::filesystem::path& source) {
    auto document = read_preset_file(source);
    if (!document) return std::unexpected(std::move(document.error()));
    auto rack = rack::rack_from_preset_document(*document);
    if (!rack) return std::unexpected(std::move(rack.error()));
    return ImportedPreset{import_preset_name(document->name, source), *rack};
}

// The source is read and converted before the save starts, so one that does not load leaves the
// bank unchanged. The returned name is the one the bank used, which may differ from the
// document's.
std::expected<ImportedPreset, PresetError> import_preset_file(const std::filesystem::path& source) {
    auto imported = read_preset_import(source);
    if (!imported) return std::unexpected(std::move(imported.error()));
    auto saved = save_preset_to_bank(imported->name, imported->rack);
    if (!saved) return std::unexpected(std::move(saved.error()));
    imported->name = std::move(*saved);
    return imported;
}

}  // namespace sorvint
