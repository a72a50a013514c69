/*
 * Reads one stored file whole through the bounded reader and sorts the outcome three ways: the
 * text, an empty optional when nothing is at the path, or a PresetError for a failed, refused,
 * oversized or ill-formed file.
 */
#include "state/outside_file.hpp"

#include <cerrno>

#include "json/writer.hpp"
#include "platform/bounded_read.hpp"

namespace sorvint::detail {

std::expected<std::optional<std::string>, rack::PresetError> read_stored_text(const std::filesystem::path& path) {
    using rack::IoOperation;
    using rack::PresetError;
    auto bytes = platform::read_bounded_file(path, kMaxStoredFileBytes);
    if (!bytes) {
        const auto& error = bytes.error();
        switch (error.kind) {
            case platform::BoundedReadError::Kind::Io:
                // A missing file is an ordinary result here and the caller decides: settings_load
                // takes defaults, read_preset_file reports an error.
                if (error.io.os_code == ENOENT) return std::optional<std::string>{};
                return std::unexpected(PresetError::io(IoOperation::Read, path.string(), error.io.system_text()));
            case platform::BoundedReadError::Kind::NotRegularFile:
                return std::unexpected(PresetError::io(IoOperation::Read, path.string(), "not a regular file"));
            case platform::BoundedReadError::Kind::TooLarge:
                return std::unexpected(PresetError::io(IoOperation::Read, path.string(), "file is larger than 1 MiB"));
        }
    }
    std::string text(bytes->begin(), bytes->end());
    // Checked once here, so the parsers that follow get valid UTF-8.
    if (!json::is_valid_utf8(text)) {
        return std::unexpected(PresetError::io(IoOperation::Read, path.string(), "the file is not valid UTF-8"));
    }
    return std::optional<std::string>(std::move(text));
}

}  // namespace sorvint::detail
