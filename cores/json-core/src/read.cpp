/*
 * Reads single JSON values into C++ types, returning either the value or an Error. A value of the
 * wrong kind gives InvalidType, while an integer of the right kind but outside the range gives
 * InvalidValue. The stricter readers, for nonzero integers, MIDI notes, pitches and sample spans,
 * first call a general number reader and then add their own check, so errors from the general
 * reader come first.
 */
#include "json/read.hpp"

#include <fmt/format.h>

#include <cmath>

#include "json/float_text.hpp"

namespace json {

Error invalid_type(Value v, std::string_view expected) {
    return Error{Error::InvalidType{describe(v), std::string(expected)}};
}

namespace detail {

// Accepts integers from 0 to maximum. Kind::Float is a type error here even if the number is
// whole.
std::expected<std::uint64_t, Error> read_unsigned(Value v, std::uint64_t maximum, std::string_view expected) {
    switch (v.kind()) {
    case Kind::Unsigned:
        // Leaving the switch with break leads to the InvalidValue error below; the default case
        // returns InvalidType directly.
        if (v.as_unsigned() > maximum) break;
        return v.as_unsigned();
    case Kind::Signed:
        // Negative zero arrives as Kind::Signed but equals 0, so it fits an unsigned type.
        if (v.is_negative_zero()) return 0;
        break;
    default: return std::unexpected(invalid_type(v, expected));
    }
    return std::unexpected(Error{Error::InvalidValue{describe(v), std::string(expected)}});
}

std::expected<std::int64_t, Error> read_signed(Value v, std::int64_t minimum, std::int64_t maximum,
                                               std::string_view expected) {
    switch (v.kind()) {
    case Kind::Unsigned:
        // The cast makes the comparison unsigned on both sides; it requires maximum not to be
        // negative. Passing the test also means the value fits in int64_t.
        if (v.as_unsigned() > static_cast<std::uint64_t>(maximum)) break;
        return static_cast<std::int64_t>(v.as_unsigned());
    case Kind::Signed:
        // Just the lower bound is tested, so this relies on Signed numbers not being above
        // maximum.
        if (v.as_signed() < minimum) break;
        return v.as_signed();
    default: return std::unexpected(invalid_type(v, expected));
    }
    return std::unexpected(Error{Error::InvalidValue{describe(v), std::string(expected)}});
}

template <class T>
std::expected<T, Error> read_float(Value v, std::string_view expected) {
    switch (v.kind()) {
    // Integer to float conversions round once, to nearest.
    case Kind::Unsigned: return static_cast<T>(v.as_unsigned());
    // An integer zero has no sign, so converting it would lose the minus; negative zero is
    // therefore produced directly.
    case Kind::Signed: return v.is_negative_zero() ? T(-0.0) : static_cast<T>(v.as_signed());
    case Kind::Float:
        // The text is parsed straight to the target type. Going through double first would round
        // twice and could give a different float.
        if constexpr (std::is_same_v<T, float>) {
            return parse_float32(v.text());
        } else {
            return parse_float64(v.text());
        }
    default: return std::unexpected(invalid_type(v, expected));
    }
}

std::expected<float, Error> read_f32(Value v) { return read_float<float>(v, "f32"); }
std::expected<double, Error> read_f64(Value v) { return read_float<double>(v, "f64"); }

}  // namespace detail

std::expected<bool, Error> read_bool(Value v) {
    if (v.kind() != Kind::Bool) return std::unexpected(invalid_type(v, "a boolean"));
    return v.as_bool();
}

std::expected<std::string, Error> read_string(Value v) {
    if (v.kind() != Kind::String) return std::unexpected(invalid_type(v, "a string"));
    return std::string(v.text());
}

std::expected<std::filesystem::path, Error> read_path(Value v) {
    if (v.kind() != Kind::String) return std::unexpected(invalid_type(v, "a path string"));
    return std::filesystem::path(std::string(v.text()));
}

std::expected<Uuid, Error> read_uuid(Value v) {
    if (v.kind() != Kind::String) return std::unexpected(invalid_type(v, "a UUID string"));
    return parse_uuid(v.text());
}

std::expected<std::uint32_t, Error> read_nonzero_u32(Value v) {
    auto x = detail::read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "a nonzero u32");
    // Zero passes the range check in read_unsigned, so it needs its own test. The test on x comes
    // first because *x is valid just when the read succeeded.
    if (x && *x == 0) return std::unexpected(Error{Error::InvalidValue{describe(v), "a nonzero u32"}});
    if (!x) return std::unexpected(std::move(x.error()));
    // The cast loses nothing, since read_unsigned was given the largest uint32_t as its limit.
    return static_cast<std::uint32_t>(*x);
}

std::expected<std::uint64_t, Error> read_nonzero_u64(Value v) {
    auto x = detail::read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "a nonzero u64");
    if (x && *x == 0) return std::unexpected(Error{Error::InvalidValue{describe(v), "a nonzero u64"}});
    return x;
}

std::expected<std::uint8_t, Error> read_midi_note(Value v) {
    auto note = read_integer<std::uint8_t>(v);
    // Notes 128 to 255 fit in uint8_t and are refused here with the MIDI error; 127 is still
    // accepted.
    if (note && *note > 127) return std::unexpected(Error{Error::MidiNoteRange{}});
    return note;
}

std::expected<float, Error> read_pitch_hz(Value v) {
    auto hz = detail::read_f32(v);
    // The finite test matters because read_f32 does not report overflow: 1e39 is read as infinity.
    // A tiny number such as 1e-60 becomes 0 and is refused as well.
    if (hz && !(std::isfinite(*hz) && *hz > 0.0f)) return std::unexpected(Error{Error::PitchNotPositive{}});
    return hz;
}

std::expected<SampleSpan, Error> read_sample_span(Value v) {
    constexpr std::string_view kExpected = "a sample span [start, end]";
    if (v.kind() != Kind::Array) return std::unexpected(invalid_type(v, kExpected));
    // The length must be checked before the iterator is used, since two elements are read from it
    // without an end test.
    if (v.size() != 2) return std::unexpected(Error{Error::InvalidLength{v.size(), std::string(kExpected)}});
    auto it = v.elements().begin();
    auto start = read_integer<std::uint64_t>(*it++);
    if (!start) return std::unexpected(start.error());
    auto end = read_integer<std::uint64_t>(*it);
    if (!end) return std::unexpected(end.error());
    // Equal ends are allowed: [5, 5] is an empty span, while [5, 4] is reversed.
    if (*end < *start) return std::unexpected(Error{Error::ReversedSpan{}});
    return SampleSpan{*start, *end};
}

}  // namespace json
