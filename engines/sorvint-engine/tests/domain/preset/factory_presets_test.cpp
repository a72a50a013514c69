/*
 * Checks the built-in presets from name lookup to finished rack. The names and categories are
 * compared with a fixed list, while the racks are built by name and compared with the default rack
 * or with single expected values. The last test runs over each listed name and holds its rack to
 * shared rules on chain, guard, optional modules and sanitizing. Whole racks are compared through
 * one helper, so a field it leaves out goes unnoticed in these tests.
 */
#include "rack/domain/preset/factory_presets.hpp"

#include <gtest/gtest.h>

#include <string>

#include "rack/domain/parameter/control_mapping.hpp"
#include "rack/domain/preset/preset_document.hpp"
#include "rack/domain/rack/rack_chain.hpp"

namespace rack {
namespace {

// Values are compared exactly, with no tolerance, and a NaN makes a rack unequal even to itself.
// The order and membership of the chain are left to rack_chain_equal. A new field in RackState has
// to be added here as well, or a difference in it passes as equal.
bool same_rack(const RackState& a, const RackState& b) {
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        if (a.modules[k].values != b.modules[k].values || a.modules[k].enabled != b.modules[k].enabled) return false;
    }
    return a.master_level_db == b.master_level_db && a.master_switch == b.master_switch && a.guard == b.guard &&
           rack_chain_equal(a, b);
}

TEST(FactoryPresets, StudioLeadIsTheDefaultRack) {
    const auto rack = factory_preset_rack("Studio Lead");
    ASSERT_TRUE(rack.has_value());
    EXPECT_TRUE(same_rack(*rack, rack_default()));
}

TEST(FactoryPresets, OnlyExactNamesAreFactoryNames) {
    // The lookup respects case and outer spaces. A name that isn't found gives no rack but still
    // gets the FX category, so the category alone can't tell a user's preset from a factory one
    // such as "Lo-Fi Cassette".
    for (const char* name : {"studio lead", "STUDIO LEAD", "Studio Lead ", " Studio Lead", "", "My Voice"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(factory_preset_rack(name).has_value());
        EXPECT_EQ(factory_preset_category(name), kFactoryCategoryFx);
        EXPECT_EQ(factory_category_text(factory_preset_category(name)), "FX");
    }
}

TEST(FactoryPresets, NamesInListOrderWithTheirCategories) {
    struct Case {
        const char* name;
        const char* category;
    } const cases[] = {
        {"Studio Lead", "Pop"},         {"Modern Pop Gloss", "Pop"},      {"Chart Topper", "Pop"},
        {"Hyperpop Snap", "Pop"},       {"Acoustic Intimate", "Pop"},     {"Indie Bedroom", "Pop"},
        {"Velvet R&B", "R&B"},          {"Trap Auto-Lead", "R&B"},        {"Boom Bap Punch", "R&B"},
        {"Neo-Soul Silk", "R&B"},       {"Ad-Lib Stereo", "R&B"},         {"Arena Rock Lead", "Rock"},
        {"Grunge Grit", "Rock"},        {"Live Stage Monitor", "Rock"},   {"Punk Megaphone", "Rock"},
        {"Podcast Broadcast", "Voice"}, {"Trailer Voiceover", "Voice"},   {"ASMR Whisper", "Voice"},
        {"Radio Host FM", "Voice"},     {"Third & Fifth Choir", "Choir"}, {"Octave Power Stack", "Choir"},
        {"Angelic Shimmer", "Choir"},   {"Wide Gospel Stack", "Choir"},   {"Dream Pop Ether", "FX"},
        {"Vintage Telephone", "FX"},    {"Deep Demon Voice", "FX"},       {"Cyber Android", "FX"},
        {"Lo-Fi Cassette", "FX"},
    };
    const auto names = factory_preset_names();
    // This must stop the test on a mismatch, because the loop indexes the table by the position in
    // names and would run past its end if there were more names than cases.
    ASSERT_EQ(std::size(cases), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(names[i], cases[i].name);
        EXPECT_EQ(factory_category_text(factory_preset_category(cases[i].name)), cases[i].category);
    }
}

TEST(FactoryPresets, MasterLevels) {
    struct Case {
        const char* name;
        float level_db;
    } const cases[] = {
        {"Boom Bap Punch", -1.2f},    {"Punk Megaphone", -1.5f}, {"Cyber Android", 1.8f}, {"Deep Demon Voice", -3.2f},
        {"Podcast Broadcast", -1.8f}, {"Radio Host FM", -2.2f},  {"Chart Topper", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rack = factory_preset_rack(c.name);
        ASSERT_TRUE(rack.has_value());
        // Exact equality holds only while the level reaches the rack as the same float, with no
        // conversion or rounding on the way.
        EXPECT_EQ(rack->master_level_db, c.level_db);
    }
    // The dereference needs no check of its own: the loop has already asserted that this name
    // yields a rack, and a failed assertion there ends the test.
    const auto android = factory_preset_rack("Cyber Android");
    EXPECT_EQ(android->modules[kind_index(ModuleKind::Reverb)].enabled, 1);
    // The preset has its reverb on with every control left at the default value.
    EXPECT_EQ(android->modules[kind_index(ModuleKind::Reverb)].values,
              rack_default().modules[kind_index(ModuleKind::Reverb)].values);
}

// Choices are stored as option indices; the texts show they name the intended options.
TEST(FactoryPresets, ChoiceIndicesNameTheirOptions) {
    struct Case {
        const char* preset;
        ModuleKind kind;
        const char* control;
        const char* text;
    } const cases[] = {
        {"Octave Power Stack", ModuleKind::Harmonizer, "voice1", "-12"},
        {"Octave Power Stack", ModuleKind::Harmonizer, "voice2", "+12"},
        {"Angelic Shimmer", ModuleKind::Harmonizer, "voice1", "+12"},
        {"Deep Demon Voice", ModuleKind::Harmonizer, "voice2", "-5"},
        {"Chart Topper", ModuleKind::Preamp, "voicing", "Ostel 73"},
        {"Lo-Fi Cassette", ModuleKind::Radio, "style", "Vinyl"},
        {"Neo-Soul Silk", ModuleKind::Deharsh, "mode", "Warm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + c.control);
        auto rack = factory_preset_rack(c.preset);
        ASSERT_TRUE(rack.has_value());
        const ModuleSpec& spec = module_spec_of(c.kind);
        // The stored slot holds an option index as a float, and param_value_text turns it into the
        // option's label. Reordering a control's options therefore changes what a preset selects
        // without changing its number, and this comparison catches it.
        EXPECT_EQ(
            param_value_text(*spec_control_by_id(spec, c.control), rack_control_slot_expect(*rack, c.kind, c.control)),
            c.text);
    }
}

TEST(FactoryPresets, EveryRackKeepsTheDefaultChainAndNoOptionalModule) {
    const RackState defaults = rack_default();
    for (std::string_view name : factory_preset_names()) {
        SCOPED_TRACE(std::string(name));
        const auto rack = factory_preset_rack(name);
        ASSERT_TRUE(rack.has_value());
        EXPECT_TRUE(rack_chain_equal(*rack, defaults));
        EXPECT_EQ(rack->guard, defaults.guard);
        EXPECT_EQ(rack->master_switch, 1);
        // Kinds from kBaseModuleCount upwards are the optional ones, so this relies on the base
        // kinds coming first in ModuleKind.
        for (std::size_t k = kBaseModuleCount; k < kModuleCount; ++k) {
            EXPECT_FALSE(rack_module_in_use(*rack, static_cast<ModuleKind>(k)));
        }
        const PresetDocument document = preset_document_from_rack(name, *rack);
        // The chain equals the default one, so the document leaves it out.
        EXPECT_FALSE(document.chain.has_value());
        RackState sanitized = *rack;
        // Sanitizing a copy must change nothing, which shows that the preset's own numbers already
        // meet the limits that sanitizing enforces.
        rack_sanitize(sanitized);
        EXPECT_TRUE(same_rack(sanitized, *rack));
        // Any other preset equal to the default rack would be a name whose settings were never
        // applied.
        if (name != "Studio Lead") {
            EXPECT_FALSE(same_rack(*rack, defaults));
        }
    }
}

}  // namespace
}  // namespace rack
