/*
 * Checks how a parameter id becomes what the host sees: an info record, a value parsed from typed
 * text, the step between plain and normalized scales, and display text. Ids come from the helpers
 * in param_ids.hpp or from a walk over 0 to kParamCount that decodes each id and passes over those
 * that are not module controls. Expected values are literals where the mapping is fixed and come
 * from the rack's spec table where they depend on the control. The tests share no state and can
 * run in any order.
 */
#include "sorvint/plugin/state/controller_parameters.hpp"

#include <gtest/gtest.h>

#include <string>

#include "plugin/state/param_ids.hpp"
#include "rack/domain/parameter/host_parameters.hpp"

namespace sorvint {
namespace {

using rack::ModuleKind;
using testing::guard_id;
using testing::master_level_id;
using testing::switch_id;

// Copies up to the first zero unit, so the field has to be terminated. The copy makes EXPECT_EQ
// compare text instead of array addresses.
std::u16string units_of(const Vst3ParameterInfo& info) { return std::u16string(info.units); }
std::u16string short_title_of(const Vst3ParameterInfo& info) { return std::u16string(info.short_title); }

TEST(ParameterInfo, DescribesEachKind) {
    Vst3ParameterInfo level{};
    fill_parameter_info(master_level_id(), level);
    EXPECT_EQ(units_of(level), u"dB");
    EXPECT_EQ(level.unit_id, 17);
    EXPECT_EQ(level.step_count, 0);
    EXPECT_EQ(level.flags, VST3_PARAM_CAN_AUTOMATE);
    EXPECT_EQ(std::u16string(level.title), u"Master / Level");

    Vst3ParameterInfo reverb{};
    fill_parameter_info(switch_id(ModuleKind::Reverb), reverb);
    // The count is of steps, not states: two states, off and on, are one step apart, while 0
    // stands for a continuous range.
    EXPECT_EQ(reverb.step_count, 1);
    EXPECT_TRUE(short_title_of(reverb).ends_with(u" on"));
    EXPECT_EQ(reverb.unit_id, rack::module_unit_id(ModuleKind::Reverb));
    EXPECT_EQ(reverb.default_normalized_value, 1.0);
    EXPECT_EQ(reverb.flags, VST3_PARAM_CAN_AUTOMATE);  // a switch is no list

    Vst3ParameterInfo limiter{};
    fill_parameter_info(switch_id(ModuleKind::Limiter), limiter);
    EXPECT_EQ(short_title_of(limiter), u"True Limiter on");

    // Both tables are indexed by the number given to guard_id, so their order is part of the
    // check; index 1 is the release used again in later tests.
    const char16_t* guard_units[] = {u"dB", u"ms", u"ms", u"%"};
    const char16_t* guard_titles[] = {u"Ceiling", u"Release", u"Hold", u"Auto Release"};
    for (std::uint8_t g = 0; g < 4; ++g) {
        Vst3ParameterInfo info{};
        fill_parameter_info(guard_id(g), info);
        EXPECT_EQ(units_of(info), guard_units[g]);
        EXPECT_EQ(short_title_of(info), guard_titles[g]);
        EXPECT_EQ(info.unit_id, 17);
    }

    // Every choice control is a list stepping through its options with no
    // unit; every other control is a plain automatable range.
    for (std::uint32_t id = 0; id < rack::kParamCount; ++id) {
        const rack::ParamAddress a = rack::param_address_decode(id);
        if (a.operation != rack::ParamOperation::ModuleControl) continue;
        // The decoded kind picks the module and the decoded control number picks the entry in its
        // spec, so the check above has to come first.
        const rack::ParamSpec& spec = rack::module_spec_of(static_cast<ModuleKind>(a.kind)).controls[a.control];
        Vst3ParameterInfo info{};
        fill_parameter_info(id, info);
        SCOPED_TRACE(id);
        // Only lengths are compared, which holds while a label takes one UTF-16 unit per element
        // and fits the title field whole.
        EXPECT_EQ(short_title_of(info).size(), spec.label.size());
        if (spec.value_kind == rack::ValueKind::Choice) {
            // Three options, for example, give a step count of 2.
            EXPECT_EQ(info.step_count, static_cast<std::int32_t>(spec.options.size()) - 1);
            EXPECT_TRUE(units_of(info).empty());
            EXPECT_EQ(info.flags, VST3_PARAM_CAN_AUTOMATE | VST3_PARAM_IS_LIST);
        } else {
            EXPECT_EQ(info.step_count, 0);
            EXPECT_EQ(info.flags, VST3_PARAM_CAN_AUTOMATE);
        }
    }
}

TEST(ParamValueFromText, ParsesByKind) {
    struct Case {
        const char* name;
        std::uint32_t id;
        std::string text;
        // An empty optional means the text is refused; a number is the normalized value, not the
        // plain one.
        std::optional<double> expected;
    };
    const std::uint32_t reverb = switch_id(ModuleKind::Reverb);
    // A switch takes unknown words such as "yes" as off, but refuses empty text. Numeric
    // parameters drop the unit and clamp: -80 gives 0.0 and +12 gives 1.0. They refuse text with
    // no number in it, and also "inf", which the standard number parsers would accept.
    const Case cases[] = {
        {"switch TRUE", reverb, "TRUE", 1.0},
        {"switch on", reverb, "On", 1.0},
        {"switch 1", reverb, "1", 1.0},
        {"switch yes", reverb, "yes", 0.0},
        {"master -6 dB", master_level_id(), "-6 dB", 0.5},
        {"master +12", master_level_id(), "+12", 1.0},
        {"master below range", master_level_id(), "-80", 0.0},
        {"master abc", master_level_id(), "abc", std::nullopt},
        {"master dB only", master_level_id(), "dB", std::nullopt},
        {"master inf", master_level_id(), "inf", std::nullopt},
        {"guard release", guard_id(1), "60 ms",
         static_cast<double>(fx::peak_guard_control_to_normalized(fx::PeakGuardControl::Release, 60.0f))},
        {"guard nonsense", guard_id(1), "fast", std::nullopt},
        {"no parameter", 300, "1", std::nullopt},
        {"empty", reverb, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = param_value_from_text(c.id, c.text);
        // This has to stop the test on a mismatch, because the comparison below dereferences both
        // optionals.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-6);  // float plain values
        }
    }
}

TEST(Utf16FieldToUtf8, RefusesUnterminatedAndUnpairedText) {
    // With all 128 units filled there is no room for a terminator, so the text is refused. A zero
    // in the last slot leaves the longest valid text, 127 units.
    std::u16string text(128, u'a');
    EXPECT_FALSE(utf16_field_to_utf8(text.data(), 128));
    text[127] = 0;
    EXPECT_EQ(utf16_field_to_utf8(text.data(), 128)->size(), 127u);
    // The length passed is the field's capacity, larger than these arrays, so reading has to end
    // at the zero or at the bad unit.
    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    EXPECT_FALSE(utf16_field_to_utf8(lone_high, 128));
    const char16_t lone_low[] = {0xDC00, 0};
    EXPECT_FALSE(utf16_field_to_utf8(lone_low, 128));
    // The pair joins to 0x10000 + (0x3C << 10) + 0x3A4 = 0x1F3A4, which takes the four UTF-8 bytes
    // expected below.
    const char16_t pair[] = {u'-', u'6', u' ', 0xD83C, 0xDFA4, 0};
    EXPECT_EQ(*utf16_field_to_utf8(pair, 128), "-6 \xF0\x9F\x8E\xA4");
}

TEST(PlainValues, ConvertByKind) {
    const std::uint32_t reverb = switch_id(ModuleKind::Reverb);
    // A switch passes through unrounded: 0.37 stays 0.37 and does not become 0 or 1.
    EXPECT_EQ(normalized_param_to_plain(reverb, 0.37), 0.37);
    // Input is clamped before scaling, so 2.0 counts as 1.0 and gives the top of the range, 12 dB.
    // The way back clamps too: 40 dB gives 1.0.
    EXPECT_EQ(normalized_param_to_plain(master_level_id(), 2.0), 12.0);
    EXPECT_EQ(normalized_param_to_plain(master_level_id(), 0.5), -6.0);
    EXPECT_EQ(plain_param_to_normalized(master_level_id(), -6.0), 0.5);
    EXPECT_EQ(plain_param_to_normalized(master_level_id(), 40.0), 1.0);
    EXPECT_EQ(normalized_param_to_plain(400, 0.3), 0.3);
    const std::uint32_t release = guard_id(1);
    EXPECT_NEAR(normalized_param_to_plain(release, plain_param_to_normalized(release, 60.0)), 60.0, 1e-3);
    for (std::uint32_t id = 0; id < rack::kParamCount; ++id) {
        const rack::ParamAddress a = rack::param_address_decode(id);
        if (a.operation != rack::ParamOperation::ModuleControl) continue;
        SCOPED_TRACE(id);
        // The default is a position the control can hold, so even a control that rounds its input
        // has to give it back.
        const double d = static_cast<double>(rack::param_default_normalized(id));
        EXPECT_NEAR(plain_param_to_normalized(id, normalized_param_to_plain(id, d)), d, 1e-5);  // float round trip
    }
}

TEST(ParameterDisplayText, ShowsTheValueInTheRack) {
    const std::uint32_t reverb = switch_id(ModuleKind::Reverb);
    EXPECT_EQ(parameter_display_text(reverb, 0.2f, rack::rack_default()), "Off");
    EXPECT_EQ(parameter_display_text(reverb, 0.7f, rack::rack_default()), "On");
    rack::RackState true_peak = rack::rack_default();
    true_peak.guard.mode = fx::GuardMode::TruePeak;
    // The same normalized ceiling reads differently in each guard mode, which is why the display
    // text needs the rack and not just the id and value.
    EXPECT_NE(parameter_display_text(guard_id(0), 0.5f, true_peak),
              parameter_display_text(guard_id(0), 0.5f, rack::rack_default()));
}

}  // namespace
}  // namespace sorvint
