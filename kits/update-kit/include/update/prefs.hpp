#pragma once
// The updater's preferences, one compact "updates.json" per product, and the
// folder of saved installers. Every change is a read-modify-write transaction
// under an exclusive lock on "updates.lock" beside it, so that several running
// instances lose no change and claim at most one automatic check a day.
//
// Linux: "updates.json" under $XDG_CONFIG_HOME/quelor-software/<product>/,
// installers under $XDG_DATA_HOME/quelor-software/<product>/updates/.
// Every call blocks the calling thread [any-thread].

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/error.hpp"
#include "update/semver.hpp"

namespace update {

struct Prefs {
    bool automatic = true;        // automatic daily checks enabled
    std::uint64_t last_check = 0;  // Unix seconds at which the last check was claimed
    // The release text handed to the installer helper and not yet confirmed
    // as installed, exactly as its release record gave it.
    std::optional<std::string> pending;

    friend bool operator==(const Prefs&, const Prefs&) = default;
};

// Seconds between two automatic checks.
inline constexpr std::uint64_t kCheckInterval = 86400;

// The path of "updates.json". Error: NoConfigDirectory.
[[nodiscard]] std::expected<std::filesystem::path, Error> update_prefs_path(std::string_view product);

// The record in the file at `path`; the defaults when it or a folder on its
// path does not exist. Errors: Io (the read), Json (the reader's text).
[[nodiscard]] std::expected<Prefs, Error> read_update_prefs(const std::filesystem::path& path);

struct LoadedPrefs {
    Prefs prefs;
    // The pending release that this start found installed and cleared.
    std::optional<Version> confirmed;
};

// Reads the preferences without the lock; when the pending release parses
// and the running `current_version` is not lower, clears it in a transaction
// (only if it is still the same text) and reports it as confirmed.
[[nodiscard]] std::expected<LoadedPrefs, Error> load_update_prefs(std::string_view product,
                                                                  std::string_view current_version);

// Transactions: each returns the record it wrote. Errors: NoConfigDirectory,
// InvalidSettingsDirectory, Io, Json; "updates.json" is then unchanged.
[[nodiscard]] std::expected<Prefs, Error> set_pending_update(std::string_view product, std::string_view version);
// Clears `pending` only when it equals `version` byte for byte.
[[nodiscard]] std::expected<Prefs, Error> clear_pending_update(std::string_view product, std::string_view version);
[[nodiscard]] std::expected<Prefs, Error> set_automatic_checks(std::string_view product, bool enabled);

struct Claim {
    Prefs prefs;
    bool allowed = false;
};

// Decides whether a check may run now and records it: a check by the user
// (`automatic` false) always may and moves `last_check` to now; an automatic
// one may when automatic checks are on and now is before `last_check` or at
// least kCheckInterval after it.
[[nodiscard]] std::expected<Claim, Error> claim_update_check(std::string_view product, bool automatic);

// The folder of saved installers (only computed). Error: NoCacheDirectory.
[[nodiscard]] std::expected<std::filesystem::path, Error> update_cache_dir(std::string_view product);

// Removes the saved installer of `version`; every failure is ignored.
void delete_saved_installer(std::string_view product, const Version& version);

// Whole seconds since 1970-01-01 UTC, rounded down; 0 before 1970.
std::uint64_t unix_time_now();

namespace detail {
// One transaction whose change is `change` (step 6).
[[nodiscard]] std::expected<Prefs, Error> transact_update_prefs(std::string_view product,
                                                                const std::function<void(Prefs&)>& change);
// claim_update_check at the given time.
[[nodiscard]] std::expected<Claim, Error> claim_update_check_at(std::string_view product, bool automatic,
                                                                std::uint64_t now);
// The record as "updates.json" holds it, and its reader.
std::string write_prefs_text(const Prefs& prefs);
[[nodiscard]] std::expected<Prefs, Error> parse_prefs_text(std::string_view text);
}  // namespace detail

}  // namespace update
