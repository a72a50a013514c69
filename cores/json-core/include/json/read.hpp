#pragma once
// Readers of single values: each takes a Value and returns the typed value or
// the first failure. Integers must be written without fraction or exponent
// and fit their width; float fields accept every JSON number, rounded once to
// their width (beyond its range: infinity, no error); null is refused except
// where a reader says so. [any-thread]

#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/document.hpp"
#include "json/error.hpp"
#include "json/uuid.hpp"

namespace json {

// Error::InvalidType for `v` where `expected` was wanted.
Error invalid_type(Value v, std::string_view expected);

namespace detail {
[[nodiscard]] std::expected<std::uint64_t, Error> read_unsigned(Value v, std::uint64_t maximum,
                                                                std::string_view expected);
[[nodiscard]] std::expected<std::int64_t, Error> read_signed(Value v, std::int64_t minimum, std::int64_t maximum,
                                                             std::string_view expected);
[[nodiscard]] std::expected<float, Error> read_f32(Value v);
[[nodiscard]] std::expected<double, Error> read_f64(Value v);

template <class T>
constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
    else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
    else return "i64";
}
}  // namespace detail

[[nodiscard]] std::expected<bool, Error> read_bool(Value v);
[[nodiscard]] std::expected<std::string, Error> read_string(Value v);
// Taken unchanged from the string.
[[nodiscard]] std::expected<std::filesystem::path, Error> read_path(Value v);
// A string in one of the four forms of parse_uuid.
[[nodiscard]] std::expected<Uuid, Error> read_uuid(Value v);

// Any integer width; a negative value for an unsigned kind or one beyond the
// width is Error::InvalidValue.
template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
[[nodiscard]] std::expected<T, Error> read_integer(Value v) {
    constexpr auto name = detail::integer_name<T>();
    if constexpr (std::is_unsigned_v<T>) {
        auto x = detail::read_unsigned(v, std::numeric_limits<T>::max(), name);
        if (!x) return std::unexpected(std::move(x.error()));
        return static_cast<T>(*x);
    } else {
        auto x = detail::read_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), name);
        if (!x) return std::unexpected(std::move(x.error()));
        return static_cast<T>(*x);
    }
}

// 1..=max of the width; 0 is Error::InvalidValue.
[[nodiscard]] std::expected<std::uint32_t, Error> read_nonzero_u32(Value v);
[[nodiscard]] std::expected<std::uint64_t, Error> read_nonzero_u64(Value v);
// A u8, then above 127 Error::MidiNoteRange.
[[nodiscard]] std::expected<std::uint8_t, Error> read_midi_note(Value v);
// An f32 that must be finite and greater than zero (subnormals pass), else
// Error::PitchNotPositive.
[[nodiscard]] std::expected<float, Error> read_pitch_hz(Value v);

struct SampleSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    friend bool operator==(const SampleSpan&, const SampleSpan&) = default;
};
// [start,end] of two u64; another length is Error::InvalidLength, end < start
// Error::ReversedSpan; [5,5] reads.
[[nodiscard]] std::expected<SampleSpan, Error> read_sample_span(Value v);

// The reader that RecordReader uses for a field of type T without an explicit reader.
template <class T>
[[nodiscard]] std::expected<T, Error> read_as(Value v) {
    if constexpr (std::is_same_v<T, bool>) return read_bool(v);
    else if constexpr (std::is_same_v<T, float>) return detail::read_f32(v);
    else if constexpr (std::is_same_v<T, double>) return detail::read_f64(v);
    else if constexpr (std::is_same_v<T, std::string>) return read_string(v);
    else if constexpr (std::is_same_v<T, std::filesystem::path>) return read_path(v);
    else if constexpr (std::is_same_v<T, Uuid>) return read_uuid(v);
    else if constexpr (std::is_same_v<T, SampleSpan>) return read_sample_span(v);
    else return read_integer<T>(v);
}

// A JSON array whose elements each read through `read`; the first failing
// element ends the read.
template <class Read>
[[nodiscard]] auto read_list(Value v, Read&& read)
    -> std::expected<std::vector<typename std::invoke_result_t<Read&, Value>::value_type>, Error> {
    using T = typename std::invoke_result_t<Read&, Value>::value_type;
    if (v.kind() != Kind::Array) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const Value element : v.elements()) {
        auto item = read(element);
        if (!item) return std::unexpected(std::move(item.error()));
        out.push_back(std::move(*item));
    }
    return out;
}

// `read_list` bound to an element reader, for RecordReader fields:
//   r.required("frames", track.frames, json::list_of(read_pitch_frame));
template <class Read>
auto list_of(Read read) {
    return [read](Value v) { return read_list(v, read); };
}

// The default element reader of T, for list_of(json::reader<float>()).
template <class T>
auto reader() {
    return [](Value v) { return read_as<T>(v); };
}

}  // namespace json
