/*
 * Carries failures as either an OS code with the operation under way, or as plain text that is
 * handed back unchanged.
 */
#include "platform/io_error.hpp"

#include <fmt/format.h>

#include <cstring>
#include <system_error>

namespace platform {

IoError IoError::other(std::string text) { return IoError{Kind::Other, 0, std::move(text)}; }

IoError IoError::from_errno(int os_code, std::string operation) {
    return IoError{Kind::Os, os_code, std::move(operation)};
}

std::string IoError::message() const {
    if (kind == Kind::Other) return text;
    // ENOENT while "creating a pipe" reads "I/O error while creating a pipe: No such file or
    // directory".
    return fmt::format("I/O error while {}: {}", text, system_text());
}

std::string IoError::system_text() const {
    if (kind == Kind::Other) return text;
    return std::generic_category().message(os_code);
}

}  // namespace platform
