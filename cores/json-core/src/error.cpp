/*
 * Turns a stored error into readable text. message() visits the variant inside Error and formats
 * the fields of whichever alternative it holds. The two alternatives that carry a list of accepted
 * names, for fields and for variants, pass it to one_of for the end of the sentence.
 */
#include "json/error.hpp"

#include <fmt/format.h>

namespace json {

namespace {

// Joins several lambdas into one callable. The using line puts each operator() into the same
// overload set, so std::visit can choose by argument type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Builds the tail that follows the comma: no names give "there are none", one gives "expected
// `a`", and two give "expected one of `a`, `b`".
std::string one_of(const std::vector<std::string>& names) {
    if (names.empty()) return "there are none";
    std::string out = names.size() == 1 ? "expected " : "expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

}  // namespace

std::string Error::message() const {
    using E = Error;
    // The lambdas must cover the whole variant: an alternative that none of them accepts makes
    // this call fail to compile.
    return std::visit(
        Overloaded{
            [](const E::Syntax& e) { return fmt::format("invalid JSON: {}", e.detail); },
            [](const E::TooDeep& e) { return fmt::format("JSON nesting is deeper than {} levels", e.limit); },
            [](const E::UnknownField& e) {
                return fmt::format("unknown field `{}`, {}", e.key, one_of(e.expected));
            },
            [](const E::MissingField& e) { return fmt::format("missing field `{}`", e.key); },
            [](const E::DuplicateField& e) { return fmt::format("duplicate field `{}`", e.key); },
            [](const E::InvalidType& e) { return fmt::format("invalid type: {}, expected {}", e.found, e.expected); },
            [](const E::InvalidValue& e) {
                return fmt::format("invalid value: {}, expected {}", e.found, e.expected);
            },
            [](const E::InvalidLength& e) {
                return fmt::format("invalid length {}, expected {}", e.length, e.expected);
            },
            [](const E::UnknownVariant& e) {
                return fmt::format("unknown variant `{}`, {}", e.name, one_of(e.expected));
            },
            [](const E::Uuid& e) { return fmt::format("UUID parsing failed: {}", e.fault); },
            [](const E::MidiNoteRange&) { return std::string("MIDI note must be in 0..=127"); },
            [](const E::PitchNotPositive&) { return std::string("pitch must be finite and positive"); },
            [](const E::ReversedSpan&) { return std::string("sample span is reversed"); },
            [](const E::InvalidPath&) { return std::string("path contains invalid UTF-8 characters"); },
            [](const E::Custom& e) { return e.text; },
        },
        value);
}

}  // namespace json
