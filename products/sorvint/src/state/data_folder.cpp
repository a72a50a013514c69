/*
 * Finds the product's data folder, creates folders and replaces files so that a reader of the
 * destination sees the old content or the new, not a partial write. The folder comes from an
 * absolute path in an environment variable or else from the platform's roaming folder. A write
 * goes to a randomly named temporary file beside the destination, which is synced and then renamed
 * over it. System errors on the way pass through one function that turns them into a readable
 * cause.
 */
#include "sorvint/state/data_folder.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "platform/folder.hpp"
#include "platform/known_folders.hpp"
#include "platform/system_random.hpp"

namespace sorvint {

namespace {

using rack::IoOperation;

// Names the destination even when the failing call was on the temporary file, whose name would
// mean nothing to the user.
PresetError save_error(const std::filesystem::path& destination, const platform::IoError& io) {
    return PresetError::io(IoOperation::Save, destination.string(), io_failure_cause(destination, io));
}

// The texts of io_failure_cause; the paths go between the quotation marks.
constexpr std::string_view kPartIsAFile = "“{}” is a file, not a folder";
constexpr std::string_view kNoWritePermission = "no permission to write in “{}”";
constexpr std::string_view kDiskFull = "the disk is full";
constexpr std::string_view kDiskReadOnly = "the disk is read-only";

// The first prefix of `path`, from the top down, at which `stop` holds.
template <class Stop>
std::optional<std::filesystem::path> first_prefix(const std::filesystem::path& path, Stop&& stop) {
    // For /a/b/c the prefixes tried are /, /a, /a/b and /a/b/c.
    std::filesystem::path prefix;
    for (const auto& part : path) {
        prefix /= part;
        if (stop(prefix)) return prefix;
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path data_dir_relative() { return std::filesystem::path("Quelor Software") / "Sorvint"; }

std::optional<std::filesystem::path> data_dir() {
    const auto home = platform::environment_variable(kDataHomeVariable);
    // The platform's folder is looked up only when the variable holds no absolute path.
    if (home && !home->empty() && home->front() == '/') return detail::data_dir_of(home, std::nullopt);
    return detail::data_dir_of(home, platform::roaming_data_folder());
}

std::string io_failure_cause(const std::filesystem::path& target, const platform::IoError& io) {
    // os_code is read only for errors of kind Os; the rest keep the system's text.
    if (io.kind != platform::IoError::Kind::Os) return io.system_text();
    switch (io.os_code) {
        case ENOTDIR:
        case EEXIST:
            // If /a/b is a file and the target is /a/b/c, the walk stops at /a/b and the message
            // names it. When no such part is found, the system's text is used.
            if (const auto file = first_prefix(target, [](const std::filesystem::path& p) {
                    return platform::path_kind(p) == platform::PathKind::Other;
                })) {
                return fmt::format(fmt::runtime(kPartIsAFile), file->string());
            }
            break;
        case EACCES:
        case EPERM: {
            // The deepest folder of the path that is there: the one written in.
            std::optional<std::filesystem::path> deepest;
            (void)first_prefix(target, [&](const std::filesystem::path& p) {
                // Stopping at the first prefix that is not a folder leaves the last folder before
                // it in deepest: with /a present and /a/b missing, that is /a.
                if (platform::path_kind(p) != platform::PathKind::Folder) return true;
                deepest = p;
                return false;
            });
            if (deepest) return fmt::format(fmt::runtime(kNoWritePermission), deepest->string());
            break;
        }
        case ENOSPC:
        case EDQUOT:
            return std::string(kDiskFull);
        case EROFS:
            return std::string(kDiskReadOnly);
        default:
            break;
    }
    return io.system_text();
}

std::expected<void, PresetError> ensure_folder(const std::filesystem::path& folder) {
    if (auto made = platform::create_folders(folder); !made) {
        return std::unexpected(
            PresetError::io(IoOperation::Create, folder.string(), io_failure_cause(folder, made.error())));
    }
    return {};
}

namespace detail {

// Takes both sources as arguments and reads no environment itself. A value of "/data" wins over
// the roaming folder, "data" is ignored as relative, and with no usable source the result is
// nullopt.
std::optional<std::filesystem::path> data_dir_of(const std::optional<std::string>& data_home,
                                                 const std::optional<std::filesystem::path>& roaming) {
    // Only an absolute value moves the base; the maker and product folders are appended in every case.
    if (data_home && !data_home->empty() && data_home->front() == '/') {
        return std::filesystem::path(*data_home) / data_dir_relative();
    }
    if (!roaming) return std::nullopt;
    return *roaming / data_dir_relative();
}

std::string temporary_file_name(std::string_view file_name, std::uint64_t random) {
    // The extension is what follows the last dot, unless that dot opens the name.
    const std::size_t dot = file_name.rfind('.');
    // "Lead.json" with random 255 gives "Lead.00000000000000ff.writing". "a.b.json" keeps "a.b",
    // and ".json" is kept whole.
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? file_name : file_name.substr(0, dot);
    return fmt::format("{}.{:016x}.writing", stem, random);
}

}  // namespace detail

// On any failure before the rename succeeds, the destination keeps what it had.
std::expected<void, PresetError> write_file_atomically(const std::filesystem::path& destination,
                                                       std::span<const std::byte> bytes) {
    std::filesystem::path folder = destination.parent_path();
    // A bare file name has no parent path, so the current folder stands in for it.
    if (folder.empty()) folder = ".";
    if (auto made = ensure_folder(folder); !made) return made;

    const std::string file_name = destination.filename().string();
    std::optional<platform::ExclusiveFile> file;
    std::filesystem::path temporary;
    // A taken name is another writer's: draw another middle.
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temporary = folder / detail::temporary_file_name(file_name, platform::system_random_u64());
        auto created = platform::ExclusiveFile::create(temporary);
        if (created) {
            file.emplace(std::move(*created));
        } else if (created.error().kind == platform::ExclusiveFile::CreateError::Kind::Io) {
            return std::unexpected(save_error(destination, created.error().io));
        }
    }
    if (!file) return std::unexpected(PresetError::io(IoOperation::Save, destination.string(), "no free temporary name"));

    // Closes the file before removing it. The result of the removal is ignored, so the caller
    // learns of the error that stopped the write.
    const auto fail = [&](const platform::IoError& io) -> std::expected<void, PresetError> {
        file->close();
        (void)platform::remove_file(temporary);
        return std::unexpected(save_error(destination, io));
    };
    if (auto written = file->write_at(0, bytes); !written) return fail(written.error());
    // Synced before the rename, otherwise a crash could leave the destination's name on data that
    // never reached the disk.
    if (auto synced = file->sync(); !synced) return fail(synced.error());
    file->close();
    // The temporary file is in the destination's own folder, so this is a rename within one folder
    // rather than a copy.
    if (auto moved = platform::rename_file(temporary, destination, platform::ReplaceExisting::Yes); !moved) {
        return fail(moved.error());
    }
    // Makes the rename itself durable. The temporary name no longer exists at this point, so fail
    // is not used, and an error is returned with the new content already in place.
    if (auto synced = platform::sync_directory(folder); !synced) return std::unexpected(save_error(destination, synced.error()));
    return {};
}

std::expected<void, PresetError> write_file_atomically(const std::filesystem::path& destination, std::string_view text) {
    return write_file_atomically(destination, std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace sorvint
