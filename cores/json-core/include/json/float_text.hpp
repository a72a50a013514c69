#pragma once
// Float text of stored records: shortest round-trip digits for the field's
// width, plain notation within a fixed exponent range, exponent form outside.

#include <string>
#include <string_view>

namespace json {

// Appends the text of `value` to `out`: "440.0", "0.00125", "1e+16", "1.5e-7",
// "0.0", "-0.0"; NaN and infinities as "null". Plain notation for a decimal
// exponent of the first digit in -6..=12 (32-bit) or -5..=15 (64-bit). [any-thread]
void append_float_text(std::string& out, float value);
void append_float_text(std::string& out, double value);

std::string float_text(float value);
std::string float_text(double value);

// Reads the text of a JSON number (as the parser saw it) rounded once to the
// nearest value of the width. A magnitude beyond the width's range gives
// infinity, one below its smallest subnormal gives zero, each with the sign of
// the text. `text` must be a JSON number. [any-thread]
float parse_float32(std::string_view text);
double parse_float64(std::string_view text);

}  // namespace json
