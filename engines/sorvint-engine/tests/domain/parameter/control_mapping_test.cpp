/*
 * Checks how a control's plain value, its 0..1 normalised value and its text convert into one
 * another. One test sweeps every control of the module catalogue for rules that hold whatever the
 * range, and the others run tables of hand-picked values. Most rows name a module and a control id
 * and fetch the real spec from the catalogue, so a changed range, default, unit or option list
 * there can fail a row here. Only the test of degenerate ranges builds its own specs.
 */
#include "rack/domain/parameter/control_mapping.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rack/domain/rack/module_catalogue.hpp"

namespace rack {
namespace {

// Only ever an input: NaN compares unequal to everything, itself included, so the tests expect a
// concrete number or text in its place.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Fetches the catalogue's own spec, so a row runs with the control's real scale and limits. The
// streamed id tells which control a failed lookup was after.
const ParamSpec& control_of(ModuleKind kind, std::string_view id) {
    const ParamSpec* spec = spec_control_by_id(module_spec_of(kind), id);
    EXPECT_NE(spec, nullptr) << id;
    return *spec;
}

// The limits come from each spec and not from literals, so a control added to the catalogue is
// covered without an edit here.
TEST(ControlMapping, EveryControlAtMinDefaultAndMax) {
    for (const ModuleSpec& module : module_catalogue()) {
        for (const ParamSpec& spec : module.controls) {
            SCOPED_TRACE(std::string(module.id) + "." + std::string(spec.id));
            const bool choice = spec.value_kind == ValueKind::Choice;
            // A choice is stored as an option index, so its range comes from the option list and
            // not from min and max: four options give 0..3.
            const float low = choice ? 0.0f : spec.min;
            const float high = choice ? static_cast<float>(spec.options.size() - 1) : spec.max;
            const float d = spec.default_value;
            for (float v : {low, d, high}) EXPECT_EQ(param_spec_clamp(spec, v), v);
            // The step of 1000 only has to leave the range by an amount that a float still
            // resolves at the largest limits, such as 20000.
            EXPECT_EQ(param_spec_clamp(spec, low - 1000.0f), low);
            EXPECT_EQ(param_spec_clamp(spec, high + 1000.0f), high);
            // Clamping turns NaN into the default, whereas denormalising NaN further down gives
            // the low end. The two rules differ on purpose of use: one repairs a plain value, the
            // other a position on the scale.
            EXPECT_EQ(param_spec_clamp(spec, kNaN), d);

            EXPECT_EQ(param_spec_normalize(spec, low), 0.0f);
            EXPECT_NEAR(param_spec_normalize(spec, high), 1.0f, 1e-6f);  // log scales round in the last bit
            const float n = param_spec_normalize(spec, d);
            // The default's position differs from control to control, so only its bounds are
            // checked here; the round trip below uses it again.
            EXPECT_GE(n, 0.0f);
            EXPECT_LE(n, 1.0f);

            // Both ends must be exact, without a tolerance, so that a control moved fully down or
            // up lands on its limit and not one rounding step beside it.
            EXPECT_EQ(param_spec_denormalize(spec, 0.0f), low);
            EXPECT_EQ(param_spec_denormalize(spec, 1.0f), high);
            EXPECT_EQ(param_spec_denormalize(spec, kNaN), low);
            // A position above 1 is limited and not extrapolated past the maximum.
            EXPECT_EQ(param_spec_denormalize(spec, 2.0f), high);
            // A float round trip through the log or linear scale: a few units in the last place.
            EXPECT_NEAR(param_spec_denormalize(spec, n), d, 1e-5f * std::max(1.0f, std::fabs(d)));
        }
    }
}

TEST(ControlMapping, KnownNormalisedValues) {
    struct Case {
        std::string name;
        ModuleKind kind;
        std::string_view control;
        float value, normalized;
    };
    // On a log scale the midpoint is the geometric mean: sqrt(20 * 20000) = 632.456. A choice
    // divides its index by the last one, so index 2 of 0..3 gives 2/3; 0.5 is first rounded to
    // index 1 and gives 1/3, not 1/6. A value below a log minimum is clamped first and gives 0.
    const Case cases[] = {
        {"log midpoint of 20..20000 Hz", ModuleKind::DynamicEq, "freq", 632.456f, 0.5f},
        {"linear midpoint", ModuleKind::Pitch, "shift", 0.0f, 0.5f},
        {"choice index over last index", ModuleKind::Reverb, "space", 2.0f, 2.0f / 3.0f},
        {"choice rounds before scaling", ModuleKind::Reverb, "space", 0.5f, 1.0f / 3.0f},
        {"below a log minimum", ModuleKind::Eq, "hpf", 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(param_spec_normalize(control_of(c.kind, c.control), c.value), c.normalized, 1e-6f);
    }
    // The way back rounds too: 0.5 * 3 = 1.5 becomes index 2, so a choice never lands between two
    // options.
    EXPECT_EQ(param_spec_denormalize(control_of(ModuleKind::Reverb, "space"), 0.5f), 2.0f);  // 1.5 rounds up
    EXPECT_NEAR(param_spec_denormalize(control_of(ModuleKind::DynamicEq, "freq"), 0.5f), 632.456f, 0.001f);
}

// With one option, or with min equal to max, the span is zero. Dividing by it would give NaN or
// infinity, so normalising has to answer 0 and denormalising the only value there is.
TEST(ControlMapping, DegenerateRangesNormaliseToZero) {
    static constexpr std::string_view kOne[] = {"Only"};
    ParamSpec single;
    single.value_kind = ValueKind::Choice;
    single.options = kOne;
    EXPECT_EQ(param_spec_normalize(single, 0.0f), 0.0f);
    EXPECT_EQ(param_spec_denormalize(single, 1.0f), 0.0f);
    ParamSpec empty;
    empty.min = 3.0f;
    empty.max = 3.0f;
    empty.default_value = 3.0f;
    EXPECT_EQ(param_spec_normalize(empty, 3.0f), 0.0f);
    EXPECT_EQ(param_spec_denormalize(empty, 0.7f), 3.0f);
}

// Texts clamp a number to its range first, so 30 dB of makeup reads as 24.0 dB, but a choice index
// outside the options shows a dash instead of the nearest label. NaN shows the default's text,
// which may be a label or "Off".
TEST(ControlMapping, ValueTexts) {
    using K = ModuleKind;
    struct Case {
        std::string name;
        K kind;
        std::string_view control;
        float value;
        std::string_view text;
    };
    // The number of decimals depends on size and unit: 4 ms has one, 130 ms none. Halves round
    // away from zero, so 20.5 reads "21 Hz", where rounding to even would give 20. "Off" depends
    // on the exact value and not on the rounded text: 47.99 still reads "48.0 dB".
    const Case cases[] = {
        {"off at the default", K::Delay, "lowcut", 20.0f, "Off"},
        {"no decimals from 10 Hz, half up", K::Delay, "lowcut", 20.5f, "21 Hz"},
        {"two decimals below 10 Hz", K::Chorus, "rate", 0.55f, "0.55 Hz"},
        {"one decimal below 100 ms", K::Gate, "attack", 4.0f, "4.0 ms"},
        {"no decimals from 100 ms", K::Gate, "release", 130.0f, "130 ms"},
        {"percent with a decimal", K::Reverb, "mix", 0.355f, "35.5%"},
        {"whole percent", K::Reverb, "mix", 0.35f, "35%"},
        {"choice outside its options", K::Pitch, "key", 12.0f, "\u2014"},
        {"choice below zero", K::Pitch, "key", -1.0f, "\u2014"},
        {"choice label", K::Pitch, "key", 6.0f, "F\u266f"},
        {"choice NaN shows the default", K::Deharsh, "mode", kNaN, "Silk"},
        {"decibels", K::Comp, "threshold", -3.5f, "-3.5 dB"},
        {"decibels clamped", K::Comp, "makeup", 30.0f, "24.0 dB"},
        {"seconds", K::AcousticRoom, "mid_decay", 1.5f, "1.50 s"},
        {"ratio", K::Comp, "ratio", 3.8f, "3.8:1"},
        {"semitones", K::Formant, "shift", -7.0f, "-7 st"},
        {"cents", K::StereoDetune, "detune_a", -9.0f, "-9.0 ct"},
        {"plain number", K::Deesser, "width", 1.4f, "1.40"},
        {"degrees", K::Chorus, "phase", 110.0f, "110\u00b0"},
        {"off-at-default only exactly at the default", K::Comp, "range", 47.99f, "48.0 dB"},
        {"non-finite shows the default", K::Comp, "range", kNaN, "Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(param_value_text(control_of(c.kind, c.control), c.value), c.text);
    }
}

// Malformed text is refused with nullopt, while a well-formed number outside the range is accepted
// and clamped: "40" becomes 5.
TEST(ControlMapping, ParsingTypedText) {
    using K = ModuleKind;
    struct Case {
        std::string name;
        K kind;
        std::string_view control;
        std::string_view text;
        std::optional<float> value;
    };
    // A unit is skipped and does not scale the number, so "1,5 kHz" gives 1.5; a percent control
    // divides by 100. "Off" yields the default only on a control that has the off-at-default rule.
    // A choice needs a whole label, trimmed and in any case: "Of" and the index "1" match nothing,
    // while " +12 " finds the label at index 8.
    const Case cases[] = {
        {"comma decimal with a unit", K::Chorus, "rate", "1,5 kHz", 1.5f},
        {"leading plus", K::Chorus, "rate", "+3", 3.0f},
        {"two points", K::Chorus, "rate", "1.2.3", std::nullopt},
        {"minus inside", K::Chorus, "rate", "1-2", std::nullopt},
        {"two signs", K::Chorus, "rate", "+-2", std::nullopt},
        {"surrounding space", K::Chorus, "rate", "  2.5 Hz ", 2.5f},
        {"clamped to the range", K::Chorus, "rate", "40", 5.0f},
        {"negative", K::Comp, "threshold", "-12.5 dB", -12.5f},
        {"percent divides by 100", K::Reverb, "mix", "50%", 0.5f},
        {"empty", K::Chorus, "rate", "", std::nullopt},
        {"no leading number", K::Chorus, "rate", "fast", std::nullopt},
        {"off without the flag", K::Chorus, "rate", "off", std::nullopt},
        {"off at default in any case", K::Delay, "highcut", "oFf", 20000.0f},
        {"off-at-default control still takes numbers", K::Delay, "highcut", "1000", 1000.0f},
        {"off-at-default empty", K::Delay, "highcut", "   ", std::nullopt},
        {"choice label ignoring case", K::Comp, "listen", "OFF", 0.0f},
        {"choice second label", K::Comp, "channels", "stereo", 1.0f},
        {"choice with a non-ASCII label", K::Pitch, "key", "c\u266f", 1.0f},
        {"choice no match", K::Comp, "listen", "Of", std::nullopt},
        {"choice number is no label", K::Comp, "listen", "1", std::nullopt},
        {"choice signed label", K::Harmonizer, "voice1", " +12 ", 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares optionals, so a refused text equals only nullopt and cannot pass as a parsed 0.
        EXPECT_EQ(param_spec_parse_text(control_of(c.kind, c.control), c.text), c.value);
    }
}

}  // namespace
}  // namespace rack
