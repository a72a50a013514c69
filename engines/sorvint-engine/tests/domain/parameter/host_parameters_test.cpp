/*
 * Drives the whole rack through the flat parameter ids that a host sees: titles, texts, defaults,
 * reads and writes of normalised values. An id selects a module switch, a module control, a master
 * setting or a peak guard setting, and the tests then look at the matching field of the rack
 * directly. A golden table fixes the order and the default texts. Every test builds its own rack,
 * so the tests can run in any order.
 */
#include "build_paths.hpp"
#include "rack/domain/parameter/host_parameters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "test_support/counting_allocator.hpp"

namespace rack {
namespace {

// Fed in as a host value or planted in a rack; results are compared with the number that must
// replace it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Binary mode keeps line ends as they are, since the golden table is compared byte for byte. A
// file that cannot be opened gives an empty string, so it shows up as a mismatch against an empty
// table.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares exactly, without a tolerance, to show that a call wrote nothing. A NaN in a compared
// number makes even two copies of one rack differ, so this suits racks without NaN.
bool same_rack(const RackState& a, const RackState& b) {
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        if (a.modules[k].values != b.modules[k].values || a.modules[k].enabled != b.modules[k].enabled) return false;
    }
    return a.master_level_db == b.master_level_db && a.master_switch == b.master_switch && a.guard == b.guard &&
           a.chain == b.chain && a.chain_len == b.chain_len;
}

// The parameter order hosts and saved states rely on: ids, titles and the
// value texts of a fresh rack.
TEST(HostParameters, TitlesAndDefaultTextsMatchTheGoldenTable) {
    // A fresh rack makes each text the control's default text, so a changed default fails the
    // table just as a renamed or moved parameter does.
    const RackState rack = rack_default();
    std::string table;
    // One line for each id, in list order: id, title and text with tabs between them. The golden
    // file needs the same layout, including the newline after the last line.
    for (ParamId id : param_index_list()) {
        table += std::to_string(id) + "\t" + param_title_text(id) + "\t" + param_display_text(id, rack) + "\n";
    }
    EXPECT_EQ(table, read_file(std::string(build_paths::kGoldenDir) + "/host-parameters.tsv"));
}

TEST(HostParameters, IdsOutsideTheListReadZeroAndChangeNothing) {
    RackState rack = rack_default();
    const RackState before = rack;
    // 225 is the first id past the list, whose last id is 224; the others are the largest 16-bit
    // and 32-bit numbers.
    for (ParamId id : {225u, 65535u, 4294967295u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(param_get_normalized(id, rack), 0.0f);
        param_set_normalized(id, rack, 1.0f);
        // The rack is not rebuilt between ids, so a stray write by an earlier one would still show
        // here.
        EXPECT_TRUE(same_rack(rack, before));
        EXPECT_EQ(param_default_normalized(id), 0.0f);
        EXPECT_EQ(param_title_text(id), "\u2014");
        EXPECT_EQ(param_display_text(id, rack), "\u2014");
    }
}

TEST(HostParameters, SettingMapsHostValuesIntoTheRack) {
    struct Case {
        std::string name;
        ParamId id;
        float normalized;
        // A plain function pointer is enough because the readers below capture nothing. Each one
        // turns its field into a float, so that switches, choices and levels share one comparison.
        float (*read)(const RackState&);
        float expected;
    };
    const auto level = [](const RackState& r) { return r.master_level_db; };
    const auto master_switch = [](const RackState& r) { return float(r.master_switch); };
    const auto gate_on = [](const RackState& r) { return float(r.modules[0].enabled); };
    const auto pitch_on = [](const RackState& r) { return float(r.modules[1].enabled); };
    // Control 4 of the first module has id 5, because id 0 is that module's switch and its
    // controls follow.
    const auto gate_mode = [](const RackState& r) { return r.modules[0].values[4]; };
    // Control 7 is reached through id 119 and not through the compressor's first block, which ends
    // with control 6 at id 32.
    const auto comp_key_hp = [](const RackState& r) { return r.modules[4].values[7]; };
    const auto ceiling = [](const RackState& r) { return r.guard.ceiling_db; };
    const auto release = [](const RackState& r) { return r.guard.release_ms; };
    const auto hold = [](const RackState& r) { return r.guard.hold_ms; };
    // The master level spans -24..12 dB. The gate mode's last index is 2, so 0.25 gives 0.5, which
    // rounds up to 1. Hold is linear over 0..100 ms: 0.25 gives 25. What NaN does depends on the
    // target: the master level goes to its bottom, a switch to off and a choice to index 0, but
    // the guard ceiling returns to its default.
    const Case cases[] = {
        {"master level top", 107, 1.0f, level, 12.0f},
        {"master level bottom", 107, 0.0f, level, -24.0f},
        {"master level NaN counts as 0", 107, kNaN, level, -24.0f},
        {"master level above 1 limited", 107, 3.0f, level, 12.0f},
        {"master switch half is on", 108, 0.5f, master_switch, 1.0f},
        {"master switch below half is off", 108, 0.49f, master_switch, 0.0f},
        {"module switch on", 6, 0.75f, pitch_on, 1.0f},
        {"module switch NaN is off", 0, kNaN, gate_on, 0.0f},
        {"choice control half index rounds up", 5, 0.25f, gate_mode, 1.0f},
        {"choice control NaN", 5, kNaN, gate_mode, 0.0f},
        {"log control top", 119, 1.0f, comp_key_hp, 3000.0f},
        {"guard ceiling", 141, 0.5f, ceiling, -9.0f},
        {"guard ceiling NaN resets", 141, kNaN, ceiling, -0.445528f},
        {"guard release default maps back exactly", 142, 0.4689992f, release, 60.0f},
        {"guard release top", 142, 1.0f, release, 1000.0f},
        {"guard hold", 143, 0.25f, hold, 25.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackState rack = rack_default();
        // Start away from every expected value, so that each write shows.
        rack.master_switch = c.expected == 0.0f ? 1 : 0;
        // The row that writes NaN expects this switch to end up off, so it has to start on.
        rack.modules[0].enabled = 1;
        // Index 2 is neither of the results expected for the gate mode, 1 and 0.
        rack.modules[0].values[4] = 2.0f;
        rack.guard.ceiling_db = -6.0f;
        rack.guard.hold_ms = 50.0f;
        rack.guard.release_ms = 200.0f;
        param_set_normalized(c.id, rack, c.normalized);
        // The tolerance grows with the expected value but not below that for 1: 3000 Hz may be off
        // by 0.3, while 0 may be off by 0.0001.
        EXPECT_NEAR(c.read(rack), c.expected, 1e-4f * std::max(1.0f, std::fabs(c.expected)));  // float scale steps
    }
}

// A write to one control also repairs fields it does not address. The damage here is a NaN master
// level and a Gate forced into the second chain slot; the write itself goes to the gate's first
// control.
TEST(HostParameters, SettingAControlSanitisesTheRack) {
    RackState rack = rack_default();
    rack.master_level_db = kNaN;
    rack.chain[1] = ModuleKind::Gate;
    param_set_normalized(1, rack, 0.0f);
    EXPECT_EQ(rack.modules[0].values[0], -80.0f);
    // A NaN already stored is replaced by 0 dB, unlike a NaN written through id 107, which counts
    // as position 0 and gives -24 dB.
    EXPECT_EQ(rack.master_level_db, 0.0f);
    EXPECT_EQ(rack.chain_len, 15);
}

TEST(HostParameters, GettingRoundTripsSetting) {
    for (ParamId id : param_index_list()) {
        SCOPED_TRACE(id);
        RackState rack = rack_default();
        // Has to come before the writes, while the rack still holds its defaults.
        EXPECT_NEAR(param_get_normalized(id, rack), param_default_normalized(id), 1e-6f);
        param_set_normalized(id, rack, 1.0f);
        EXPECT_NEAR(param_get_normalized(id, rack), 1.0f, 1e-6f);
        param_set_normalized(id, rack, 0.0f);
        // The low end is exact on every scale, while the top may round in its last bit, hence the
        // tolerance above.
        EXPECT_EQ(param_get_normalized(id, rack), 0.0f);
    }
}

TEST(HostParameters, DefaultsAndPlainValues) {
    // The default of 0 dB lies at (0 + 24) / 36 = 0.6667 of the master level's range.
    EXPECT_FLOAT_EQ(param_default_normalized(107), 0.6666667f);
    EXPECT_EQ(param_default_normalized(108), 1.0f);
    EXPECT_EQ(param_default_normalized(13), 1.0f);  // the de-esser starts on
    EXPECT_EQ(param_default_normalized(0), 0.0f);
    // The same position that the writing test maps to a release of 60 ms, so both directions are
    // tied to one number.
    EXPECT_NEAR(param_default_normalized(142), 0.4689992f, 1e-6f);

    struct Case {
        std::string name;
        ParamAddress address;
        float plain, normalized;
    };
    // For the master level, (-6 + 24) / 36 = 0.5, and 40 dB is limited to 1. A switch counts as on
    // from 0.5 upwards and gives exactly 0 or 1. The last row asks for control 9 of module 0,
    // which has controls 0..4, and gets 0 as an unknown id does.
    const Case cases[] = {
        {"control", {ParamOperation::ModuleControl, 16, 0}, 632.456f, 0.5f},
        {"master level", {ParamOperation::MasterLevel, 0, 0}, -6.0f, 0.5f},
        {"master level beyond range", {ParamOperation::MasterLevel, 0, 0}, 40.0f, 1.0f},
        {"master level NaN", {ParamOperation::MasterLevel, 0, 0}, kNaN, 0.0f},
        {"guard hold", {ParamOperation::PeakGuardControl, 2, 0}, 30.0f, 0.3f},
        {"switch on", {ParamOperation::ModuleSwitch, 3, 0}, 0.5f, 1.0f},
        {"switch off", {ParamOperation::MasterSwitch, 0, 0}, 0.2f, 0.0f},
        {"control outside its module", {ParamOperation::ModuleControl, 0, 9}, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(param_plain_to_normalized(c.address, c.plain), c.normalized, 1e-6f);
    }
}

TEST(HostParameters, DisplayTextsFollowTheRack) {
    struct Case {
        std::string name;
        void (*change)(RackState&);
        ParamId id;
        std::string_view text;
    };
    // The master level carries an explicit sign, and 6.25 rounds its half away from zero to
    // "+6.3". The ceiling's unit follows the guard mode while its number stays the same. Id 11 is
    // control 4 of the module whose switch is id 6.
    const Case cases[] = {
        {"master level negative", [](RackState& r) { r.master_level_db = -3.5f; }, 107, "-3.5 dB"},
        {"master level positive", [](RackState& r) { r.master_level_db = 6.25f; }, 107, "+6.3 dB"},
        {"ceiling in live mode", [](RackState&) {}, 141, "-0.45 dBFS"},
        {"ceiling in true-peak mode", [](RackState& r) { r.guard.mode = fx::GuardMode::TruePeak; }, 141, "-0.45 dBTP"},
        {"auto release", [](RackState& r) { r.guard.auto_release_percent = 35.0f; }, 144, "35%"},
        {"master switch off", [](RackState& r) { r.master_switch = 0; }, 108, "Off"},
        {"module switch on", [](RackState& r) { r.modules[0].enabled = 1; }, 0, "On"},
        {"stored choice outside its options", [](RackState& r) { r.modules[1].values[4] = 12.0f; }, 11, "\u2014"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackState rack = rack_default();
        // Writes the fields directly, not through param_set_normalized, which would sanitise the
        // rack; so the choice index 12 is still there when its text is made.
        c.change(rack);
        EXPECT_EQ(param_display_text(c.id, rack), c.text);
    }
}

TEST(HostParameters, GettingAndSettingAllocateNothing) {
    RackState rack = rack_default();
    // Starts after the rack exists, so that only the calls below are counted.
    test_support::AllocationCounter counter;
    float sum = 0.0f;
    // Runs one id past the list, so the path for an unknown id is held to the same rule.
    for (ParamId id = 0; id < 226; ++id) {
        param_set_normalized(id, rack, 0.3f);
        sum += param_get_normalized(id, rack);
    }
    // The ceiling's reset to its default on NaN is a path of its own, which the loop with 0.3 does
    // not take.
    param_set_normalized(141, rack, kNaN);
    EXPECT_EQ(counter.allocations(), 0u);
    // Uses the sum, so the reads have a visible result and are shown to return more than zeros.
    EXPECT_GT(sum, 0.0f);
}

}  // namespace
}  // namespace rack
