/*
 * Checks the numbering that ties each flat parameter id to an address made of an operation, a
 * module or guard index, and a control index. Decoding and encoding are tested against fixed
 * tables and then against each other over the whole list, so a shifted block fails in one place or
 * the other. The flag for extended parameters and the absence of allocations are checked on the
 * same ids.
 */
#include "rack/domain/parameter/param_address.hpp"

#include <gtest/gtest.h>

#include "test_support/counting_allocator.hpp"

namespace rack {
namespace {

using Op = ParamOperation;

// The second field holds the module's number here and for switches, but the setting's own index
// for the peak guard.
ParamAddress control(ModuleKind kind, std::uint64_t index) {
    return {Op::ModuleControl, static_cast<std::uint8_t>(kind), index};
}
ParamAddress switch_of(ModuleKind kind) { return {Op::ModuleSwitch, static_cast<std::uint8_t>(kind), 0}; }
ParamAddress guard(std::uint8_t index) { return {Op::PeakGuardControl, index, 0}; }

// Rows sit at the edges of the blocks, where a wrong start or length shows first.
TEST(ParamAddress, DecodesEveryBlockBoundary) {
    using K = ModuleKind;
    struct Case {
        ParamId id;
        ParamAddress expected;
    };
    // A default-constructed address stands for "no parameter".
    const ParamAddress none{};
    // A module's block starts with its switch, so control i has the id of the switch plus 1 + i:
    // Gate's control 4 is 0 + 1 + 4 = 5. Delay, Reverb, Comp and Chorus continue in a second block
    // without a switch: Comp's controls 0..6 end at 32 and its control 7 is 119. The last row
    // would decode as id 5 if the id were cut to 16 bits.
    const Case cases[] = {
        {0, switch_of(K::Gate)},
        {5, control(K::Gate, 4)},
        {6, switch_of(K::Pitch)},
        {12, control(K::Pitch, 5)},
        {13, switch_of(K::Deesser)},
        {18, control(K::Deesser, 4)},
        {25, switch_of(K::Comp)},
        {32, control(K::Comp, 6)},
        {33, switch_of(K::Preamp)},
        {39, control(K::Preamp, 5)},
        {100, control(K::Reverb, 6)},
        {101, switch_of(K::Limiter)},
        {106, control(K::Limiter, 4)},
        {107, {Op::MasterLevel, 0, 0}},
        {108, {Op::MasterSwitch, 0, 0}},
        {109, control(K::Delay, 6)},
        {113, control(K::Delay, 10)},
        {114, control(K::Reverb, 7)},
        {118, control(K::Reverb, 11)},
        {119, control(K::Comp, 7)},
        {129, control(K::Comp, 17)},
        {130, control(K::Chorus, 6)},
        {140, control(K::Chorus, 16)},
        {141, guard(0)},
        {144, guard(3)},
        {145, switch_of(K::DynamicEq)},
        {158, control(K::DynamicEq, 12)},
        {159, switch_of(K::Expander)},
        {175, control(K::Expander, 15)},
        {176, switch_of(K::AcousticRoom)},
        {194, control(K::AcousticRoom, 17)},
        {195, switch_of(K::ResonanceSuppressor)},
        {206, control(K::ResonanceSuppressor, 10)},
        {207, switch_of(K::StereoDetune)},
        {224, control(K::StereoDetune, 16)},
        {225, none},
        {65535, none},
        {65536 + 5, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(param_address_decode(c.id), c.expected);
    }
}

TEST(ParamAddress, EncodingInvertsDecodingForEveryId) {
    const auto ids = param_index_list();
    // Stops the test on a wrong length, as the loop relies on the list's size.
    ASSERT_EQ(ids.size(), param_count());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        // Ids have no gaps: each equals its position in the list.
        EXPECT_EQ(ids[i], i);
        EXPECT_EQ(param_index_of(param_address_decode(ids[i])), ids[i]);
    }
}

TEST(ParamAddress, AddressesOutsideTheListHaveNoId) {
    // Each row is just outside: Gate ends at control 4, Comp at 17 and the guard at setting 3. The
    // master level accepts only index 0, so a stray index is refused and not ignored.
    const ParamAddress cases[] = {
        {},
        control(ModuleKind::Gate, 5),
        control(ModuleKind::Comp, 18),
        {Op::ModuleSwitch, 21, 0},
        {Op::MasterLevel, 1, 0},
        guard(4),
    };
    for (const ParamAddress& a : cases) EXPECT_EQ(param_index_of(a), std::nullopt);
    // The last two lines step over the split in Comp's numbering, where neighbouring controls have
    // distant ids.
    EXPECT_EQ(param_index_of(control(ModuleKind::Comp, 7)), 119u);
    EXPECT_EQ(param_index_of(control(ModuleKind::Comp, 6)), 32u);
}

TEST(ParamAddress, ExtendedParameters) {
    struct Case {
        ParamId id;
        bool extended;
    };
    // The flag does not follow block edges: within DynamicEq, ids 145 and 149 lack it and 150 has
    // it. Id 225, past the list, is not extended.
    const Case cases[] = {
        {25, false}, {32, false}, {101, false}, {106, false}, {107, false}, {108, false}, {109, true}, {119, true},
        {140, true}, {141, true}, {144, true},  {145, false}, {149, false}, {150, true},  {224, true}, {225, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(param_is_extended(c.id), c.extended);
    }
}

TEST(ParamAddress, DecodingAndEncodingAllocateNothing) {
    test_support::AllocationCounter counter;
    std::size_t matched = 0;
    // Goes past the last id, 224. An unknown id encodes to nullopt, which never equals the id, so
    // the matches must come to exactly the parameter count.
    for (ParamId id = 0; id < 230; ++id) {
        if (param_index_of(param_address_decode(id)) == id) ++matched;
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(matched, param_count());
}

}  // namespace
}  // namespace rack
