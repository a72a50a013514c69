#pragma once
// Message templates with named placeholders: "{start}–{end} of {total}".
// "{{" and "}}" stand for one brace; anything else that is not a placeholder
// is shown exactly as written.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavri {

// A named argument: fills every "{name}" of a template with `value`.
struct MessageArg {
    std::string_view name;
    std::string value;  // already formatted by the caller
};

// One parsed piece of a template, borrowing the template's bytes.
struct TemplateSegment {
    enum class Kind : unsigned char {
        Literal,      // a run of text without braces
        Escaped,      // one brace, from "{{" or "}}"
        Placeholder,  // "{name}"
        Verbatim,     // looked like a placeholder but is not one; copied unchanged
    };
    Kind kind = Kind::Literal;
    std::string_view text;  // the literal or verbatim bytes, the escaped brace, or a placeholder's whole "{name}"
    std::string_view name;  // a placeholder's name; empty for the other kinds

    bool operator==(const TemplateSegment&) const = default;
};

// The segments of `message_template`, left to right. Never fails.
std::vector<TemplateSegment> parse_message_template(std::string_view message_template);

// The template with each placeholder filled by the first argument of its
// name; a placeholder without one keeps its "{name}" text. Values are not
// parsed again.
std::string format_message(std::string_view message_template, std::span<const MessageArg> args);

// Plain substitution: every "{name}" replaced by `value`; "{{" means nothing here.
std::string fill_placeholder(std::string_view message_template, std::string_view name, std::string_view value);

}  // namespace kavri
