#pragma once
// JSON form of FormantSettings: an object of its three fields in declaration
// order, as f32. Closed record; every key may be absent (defaults 0, 1, 0).
// Reading does not check ranges; resolve_formant_shift does. [any-thread]

#include <expected>
#include <string_view>

#include "fx/formant_shift_settings.hpp"
#include "json/document.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"

namespace fx {

void write_formant_settings(json::Writer& writer, const FormantSettings& settings);

// From a node of a parsed document: the object form in any key order, or the
// positional array. Errors: an unknown key (listing the record's keys), a key
// given twice where the parse kept both (the text path), a value that is not
// a number, a type other than object or array ("struct FormantSettings").
[[nodiscard]] std::expected<FormantSettings, json::Error> read_formant_settings(json::Value value);

// The record read on its own from its text, where a repeated key is an error.
[[nodiscard]] std::expected<FormantSettings, json::Error> parse_formant_settings(std::string_view text);

}  // namespace fx
