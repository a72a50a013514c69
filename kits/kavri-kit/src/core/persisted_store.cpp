/*
 * Keeps preferences as one JSON object in memory, backed by a file. open reads the file and falls
 * back to an empty store; getters and setters then work on memory alone, and nothing reaches the
 * disk before save. A getter answers only when the stored value has the type asked for. save
 * writes a temporary file beside the target and renames it over, so a failed write leaves the old
 * preferences in place.
 */
#include "kavri/persisted_store.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <span>

#include "platform/atomic_file.hpp"
#include "platform/bounded_read.hpp"
#include "platform/folder.hpp"
#include "platform/process.hpp"
#include "platform/system_random.hpp"

namespace kavri {

// Defined here so that the JSON library stays out of the class's declaration. The ordered object
// keeps keys in the order they were added, so saving does not reshuffle the file.
struct PersistedStore::Values {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
};

PersistedStore::PersistedStore(std::filesystem::path path)
    : path_(std::move(path)), values_(std::make_unique<Values>()) {}
// The special members are defaulted here because unique_ptr needs the complete Values to delete
// it. A moved-from store has no Values and must not be read or set until it is assigned again.
PersistedStore::PersistedStore(PersistedStore&&) noexcept = default;
PersistedStore& PersistedStore::operator=(PersistedStore&&) noexcept = default;
PersistedStore::~PersistedStore() = default;

PersistedStore PersistedStore::open(std::filesystem::path path) {
    PersistedStore store(std::move(path));
    const auto where = platform::utf8_lossy(store.path_.string());
    auto bytes = platform::read_bounded_file(store.path_, kMaxPersistedStoreBytes);
    if (!bytes) {
        // A file that does not exist yet is the normal first start and gives no message; other
        // read errors are reported.
        const bool missing = bytes.error().kind == platform::BoundedReadError::Kind::Io &&
                             bytes.error().io.kind == platform::IoError::Kind::Os && bytes.error().io.os_code == ENOENT;
        if (!missing) {
            platform::write_stderr_line(
                fmt::format("preferences '{}' could not be read and start empty: {}", where, bytes.error().io.message()));
        }
        return store;
    }
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and is handled like a wrong top-level type.
    auto parsed = nlohmann::ordered_json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        platform::write_stderr_line(
            fmt::format("preferences '{}' are not a JSON object and start empty; the next save replaces them", where));
        return store;
    }
    store.values_->object = std::move(parsed);
    return store;
}

namespace {

const nlohmann::ordered_json* find(const nlohmann::ordered_json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::optional<bool> PersistedStore::get_bool(std::string_view key) const {
    const auto* v = find(values_->object, key);
    return v != nullptr && v->is_boolean() ? std::optional<bool>(v->get<bool>()) : std::nullopt;
}

std::optional<std::int64_t> PersistedStore::get_integer(std::string_view key) const {
    const auto* v = find(values_->object, key);
    if (v == nullptr || !v->is_number_integer()) {
        return std::nullopt;
    }
    // JSON integers may exceed the signed range: 9223372036854775808 would turn negative in the
    // conversion, so it counts as absent.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return v->get<std::int64_t>();
}

std::optional<double> PersistedStore::get_number(std::string_view key) const {
    const auto* v = find(values_->object, key);
    // Integers are accepted here too, so a stored 3 reads as 3.0, while get_integer refuses a
    // stored 3.0.
    return v != nullptr && v->is_number() ? std::optional<double>(v->get<double>()) : std::nullopt;
}

std::optional<std::string> PersistedStore::get_string(std::string_view key) const {
    const auto* v = find(values_->object, key);
    return v != nullptr && v->is_string() ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
}

std::optional<std::vector<std::string>> PersistedStore::get_string_list(std::string_view key) const {
    const auto* v = find(values_->object, key);
    if (v == nullptr || !v->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> list;
    for (const auto& item : *v) {
        if (!item.is_string()) {
            // One item of another type voids the whole list: ["a", 1] gives no value, whereas []
            // gives an empty list.
            return std::nullopt;
        }
        list.push_back(item.get<std::string>());
    }
    return list;
}

void PersistedStore::set_bool(std::string_view key, bool value) { values_->object[std::string(key)] = value; }
void PersistedStore::set_integer(std::string_view key, std::int64_t value) { values_->object[std::string(key)] = value; }
void PersistedStore::set_number(std::string_view key, double value) {
    // JSON has no infinity or NaN; such a value is ignored and the key keeps what it had.
    if (std::isfinite(value)) {
        values_->object[std::string(key)] = value;
    }
}
void PersistedStore::set_string(std::string_view key, std::string_view value) {
    values_->object[std::string(key)] = std::string(value);
}
void PersistedStore::set_string_list(std::string_view key, const std::vector<std::string>& value) {
    values_->object[std::string(key)] = value;
}
void PersistedStore::remove(std::string_view key) { values_->object.erase(std::string(key)); }

std::string PersistedStore::serialized() const {
    // Invalid UTF-8 in a stored text is written as U+FFFD rather than failing the save.
    return values_->object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The order is what protects the file: write, sync, close, rename, then sync the folder. Each step
// runs only if the needed ones before it succeeded, and an error leaves through the return value.
std::expected<void, platform::IoError> PersistedStore::save() const {
    const std::string text = serialized();
    const auto folder = path_.parent_path();
    if (!folder.empty()) {
        if (auto made = platform::create_folders(folder); !made) {
            return std::unexpected(made.error());
        }
    }
    std::filesystem::path temporary;
    std::optional<platform::ExclusiveFile> file;
    // Only a taken name is worth another random suffix; other errors would repeat and are returned
    // at once.
    for (int attempt = 0; attempt < 8 && !file; ++attempt) {
        temporary = path_;
        // Appended to the full target path, so both files lie in the same folder and the rename
        // need not cross file systems.
        temporary += fmt::format(".tmp-{:016x}", platform::system_random_u64());
        auto created = platform::ExclusiveFile::create(temporary);
        if (created) {
            file.emplace(std::move(*created));
        } else if (created.error().kind != platform::ExclusiveFile::CreateError::Kind::NameTaken) {
            return std::unexpected(created.error().io);
        }
    }
    if (!file) {
        return std::unexpected(platform::IoError::other("no free temporary name beside the preferences file"));
    }
    const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    auto written = file->write_at(0, bytes);
    if (written) {
        // Synced before the rename, or a crash could leave the final name pointing at data that
        // never reached the disk.
        written = file->sync();
    }
    // Closed after a failed write as well, so that the file can be renamed or removed by name on
    // platforms that refuse this for open files.
    file->close();
    if (written) {
        written = platform::rename_file(temporary, path_, platform::ReplaceExisting::Yes);
    }
    if (!written) {
        (void)platform::remove_file(temporary);
        return std::unexpected(written.error());
    }
    // Makes the rename itself durable. Its result is dropped because the new file is already in
    // place by then.
    if (!folder.empty()) {
        (void)platform::sync_directory(folder);
    }
    return {};
}

}  // namespace kavri
