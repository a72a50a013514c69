#pragma once
// An operating-system I/O failure as a value.

#include <string>

namespace platform {

struct IoError {
    enum class Kind { Os, Other };

    Kind kind = Kind::Other;
    int os_code = 0;    // errno for Kind::Os, 0 otherwise
    std::string text;   // what failed; for Kind::Other the whole message

    // Kind::Other with a fixed message.
    static IoError other(std::string text);
    // Kind::Os from errno and the operation that failed ("opening the project bundle").
    static IoError from_errno(int os_code, std::string operation);

    // Other: the text. Os: "I/O error while <operation>: <system text>".
    std::string message() const;
    // Without the operation: Other, the text; Os, the system's description of the code.
    std::string system_text() const;
};

}  // namespace platform
