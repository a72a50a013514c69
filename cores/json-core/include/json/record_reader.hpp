#pragma once
// Reading one record from an object, or from the positional array of its
// values in table order. Fields are read in table order through one reader;
// the first failure sticks and later calls do nothing; finish() reports it.

#include <cassert>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "json/document.hpp"
#include "json/error.hpp"
#include "json/read.hpp"

namespace json {

// Closed records refuse a key outside their table; open records skip it (at
// every occurrence).
enum class Extra : std::uint8_t { Refuse, Skip };
// ObjectOnly for the payload of an enumeration variant or an internally
// tagged object, which have no positional form.
enum class Form : std::uint8_t { ObjectOrArray, ObjectOnly };

struct RecordShape {
    std::string_view name;                   // "Note": errors say "struct Note with 6 elements"
    std::span<const std::string_view> keys;  // the table, in order
    Extra extra = Extra::Refuse;
    Form form = Form::ObjectOrArray;
};

// Object form: an unknown key of a closed record fails (Error::UnknownField),
// a table key seen twice fails (Error::DuplicateField; only a text-path parse
// keeps repeated keys). Array form: more values than keys fail, and a missing
// trailing value fails unless its field has a default (Error::InvalidLength).
// Another JSON type fails with Error::InvalidType. [one thread]
class RecordReader {
public:
    RecordReader(Value v, const RecordShape& shape);

    // Absent: Error::MissingField.
    template <class T, class Read>
    void required(std::string_view key, T& out, Read&& read) {
        const Lookup found = lookup(key, false);
        if (found.state == State::Present) store(out, read(found.value));
    }
    template <class T>
    void required(std::string_view key, T& out) {
        required(key, out, reader<T>());
    }

    // Absent: `fallback`.
    template <class T, class Read>
    void defaulted(std::string_view key, T& out, T fallback, Read&& read) {
        const Lookup found = lookup(key, true);
        if (found.state == State::Present) {
            store(out, read(found.value));
        } else if (found.state == State::Absent) {
            out = std::move(fallback);
        }
    }
    template <class T>
    void defaulted(std::string_view key, T& out, T fallback) {
        defaulted(key, out, std::move(fallback), reader<T>());
    }

    // Absent or null: none. Missing from a positional array it still fails.
    template <class T, class Read>
    void optional(std::string_view key, std::optional<T>& out, Read&& read) {
        const Lookup found = lookup(key, false, true);
        out.reset();
        if (found.state == State::Present && !found.value.is_null()) {
            auto result = read(found.value);
            if (result) {
                out = std::move(*result);
            } else {
                fail(std::move(result.error()));
            }
        }
    }
    template <class T>
    void optional(std::string_view key, std::optional<T>& out) {
        optional(key, out, reader<T>());
    }

    // The raw value of a field, for readers that need more than one step;
    // required semantics.
    std::optional<Value> field(std::string_view key);

    // Fails the record with a check of its own, unless it failed already.
    void fail(Error error);
    bool ok() const { return !error_; }
    [[nodiscard]] std::expected<void, Error> finish();

    // `record` when every read succeeded, else the first failure.
    template <class T>
    [[nodiscard]] std::expected<T, Error> finish_with(T record) {
        if (auto done = finish(); !done) return std::unexpected(std::move(done.error()));
        return record;
    }

private:
    enum class State : std::uint8_t { Failed, Present, Absent };
    struct Lookup {
        State state;
        Value value;
    };

    // Absent is returned only for an absent key that may be absent: a default,
    // or an optional in object form; otherwise the missing or length error is set.
    Lookup lookup(std::string_view key, bool has_default, bool optional = false);

    template <class T, class R>
    void store(T& out, R&& result) {
        if (result) {
            out = std::move(*result);
        } else {
            fail(std::move(result.error()));
        }
    }

    const RecordShape& shape_;
    bool positional_ = false;
    std::uint64_t length_ = 0;  // of the positional array
    std::vector<std::optional<Value>> slots_;
    std::optional<Error> error_;
};

}  // namespace json
