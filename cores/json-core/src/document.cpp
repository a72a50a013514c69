/*
 * Parses JSON text into a flat, pre-order array of nodes plus one shared text buffer, and reads
 * values back through a document pointer and a node index. Parser callbacks append nodes as tokens
 * arrive; when a container closes, its node gets the index just past its contents and a child
 * count. That end index lets iteration step over a nested value in one jump. Both entry points
 * share one parse and differ only in whether earlier occurrences of a repeated key are hidden from
 * iteration. A Value points into its Document, so it must not outlive it.
 */
#include "json/document.hpp"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace json {

namespace {

// Only the SAX parser of this type is used. A long double float keeps numbers
// such as 1e400 from counting as overflow; their value is read from the text.
using SaxJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t,
                                     long double>;

}  // namespace

// Receives the parser's callbacks and fills `doc`; a callback that returns false stops the parse.
struct DocumentBuilder {
    using Node = detail::Node;

    Document& doc;
    bool hide_repeated;
    std::vector<std::uint64_t> open;  // indices of the containers being built
    std::optional<Error> error;

    std::uint64_t add(Node node) {
        doc.nodes_.push_back(node);
        return doc.nodes_.size() - 1;
    }

    // The offset is taken before the append: with "ab" already stored, "cde" gets a = 2 and b = 3.
    Node text_node(Kind kind, std::string_view text) {
        Node node{kind, false, false, false, doc.texts_.size(), text.size()};
        doc.texts_ += text;
        return node;
    }

    // Index just past the value at `index`. A container's `a` is filled in only when it closes, so
    // this must not be asked of an open one; the finish functions call it on children, which close
    // before their parent.
    std::uint64_t end_of(std::uint64_t index) const {
        const Node& n = doc.nodes_[index];
        return n.kind == Kind::Array || n.kind == Kind::Object ? n.a : index + 1;
    }

    bool start(Kind kind) {
        if (open.size() >= kMaxDepth) {
            error = Error{Error::TooDeep{kMaxDepth}};
            return false;
        }
        // An index, not a pointer, is kept because later additions can reallocate the nodes.
        open.push_back(add(Node{kind}));
        return true;
    }

    bool finish_array() {
        const std::uint64_t index = open.back();
        open.pop_back();
        const std::uint64_t end = doc.nodes_.size();
        std::uint64_t count = 0;
        // For [1,[2,3]] with the outer array at 0, i goes 1, 2, 5: the inner array is stepped over
        // whole, so the count is 2, not 4.
        for (std::uint64_t i = index + 1; i < end; i = end_of(i)) ++count;
        doc.nodes_[index].a = end;
        doc.nodes_[index].b = count;
        return true;
    }

    bool finish_object() {
        const std::uint64_t index = open.back();
        open.pop_back();
        const std::uint64_t end = doc.nodes_.size();
        doc.nodes_[index].a = end;
        std::vector<std::uint64_t> keys;
        // A key sits at i and its value at i + 1, so the next key starts where that value ends.
        // {"a":[1],"b":2} at index 0 gives keys 1 and 4.
        for (std::uint64_t i = index + 1; i < end; i = end_of(i + 1)) keys.push_back(i);
        std::uint64_t visible = keys.size();
        if (hide_repeated && keys.size() > 1) {
            std::unordered_map<std::string_view, bool> seen;
            // Walking backwards leaves the last occurrence visible. The views into the text buffer
            // stay valid because nothing is appended during the walk.
            for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
                const Node& key = doc.nodes_[*k];
                const std::string_view name(doc.texts_.data() + key.a, key.b);
                if (!seen.emplace(name, true).second) {
                    doc.nodes_[*k].hidden = true;
                    --visible;
                }
            }
        }
        doc.nodes_[index].b = visible;
        return true;
    }

    // SAX interface of the parser.
    bool null() { return add(Node{Kind::Null}), true; }
    bool boolean(bool v) { return add(Node{Kind::Bool, false, false, false, v ? 1u : 0u, 0}), true; }
    // A negative value is stored as its two's-complement bits: -1 becomes 2^64 - 1.
    bool number_integer(std::int64_t v) {
        // The parser reports integers without "-" as unsigned, so a zero here was written "-0".
        Node node{Kind::Signed, false, false, false, static_cast<std::uint64_t>(v), 0};
        node.minus = v == 0;
        return add(node), true;
    }
    bool number_unsigned(std::uint64_t v) { return add(Node{Kind::Unsigned, false, false, false, v, 0}), true; }
    bool number_float(long double, const std::string& raw) { return add(text_node(Kind::Float, raw)), true; }
    bool string(std::string& v) { return add(text_node(Kind::String, v)), true; }
    bool binary(SaxJson::binary_t&) { return false; }
    bool start_object(std::size_t) { return start(Kind::Object); }
    bool key(std::string& v) {
        Node node = text_node(Kind::String, v);
        node.is_key = true;
        return add(node), true;
    }
    bool end_object() { return finish_object(); }
    bool start_array(std::size_t) { return start(Kind::Array); }
    bool end_array() { return finish_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        std::string_view what = e.what();
        // Drop the library's "[json.exception.parse_error.101] " prefix.
        if (const auto close = what.find("] "); !what.empty() && what[0] == '[' && close != what.npos) {
            what.remove_prefix(close + 2);
        }
        error = Error{Error::Syntax{std::string(what)}};
        return false;
    }
};

namespace {

std::expected<Document, Error> parse(std::string_view text, bool hide_repeated) {
    Document doc;
    DocumentBuilder builder{doc, hide_repeated, {}, {}};
    // The last two arguments make text after the value an error and refuse comments.
    const bool ok = SaxJson::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false);
    if (!ok || builder.error) {
        // The fallback message serves a callback that returns false without setting an error.
        return std::unexpected(builder.error.value_or(Error{Error::Syntax{"unexpected end of input"}}));
    }
    return doc;
}

}  // namespace

std::expected<Document, Error> parse_value_tree(std::string_view text) { return parse(text, true); }
std::expected<Document, Error> parse_text(std::string_view text) { return parse(text, false); }

const detail::Node& Value::node() const { return doc_->nodes_[index_]; }

std::uint64_t Value::end() const {
    const detail::Node& n = node();
    return n.kind == Kind::Array || n.kind == Kind::Object ? n.a : index_ + 1;
}

// Meaningful for strings, keys and floats only, where a and b are offset and length; in a
// container they are end index and count.
std::string_view Value::text() const {
    const detail::Node& n = node();
    return std::string_view(doc_->texts_.data() + n.a, n.b);
}

// On a scalar the range is empty, since end() is then index_ + 1.
Value::Elements Value::elements() const { return Elements(doc_, index_ + 1, end()); }
Value::Members Value::members() const { return Members(doc_, index_ + 1, end()); }

std::optional<Value> Value::find(std::string_view key) const {
    std::optional<Value> found;
    // No early exit: the last match wins, so a repeated key gives the same result whether or not
    // earlier ones are hidden.
    for (const Member m : members()) {
        if (m.key == key) found = m.value;
    }
    return found;
}

Value::Elements::iterator& Value::Elements::iterator::operator++() {
    index_ = Value(doc_, index_).end();
    return *this;
}

Value::Members::iterator::iterator(const Document* doc, std::uint64_t index, std::uint64_t end)
    : doc_(doc), index_(index), end_(end) {
    skip_hidden();
}

// The bound is tested first because the end index may lie past the last node. A hidden key is
// skipped together with its whole value.
void Value::Members::iterator::skip_hidden() {
    while (index_ < end_ && doc_->nodes_[index_].hidden) index_ = Value(doc_, index_ + 1).end();
}

Value::Member Value::Members::iterator::operator*() const {
    return Member{Value(doc_, index_).text(), Value(doc_, index_ + 1)};
}

Value::Members::iterator& Value::Members::iterator::operator++() {
    index_ = Value(doc_, index_ + 1).end();
    skip_hidden();
    return *this;
}

std::string describe(Value v) {
    switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return fmt::format("boolean `{}`", v.as_bool());
    case Kind::Unsigned: return fmt::format("integer `{}`", v.as_unsigned());
    case Kind::Signed: return fmt::format("integer `{}`", v.as_signed());
    case Kind::Float: return fmt::format("floating point `{}`", v.text());
    case Kind::String: return fmt::format("string \"{}\"", v.text());
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
    }
    return "value";
}

}  // namespace json
