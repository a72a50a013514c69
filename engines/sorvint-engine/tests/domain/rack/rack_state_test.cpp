/*
 * Covers the rack's value type: its defaults, how rack_sanitize brings stored data back into
 * range, access to controls by id, and two comparisons with different rules. Most tests take
 * rack_default(), damage or change one part directly, then call the function under test. The
 * modules array is indexed by kind value, and a kind uses only the leading slots of its values
 * array, one per declared control. Slots past those controls, and chain entries past chain_len,
 * are leftovers that sanitising or comparing must treat separately from live data.
 */
#include "rack/domain/rack/rack_state.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rack/domain/rack/contract_failure.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "test_support/counting_allocator.hpp"

namespace rack {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Takes only the entries within the chain length, so leftovers behind it cannot affect a
// comparison.
std::vector<ModuleKind> chain_of(const RackState& rack) {
    const auto slots = rack_chain_slots(rack);
    return {slots.begin(), slots.end()};
}

TEST(RackDefault, BaseChainAndTheSixDefaultModules) {
    const RackState rack = rack_default();
    std::vector<ModuleKind> base;
    for (int k = 0; k < 16; ++k) base.push_back(static_cast<ModuleKind>(k));
    EXPECT_EQ(chain_of(rack), base);
    std::vector<ModuleKind> enabled;
    // The index doubles as the kind, so the enabled list comes out in kind order and not in chain
    // order.
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        if (rack.modules[k].enabled) enabled.push_back(static_cast<ModuleKind>(k));
    }
    EXPECT_EQ(enabled, (std::vector<ModuleKind>{ModuleKind::Deesser, ModuleKind::Comp, ModuleKind::Preamp,
                                                ModuleKind::Eq, ModuleKind::Exciter, ModuleKind::Reverb}));
    EXPECT_EQ(rack.master_level_db, 0.0f);
    EXPECT_EQ(rack.master_switch, 1);
    EXPECT_EQ(rack.guard, fx::PeakGuardSettings{});
    // The line above would still pass if the default in PeakGuardSettings changed; the literal
    // pins the actual number.
    EXPECT_EQ(rack.guard.ceiling_db, -0.445528f);
    EXPECT_EQ(rack_module_values(rack, ModuleKind::Deharsh)[4], 1.0f);
    EXPECT_EQ(rack_module_values(rack, ModuleKind::Comp)[13], 48.0f);
    // Slots past a kind's controls start at 0.
    EXPECT_EQ(rack_module_values(rack, ModuleKind::Gate)[5], 0.0f);
    EXPECT_EQ(rack_module_values(rack, ModuleKind::Gate)[17], 0.0f);
}

TEST(RackSanitize, ChainKeepsFirstOccurrencesOfValidKinds) {
    struct Case {
        std::string name;
        // Raw bytes rather than kinds, so that rows can hold values past the last kind, such as 21
        // and 255.
        std::vector<std::uint8_t> chain;
        std::uint8_t stored_len;
        std::vector<ModuleKind> expected;
    };
    using K = ModuleKind;
    const Case cases[] = {
        {"repeats dropped", {5, 3, 5, 2}, 4, {K::Preamp, K::Deharsh, K::Deesser}},
        {"length above 21 read as 21", {0, 1, 2}, 200, {K::Gate, K::Pitch, K::Deesser}},
        {"bytes past the catalogue dropped", {4, 21, 255, 6}, 4, {K::Comp, K::Eq}},
        {"empty", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackState rack = rack_default();
        // Gives the slots behind the row's own bytes a known content. With the stored length 200
        // read as 21, the 18 slots after 0, 1, 2 all hold Gate, and these are dropped as repeats,
        // leaving three kinds.
        rack.chain.fill(ModuleKind::Gate);
        for (std::size_t i = 0; i < c.chain.size(); ++i) rack.chain[i] = static_cast<ModuleKind>(c.chain[i]);
        rack.chain_len = c.stored_len;
        rack_sanitize(rack);
        EXPECT_EQ(chain_of(rack), c.expected);
        // The stored length must be rewritten too: {5, 3, 5, 2} goes in with length 4 and comes
        // out with 3.
        EXPECT_EQ(rack.chain_len, c.expected.size());
    }
}

TEST(RackSanitize, ValuesComeIntoRange) {
    struct Case {
        std::string name;
        ModuleKind kind;
        std::size_t control;
        float stored, expected;
    };
    // A choice is rounded and then limited to its last index, so 2.6 becomes 3 and then 2. NaN and
    // infinity go to the control's default, not to the nearest limit: infinity on the delay gives
    // 280 rather than its maximum.
    const Case cases[] = {
        {"choice half rounds away from zero", ModuleKind::Gate, 4, 1.5f, 2.0f},
        {"choice past the last index", ModuleKind::Gate, 4, 2.6f, 2.0f},
        {"choice below zero", ModuleKind::Gate, 4, -0.4f, 0.0f},
        {"choice NaN to default", ModuleKind::Deharsh, 4, kNaN, 1.0f},
        {"continuous above max", ModuleKind::Gate, 0, 0.0f, -18.0f},
        {"continuous below min", ModuleKind::Comp, 13, 0.0f, 0.1f},
        {"continuous infinity to default", ModuleKind::Delay, 0, kInf, 280.0f},
        {"continuous in range kept", ModuleKind::StereoDetune, 6, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackState rack = rack_default();
        rack.modules[kind_index(c.kind)].values[c.control] = c.stored;
        rack_sanitize(rack);
        // Bit for bit: a choice rounded up from below zero must be +0, not -0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(rack.modules[kind_index(c.kind)].values[c.control]),
                  std::bit_cast<std::uint32_t>(c.expected));
    }
}

TEST(RackSanitize, MasterAndGuardComeIntoRangeAndSwitchesStay) {
    struct Case {
        std::string name;
        float level, release;
        float expected_level, expected_release;
    };
    // The level is held to -24 to 12 dB and the release to 5 to 1000 ms. NaN has no nearest limit,
    // so it gives the defaults 0 and 60.
    const Case cases[] = {
        {"too loud, release too short", 40.0f, 2.0f, 12.0f, 5.0f},
        {"NaN level and release", kNaN, kNaN, 0.0f, 60.0f},
        {"too quiet, release too long", -100.0f, 5000.0f, -24.0f, 1000.0f},
        {"in range", -3.5f, 120.0f, -3.5f, 120.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackState rack = rack_default();
        rack.master_level_db = c.level;
        rack.guard.release_ms = c.release;
        // The mode and both switches are set to something other than their defaults, so a
        // sanitiser that reset them would be caught below.
        rack.guard.mode = fx::GuardMode::TruePeak;
        rack.master_switch = 0;
        rack.modules[0].enabled = 1;
        rack_sanitize(rack);
        EXPECT_EQ(rack.master_level_db, c.expected_level);
        EXPECT_EQ(rack.guard.release_ms, c.expected_release);
        EXPECT_EQ(rack.guard.mode, fx::GuardMode::TruePeak);
        EXPECT_EQ(rack.master_switch, 0);
        EXPECT_EQ(rack.modules[0].enabled, 1);
    }
}

TEST(RackSanitize, UnusedSlotsAreLeftAsTheyAre) {
    RackState rack = rack_default();
    // Gate's controls end at slot 4, so 5 and 17 belong to nothing and must come through
    // unchanged, even a NaN.
    rack.modules[kind_index(ModuleKind::Gate)].values[5] = kNaN;
    rack.modules[kind_index(ModuleKind::Gate)].values[17] = 1e9f;
    rack_sanitize(rack);
    // isnan is needed because NaN never equals itself, so EXPECT_EQ would fail here.
    EXPECT_TRUE(std::isnan(rack.modules[kind_index(ModuleKind::Gate)].values[5]));
    EXPECT_EQ(rack.modules[kind_index(ModuleKind::Gate)].values[17], 1e9f);
}

TEST(ModuleControls, SetByIdClampsAndUnknownIdsChangeNothing) {
    const ModuleSpec& eq = module_spec_of(ModuleKind::Eq);
    ModuleValues values = module_default_values(ModuleKind::Eq).values;
    const ModuleValues before = values;
    // True means that the id was found, not that the value was taken as given: 40 is stored as 12,
    // the control's maximum.
    EXPECT_TRUE(module_set_control(values, eq, "air", 40.0f));
    EXPECT_EQ(values[4], 12.0f);
    // NaN counts as a successful set as well, and stores the default index 0.
    EXPECT_TRUE(module_set_control(values, eq, "curve", kNaN));
    EXPECT_EQ(values[6], 0.0f);
    ModuleValues untouched = before;
    EXPECT_FALSE(module_set_control(untouched, eq, "Air", 1.0f));
    EXPECT_EQ(untouched, before);
    // The result points into the caller's own values, so a write through it changes them. An
    // undeclared id gives a null pointer.
    EXPECT_EQ(module_control_slot(values, eq, "lpf"), &values[5]);
    EXPECT_EQ(module_control_slot(values, eq, "mix"), nullptr);
}

TEST(ModuleControls, ExpectedSlotOfAnUndeclaredControlIsAContractFailure) {
    RackState rack = rack_default();
    // Returns a reference into the rack, so the assignment lands in slot 5 of the reverb's values,
    // as the next line checks.
    rack_control_slot_expect(rack, ModuleKind::Reverb, "mix") = 0.5f;
    EXPECT_EQ(rack.modules[kind_index(ModuleKind::Reverb)].values[5], 0.5f);
    try {
        rack_control_slot_expect(rack, ModuleKind::Comp, "mix");
        // Reached only if nothing was thrown; FAIL then records the failure and leaves the test.
        FAIL() << "no contract failure";
    } catch (const ContractFailure& failure) {
        EXPECT_STREQ(failure.what(), "comp declares no control mix");
    }
}

TEST(RackModuleInUse, OptionalKindsOnlyWhenTheyDifferFromAFreshRack) {
    struct Case {
        std::string name;
        void (*change)(RackState&);
        bool in_use;
    };
    // modules[16] is DynamicEq, which is not in the default chain. Its declared controls are
    // compared with their defaults by bits, so -0 counts as a change where +0 does not. Slot 15
    // lies past its controls and is ignored.
    const Case cases[] = {
        {"untouched", [](RackState&) {}, false},
        {"in the chain", [](RackState& r) { rack_chain_add(r, ModuleKind::DynamicEq); }, true},
        {"switched on outside the chain", [](RackState& r) { r.modules[16].enabled = 1; }, true},
        {"negative zero where the default is zero", [](RackState& r) { r.modules[16].values[2] = -0.0f; }, true},
        {"positive zero where the default is zero", [](RackState& r) { r.modules[16].values[2] = 0.0f; }, false},
        {"unused slot changed", [](RackState& r) { r.modules[16].values[15] = 3.0f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackState rack = rack_default();
        c.change(rack);
        EXPECT_EQ(rack_module_in_use(rack, ModuleKind::DynamicEq), c.in_use);
    }
    // A kind from the base chain counts as in use on a fresh rack, even Gate, which is switched
    // off there.
    EXPECT_TRUE(rack_module_in_use(rack_default(), ModuleKind::Gate));
}

TEST(RackStateEqual, WhatTheRackHoldsCountsAndNothingPastTheChain) {
    struct Case {
        const char* name;
        void (*change)(RackState&);
        bool equal;
    };
    // Unlike the check for modules in use, this comparison treats plus and minus zero as equal.
    // Chain entry 20 and the gate's last slot lie outside what the rack holds, so changing them
    // makes no difference.
    const Case cases[] = {
        {"unchanged", [](RackState&) {}, true},
        {"a control value", [](RackState& r) { r.modules[4].values[0] += 1.0f; }, false},
        {"a module switch", [](RackState& r) { r.modules[0].enabled ^= 1; }, false},
        {"the chain order", [](RackState& r) { std::swap(r.chain[0], r.chain[1]); }, false},
        {"the chain length", [](RackState& r) { --r.chain_len; }, false},
        {"the master level", [](RackState& r) { r.master_level_db = -3.0f; }, false},
        {"the master switch", [](RackState& r) { r.master_switch = 0; }, false},
        {"the guard mode", [](RackState& r) { r.guard.mode = fx::GuardMode::TruePeak; }, false},
        {"the guard release", [](RackState& r) { r.guard.release_ms = 200.0f; }, false},
        {"an entry past the chain", [](RackState& r) { r.chain[20] = ModuleKind::Expander; }, true},
        {"a slot the kind does not use", [](RackState& r) { r.modules[0].values[kMaxControls - 1] = 7.0f; }, true},
        {"plus and minus zero", [](RackState& r) { r.master_level_db = -0.0f; }, true},
        {"a NaN control", [](RackState& r) { r.modules[4].values[0] = kNaN; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RackState a = rack_default();
        RackState b = a;
        c.change(b);
        EXPECT_EQ(rack_state_equal(a, b), c.equal);
        // Run in both directions, since the result must not depend on which rack comes first.
        EXPECT_EQ(rack_state_equal(b, a), c.equal);
    }
    RackState nan = rack_default();
    nan.guard.ceiling_db = kNaN;
    // Values are compared as floats, so a rack holding a NaN in a compared field does not even
    // equal itself.
    EXPECT_FALSE(rack_state_equal(nan, nan));
}

TEST(RackState, CopiesAndSanitisingAllocateNothing) {
    RackState source = rack_default();
    source.modules[4].values[0] = kNaN;
    // Gate already stands at index 0, so this makes a repeat and overwrites Deharsh. Sanitising
    // must drop it, which takes the chain from 16 to 15.
    source.chain[3] = ModuleKind::Gate;
    // Created after the source rack, so that only the copy, the sanitising and the assignment fall
    // under the count.
    test_support::AllocationCounter counter;
    RackState copy = source;
    rack_sanitize(copy);
    RackState assigned;
    assigned = copy;
    EXPECT_EQ(counter.allocations(), 0u);
    // The NaN was replaced by the compressor's default for slot 0, which shows that the sanitiser
    // did real work without allocating.
    EXPECT_EQ(assigned.modules[4].values[0], -19.0f);
    EXPECT_EQ(assigned.chain_len, 15);
}

}  // namespace
}  // namespace rack
