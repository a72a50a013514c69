#pragma once
// The editor's status line: an English text of the product catalogue, a
// template when it has placeholders, and their values. The views show it in
// the active language; a text the catalogue lacks (an error's message) is
// shown as written. [editor-thread]

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavri/i18n/message_template.hpp"

namespace sorvint {

inline constexpr std::string_view kHostedStatus = "Hosted by your DAW";
// The status line's default when the editor knows its host ({host}: its name).
inline constexpr std::string_view kHostedByStatus = "Hosted by {host}";

struct StatusLine {
    std::string text{kHostedStatus};
    std::vector<kavri::MessageArg> args;  // names are literals of the program

    StatusLine() = default;
    // A text without placeholders, shown as the catalogue has it.
    StatusLine(std::string plain) : text(std::move(plain)) {}
    StatusLine(std::string_view plain) : text(plain) {}
    StatusLine(const char* plain) : text(plain) {}
    StatusLine(std::string_view text_template, std::vector<kavri::MessageArg> values)
        : text(text_template), args(std::move(values)) {}

    // The line in English, its placeholders filled.
    std::string english() const { return kavri::format_message(text, args); }
    friend bool operator==(const StatusLine& line, std::string_view english) { return line.english() == english; }
};

}  // namespace sorvint
