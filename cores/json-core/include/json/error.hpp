#pragma once
// Failures of reading and writing JSON records.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace json {

struct Error {
    // Not JSON text, or trailing characters after the top-level value.
    struct Syntax {
        std::string detail;
    };
    // Arrays and objects nested deeper than the reader accepts.
    struct TooDeep {
        std::uint32_t limit;
    };
    struct UnknownField {
        std::string key;
        std::vector<std::string> expected;  // the record's keys
    };
    struct MissingField {
        std::string key;
    };
    struct DuplicateField {
        std::string key;
    };
    // `found` describes the JSON value ("null", "string \"x\""), `expected` the kind ("u64").
    struct InvalidType {
        std::string found;
        std::string expected;
    };
    struct InvalidValue {
        std::string found;
        std::string expected;
    };
    // Positional record or fixed-length array of the wrong length;
    // `expected` reads "struct Note with 6 elements".
    struct InvalidLength {
        std::uint64_t length;
        std::string expected;
    };
    struct UnknownVariant {
        std::string name;
        std::vector<std::string> expected;
    };
    struct Uuid {
        std::string fault;
    };
    struct MidiNoteRange {};
    struct PitchNotPositive {};
    struct ReversedSpan {};
    struct InvalidPath {};
    // A record's own check with its fixed text.
    struct Custom {
        std::string text;
    };

    std::variant<Syntax, TooDeep, UnknownField, MissingField, DuplicateField, InvalidType, InvalidValue,
                 InvalidLength, UnknownVariant, Uuid, MidiNoteRange, PitchNotPositive, ReversedSpan, InvalidPath,
                 Custom>
        value;

    std::string message() const;
};

}  // namespace json
