/*
 * Writes JSON as a stream of calls, in compact or indented style. Each value or key first goes
 * through before_value(), which uses the stack of open levels to place commas, line breaks and
 * indentation. Calls must be properly nested: a key before each value in an object, and an end for
 * each begin. Problems with the data do not stop the output; the first one is kept, null is
 * written in its place, and status() reports it.
 */
#include "json/writer.hpp"

#include <charconv>
#include <cmath>

#include "json/float_text.hpp"

namespace json {

void Writer::before_value() {
    // The separator was already written before the key, so its value follows directly. This also
    // means a member is counted once: in {"a":1,"b":2} the count is 1 after a, and b then gets the
    // comma.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A value at the top level has no separator or indentation.
    if (levels_.empty()) return;
    if (levels_.back().count++ > 0) put(",");
    if (style_ == Style::Pretty) {
        put("\n");
        for (std::size_t i = 0; i < levels_.size(); ++i) put("  ");
    }
}

void Writer::open(char bracket, bool object) {
    // The container is itself a value of the level around it, so this must run before the new
    // level is pushed.
    before_value();
    put(std::string_view(&bracket, 1));
    levels_.push_back({object, 0});
}

void Writer::close(char bracket) {
    // A level must be open here, as back() on an empty vector is undefined.
    const Level level = levels_.back();
    levels_.pop_back();
    // The level is already popped, so the bracket lines up with the outer one. An empty container
    // stays on one line, as [] or {}.
    if (style_ == Style::Pretty && level.count > 0) {
        put("\n");
        for (std::size_t i = 0; i < levels_.size(); ++i) put("  ");
    }
    put(std::string_view(&bracket, 1));
}

void Writer::begin_object() { open('{', true); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('[', false); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view name) {
    before_value();
    put_string(name);
    put(style_ == Style::Pretty ? ": " : ":");
    after_key_ = true;
}

void Writer::null() {
    before_value();
    put("null");
}

void Writer::value(bool v) {
    before_value();
    put(v ? "true" : "false");
}

void Writer::value(std::uint64_t v) {
    before_value();
    // Large enough for 64-bit integers, which need at most 20 characters including a sign, so the
    // conversion cannot run out of room.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    put(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
}

void Writer::value(std::int64_t v) {
    before_value();
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    put(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
}

// Float has its own overload because widening to double would expose extra digits: 0.1f is written
// "0.1", not "0.10000000149011612".
void Writer::value(float v) {
    std::string text;
    append_float_text(text, v);
    put_float_text(std::isfinite(v), std::move(text));
}

void Writer::value(double v) {
    std::string text;
    append_float_text(text, v);
    put_float_text(std::isfinite(v), std::move(text));
}

void Writer::put_float_text(bool finite, std::string text) {
    before_value();
    // For a non-finite number the text is already "null", so the output keeps its shape. With
    // Refuse the error is recorded as well.
    if (!finite && non_finite_ == NonFinite::Refuse && !error_)
        error_ = Error{Error::Custom{"a non-finite number cannot be written"}};
    put(text);
}

void Writer::value(std::string_view v) {
    before_value();
    put_string(v);
}

void Writer::value(const Uuid& v) {
    before_value();
    put_string(format_uuid(v));
}

void Writer::path(const std::filesystem::path& p) {
    // This compiles just where the native path type is std::string, as on POSIX systems.
    const std::string& text = p.native();
    if (!is_valid_utf8(text)) {
        if (!error_) error_ = Error{Error::InvalidPath{}};
        // Writing null still gives a pending key its value, so the calls that follow stay in step.
        null();
        return;
    }
    value(std::string_view(text));
}

void Writer::sample_span(std::uint64_t start, std::uint64_t end) {
    begin_array();
    value(start);
    value(end);
    end_array();
}

std::expected<void, Error> Writer::status() const {
    if (error_) return std::unexpected(*error_);
    return {};
}

// Copies stretches of ordinary bytes in one piece and breaks them just for characters that JSON
// requires to be escaped. Bytes from 0x80 up pass through unchanged, so UTF-8 text is not escaped.
void Writer::put_string(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    put("\"");
    std::size_t run = 0;  // start of the bytes not yet written
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        put(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"': put("\\\""); break;
        case '\\': put("\\\\"); break;
        case '\b': put("\\b"); break;
        case '\t': put("\\t"); break;
        case '\n': put("\\n"); break;
        case '\f': put("\\f"); break;
        case '\r': put("\\r"); break;
        default: {
            // Control characters without a short form take four hexadecimal digits, the first two
            // being zero: byte 0x1f ends in 001f.
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
            put(std::string_view(escape, sizeof escape));
        }
        }
    }
    // Writes what follows the last escape, or the whole text if there was none.
    put(text.substr(run));
    put("\"");
}

// Decodes each sequence to its code point, since the bit patterns alone would let some invalid
// forms through. Empty text is valid.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // The smallest code point that needs this many bytes; a lower result means an overlong
        // form.
        std::uint32_t minimum = 0;
        if ((c & 0xe0) == 0xc0) {
            length = 2, code = c & 0x1f, minimum = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3, code = c & 0x0f, minimum = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4, code = c & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        // The sequence is cut off by the end of the text; checking here keeps the loop below
        // within bounds.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Bytes c0 af decode to 0x2f, below the minimum of 0x80, and are refused. So are
        // surrogates, such as ed a0 80 for 0xd800, and values past the end of Unicode.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

}  // namespace json
