/*
 * Pins the static module catalogue and the controls each module declares: ids, texts, groups, unit
 * numbers, ranges and defaults. Module lookups go by kind, by id or by unit number and must agree
 * with each other; control lookups start from a module's record and search by id inside it. The
 * expected values are written out as tables, so a deliberate change to a catalogue row that is
 * listed here needs the same change in its table.
 */
#include <gtest/gtest.h>

#include <string>

#include "rack/domain/rack/module_catalogue.hpp"

namespace rack {
namespace {

TEST(ModuleCatalogue, RecordsStandInKindOrderAndAreFoundByTheirIds) {
    // The loop must bind by reference, because the checks below compare the address of the
    // catalogue's own record; a copy would have a different address and fail.
    for (const ModuleSpec& spec : module_catalogue()) {
        SCOPED_TRACE(std::string(spec.id));
        // Comparing addresses rather than contents proves that both lookups return the one stored
        // record. It also holds the records to kind order if the lookup by kind indexes the
        // catalogue directly.
        EXPECT_EQ(&module_spec_of(spec.kind), &spec);
        EXPECT_EQ(module_spec_by_id(spec.id), &spec);
        EXPECT_EQ(module_id_text(spec.kind), spec.id);
    }
    // Ids match exactly: a capital letter, a trailing space or an empty string finds nothing and
    // gives a null pointer, not a nearest match.
    EXPECT_EQ(module_spec_by_id("Comp"), nullptr);
    EXPECT_EQ(module_spec_by_id("comp "), nullptr);
    EXPECT_EQ(module_spec_by_id(""), nullptr);
}

TEST(ModuleCatalogue, ModuleTextsAndFlags) {
    struct Case {
        ModuleKind kind;
        // name and display are separate columns because they can differ: the limiter's record is
        // named "Peak Limiter", while module_display_name gives "True Limiter".
        std::string_view id, name, display, description, colour;
        std::uint8_t group, enabled;
    };
    const Case cases[] = {
        {ModuleKind::Gate, "gate", "Breath Gate", "Breath Gate", "Room floor and heavy breath control", "#38bdf8", 0,
         0},
        {ModuleKind::Deesser, "deesser", "De-Esser", "De-Esser", "Split-band vocal sibilance tamer", "#fb7185", 0, 1},
        {ModuleKind::Comp, "comp", "Opto Comp", "Opto Comp", "Optical, FET and parallel vocal compression", "#f59e0b",
         1, 1},
        {ModuleKind::Radio, "radio", "Radio FX", "Radio FX", "Telephone, megaphone and lo-fi cassette coloration",
         "#f97316", 3, 0},
        {ModuleKind::Limiter, "limiter", "Peak Limiter", "True Limiter", "Zero-latency vocal sample-peak limiter",
         "#fb7185", 3, 0},
        {ModuleKind::DynamicEq, "dynamic-eq", "Dynamic EQ", "Dynamic EQ", "Level-sensitive resonance shaping",
         "#2dd4bf", 1, 0},
        {ModuleKind::StereoDetune, "stereo-detune", "Stereo Detune", "Stereo Detune", "Two independent pitch voices",
         "#dd89bb", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id));
        const ModuleSpec& spec = module_spec_of(c.kind);
        EXPECT_EQ(spec.id, c.id);
        EXPECT_EQ(spec.name, c.name);
        EXPECT_EQ(module_display_name(c.kind), c.display);
        EXPECT_EQ(spec.description, c.description);
        EXPECT_EQ(spec.colour, c.colour);
        EXPECT_EQ(spec.group, c.group);
        EXPECT_EQ(spec.default_enabled, c.enabled);
    }
}

TEST(ModuleCatalogue, UnitIdsSkipTheMasterUnit) {
    struct Case {
        std::int32_t unit;
        std::optional<ModuleKind> kind;
    };
    // Unit 17 belongs to no module, so the offset between kind and unit changes there. Gate, kind
    // 0, is unit 1, but DynamicEq, kind 16, is unit 18. The rows sit on both sides of the gap and
    // just outside both ends (0 and 23).
    const Case cases[] = {{0, std::nullopt},  {1, ModuleKind::Gate},       {16, ModuleKind::Limiter},
                          {17, std::nullopt}, {18, ModuleKind::DynamicEq}, {22, ModuleKind::StereoDetune},
                          {23, std::nullopt}, {-1, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(unit_module_kind(c.unit), c.kind);
        // The way back is checked only where a kind was found, since an empty optional must not be
        // dereferenced. Together the two checks make the mapping a round trip.
        if (c.kind) {
            EXPECT_EQ(module_unit_id(*c.kind), c.unit);
        }
    }
}

TEST(ModuleCatalogue, KindsInGroupKeepListOrder) {
    // ResonanceSuppressor stands before Pitch here although its kind value is higher, so a walk
    // that sorted by kind would fail. Reverb and Comp are in other groups and must be skipped.
    const ModuleKind list[] = {
        ModuleKind::Reverb, ModuleKind::Gate, ModuleKind::Expander, ModuleKind::Comp, ModuleKind::ResonanceSuppressor,
        ModuleKind::Pitch};
    // The walk keeps its own place: each next() yields the following match and an empty optional
    // ends the loop.
    auto walk = module_kinds_in_group(list, 0);
    std::vector<ModuleKind> found;
    while (auto kind = walk.next()) found.push_back(*kind);
    EXPECT_EQ(found, (std::vector<ModuleKind>{ModuleKind::Gate, ModuleKind::Expander, ModuleKind::ResonanceSuppressor,
                                              ModuleKind::Pitch}));
    // Nothing in the list is in group 2, so the very first next() must already report the end.
    auto none = module_kinds_in_group(list, 2);
    EXPECT_EQ(none.next(), std::nullopt);
}

TEST(ControlCatalogue, ControlsAreFoundByIdWithinTheirModule) {
    const ModuleSpec& comp = module_spec_of(ModuleKind::Comp);
    // A position is the index of the control within its module, counted from 0. An id that the
    // module does not declare, such as "mix" on comp, gives an empty optional rather than a
    // position.
    EXPECT_EQ(spec_control_position(comp, "key_hp"), 7u);
    EXPECT_EQ(spec_control_position(comp, "stereo_link"), 17u);
    EXPECT_EQ(spec_control_position(comp, "mix"), std::nullopt);
    const ParamSpec* range = spec_control_by_id(comp, "range");
    // A fatal check, because the lines below dereference the pointer.
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->label, "Range");
    EXPECT_TRUE(range->off_at_default);
    EXPECT_EQ(spec_control_by_id(comp, "Range"), nullptr);
}

TEST(ControlCatalogue, ChoiceDefaultsAndOptionLabels) {
    struct Case {
        ModuleKind kind;
        std::string_view control;
        // A choice stores its default as an option index held in a float. For voice1 the default 4
        // selects the fifth of nine options, "+3".
        float default_index;
        std::string_view default_label;
        std::size_t options;
    };
    const Case cases[] = {
        {ModuleKind::Deharsh, "mode", 1, "Silk", 3},
        {ModuleKind::Harmonizer, "voice1", 4, "+3", 9},
        {ModuleKind::Harmonizer, "voice2", 5, "+7", 7},
        {ModuleKind::Delay, "routing", 1, "Ping-Pong", 4},
        {ModuleKind::Pitch, "key", 0, "C", 12},
        {ModuleKind::StereoDetune, "voice_input", 0, "Left / Right", 2},
        {ModuleKind::ResonanceSuppressor, "difference", 0, "Off", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control));
        const ParamSpec* spec = spec_control_by_id(module_spec_of(c.kind), c.control);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->value_kind, ValueKind::Choice);
        EXPECT_EQ(spec->default_value, c.default_index);
        EXPECT_EQ(spec->options.size(), c.options);
        EXPECT_EQ(spec->options[static_cast<std::size_t>(c.default_index)], c.default_label);
    }
    const auto key = spec_control_by_id(module_spec_of(ModuleKind::Pitch), "key")->options;
    // Key names mix sharps and flats: index 1 is spelled as C sharp, while 3 and 10 are spelled as
    // E flat and B flat.
    EXPECT_EQ(key[1], "C\u266f");
    EXPECT_EQ(key[3], "E\u266d");
    EXPECT_EQ(key[10], "B\u266d");
}

TEST(ControlCatalogue, ContinuousRowsCarryTheirUnitRangeAndFlags) {
    struct Case {
        ModuleKind kind;
        std::string_view control, label;
        Unit unit;
        // Compared exactly, without a tolerance, so fractional values carry the f suffix to give
        // the same float as the catalogue. The logarithmic rows all have a minimum above zero, and
        // the low cut's default of 20 is also its minimum, with off_at_default set.
        float min, max, default_value;
        bool logarithmic, centred, off_at_default;
    };
    const Case cases[] = {
        {ModuleKind::Gate, "threshold", "Threshold", Unit::Db, -80, -18, -52, false, false, false},
        {ModuleKind::Eq, "hpf", "HPF", Unit::Hz, 20, 300, 85, true, false, false},
        {ModuleKind::Chorus, "phase", "Stereo Phase", Unit::Degrees, 0, 180, 110, false, false, false},
        {ModuleKind::Delay, "lowcut", "Low Cut", Unit::Hz, 20, 2400, 20, true, false, true},
        {ModuleKind::AcousticRoom, "mid_decay", "Mid Decay", Unit::S, 0.15f, 16, 1.5f, true, false, false},
        {ModuleKind::StereoDetune, "pan_a", "A Pan", Unit::Percent, -1, 1, -0.84f, false, true, false},
        {ModuleKind::Formant, "throat", "Throat", Unit::None, -1, 1, 0, false, true, false},
        {ModuleKind::Expander, "ratio", "Expansion Ratio", Unit::Ratio, 1, 20, 3, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control));
        const ParamSpec* spec = spec_control_by_id(module_spec_of(c.kind), c.control);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->value_kind, ValueKind::Continuous);
        EXPECT_EQ(spec->label, c.label);
        EXPECT_EQ(spec->unit, c.unit);
        EXPECT_EQ(spec->min, c.min);
        EXPECT_EQ(spec->max, c.max);
        EXPECT_EQ(spec->default_value, c.default_value);
        EXPECT_EQ(spec->logarithmic, c.logarithmic);
        EXPECT_EQ(spec->centred, c.centred);
        EXPECT_EQ(spec->off_at_default, c.off_at_default);
    }
}

}  // namespace
}  // namespace rack
