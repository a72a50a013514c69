/*
 * Writes output under a temporary name beside its destination and renames it into place once
 * complete. create_output_part_file checks the destination, resolves its directory and exclusively
 * creates a randomly named file there. The caller fills it through part_file_handle, then hands
 * the OutputPartFile to publish_output_file, which syncs, closes, checks again and renames.
 * owns_part_ records who must clean up: while it is set, destroying or reassigning the object
 * deletes the part file.
 */
#include "codec/part_file.hpp"

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system_random.hpp"

namespace codec {

namespace {

using platform::IoError;

constexpr std::uint32_t kMaxNameAttempts = 65536;
// The reseed happens once, after the third taken name, so the fourth comes from a fresh seed; the
// loop still gives up after 65536 names.
constexpr std::uint32_t kAttemptsBeforeReseed = 3;
constexpr std::string_view kPrefix = ".output-";
constexpr std::string_view kSuffix = ".part";
constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

class RandomPartNames final : public detail::PartNameSource {
public:
    RandomPartNames() : random_(platform::system_random_u64()) {}

    std::string next_middle() override {
        // Both bounds are inclusive, hence size() - 1. Six characters out of 62 give about 5.7e10
        // names, such as .output-a3Kq9Z.part.
        std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
        std::string middle(6, ' ');
        for (char& c : middle) c = kNameCharacters[pick(random_)];
        return middle;
    }
    void reseed() override { random_.seed(platform::system_random_u64()); }

private:
    std::mt19937_64 random_;
};

bool has_file_name(const std::filesystem::path& path) {
    const auto name = path.filename();
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

// Without replace, links are not followed, so a link at the destination counts as an existing
// entry by itself. With replace, an absent target passes, while a real folder or a read-only
// target is refused. Runs at creation and again just before the rename, as the destination may
// change while the output is written.
std::expected<void, IoError> check_output_destination(const std::filesystem::path& destination, bool replace) {
    if (!replace) {
        auto entry = platform::look_up_entry(destination, platform::FollowLinks::No);
        if (!entry) return std::unexpected(std::move(entry.error()));
        if (entry->has_value()) return std::unexpected(IoError::other("entity already exists"));
        return {};
    }
    auto followed = platform::look_up_entry(destination, platform::FollowLinks::Yes);
    if (!followed) return std::unexpected(std::move(followed.error()));
    if (!followed->has_value()) return {};
    if ((*followed)->is_directory) {
        // A link to a folder is replaced as a link by the rename.
        auto own = platform::look_up_entry(destination, platform::FollowLinks::No);
        if (!own) return std::unexpected(std::move(own.error()));
        if (own->has_value() && !(*own)->is_symlink) return std::unexpected(IoError::other("is a directory"));
        return {};
    }
    if ((*followed)->read_only) return std::unexpected(IoError::other("permission denied"));
    return {};
}

std::filesystem::path part_file_directory(const std::filesystem::path& destination) {
    const auto parent = destination.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

namespace detail {

std::expected<OutputPartFile, IoError> create_output_part_file(const std::filesystem::path& destination, bool replace,
                                                               PartNameSource& names) {
    if (auto checked = check_output_destination(destination, replace); !checked)
        return std::unexpected(std::move(checked.error()));
    if (!has_file_name(destination)) return std::unexpected(IoError::other("invalid input parameter"));
    auto directory = platform::canonical_path(part_file_directory(destination));
    if (!directory) return std::unexpected(std::move(directory.error()));
    // Only the directory is resolved: the last component is kept as given, so a link there is
    // replaced rather than followed. The part file shares this directory, which keeps the rename
    // within one folder.
    std::filesystem::path resolved = *directory / destination.filename();

    for (std::uint32_t attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        std::string name(kPrefix);
        name += names.next_middle();
        name += kSuffix;
        std::filesystem::path part = *directory / name;
        auto file = platform::ExclusiveFile::create(part);
        if (file) return OutputPartFile(std::move(*file), std::move(resolved), std::move(part), replace);
        if (file.error().kind != platform::ExclusiveFile::CreateError::Kind::NameTaken)
            return std::unexpected(std::move(file.error().io));
        if (attempt == kAttemptsBeforeReseed) names.reseed();
    }
    return std::unexpected(IoError::other("too many temporary files exist"));
}

}  // namespace detail

std::expected<OutputPartFile, IoError> create_output_part_file(const std::filesystem::path& destination,
                                                               bool replace) {
    RandomPartNames names;
    return detail::create_output_part_file(destination, replace, names);
}

OutputPartFile::OutputPartFile(platform::ExclusiveFile file, std::filesystem::path destination,
                               std::filesystem::path part_path, bool replace)
    : file_(std::move(file)),
      destination_(std::move(destination)),
      part_path_(std::move(part_path)),
      replace_(replace),
      owns_part_(true) {}

OutputPartFile::OutputPartFile(OutputPartFile&& other) noexcept
    : file_(std::move(other.file_)),
      destination_(std::move(other.destination_)),
      part_path_(std::move(other.part_path_)),
      replace_(other.replace_),
      owns_part_(std::exchange(other.owns_part_, false)) {}

OutputPartFile& OutputPartFile::operator=(OutputPartFile&& other) noexcept {
    if (this != &other) {
        // The file held so far must go before part_path_ is overwritten, or nothing would remember
        // its name for removal.
        discard();
        file_ = std::move(other.file_);
        destination_ = std::move(other.destination_);
        part_path_ = std::move(other.part_path_);
        replace_ = other.replace_;
        owns_part_ = std::exchange(other.owns_part_, false);
    }
    return *this;
}

OutputPartFile::~OutputPartFile() { discard(); }

// Removes at most once, because the flag is cleared first. close() also runs on moved-from and
// already published objects, so it has to accept a closed handle. A failed removal is ignored, as
// a destructor cannot report it.
void OutputPartFile::discard() noexcept {
    file_.close();
    if (std::exchange(owns_part_, false)) (void)platform::remove_file(part_path_);
}

platform::ExclusiveFile& part_file_handle(OutputPartFile& file) { return file.file_; }

std::expected<void, IoError> publish_output_file(OutputPartFile&& file) {
    OutputPartFile part = std::move(file);  // deletes the part file on every early return
    // Data is synced before the rename, so that after a crash the final name does not stand for
    // contents that were never stored.
    if (auto synced = part.file_.sync(); !synced) return synced;
    part.file_.close();
    if (auto checked = check_output_destination(part.destination_, part.replace_); !checked) return checked;
    // The rename is told again whether it may replace: a file may have appeared since the check
    // above.
    const auto replace = part.replace_ ? platform::ReplaceExisting::Yes : platform::ReplaceExisting::No;
    if (auto moved = platform::rename_file(part.part_path_, part.destination_, replace); !moved) return moved;
    // The name is no longer ours: another writer may take it from now on.
    part.owns_part_ = false;
    // Syncs the folder entry made by the rename. A failure here is reported although the output
    // already stands under its final name.
    return platform::sync_directory(part.destination_.parent_path());
}

}  // namespace codec
