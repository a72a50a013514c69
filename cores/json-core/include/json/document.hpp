#pragma once
// Parsed JSON text as a flat, read-only node array, with light views onto it.
//
// Two parses:
//   parse_value_tree  a repeated key inside one object keeps its last value;
//                     earlier occurrences are hidden from every view.
//   parse_text        every occurrence stays visible, so record readers see
//                     repeated keys (the text path of stored entries).
// Numbers keep their written text, so a float field rounds once, from the
// text, to its own width.

#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"

namespace json {

// Deepest nesting of arrays and objects that parsing accepts.
inline constexpr std::uint32_t kMaxDepth = 128;

// Unsigned: an integer >= 0; Signed: a negative integer; Float: a number with a
// fraction or an exponent, or an integer beyond 64 bits.
enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

class Document;

namespace detail {
struct Node {
    Kind kind = Kind::Null;
    bool is_key = false;
    bool hidden = false;   // a key repeated later in its object (value-tree parse)
    bool minus = false;    // the integer was written "-0"
    std::uint64_t a = 0;   // bool, integer bits, text offset, or end index of a container
    std::uint64_t b = 0;   // text length, or visible child count of a container
};
}  // namespace detail

// A value inside a Document; valid while the Document lives. Accessors other
// than kind() require the matching kind. [any-thread, read-only]
class Value {
public:
    Value() = default;

    Kind kind() const { return node().kind; }
    bool is_null() const { return kind() == Kind::Null; }
    bool as_bool() const { return node().a != 0; }
    std::uint64_t as_unsigned() const { return node().a; }
    std::int64_t as_signed() const { return static_cast<std::int64_t>(node().a); }
    // A Signed zero written "-0", which a float field reads as -0.0.
    bool is_negative_zero() const { return node().minus; }
    // The number as written (Float) or the unescaped string (String).
    std::string_view text() const;
    // Elements of an array or visible members of an object.
    std::uint64_t size() const { return node().b; }

    struct Member;
    class Elements;
    class Members;
    Elements elements() const;  // Array only
    Members members() const;    // Object only, in text order
    // The visible member named `key` of an object (the last one when repeated).
    std::optional<Value> find(std::string_view key) const;

private:
    friend class Document;
    Value(const Document* doc, std::uint64_t index) : doc_(doc), index_(index) {}
    const detail::Node& node() const;
    std::uint64_t end() const;

    const Document* doc_ = nullptr;
    std::uint64_t index_ = 0;
};

struct Value::Member {
    std::string_view key;
    Value value;
};

class Value::Elements {
public:
    class iterator {
    public:
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        Value operator*() const { return Value(doc_, index_); }
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& x, const iterator& y) { return x.index_ == y.index_; }

    private:
        friend class Elements;
        iterator(const Document* doc, std::uint64_t index) : doc_(doc), index_(index) {}
        const Document* doc_ = nullptr;
        std::uint64_t index_ = 0;
    };
    iterator begin() const { return {doc_, first_}; }
    iterator end() const { return {doc_, end_}; }

private:
    friend class Value;
    Elements(const Document* doc, std::uint64_t first, std::uint64_t end) : doc_(doc), first_(first), end_(end) {}
    const Document* doc_;
    std::uint64_t first_;
    std::uint64_t end_;
};

class Value::Members {
public:
    class iterator {
    public:
        using value_type = Member;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        Member operator*() const;
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& x, const iterator& y) { return x.index_ == y.index_; }

    private:
        friend class Members;
        iterator(const Document* doc, std::uint64_t index, std::uint64_t end);
        void skip_hidden();
        const Document* doc_ = nullptr;
        std::uint64_t index_ = 0;  // index of the key node
        std::uint64_t end_ = 0;
    };
    iterator begin() const { return {doc_, first_, end_}; }
    iterator end() const { return {doc_, end_, end_}; }

private:
    friend class Value;
    Members(const Document* doc, std::uint64_t first, std::uint64_t end) : doc_(doc), first_(first), end_(end) {}
    const Document* doc_;
    std::uint64_t first_;
    std::uint64_t end_;
};

// Owns the nodes and texts of one parsed JSON text. Movable; moving keeps
// Values pointing at the old object invalid. [one thread builds, any reads]
class Document {
public:
    Value root() const { return Value(this, 0); }

private:
    friend class Value;
    friend struct DocumentBuilder;
    std::vector<detail::Node> nodes_;
    std::string texts_;
};

// Parses one JSON value; only white space may follow it. Fails with
// Error::Syntax (including ill-formed UTF-8 and numbers beyond the parser's
// range, about 1e4932) or Error::TooDeep. [any-thread]
[[nodiscard]] std::expected<Document, Error> parse_value_tree(std::string_view text);
[[nodiscard]] std::expected<Document, Error> parse_text(std::string_view text);

// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"abc\"", "sequence", "map": the found part of type and value errors.
std::string describe(Value v);

}  // namespace json
