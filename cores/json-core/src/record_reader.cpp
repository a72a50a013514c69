/*
 * Sorts the members of a JSON object, or the elements of an array, into one slot for each key of a
 * record's table, then hands them out by key. The constructor fills the slots and lookup() reads
 * them. The first failure is kept in error_ and makes later lookups fail at once, so a caller can
 * read its fields in a row and check finish() at the end.
 */
#include "json/record_reader.hpp"

#include <fmt/format.h>

namespace json {

namespace {

std::vector<std::string> key_names(std::span<const std::string_view> keys) {
    return {keys.begin(), keys.end()};
}

std::optional<std::size_t> index_of(std::span<const std::string_view> keys, std::string_view key) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return i;
    }
    return std::nullopt;
}

}  // namespace

// Slots follow the order of shape.keys. An empty slot means the key was not given, whereas a JSON
// null fills its slot and counts as present.
RecordReader::RecordReader(Value v, const RecordShape& shape) : shape_(shape), slots_(shape.keys.size()) {
    if (v.kind() == Kind::Object) {
        for (const Value::Member m : v.members()) {
            const auto index = index_of(shape.keys, m.key);
            if (!index) {
                // Skipped keys have no slot, so repeats of an unknown key are not noticed.
                if (shape.extra == Extra::Skip) continue;
                fail(Error{Error::UnknownField{std::string(m.key), key_names(shape.keys)}});
                return;
            }
            if (slots_[*index]) {
                fail(Error{Error::DuplicateField{std::string(m.key)}});
                return;
            }
            slots_[*index] = m.value;
        }
        return;
    }
    if (v.kind() == Kind::Array && shape.form == Form::ObjectOrArray) {
        positional_ = true;
        length_ = v.size();
        // An array that is too long fails here. One that is too short is accepted for now, because
        // lookup() knows which fields may be absent.
        if (length_ > shape.keys.size()) {
            fail(Error{Error::InvalidLength{
                length_, fmt::format("struct {} with {} elements", shape.name, shape.keys.size())}});
            return;
        }
        std::size_t i = 0;
        for (const Value element : v.elements()) slots_[i++] = element;
        return;
    }
    fail(invalid_type(v, fmt::format("struct {}", shape.name)));
}

RecordReader::Lookup RecordReader::lookup(std::string_view key, bool has_default, bool optional) {
    if (error_) return {State::Failed, {}};
    const auto index = index_of(shape_.keys, key);
    assert(index && "field read that is not in the record's table");
    // With asserts compiled out, an unknown key is not dereferenced here but treated as a missing
    // field.
    if (index && slots_[*index]) return {State::Present, *slots_[*index]};
    // Being optional excuses a field in an object but not in an array: for three keys and two
    // elements, the third lookup fails with length 2 unless it has a default.
    if (has_default || (optional && !positional_)) return {State::Absent, {}};
    if (positional_) {
        fail(Error{Error::InvalidLength{length_,
                                        fmt::format("struct {} with {} elements", shape_.name, shape_.keys.size())}});
    } else {
        fail(Error{Error::MissingField{std::string(key)}});
    }
    return {State::Failed, {}};
}

// An empty result does not tell why; the error, if there is one, comes from finish().
std::optional<Value> RecordReader::field(std::string_view key) {
    const Lookup found = lookup(key, false);
    if (found.state != State::Present) return std::nullopt;
    return found.value;
}

void RecordReader::fail(Error error) {
    // Later errors are dropped, so finish() reports the earliest one.
    if (!error_) error_ = std::move(error);
}

std::expected<void, Error> RecordReader::finish() {
    if (error_) return std::unexpected(*error_);
    return {};
}

}  // namespace json
