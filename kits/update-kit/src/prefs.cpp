/*
 * Keeps each product's update preferences in a JSON file and works out where its installers are
 * saved. Plain reads take no lock; every change goes through transact_update_prefs, which locks,
 * reads the record afresh, applies a callback and replaces the file. The setters, the check claim
 * and the clearing of an installed release differ only in that callback. A decision based on an
 * earlier unlocked read must therefore be tested again inside it.
 */
#include "update/prefs.hpp"

#include <cerrno>
#include <chrono>

#include "json/json.hpp"
#include "platform/bounded_read.hpp"
#include "platform/folder.hpp"
#include "platform/known_folders.hpp"
#include "platform/local_data_folder.hpp"
#include "platform/save_lock.hpp"
#include "temporary_file.hpp"
#include "update/release/platform.hpp"

namespace update {

namespace {

constexpr std::string_view kVendorFolder = "quelor-software";
// "updates.json" holds three small values; anything far larger is not ours.
constexpr std::uint64_t kMaxPrefsBytes = 1 << 20;

// `pending`: a string, or null for none; absent (also from the positional
// form) reads as none.
std::expected<std::optional<std::string>, json::Error> read_pending(json::Value v) {
    if (v.is_null()) return std::optional<std::string>();
    auto text = json::read_string(v);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}
void write_pending(json::Writer& w, const std::optional<std::string>& pending) { w.value(pending); }

// One description serves both reader and writer, so the member names cannot drift apart between
// them.
constexpr auto kPrefsRecord = json::record<Prefs>(
    "Prefs", json::Extra::Skip, json::required("automatic", &Prefs::automatic),
    json::required("last_check", &Prefs::last_check),
    json::defaulted("pending", &Prefs::pending, json::codec(read_pending, write_pending)));

std::expected<void, Error> write_prefs_file(const std::filesystem::path& path, const Prefs& prefs) {
    // Created in the target's own folder, because a rename replaces a file in one step only within
    // one file system.
    auto file = detail::TemporaryFile::create(path.parent_path());
    if (!file) return std::unexpected(std::move(file.error()));
    const std::string text = detail::write_prefs_text(prefs);
    if (auto written = file->write(std::as_bytes(std::span(text))); !written) return written;
    // Flushed before it takes the final name, so that a crash does not leave "updates.json" naming
    // data that never reached the disk.
    if (auto synced = file->sync(); !synced) return synced;
    return file->persist(path);
}

}  // namespace

namespace detail {

std::string write_prefs_text(const Prefs& prefs) {
    // Only strings and numbers: the compact writer cannot fail here.
    return json::write_string(json::Style::Compact, [&](json::Writer& w) { kPrefsRecord.write(w, prefs); })
        .value_or(std::string());
}

std::expected<Prefs, Error> parse_prefs_text(std::string_view text) {
    auto prefs = json::read_text(text, [](json::Value v) { return kPrefsRecord.read(v); });
    if (!prefs) return std::unexpected(Error{Error::Kind::Json, prefs.error().message()});
    return *prefs;
}

std::expected<Prefs, Error> transact_update_prefs(std::string_view product,
                                                  const std::function<void(Prefs&)>& change) {
    auto path = update_prefs_path(product);
    if (!path) return std::unexpected(std::move(path.error()));
    const std::filesystem::path folder = path->parent_path();
    // A bare file name has an empty parent and a root is its own parent; neither gives a folder
    // for the lock and the temporary file.
    if (folder.empty() || folder == *path) return std::unexpected(Error::fixed(Error::Kind::InvalidSettingsDirectory));
    // The folder must exist before the lock is taken, since the lock file lives in it; on a first
    // run this creates it.
    if (auto made = platform::create_folders(folder); !made) return std::unexpected(Error::io(made.error().message()));
    // Has to cover the read, the change and the write together: with a gap between them, two
    // instances could start from the same record and the later write would undo the earlier one.
    auto lock = platform::SaveLock::take(folder / "updates.lock", platform::LockWait::Yes);
    if (!lock) return std::unexpected(Error::io(lock.error().io.message()));
    auto prefs = read_update_prefs(*path);
    // An unreadable or malformed record ends the transaction before the write, so it is not
    // replaced by defaults. A missing file reads as defaults and is created below.
    if (!prefs) return prefs;
    change(*prefs);
    if (auto written = write_prefs_file(*path, *prefs); !written) return std::unexpected(std::move(written.error()));
    return prefs;
}

std::expected<Claim, Error> claim_update_check_at(std::string_view product, bool automatic, std::uint64_t now) {
    bool allowed = false;
    // The callback runs before the transaction returns, so `allowed` is settled when it is read
    // below. If the write fails, the error is returned instead, and no check is granted without
    // having been recorded.
    auto prefs = transact_update_prefs(product, [&](Prefs& p) {
        // Testing `now < p.last_check` first keeps the unsigned subtraction from wrapping and lets
        // checks go on after the clock was set back. With `last_check` 1,000,000, an automatic
        // check at 1,086,399 is refused (86,399 seconds) and one at 1,086,400 is allowed.
        allowed = !automatic || (p.automatic && (now < p.last_check || now - p.last_check >= kCheckInterval));
        if (allowed) p.last_check = now;
    });
    if (!prefs) return std::unexpected(std::move(prefs.error()));
    return Claim{std::move(*prefs), allowed};
}

}  // namespace detail

std::expected<std::filesystem::path, Error> update_prefs_path(std::string_view product) {
    const auto roaming = platform::roaming_data_folder();
    if (!roaming) return std::unexpected(Error::fixed(Error::Kind::NoConfigDirectory));
    return *roaming / kVendorFolder / product / "updates.json";
}

std::expected<Prefs, Error> read_update_prefs(const std::filesystem::path& path) {
    auto bytes = platform::read_bounded_file(path, kMaxPrefsBytes);
    if (!bytes) {
        const auto& io = bytes.error().io;
        // Only a missing file or folder counts as a first run. Other failures, such as denied
        // access, must stay errors, or a transaction would write defaults over an existing record.
        if (io.kind == platform::IoError::Kind::Os && io.os_code == ENOENT) return Prefs{};
        return std::unexpected(Error::io(io.message()));
    }
    return detail::parse_prefs_text(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::expected<LoadedPrefs, Error> load_update_prefs(std::string_view product, std::string_view current_version) {
    auto path = update_prefs_path(product);
    if (!path) return std::unexpected(std::move(path.error()));
    auto read = read_update_prefs(*path);
    if (!read) return std::unexpected(std::move(read.error()));
    const auto pending = read->pending ? parse_version(*read->pending) : std::nullopt;
    const auto current = parse_version(current_version);
    // An equal version counts as installed: with 1.4.0 pending, a running 1.4.0 or 1.5.0 goes on
    // to clear it, while 1.3.9 returns the record as read. A text that does not parse also stays
    // pending.
    if (!pending || !current || compare_versions(*current, *pending) < 0) return LoadedPrefs{std::move(*read), {}};

    bool cleared = false;
    auto prefs = detail::transact_update_prefs(product, [&](Prefs& p) {
        // The first read held no lock, so another instance may have stored a different release
        // since; that one is kept and nothing is reported as confirmed.
        if (p.pending == read->pending) {
            p.pending.reset();
            cleared = true;
        }
    });
    if (!prefs) return std::unexpected(std::move(prefs.error()));
    // Returns the record as the transaction wrote it, including changes other instances made after
    // the first read.
    return LoadedPrefs{std::move(*prefs), cleared ? pending : std::nullopt};
}

std::expected<Prefs, Error> set_pending_update(std::string_view product, std::string_view version) {
    return detail::transact_update_prefs(product, [&](Prefs& p) { p.pending = std::string(version); });
}

std::expected<Prefs, Error> clear_pending_update(std::string_view product, std::string_view version) {
    return detail::transact_update_prefs(product, [&](Prefs& p) {
        // An empty `pending` equals no text, so the record is then written back with the same
        // values.
        if (p.pending == version) p.pending.reset();
    });
}

std::expected<Prefs, Error> set_automatic_checks(std::string_view product, bool enabled) {
    return detail::transact_update_prefs(product, [&](Prefs& p) { p.automatic = enabled; });
}

std::expected<Claim, Error> claim_update_check(std::string_view product, bool automatic) {
    return detail::claim_update_check_at(product, automatic, unix_time_now());
}

std::expected<std::filesystem::path, Error> update_cache_dir(std::string_view product) {
    const auto local = platform::local_data_folder();
    if (!local) return std::unexpected(Error::fixed(Error::Kind::NoCacheDirectory));
    return *local / kVendorFolder / product / "updates";
}

// Rebuilds the file name from the parsed version and this build's platform row: product "app" at
// 1.2.3 on Linux gives "app-1.2.3-linux-x64.AppImage".
void delete_saved_installer(std::string_view product, const Version& version) {
    const auto folder = update_cache_dir(product);
    if (!folder) return;
    (void)platform::remove_file(
        *folder / installer_file_name(product, version_text(version), release_platform(kBuildPlatformRow)));
}

std::uint64_t unix_time_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A negative count cast to unsigned would become a huge time, so anything before 1970 is held
    // at 0.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace update
