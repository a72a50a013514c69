/*
 * Covers the knob from its number handling up to whole gestures. The range, formatting, spec and
 * parsing functions are called directly with tables of cases. The KnobFrames fixture shows one
 * knob per headless pass, feeds it pointer, key, wheel and text events, and reads the outcome from
 * the returned response, the bound value and the accessibility node. Gestures span several passes,
 * so the order of the frame() calls matters, and helpers such as centre() and click() run passes
 * of their own. Drags, wheel lines and arrow keys move the value by a share of the range's span,
 * from which the expected numbers follow.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kavri/knob.hpp"
#include "kavri/numeric_range.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::InputEvent;
using kavri::Key;
using kavri::KeyEvent;
using kavri::KitResponse;
using kavri::KnobSpec;
using kavri::Modifiers;
using kavri::PointerButton;
using kavri::PointerMoved;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(NumericRange, ValidOnlyForFiniteOrderedBounds) {
    struct Case {
        const char* name;
        float min;
        float max;
        bool valid;
    };
    // Equal bounds make a valid range with a span of zero, so code that divides by the span has to
    // cope with it. The widest pair is valid too, although its difference overflows a float.
    const Case cases[] = {
        {"ordinary", 0, 250, true},
        {"unit", 0, 1, true},
        {"empty span", 3, 3, true},
        {"reversed", 1, 0, false},
        {"infinite bound", 0, kInf, false},
        {"NaN bound", kNaN, 1, false},
        {"widest finite floats", -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::numeric_range_new(c.min, c.max).has_value(), c.valid);
    }
}

TEST(NumericRange, ClampNormaliseAndStep) {
    const kavri::NumericRange r = *kavri::numeric_range_new(-12, 12);
    struct Clamp {
        float value;
        double expected;
    };
    // Infinities stop at the bound on their own side. NaN cannot be ordered against the bounds, so
    // it is replaced by 0.
    for (const Clamp& c : {Clamp{5, 5}, Clamp{20, 12}, Clamp{kInf, 12}, Clamp{-kInf, -12}, Clamp{kNaN, 0}}) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(kavri::clamp_into_range(r, c.value), c.expected);
    }
    // NaN is 0 clamped into a range that does not hold 0.
    EXPECT_DOUBLE_EQ(kavri::clamp_into_range(*kavri::numeric_range_new(2, 5), kNaN), 2.0);
    // (3 + 12) / 24 = 0.625. An empty span leaves nothing to divide by and gives 0.
    EXPECT_FLOAT_EQ(kavri::range_to_normalized(r, 3), 0.625f);
    EXPECT_FLOAT_EQ(kavri::range_to_normalized(*kavri::numeric_range_new(4, 4), 4), 0.0f);

    struct Step {
        const char* name;
        float value;
        // A share of the span, not an amount: 0.25 of the span 24 adds 6.
        double delta;
        bool changed;
        float expected;
    };
    // A step past a bound ends on it: 10 + 12 = 22 becomes 12 and still counts as a change. A NaN
    // delta leaves the value alone, while a NaN value is taken as 0 first, so it ends at 0 + 6.
    const Step steps[] = {
        {"inside", 0, 0.25, true, 6},
        {"past the top stops at it", 10, 0.5, true, 12},
        {"past the bottom stops at it", -10, -0.5, true, -12},
        {"exactly at the bound", 0, 0.5, true, 12},
        {"zero delta", 3, 0.0, false, 3},
        {"NaN delta", 3, std::nan(""), false, 3},
        {"from NaN starts at zero", kNaN, 0.25, true, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const kavri::RangeStep got = kavri::step_in_range(r, s.value, s.delta);
        EXPECT_EQ(got.changed, s.changed);
        EXPECT_FLOAT_EQ(got.value, s.expected);
    }
    // Half of a zero span is zero, so there is nothing to change.
    EXPECT_FALSE(kavri::step_in_range(*kavri::numeric_range_new(1, 1), 1, 0.5).changed);
}

TEST(NumericRange, ZeroPosition) {
    struct Case {
        float min;
        float max;
        float expected;
    };
    // With 0 strictly between the bounds the result is -min / (max - min), as in 10 / 40 = 0.25.
    // With 0 on a bound it is the middle, 0.5, and not 0 or 1.
    for (const Case& c : {Case{-12, 12, 0.5f}, Case{-10, 30, 0.25f}, Case{0, 250, 0.5f}, Case{-5, 0, 0.5f},
                          Case{-24, 12, 24.0f / 36.0f}, Case{0, 10, 0.5f}, Case{-10, 0, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        EXPECT_FLOAT_EQ(kavri::range_zero_position(*kavri::numeric_range_new(c.min, c.max)), c.expected);
    }
}

TEST(NumericValueText, DecimalsSignAndUnit) {
    struct Case {
        const char* name;
        double value;
        unsigned decimals;
        const char* unit;
        bool plus;
        const char* expected;
    };
    // The plus sign needs a value above 0.0005, so 0.0004 with three decimals does not read
    // "+0.000". An empty unit adds no trailing space either.
    const Case cases[] = {
        {"rounded to whole", 119.6, 0, "ms", false, "120 ms"},
        {"plus sign", 2.5, 1, "st", true, "+2.5 st"},
        {"own minus", -3.0, 1, "st", true, "-3.0 st"},
        {"no unit", 0.4, 2, "", false, "0.40"},
        {"below the plus threshold", 0.0004, 3, "", true, "0.000"},
        {"at the threshold", 0.0005, 4, "", true, "0.0005"},
        {"above the threshold", 0.01, 2, "", true, "+0.01"},
        {"plus sign off", 0.01, 2, "", false, "0.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::format_numeric_value(c.value, c.decimals, c.unit, c.plus), c.expected);
    }
    // A custom formatter's text is taken whole: it receives the value and the decimals, and
    // neither the unit nor the plus sign is added to "1:42%".
    const kavri::NumericFormatter percent = [](double v, unsigned d) { return std::to_string(d) + ":" + std::to_string(int(v * 100)) + "%"; };
    EXPECT_EQ(kavri::format_numeric_value(0.42, 1, "ms", true, percent), "1:42%");
}

TEST(KnobSpec, SettersClampAndIgnoreNonFinite) {
    float v = 0;
    // The setters return a changed copy, so each check below starts from the same diameter of 46.
    const KnobSpec base{.value = v, .diameter = 46};
    // Diameters are held to 30..96 and decimals to at most 18. A NaN diameter keeps the old one,
    // and an infinite reset value leaves the knob without a default.
    EXPECT_FLOAT_EQ(kavri::knob_diameter(base, 20).diameter, 30);
    EXPECT_FLOAT_EQ(kavri::knob_diameter(base, 120).diameter, 96);
    EXPECT_FLOAT_EQ(kavri::knob_diameter(base, kNaN).diameter, 46);
    EXPECT_EQ(kavri::knob_decimals(base, 40).decimals, 18u);
    EXPECT_EQ(kavri::knob_reset_value(base, kInf).default_value, std::nullopt);
    EXPECT_EQ(kavri::knob_reset_value(base, 2).default_value, 2.0f);
}

// Shows one knob per pass at a fixed place, so that tests can aim events at it. The spec refers to
// the value member: a test sets that member directly and finds the knob's edits there, and it
// changes the spec between frames to try other settings.
class KnobFrames : public testing::Test {
protected:
    KitResponse frame(const std::vector<InputEvent>& events = {}) {
        KitResponse r;
        headless.frame(events, [&] {
            // The theme goes in during the pass and before the knob, which is then drawn with it.
            kavri::install_kit_theme(kavri::dark_palette_base(), headless.kit());
            ImGui::SetCursorScreenPos({20, 20});
            r = kavri::show_knob(spec);
        });
        return r;
    }
    // Runs an extra pass without events to learn the rect, so a call moves the frame count on and
    // shows the knob with the current spec.
    kavri::Point centre() {
        const KitResponse r = frame();
        return {(r.rect.left + r.rect.right) / 2, (r.rect.top + r.rect.bottom) / 2};
    }
    // A primary press and release at the knob's centre in one frame.
    KitResponse click(std::uint8_t clicks = 1) {
        // A click takes two passes, one to find the centre and one for the events. The count
        // travels in the event itself: 2 marks the second click of a double click.
        const kavri::Point c = centre();
        return frame({PointerMoved{c.x, c.y}, ButtonEvent{PointerButton::Primary, true, c.x, c.y, Modifiers::None, clicks},
                      ButtonEvent{PointerButton::Primary, false, c.x, c.y, Modifiers::None, clicks}});
    }
    KitResponse key(Key k, Modifiers m = Modifiers::None) {
        return frame({KeyEvent{k, true, false, m}, KeyEvent{k, false, false, m}});
    }
    // The last node listed in the latest pass. A pass with the knob must have run, since back() on
    // an empty list is undefined, and the node should be read before the next pass, which lists
    // its nodes anew.
    const kavri::AccessNode& node() { return headless.kit().access_nodes().back(); }

    kavri::testing::HeadlessContext headless;
    float value = 0.0f;
    KnobSpec spec{.value = value, .label = "Retune", .unit = "ms", .id_salt = "retune", .min = 0, .max = 250, .diameter = 46};
};

TEST_F(KnobFrames, UpwardDragOfFifteenPointsAddsATenthOfTheSpan) {
    struct Case {
        const char* name;
        Modifiers modifiers;
        float expected;
    };
    // Fifteen points are a tenth of the span, so 150 points cover all of it: 250 / 10 = 25. With
    // Shift the drag goes a tenth as far, 2.5.
    for (const Case& c : {Case{"coarse", Modifiers::None, 25.0f}, Case{"fine with Shift", Modifiers::Shift, 2.5f}}) {
        SCOPED_TRACE(c.name);
        value = 0;
        const kavri::Point p = centre();
        // Shift is named on the press, and the move that follows names no modifiers. A press by
        // itself must not change the value.
        const KitResponse press = frame({PointerMoved{p.x, p.y}, ButtonEvent{PointerButton::Primary, true, p.x, p.y, c.modifiers}});
        EXPECT_FALSE(press.changed);
        // Screen y grows downwards, so y - 15 is an upward move, which raises the value.
        const KitResponse drag = frame({PointerMoved{p.x, p.y - 15}});
        EXPECT_TRUE(drag.changed);
        EXPECT_NEAR(value, c.expected, 1e-4);
        EXPECT_EQ(headless.kit().cursor_role(), kavri::CursorRole::VerticalResize);
        EXPECT_FALSE(frame({ButtonEvent{PointerButton::Primary, false, p.x, p.y - 15, c.modifiers}}).changed);
    }
}

TEST_F(KnobFrames, KeysStepJumpAndSetTheBounds) {
    spec.min = 0;
    spec.max = 1;
    value = 0.5f;
    // The click gives the knob the focus that the keys need. It does not move the pointer while
    // pressed, so the value stays at 0.5.
    EXPECT_TRUE(click().focused);
    key(Key::Up);
    EXPECT_TRUE(key(Key::Up).changed);
    // The span is 1, so each Up adds 0.01 and two give 0.52. PageDown takes off 0.05, and an arrow
    // with Shift moves 0.002, a fifth of the plain step.
    EXPECT_NEAR(value, 0.52, 1e-6);
    key(Key::PageDown);
    EXPECT_NEAR(value, 0.47, 1e-6);
    key(Key::Down, Modifiers::Shift);
    EXPECT_NEAR(value, 0.468, 1e-6);
    key(Key::End);
    EXPECT_EQ(value, 1.0f);
    key(Key::Home);
    EXPECT_EQ(value, 0.0f);
    // Ctrl holds every key back.
    EXPECT_FALSE(key(Key::Up, Modifiers::Ctrl).changed);
    EXPECT_EQ(value, 0.0f);
}

TEST_F(KnobFrames, DoubleClickResetsToAFiniteDefault) {
    value = 200;
    spec = kavri::knob_reset_value(spec, 300);  // beyond the range: clamped
    // A single click comes first, as in a real double click; the one that carries the count 2 does
    // the reset.
    click();
    EXPECT_TRUE(click(2).changed);
    EXPECT_EQ(value, 250.0f);

    // Without a default the same double click has nothing to go back to and leaves 200 alone.
    spec.default_value.reset();
    value = 200;
    click();
    EXPECT_FALSE(click(2).changed);
    EXPECT_EQ(value, 200.0f);
}

TEST_F(KnobFrames, InvalidRangeIsHoverOnlyAndGivesUpFocus) {
    // The focus is taken while the range is still valid, so that there is something to give up.
    const KitResponse first = click();
    ASSERT_TRUE(headless.kit().focus().has(first.id));
    spec.min = 1;
    spec.max = -1;
    value = 0.5f;
    const kavri::Point p = centre();
    frame({PointerMoved{p.x, p.y}, ButtonEvent{PointerButton::Primary, true, p.x, p.y}});
    // Moving 40 points with the button down and pressing End would both change a knob with a valid
    // range; here the value has to stay at 0.5.
    const KitResponse r = frame({PointerMoved{p.x, p.y - 40}, KeyEvent{Key::End, true}});
    EXPECT_FALSE(r.enabled);
    EXPECT_FALSE(r.changed);
    EXPECT_FALSE(headless.kit().focus().has(first.id));
    EXPECT_EQ(value, 0.5f);
    EXPECT_FALSE(node().enabled);
}

TEST_F(KnobFrames, StoredNaNShowsTheClampedZero) {
    spec.min = -12;
    spec.max = 12;
    spec.unit = "st";
    // A bipolar knob writes a plus sign before positive values, hence "+2.0 st" further down,
    // where the range 2..5 does not hold 0. Zero itself gets no sign.
    spec.bipolar = true;
    spec = kavri::knob_decimals(spec, 1);
    value = kNaN;
    frame();
    EXPECT_EQ(node().value, "0.0 st");
    spec.min = 2;
    spec.max = 5;
    frame();
    EXPECT_EQ(node().value, "+2.0 st");
}

TEST_F(KnobFrames, CellSizeAndAccessibilityNode) {
    spec.label = {};
    spec = kavri::knob_diameter(spec, 20);
    value = 119.6f;
    const KitResponse r = frame();
    // The diameter 20 is raised to 30. The height is 30 + 21 for the value text, with no row for
    // the empty label, and the cell stays 64 wide though the dial is much narrower.
    EXPECT_FLOAT_EQ(r.rect.width(), 64);
    EXPECT_FLOAT_EQ(r.rect.height(), 51);
    EXPECT_EQ(node().role, kavri::AccessRole::Slider);
    EXPECT_EQ(node().label, "120 ms");  // the value text stands in for an empty label
    EXPECT_EQ(node().value, "120 ms");

    spec.label = "Retune";
    spec = kavri::knob_diameter(spec, 120);
    const KitResponse big = frame();
    // The diameter is held to 96 and the cell is 22 wider than that. The height adds 15 for the
    // label and 21 for the value text; a tall label takes 28 in place of 15.
    EXPECT_FLOAT_EQ(big.rect.width(), 118);
    EXPECT_FLOAT_EQ(big.rect.height(), 96 + 15 + 21);
    EXPECT_EQ(node().label, "Retune");
    spec.tall_label = true;
    EXPECT_FLOAT_EQ(frame().rect.height(), 96 + 28 + 21);
}

TEST_F(KnobFrames, ValueArcInTheAccentOnlyWhenLit) {
    const kavri::Color accent = kavri::dark_palette_base().accent;
    const auto accent_vertices = [&] {
        frame();
        const auto drawn = headless.drawn().vertices;
        // Counts just the vertices in exactly the accent colour, so edge vertices that fade to
        // another alpha do not add to the number.
        return std::count_if(drawn.begin(), drawn.end(), [&](const auto& v) { return v.color == accent; });
    };
    value = 0;  // t = 0: no arc
    EXPECT_EQ(accent_vertices(), 0);
    value = 1;  // t = 0.004: a short arc
    EXPECT_GT(accent_vertices(), 0);

    // Bipolar at the anchor shows none; at +3 it does.
    spec.min = -12;
    spec.max = 12;
    spec.bipolar = true;
    // A bipolar arc starts from the place of zero, 0.5 on this range, and not from the lower end.
    // The value 3 lies at 15 / 24 = 0.625, which leaves an arc between the two.
    value = 0;
    EXPECT_EQ(accent_vertices(), 0);
    value = 3;
    EXPECT_GT(accent_vertices(), 0);
}

}  // namespace

namespace {

using kavri::TextEvent;
using kavri::WheelEvent;

TEST(KnobText, ANumberWithOrWithoutItsUnit) {
    struct Case {
        const char* name;
        const char* text;
        const char* unit;        // the spec's
        const char* value_text;  // what the knob shows
        std::optional<float> expected;
    };
    // The number may be followed by the spec's unit, in either case and with or without a space.
    // When the spec has none, the unit in the shown text counts, such as dB in "+0.0 dB". The sign
    // U+2212 reads as a minus. Other text after the number refuses the whole input, so "4x2" does
    // not pass as 4.
    const Case cases[] = {
        {"a bare number", "42", "ms", "100 ms", 42.0f},
        {"with the unit", "42 ms", "ms", "100 ms", 42.0f},
        {"the unit in another case, no space", "42MS", "ms", "100 ms", 42.0f},
        {"a decimal comma", "12,5", "ms", "100 ms", 12.5f},
        {"a minus sign", "\u22126.5 ms", "ms", "100 ms", -6.5f},
        {"a plus sign and spaces", "  +3 ", "ms", "100 ms", 3.0f},
        {"a formatter's unit", "-3 dB", "", "+0.0 dB", -3.0f},
        {"another unit", "42 Hz", "ms", "100 ms", std::nullopt},
        {"words", "loud", "ms", "100 ms", std::nullopt},
        {"a number with junk after it", "4x2", "ms", "100 ms", std::nullopt},
        {"nothing", "", "ms", "100 ms", std::nullopt},
        {"a sign alone", "-", "ms", "100 ms", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::parse_knob_text(c.text, c.unit, c.value_text), c.expected);
    }
}

TEST_F(KnobFrames, TheWheelStepsTheKnobAndABurstIsOneEdit) {
    value = 100;
    const kavri::Point p = centre();
    // Puts the pointer over the knob and lets one more pass go by, so that the knob is hovered
    // when the wheel turns.
    frame({PointerMoved{p.x, p.y}});
    frame();
    const KitResponse up = frame({WheelEvent{0.0f, 1.0f}});
    EXPECT_TRUE(up.changed);
    EXPECT_TRUE(up.edit_started);
    EXPECT_FALSE(up.edit_ended);
    EXPECT_NEAR(value, 102.5f, 1e-4) << "one line is a hundredth of the span";
    // Two lines at a fifth of 2.5 take off 1.0, so 102.5 becomes 101.5. The frame follows the
    // first turn directly, so the edit is still open and no second one starts.
    const KitResponse fine = frame({WheelEvent{0.0f, -2.0f, kavri::WheelUnit::Line, Modifiers::Shift}});
    EXPECT_FALSE(fine.edit_started) << "the same burst";
    EXPECT_NEAR(value, 101.5f, 1e-4) << "Shift steps a fifth as far";
    int ended = 0;
    // Forty idle passes are enough for the quiet time to run out. Summing the flag catches an end
    // that is reported twice as well as one that never comes.
    for (int i = 0; i < 40; ++i) {
        const KitResponse r = frame();
        EXPECT_FALSE(r.changed);
        ended += r.edit_ended ? 1 : 0;
    }
    EXPECT_EQ(ended, 1) << "the burst ends once, after its quiet time";
}

TEST(KnobWheel, TheWindowUnderTheKnobDoesNotScroll) {
    kavri::testing::HeadlessContext headless;
    float value = 0.5f;
    float scroll = 0.0f;
    kavri::Rect knob;
    const auto frame = [&](const std::vector<InputEvent>& events) {
        headless.frame(events, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({300, 200});
            ImGui::Begin("scrolled", nullptr, ImGuiWindowFlags_NoDecoration);
            knob = kavri::show_knob({.value = value, .id_salt = "wheel-knob"}).rect;
            // Makes the content far taller than the 200-point window. Without this overflow the
            // scroll would stay at 0 whatever the knob did with the wheel.
            ImGui::Dummy({10, 2000});
            // Has to be read between Begin and End, where GetScrollY() speaks of this window.
            scroll = ImGui::GetScrollY();
            ImGui::End();
        });
    };
    frame({});
    const float x = (knob.left + knob.right) / 2;
    const float y = (knob.top + knob.bottom) / 2;
    frame({PointerMoved{x, y}});
    frame({});
    // Three lines down take 3 x 0.01 from 0.5 and leave 0.47. The idle pass after it gives a
    // scroll of the window time to show up.
    frame({WheelEvent{0.0f, -3.0f}});
    frame({});
    EXPECT_NEAR(value, 0.47f, 1e-5);
    EXPECT_EQ(scroll, 0.0f);
    // Beside the knob the wheel scrolls the window.
    frame({PointerMoved{250, 150}});
    frame({});
    frame({WheelEvent{0.0f, -3.0f}});
    frame({});
    EXPECT_GT(scroll, 0.0f);
}

TEST_F(KnobFrames, ADoubleClickOnTheValueTextOpensAFieldForATypedValue) {
    // The widget holding the keyboard after the last pass.
    const auto active_id = [&] { return headless.kit().imgui()->ActiveId; };
    value = 100;
    const KitResponse at = frame();
    // Seven points above the lower edge lies within the bottom 21 points of the cell, where the
    // value text is, and not on the dial.
    const kavri::Point text{(at.rect.left + at.rect.right) / 2, at.rect.bottom - 7};
    // Sends the two clicks in separate passes, the second with the count 2. The idle passes
    // afterwards let the field open and take the keyboard before text is sent.
    const auto double_click = [&] {
        frame({PointerMoved{text.x, text.y}, ButtonEvent{PointerButton::Primary, true, text.x, text.y},
               ButtonEvent{PointerButton::Primary, false, text.x, text.y}});
        frame({ButtonEvent{PointerButton::Primary, true, text.x, text.y, Modifiers::None, 2},
               ButtonEvent{PointerButton::Primary, false, text.x, text.y, Modifiers::None, 2}});
        frame();
        frame();
    };
    double_click();
    EXPECT_EQ(value, 100.0f) << "a double click on the value text is no reset";
    // The typed text has to replace what the field opened with: added to the shown "100 ms" it
    // would not parse. The comma reads as a decimal point, which gives 42.5.
    frame({TextEvent{"42,5 ms"}});
    const KitResponse typed = frame({KeyEvent{Key::Enter, true, false, Modifiers::None}});
    EXPECT_TRUE(typed.changed);
    // Start and end come in the same response, since the value changes once, on Enter, and not
    // with each character typed.
    EXPECT_TRUE(typed.edit_started && typed.edit_ended) << "one gesture for the typed value";
    EXPECT_FLOAT_EQ(value, 42.5f);
    frame();
    // ImGui's ActiveId is 0 when no widget is active, so it tells whether the field still has the
    // keyboard.
    EXPECT_EQ(active_id(), 0u) << "the field closed";

    double_click();
    frame({TextEvent{"loud"}});
    // A text that does not parse reports no edit at all, neither a change nor a start, and the
    // earlier 42.5 stays.
    const KitResponse refused = frame({KeyEvent{Key::Enter, true, false, Modifiers::None}});
    EXPECT_FALSE(refused.changed);
    EXPECT_FALSE(refused.edit_started);
    EXPECT_FLOAT_EQ(value, 42.5f);
    frame();
    frame();
    EXPECT_NE(active_id(), 0u) << "a refused text keeps the field open";
    // Escape closes the field and drops the refused text without touching the value.
    frame({KeyEvent{Key::Escape, true, false, Modifiers::None}});
    frame();
    EXPECT_EQ(active_id(), 0u);
    EXPECT_FLOAT_EQ(value, 42.5f);

    // Beyond the range a typed value stops at the bound.
    double_click();
    frame({TextEvent{"900"}});
    frame({KeyEvent{Key::Enter, true, false, Modifiers::None}});
    EXPECT_FLOAT_EQ(value, 250.0f);
}

}  // namespace
