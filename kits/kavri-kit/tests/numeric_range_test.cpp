/*
 * Checks the arithmetic that keeps a float inside a range: clamping, mapping from 0 to 1, moving
 * by a fraction of the span, storing only real changes, and turning key presses into steps. Input
 * that cannot be used gives an empty optional rather than a substitute number. Several checks
 * compare bits instead of values, because a bound must come back exactly as it was stored. The key
 * tests also look at the event list, since reading a step removes the event it used.
 */
#include "kavri/numeric_range.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace kavri {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Tells +0 from -0, which == treats as equal. Two NaNs match only if their bits do.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(NumericRange, SpanOfAValidRange) {
    EXPECT_DOUBLE_EQ(numeric_range_new(0, 1)->span, 1.0);
    // Equal bounds make a valid range with span 0, not a failure.
    EXPECT_DOUBLE_EQ(numeric_range_new(5, 5)->span, 0.0);
}

TEST(NumericRange, ClampGivesNoValueForWhatIsNotFinite) {
    const NumericRange unit = *numeric_range_new(0, 1);
    struct Case {
        const char* name;
        float value;
        std::optional<float> expected;
    };
    // Infinity is not clamped to the nearer bound: 2.0 becomes 1.0, but infinity gives no value,
    // just like NaN.
    const Case cases[] = {
        {"below", -0.5f, 0.0f}, {"above", 2.0f, 1.0f}, {"NaN", kNaN, std::nullopt},
        {"infinity", kInf, std::nullopt}, {"minus infinity", -kInf, std::nullopt}, {"inside", 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = clamp_to_range(unit, c.value);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_TRUE(same_bits(*got, *c.expected));
        }
    }
    // The stored bound comes back without a trip through double.
    const NumericRange tenth = *numeric_range_new(0.1f, 0.3f);
    // 0.3f has no exact decimal value, so a bound recomputed with other rounding could differ in
    // its last bit.
    EXPECT_TRUE(same_bits(*clamp_to_range(tenth, 5.0f), 0.3f));
}

TEST(NumericRange, UpdateIfChanged) {
    struct Case {
        const char* name;
        float stored;
        std::optional<float> value;
        bool stores;
        float after;
    };
    // A change of sign on zero counts as a change, although the floats compare equal. A stored NaN
    // gives way to a finite value, while a new NaN, an infinity or an absent value leaves the slot
    // alone.
    const Case cases[] = {
        {"+0 to -0", 0.0f, -0.0f, true, -0.0f},
        {"-0 to +0", -0.0f, 0.0f, true, 0.0f},
        {"+0 to +0", 0.0f, 0.0f, false, 0.0f},
        {"equal", 1.0f, 1.0f, false, 1.0f},
        {"stored NaN", kNaN, 1.0f, true, 1.0f},
        {"new NaN", 1.0f, kNaN, false, 1.0f},
        {"new infinity", 1.0f, kInf, false, 1.0f},
        {"absent", 1.0f, std::nullopt, false, 1.0f},
        {"different", 1.0f, 2.5f, true, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float slot = c.stored;
        EXPECT_EQ(update_if_changed(slot, c.value), c.stores);
        EXPECT_TRUE(same_bits(slot, c.after) || (std::isnan(slot) && std::isnan(c.after)));
    }
}

TEST(NumericRange, FromNormalized) {
    const NumericRange r = *numeric_range_new(-12, 12);
    struct Case {
        double t;
        std::optional<float> expected;
    };
    // Finite positions outside 0 to 1 clamp to the ends, so 7.0 gives 12. Inside, 0.25 gives -12 +
    // 0.25 * 24 = -6. NaN gives no value.
    const Case cases[] = {{0.0, -12.0f}, {1.0, 12.0f}, {-3.0, -12.0f}, {7.0, 12.0f},
                          {std::nan(""), std::nullopt}, {0.5, 0.0f}, {0.25, -6.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(range_from_normalized(r, c.t), c.expected);
    }
    // The bounds are the stored floats, not min + span.
    const NumericRange odd = *numeric_range_new(0.1f, 0.7f);
    EXPECT_TRUE(same_bits(*range_from_normalized(odd, 1.0), 0.7f));
    EXPECT_TRUE(same_bits(*range_from_normalized(odd, 0.0), 0.1f));
    // Unlike the finite 7.0 above, infinity is refused rather than clamped to the upper bound.
    EXPECT_EQ(range_from_normalized(odd, std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(NumericRange, OffsetByFraction) {
    const NumericRange r = *numeric_range_new(-12, 12);
    // The fraction is of the whole span: 0 + 0.25 * 24 = 6. With -10 the sum is -240, which clamps
    // to -12.
    EXPECT_EQ(range_offset_by_fraction(r, 0.0f, 0.25), 6.0f);
    EXPECT_EQ(range_offset_by_fraction(r, 0.0f, -10.0), -12.0f);
    // No movement gives no value, and so does a range of span 0 below, where no fraction can move
    // anything.
    EXPECT_EQ(range_offset_by_fraction(r, 0.0f, 0.0), std::nullopt);
    EXPECT_EQ(range_offset_by_fraction(r, 0.0f, std::nan("")), std::nullopt);
    EXPECT_EQ(range_offset_by_fraction(*numeric_range_new(3, 3), 3.0f, 0.5), std::nullopt);
}

TEST(NumericRange, KeyStepsWithAndWithoutShift) {
    struct Case {
        Key key;
        double plain;
        double shifted;
    };
    // Shift makes the arrow steps five times finer, 0.002 instead of 0.01, and leaves the other
    // keys as they are. Taken as a fraction of the span, the 10 of Home and End overshoots any
    // range, so clamping puts the value on a bound.
    const Case cases[] = {
        {Key::Up, 0.01, 0.002},     {Key::Right, 0.01, 0.002},    {Key::Down, -0.01, -0.002},
        {Key::Left, -0.01, -0.002}, {Key::PageUp, 0.05, 0.05},    {Key::PageDown, -0.05, -0.05},
        {Key::Home, -10.0, -10.0},  {Key::End, 10.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        for (const Modifiers held : {Modifiers::None, Modifiers::Shift}) {
            InputEventList events;
            events.push(KeyEvent{c.key, true, false, held});
            EXPECT_EQ(read_key_step(events), held == Modifiers::None ? c.plain : c.shifted);
            EXPECT_TRUE(events.events().empty());  // consumed
        }
        // Any of these modifiers blocks the step, even with Shift held as well, and the event must
        // stay in the list for another reader.
        for (const Modifiers blocking : {Modifiers::Ctrl, Modifiers::Alt, Modifiers::Command,
                                         Modifiers::Ctrl | Modifiers::Shift}) {
            InputEventList events;
            events.push(KeyEvent{c.key, true, false, blocking});
            EXPECT_EQ(read_key_step(events), std::nullopt);
            EXPECT_EQ(events.events().size(), 1u);  // left for others
        }
    }
}

TEST(NumericRange, KeyStepTakesTheFirstPressOnly) {
    InputEventList events;
    events.push(KeyEvent{Key::A, true});
    events.push(KeyEvent{Key::Up, false});
    events.push(KeyEvent{Key::End, true});
    events.push(KeyEvent{Key::Down, true});
    // The first read passes over the press of A and the release of Up and takes End. The second
    // takes Down, and the third finds no press it can use.
    EXPECT_EQ(read_key_step(events), 10.0);
    EXPECT_EQ(read_key_step(events), -0.01);
    EXPECT_EQ(read_key_step(events), std::nullopt);
    EXPECT_EQ(events.events().size(), 2u);  // the letter and the release stay
}

}  // namespace
}  // namespace kavri
