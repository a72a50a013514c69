#pragma once
// Preferences kept across runs: a JSON object file of key → value. Read once
// when opened; written only by save(), atomically (a unique temporary file
// beside it, flushed, then renamed over it).
//
// [UI thread]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.hpp"

namespace kavri {

// The largest preferences file read.
inline constexpr std::uint64_t kMaxPersistedStoreBytes = 1u << 20;

class PersistedStore {
public:
    // Reads `path`. A missing file is an empty store; an unreadable one, or
    // one that is not a JSON object, is reported on standard error, reads as
    // empty and is replaced at the next save.
    static PersistedStore open(std::filesystem::path path);

    PersistedStore(PersistedStore&&) noexcept;
    PersistedStore& operator=(PersistedStore&&) noexcept;
    ~PersistedStore();

    const std::filesystem::path& path() const { return path_; }

    // A value of another JSON type than asked reads as none, for that key alone.
    std::optional<bool> get_bool(std::string_view key) const;
    std::optional<std::int64_t> get_integer(std::string_view key) const;
    std::optional<double> get_number(std::string_view key) const;
    std::optional<std::string> get_string(std::string_view key) const;
    // None unless every element is a string.
    std::optional<std::vector<std::string>> get_string_list(std::string_view key) const;

    void set_bool(std::string_view key, bool value);
    void set_integer(std::string_view key, std::int64_t value);
    void set_number(std::string_view key, double value);  // non-finite values are not stored
    void set_string(std::string_view key, std::string_view value);
    void set_string_list(std::string_view key, const std::vector<std::string>& value);
    void remove(std::string_view key);

    // The file's bytes as save() writes them: keys in insertion order, two-space indents.
    std::string serialized() const;

    // Writes the file, creating its folder and parents first. Errors: the
    // I/O failure; the old file is then untouched.
    [[nodiscard]] std::expected<void, platform::IoError> save() const;

private:
    struct Values;
    explicit PersistedStore(std::filesystem::path path);

    std::filesystem::path path_;
    std::unique_ptr<Values> values_;
};

}  // namespace kavri
