/*
 * Converts floating-point numbers to JSON text and back. Writing takes the shortest digits that
 * read back to the same value, then lays them out again as plain decimals or with an exponent,
 * depending on the size of the number. Reading relies on std::from_chars and settles out-of-range
 * numbers itself, as infinity or zero. Float and double share the templates but differ in where
 * plain notation ends.
 */
#include "json/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace json {

namespace {

// plain_min and plain_max are the lowest and highest decimal exponents, both inclusive, that are
// written without an exponent.
template <class T>
void append_text(std::string& out, T value, int plain_min, int plain_max) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Zero is handled apart so that its sign survives and the text keeps a fraction.
    if (value == 0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Shortest digits in the form "-d.ddde+XX".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::size_t pos = 0;
    const bool negative = text[0] == '-';
    if (negative) pos = 1;
    const std::size_t e_pos = text.find('e');
    std::string digits;
    for (std::size_t i = pos; i < e_pos; ++i) {
        if (text[i] != '.') digits += text[i];
    }
    int exponent = 0;
    // std::from_chars does not accept a leading plus, so it is skipped along with the 'e'; a minus
    // is left in place. "1.5e-07" is read from "-07" and gives -7.
    std::from_chars(text.data() + e_pos + (text[e_pos + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);

    if (negative) out += '-';
    const int count = static_cast<int>(digits.size());
    if (exponent >= plain_min && exponent <= plain_max) {
        if (exponent >= 0) {
            // The digits end before the decimal point, so zeros fill the gap: 1200 has digits "12"
            // and exponent 3, which gives two zeros and "1200.0".
            if (count <= exponent + 1) {
                out += digits;
                out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
                out += ".0";
            } else {
                // The point falls inside the digits: 12.5 has digits "125" and exponent 1, so two
                // digits go before it.
                out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
                out += '.';
                out.append(digits, static_cast<std::size_t>(exponent + 1));
            }
        } else {
            out += "0.";
            // 0.00125 has digits "125" and exponent -3, so two zeros follow the point.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    // The exponent is written without padding, so 1.5e-07 becomes "1.5e-7".
    out += std::to_string(exponent < 0 ? -exponent : exponent);
}

// Whether the magnitude of a JSON number text is at least 1; decides between
// overflow and underflow when the conversion is out of range.
bool magnitude_at_least_one(std::string_view text) {
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    std::int64_t first = 0;  // decimal exponent of the first nonzero digit, without the written exponent
    bool found = false;
    std::int64_t integer_digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!found && text[i] != '0') {
            found = true;
            first = integer_digits;
        }
        ++integer_digits;
    }
    // Turns the index of the first nonzero digit into its power of ten: in "0012" the index is 2
    // of 4 digits, giving 1.
    if (found) first = integer_digits - first - 1;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (std::int64_t place = -1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, --place) {
            if (!found && text[i] != '0') {
                found = true;
                first = place;
            }
        }
    }
    if (!found) return false;
    std::int64_t written = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
        constexpr std::int64_t kCap = std::int64_t{1} << 40;  // far beyond every float range
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Stopping at the cap keeps a very long exponent from overflowing the integer.
            written = written < kCap ? written * 10 + (text[i] - '0') : kCap;
        }
        if (minus) written = -written;
    }
    // For "0.05e3" the first nonzero digit has exponent -2, and adding 3 gives 1, so the magnitude
    // is at least one.
    return first + written >= 0;
}

template <class T>
T parse_text(std::string_view text) {
    T value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // std::from_chars reports overflow and underflow with the same code and leaves value
    // unchanged, so the text has to decide: "1e400" becomes infinity and "-1e-400" becomes
    // negative zero.
    if (result.ec == std::errc::result_out_of_range) {
        const bool negative = !text.empty() && text[0] == '-';
        value = magnitude_at_least_one(text) ? std::numeric_limits<T>::infinity() : T(0);
        if (negative) value = -value;
    }
    return value;
}

}  // namespace

// The limits differ by type: 1e13 is written "1e+13" as a float but "10000000000000.0" as a
// double.
void append_float_text(std::string& out, float value) { append_text(out, value, -6, 12); }
void append_float_text(std::string& out, double value) { append_text(out, value, -5, 15); }

std::string float_text(float value) {
    std::string out;
    append_float_text(out, value);
    return out;
}

std::string float_text(double value) {
    std::string out;
    append_float_text(out, value);
    return out;
}

float parse_float32(std::string_view text) { return parse_text<float>(text); }
double parse_float64(std::string_view text) { return parse_text<double>(text); }

}  // namespace json
