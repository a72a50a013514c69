#include "sorvint/state/data_folder.hpp"

#include <fmt/format.h>

#include <string>

#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "platform/folder.hpp"
#include "platform/known_folders.hpp"
#include "platform/system_random.hpp"

namespace sorvint {

namespace {

using rack::IoOperation;

PresetError save_error(const std::filesystem::path& destination, const platform::IoError& io) {
    return PresetError::io(IoOperation::Save, destination.string(), io.system_text());
}

}  // namespace

std::filesystem::path data_dir_relative() { return std::filesystem::path("Quelor Software") / "Sorvint"; }

std::optional<std::filesystem::path> data_dir() {
    const auto home = platform::environment_variable(kDataHomeVariable);
    if (home && !home->empty() && home->front() == '/') return detail::data_dir_of(home, std::nullopt);
    return detail::data_dir_of(home, platform::roaming_data_folder());
}

std::expected<void, PresetError> ensure_folder(const std::filesystem::path& folder) {
    if (auto made = platform::create_folders(folder); !made) {
        return std::unexpected(PresetError::io(IoOperation::Create, folder.string(), made.error().system_text()));
    }
    return {};
}

namespace detail {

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
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? file_name : file_name.substr(0, dot);
    return fmt::format("{}.{:016x}.writing", stem, random);
}

}  // namespace detail

std::expected<void, PresetError> write_file_atomically(const std::filesystem::path& destination,
                                                       std::span<const std::byte> bytes) {
    std::filesystem::path folder = destination.parent_path();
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

    const auto fail = [&](const platform::IoError& io) -> std::expected<void, PresetError> {
        file->close();
        (void)platform::remove_file(temporary);
        return std::unexpected(save_error(destination, io));
    };
    if (auto written = file->write_at(0, bytes); !written) return fail(written.error());
    if (auto synced = file->sync(); !synced) return fail(synced.error());
    file->close();
    if (auto moved = platform::rename_file(temporary, destination, platform::ReplaceExisting::Yes); !moved) {
        return fail(moved.error());
    }
    if (auto synced = platform::sync_directory(folder); !synced) return std::unexpected(save_error(destination, synced.error()));
    return {};
}

std::expected<void, PresetError> write_file_atomically(const std::filesystem::path& destination, std::string_view text) {
    return write_file_atomically(destination, std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace sorvint
