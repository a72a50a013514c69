#pragma once
// The plug-in's per-user data folder and the one file writer every file of
// the plug-in goes through. Every function is [any-thread] and may block on
// the disk; none runs on the audio thread.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"
#include "rack/domain/preset/preset_error.hpp"

namespace sorvint {

using rack::PresetError;

// Environment variable that moves the base of the data folder; only a value
// that begins with "/" counts.
inline constexpr const char* kDataHomeVariable = "SORVINT_DATA_HOME";
// The I/O message of a write when no per-user base folder can be found.
inline constexpr std::string_view kNoDataFolder = "no per-user data folder";

// base / "Quelor Software" / "Sorvint", base being SORVINT_DATA_HOME when it
// is absolute, else the roaming configuration folder. None when neither
// exists: reads then find nothing and writes fail. Resolved on every call;
// nothing is created.
std::optional<std::filesystem::path> data_dir();

// The folder names below the base, as the errors name them when there is no base.
std::filesystem::path data_dir_relative();

// Why an I/O operation on `target` failed, in words a user can act on: the
// part of its path that is a file, the folder it may not write in, a full or
// read-only disk; otherwise the system's text. The paths named are looked
// at after the failure.
std::string io_failure_cause(const std::filesystem::path& target, const platform::IoError& io);

// Creates `folder` and every missing parent; an existing folder passes.
// Error: I/O "create" naming `folder`, with io_failure_cause's text.
[[nodiscard]] std::expected<void, PresetError> ensure_folder(const std::filesystem::path& folder);

// Replaces the file at `destination` with `bytes`: its folder is created, the
// bytes go to a new file with a unique name beside it ("<name less its
// extension>.<16 hex digits>.writing"), are flushed, and the file is renamed
// over the destination and the folder flushed. Errors: I/O "create" for the
// folder; I/O "save" naming the destination, after which the temporary file
// is gone and an earlier file at the destination is unchanged; both with
// io_failure_cause's text.
[[nodiscard]] std::expected<void, PresetError> write_file_atomically(const std::filesystem::path& destination,
                                                                     std::span<const std::byte> bytes);
[[nodiscard]] std::expected<void, PresetError> write_file_atomically(const std::filesystem::path& destination,
                                                                     std::string_view text);

namespace detail {
// The rule of data_dir over a given SORVINT_DATA_HOME value and roaming folder (none: not there).
std::optional<std::filesystem::path> data_dir_of(const std::optional<std::string>& data_home,
                                                 const std::optional<std::filesystem::path>& roaming);
// The temporary name of a write to a file named `file_name`, with `random` as its middle.
std::string temporary_file_name(std::string_view file_name, std::uint64_t random);
}  // namespace detail

}  // namespace sorvint
