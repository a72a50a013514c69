/*
 * Splits message templates with {name} placeholders into segments and fills them in. The parser
 * accepts every input: braces that form no placeholder are kept as text instead of raising an
 * error. The formatter joins the segments again with values in place of names, while the
 * single-placeholder function skips the parser and works by plain search.
 */
#include "kavri/i18n/message_template.hpp"

namespace kavri {

namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_byte(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

bool is_name(std::string_view text) {
    if (text.empty() || !is_name_start(text.front())) return false;
    for (const char c : text) {
        if (!is_name_byte(c)) return false;
    }
    return true;
}

using Kind = TemplateSegment::Kind;

}  // namespace

// The segments are views into `text`, which must outlive them.
std::vector<TemplateSegment> parse_message_template(std::string_view text) {
    std::vector<TemplateSegment> segments;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '{' || c == '}') {
            // A doubled brace yields a segment of one brace, so "{{" prints as "{".
            if (i + 1 < text.size() && text[i + 1] == c) {
                segments.push_back({Kind::Escaped, text.substr(i, 1), {}});
                i += 2;
                continue;
            }
            if (c == '}' || i + 1 == text.size()) {
                segments.push_back({Kind::Verbatim, text.substr(i, 1), {}});
                i += 1;
                continue;
            }
            const std::size_t j = text.find_first_of("{}", i + 1);
            if (j == std::string_view::npos) {
                segments.push_back({Kind::Verbatim, text.substr(i), {}});
                break;
            }
            // A second opening brace restarts the search: "{a{b}" gives the plain text "{a" and
            // then the placeholder "{b}".
            if (text[j] == '{') {
                segments.push_back({Kind::Verbatim, text.substr(i, j - i), {}});
                i = j;
                continue;
            }
            const std::string_view name = text.substr(i + 1, j - i - 1);
            const std::string_view raw = text.substr(i, j - i + 1);
            // "{}", "{0}" and "{a b}" are not names and keep their braces in the output.
            if (is_name(name)) {
                segments.push_back({Kind::Placeholder, raw, name});
            } else {
                segments.push_back({Kind::Verbatim, raw, {}});
            }
            i = j + 1;
            continue;
        }
        // The current character is no brace, so `end` lies past `i` and the loop moves on.
        const std::size_t end = std::min(text.find_first_of("{}", i), text.size());
        segments.push_back({Kind::Literal, text.substr(i, end - i), {}});
        i = end;
    }
    return segments;
}

std::string format_message(std::string_view message_template, std::span<const MessageArg> args) {
    std::string out;
    out.reserve(message_template.size());
    for (const TemplateSegment& segment : parse_message_template(message_template)) {
        if (segment.kind != Kind::Placeholder) {
            out += segment.text;
            continue;
        }
        const MessageArg* found = nullptr;
        // The first argument with the name wins if there are duplicates.
        for (const MessageArg& arg : args) {
            if (arg.name == segment.name) {
                found = &arg;
                break;
            }
        }
        // A placeholder without an argument stays visible as written, braces included.
        out += found != nullptr ? std::string_view(found->value) : segment.text;
    }
    return out;
}

// Knows nothing of doubled braces: with n = 5, "{{n}}" becomes "{5}", where format_message gives
// "{n}".
std::string fill_placeholder(std::string_view message_template, std::string_view name, std::string_view value) {
    std::string pattern;
    pattern.reserve(name.size() + 2);
    pattern += '{';
    pattern += name;
    pattern += '}';
    std::string out;
    out.reserve(message_template.size());
    std::size_t from = 0;
    for (std::size_t at = message_template.find(pattern); at != std::string_view::npos;
         at = message_template.find(pattern, from)) {
        out += message_template.substr(from, at - from);
        out += value;
        // Continues after the placeholder in the template, so an inserted value that itself
        // contains the pattern is not replaced again.
        from = at + pattern.size();
    }
    out += message_template.substr(from);
    return out;
}

}  // namespace kavri
