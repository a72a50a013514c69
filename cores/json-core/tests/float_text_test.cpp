/*
 * Checks that float and double values are written as short JSON text and read back to the same
 * bits. One table fixes the written text for each width, a second fixes how number text rounds to
 * a float, and a seeded random loop sends finite values of both widths through writing, parsing
 * and reading.
 */
#include "json/float_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "json/document.hpp"
#include "json/read.hpp"

namespace json {
namespace {

// The switch to an exponent depends on the width. Among these cases a double stays plain from 1e-5
// up to 1e15 and a float from 1e-6 up to 1e12, while 1e16 and 1e13 take the exponent form. JSON
// has no number for NaN or infinity, so these become null.
TEST(FloatText, WrittenForms) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct Case {
        const char* name;
        double value;
        bool is_f32;
        const char* text;
    } cases[] = {
        {"integral f32", 440.0, true, "440.0"},
        {"integral f64", 2400.0, false, "2400.0"},
        {"fraction", 0.55, false, "0.55"},
        {"fraction f32", 0.55, true, "0.55"},
        {"small plain", 0.00125, false, "0.00125"},
        {"f64 1e16 exponent", 1e16, false, "1e+16"},
        {"f64 1e15 plain", 1e15, false, "1000000000000000.0"},
        {"f32 2.5e13 exponent", 2.5e13, true, "2.5e+13"},
        {"f32 1e12 plain", 1e12, true, "1000000000000.0"},
        {"f32 1e13 exponent", 1e13, true, "1e+13"},
        {"negative exponent", 1.5e-7, false, "1.5e-7"},
        {"f64 1e-5 plain", 0.00001, false, "0.00001"},
        {"f64 1e-6 exponent", 0.000001, false, "1e-6"},
        {"f32 1e-6 plain", 0.000001, true, "0.000001"},
        {"f32 1e-7 exponent", 1e-7, true, "1e-7"},
        {"zero", 0.0, false, "0.0"},
        {"negative zero", -0.0, false, "-0.0"},
        {"negative zero f32", -0.0, true, "-0.0"},
        {"negative", -6.0, true, "-6.0"},
        {"negative exponent form", -1.25e20, false, "-1.25e+20"},
        {"three digit exponent", 1e300, false, "1e+300"},
        {"f32 shortest digits", 0.1, true, "0.1"},
        {"f64 shortest digits", 0.1, false, "0.1"},
        {"nan", kNan, false, "null"},
        {"nan f32", kNan, true, "null"},
        {"infinity", kInf, false, "null"},
        {"negative infinity f32", -kInf, true, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast selects the float overload. The float nearest 0.1 needs only "0.1" to be told
        // from its neighbours, but the same value widened to double would need
        // 0.10000000149011612.
        EXPECT_EQ(c.is_f32 ? float_text(static_cast<float>(c.value)) : float_text(c.value), c.text);
    }
}

TEST(FloatText, ReadRoundsOnceToTheFieldWidth) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct Case {
        const char* name;
        const char* text;
        float expected;
    } cases[] = {
        {"integer", "-6", -6.0f},
        {"negative zero integer", "-0", -0.0f},
        {"integer beyond 24 bits rounds to even", "16777217", 16777216.0f},
        // Through a double this rounds to the midpoint 1 + 2^-24 and then to 1.0.
        {"no double rounding", "1.0000000596046448", 1.00000011920928955078125f},
        {"overflow is infinity", "1e39", kInf},
        {"negative overflow", "-1e39", -kInf},
        {"beyond double range", "1e400", kInf},
        {"underflow is zero", "1e-50", 0.0f},
        {"subnormal", "1e-40", 1e-40f},
        {"exponent with capital and sign", "2.5E+2", 250.0f},
        {"integer beyond 64 bits", "123456789012345678901234567890", 1.2345679e29f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = parse_text(c.text);
        ASSERT_TRUE(doc) << doc.error().message();
        auto value = read_as<float>(doc->root());
        ASSERT_TRUE(value) << value.error().message();
        // Bits are compared because -0.0f == 0.0f holds, so a plain comparison would miss a lost
        // sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*value), std::bit_cast<std::uint32_t>(c.expected));
    }
    EXPECT_EQ(parse_float64("-1e400"), -std::numeric_limits<double>::infinity());
    // The value underflows to a zero that equals 0.0, so the sign bit is what shows that the minus
    // survived.
    EXPECT_TRUE(std::signbit(parse_float64("-1e-400")));
    // The exponent of 40000 far outweighs the few dozen zeros after the point, so the result still
    // overflows.
    EXPECT_EQ(parse_float64("0.00000000000000000000000000000000000000001e40000"), std::numeric_limits<double>::infinity());
}

// Every finite value written and read back through the parser keeps its bits.
template <class T, class Bits>
void check_round_trip(std::uint64_t seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 random(seed);
    int checked = 0;
    while (checked < 20000) {
        // Random bits, unlike random numbers from a range, reach every exponent, subnormals
        // included. For float the cast keeps the low 32 of the 64 bits.
        const T value = std::bit_cast<T>(static_cast<Bits>(random()));
        // Infinities and NaNs are written as null and cannot come back, so they are dropped before
        // they count towards the 20000.
        if (!std::isfinite(value)) continue;
        ++checked;
        const std::string text = float_text(value);
        auto doc = parse_text(text);
        ASSERT_TRUE(doc) << text;
        auto back = read_as<T>(doc->root());
        // A failed ASSERT returns from this helper alone, so the caller still goes on to the next
        // width.
        ASSERT_TRUE(back) << text;
        ASSERT_EQ(std::bit_cast<Bits>(*back), std::bit_cast<Bits>(value)) << text;
    }
}

TEST(FloatText, RoundTripOfRandomBitPatterns) {
    check_round_trip<float, std::uint32_t>(20240611);
    check_round_trip<double, std::uint64_t>(20240612);
}

}  // namespace
}  // namespace json
