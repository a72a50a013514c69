#pragma once
// Streaming JSON writer: pretty ("project.json") or compact (entries, keys),
// one code path for every output. Keys go out in the order they are written.

#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/uuid.hpp"

namespace json {

// Receives the written bytes in order.
class Sink {
public:
    virtual void append(std::string_view bytes) = 0;

protected:
    ~Sink() = default;
};

class StringSink final : public Sink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void append(std::string_view bytes) override { out_ += bytes; }

private:
    std::string& out_;
};

// Pretty: two spaces per level, one member or element per line, ": " after a
// key, "[]" and "{}" when empty, no final line break. Compact: no white space.
enum class Style : std::uint8_t { Pretty, Compact };

// A writer keeps the first failure (a path that is not valid UTF-8) and keeps
// going; status() reports it, and the caller drops the output. Calls must form
// one well-nested JSON value (a key before every object member). [one thread]
class Writer {
public:
    // NonFinite::Refuse fails the writer on a NaN or infinite float (still
    // written as null), for documents that must read back.
    enum class NonFinite : std::uint8_t { Null, Refuse };
    Writer(Sink& sink, Style style, NonFinite non_finite = NonFinite::Null)
        : sink_(sink), style_(style), non_finite_(non_finite) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void null();
    void value(bool v);
    void value(std::uint64_t v);
    void value(std::int64_t v);
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    void value(T v) {
        if constexpr (std::is_signed_v<T>) {
            value(static_cast<std::int64_t>(v));
        } else {
            value(static_cast<std::uint64_t>(v));
        }
    }
    void value(float v);   // float text; non-finite as null
    void value(double v);  // float text; non-finite as null
    void value(std::string_view v);
    void value(const char* v) { value(std::string_view(v)); }
    void value(const std::string& v) { value(std::string_view(v)); }
    void value(const Uuid& v);  // lower-case hyphenated
    template <class T>
    void value(const std::optional<T>& v) {
        if (v) {
            value(*v);
        } else {
            null();
        }
    }
    // The path's text; a path that is not valid UTF-8 writes null and fails the writer.
    void path(const std::filesystem::path& p);
    // [start,end] of sample frames.
    void sample_span(std::uint64_t start, std::uint64_t end);

    // key(name) then value(v); an optional writes null when none.
    template <class T>
    void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }
    // A member left out when none.
    // An array of `items`, each written by `write(writer, item)`.
    template <class Range, class Write>
    void list(const Range& items, Write write) {
        begin_array();
        for (const auto& item : items) write(*this, item);
        end_array();
    }

    template <class T>
    void member_if_present(std::string_view name, const std::optional<T>& v) {
        if (v) member(name, *v);
    }

    [[nodiscard]] std::expected<void, Error> status() const;

private:
    struct Level {
        bool object;
        std::uint64_t count;
    };

    void before_value();
    void open(char bracket, bool object);
    void close(char bracket);
    void put(std::string_view bytes) { sink_.append(bytes); }
    void put_string(std::string_view text);
    void put_float_text(bool finite, std::string text);

    Sink& sink_;
    Style style_;
    NonFinite non_finite_;
    std::vector<Level> levels_;
    bool after_key_ = false;
    std::optional<Error> error_;
};

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF). [any-thread]
bool is_valid_utf8(std::string_view text);

// Runs `write(Writer&)` into a string; the writer's failure instead of the text.
template <class F>
[[nodiscard]] std::expected<std::string, Error> write_string(Style style, F&& write) {
    std::string out;
    StringSink sink(out);
    Writer writer(sink, style);
    write(writer);
    if (auto s = writer.status(); !s) return std::unexpected(s.error());
    return out;
}

}  // namespace json
