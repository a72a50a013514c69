/*
 * Exercises the operations that edit the order of modules in a RackState: add, remove, move, swap,
 * and the queries over the result. Tests start from rack_default(), whose chain holds kinds 0 to
 * 15 in order, and compare the live part of the chain with an expected list. The editing calls
 * return whether the chain itself changed, which is not the same as whether the rack changed.
 * Adding and removing also set the module's enabled switch, so several tests check both.
 */
#include "rack/domain/rack/rack_chain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rack {
namespace {

using K = ModuleKind;

// Copies just the live slots into a vector, which gives gtest a comparable value and leaves out
// entries past the chain length.
std::vector<K> chain_of(const RackState& rack) {
    const auto slots = rack_chain_slots(rack);
    return {slots.begin(), slots.end()};
}

// Builds the default chain with one kind inserted, where position is the index that the kind ends
// up at. Position 7 puts it straight after Eq, which is kind 6; 16 appends it. A position above 16
// would be past the end of the vector.
std::vector<K> base_chain_with(K kind, std::size_t position) {
    std::vector<K> chain;
    for (int k = 0; k < 16; ++k) chain.push_back(static_cast<K>(k));
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(position), kind);
    return chain;
}

TEST(RackChainAdd, OptionalKindsFollowTheirAnchors) {
    struct Case {
        std::string name;
        K kind;
        std::vector<K> expected;
    };
    const Case cases[] = {
        {"dynamic eq after the eq", K::DynamicEq, base_chain_with(K::DynamicEq, 7)},
        {"expander after the gate", K::Expander, base_chain_with(K::Expander, 1)},
        {"acoustic room after the space", K::AcousticRoom, base_chain_with(K::AcousticRoom, 15)},
        {"stereo detune after the doubler", K::StereoDetune, base_chain_with(K::StereoDetune, 11)},
        {"resonance suppressor at the end", K::ResonanceSuppressor, base_chain_with(K::ResonanceSuppressor, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackState rack = rack_default();
        EXPECT_TRUE(rack_chain_add(rack, c.kind));
        EXPECT_EQ(chain_of(rack), c.expected);
        // Adding also switches the module on; no separate call is needed.
        EXPECT_EQ(rack_module_enabled(rack, c.kind), 1);
    }
}

TEST(RackChainAdd, WithoutItsAnchorAKindGoesToTheEnd) {
    RackState rack = rack_default();
    // With Gate gone, Expander has nothing to follow. The chain drops to 15 and returns to 16,
    // with Pitch now first because Gate used to stand before it.
    ASSERT_TRUE(rack_chain_remove(rack, K::Gate));
    EXPECT_TRUE(rack_chain_add(rack, K::Expander));
    const auto chain = chain_of(rack);
    ASSERT_EQ(chain.size(), 16u);
    EXPECT_EQ(chain.front(), K::Pitch);
    EXPECT_EQ(chain.back(), K::Expander);
}

TEST(RackChainAdd, AKindAlreadyInTheChainIsSwitchedOnInPlace) {
    RackState rack = rack_default();
    ASSERT_EQ(rack_module_enabled(rack, K::Gate), 0);
    // False means that the chain did not change, even though the call has an effect: Gate's switch
    // goes from 0 to 1 while the order stays as it was.
    EXPECT_FALSE(rack_chain_add(rack, K::Gate));
    EXPECT_EQ(chain_of(rack), chain_of(rack_default()));
    EXPECT_EQ(rack_module_enabled(rack, K::Gate), 1);
}

TEST(RackChainAdd, AFullChainTakesNothingAndInvalidKindsNeverEnter) {
    RackState rack = rack_default();
    // The five kinds 16 to 20 fill the chain: 16 + 5 = 21, after which no kind is left outside it.
    for (int k = 16; k < 21; ++k) ASSERT_TRUE(rack_chain_add(rack, static_cast<K>(k)));
    EXPECT_EQ(rack_chain_length(rack), 21u);
    EXPECT_EQ(rack_kinds_not_in_chain(rack).count, 0u);
    EXPECT_FALSE(rack_chain_add(rack, K::Radio));
    EXPECT_EQ(rack_chain_length(rack), 21u);
    RackState fresh = rack_default();
    // 21 is the first value past the last kind. The fresh rack still has five free places, so the
    // refusal comes from the kind and not from a full chain.
    EXPECT_FALSE(rack_chain_add(fresh, static_cast<K>(21)));
    EXPECT_EQ(rack_chain_length(fresh), 16u);
}

TEST(RackChainRemove, ClosesTheGapAndSwitchesTheModuleOff) {
    RackState rack = rack_default();
    EXPECT_TRUE(rack_chain_remove(rack, K::Comp));
    const auto chain = chain_of(rack);
    ASSERT_EQ(chain.size(), 15u);
    // Comp stood at index 4. Deharsh before it keeps index 3, and Preamp moves from 5 to 4 to
    // close the gap.
    EXPECT_EQ(chain[3], K::Deharsh);
    EXPECT_EQ(chain[4], K::Preamp);
    EXPECT_EQ(rack_module_enabled(rack, K::Comp), 0);
    // Removing a kind that is not in the chain reports no change, whether it was taken out earlier
    // or was never added.
    EXPECT_FALSE(rack_chain_remove(rack, K::Comp));
    EXPECT_FALSE(rack_chain_remove(rack, K::DynamicEq));
}

TEST(RackChainMoveAndSwap, ReorderOnlyKindsInTheChain) {
    struct Case {
        std::string name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*operation)(RackState&);
        bool changed;
        std::vector<K> head;  // the first entries afterwards
    };
    // The target of a move is the index the kind has afterwards: moving Gate to 2 shifts Pitch and
    // Deesser forward and leaves Gate third. Moves to the same place, swaps with itself and kinds
    // outside the chain return false and keep the order.
    const Case cases[] = {
        {"move forward",
         [](RackState& r) { return rack_chain_move_to(r, K::Gate, 2); },
         true,
         {K::Pitch, K::Deesser, K::Gate, K::Deharsh}},
        {"move back",
         [](RackState& r) { return rack_chain_move_to(r, K::Deharsh, 0); },
         true,
         {K::Deharsh, K::Gate, K::Pitch, K::Deesser}},
        {"move to the same place",
         [](RackState& r) { return rack_chain_move_to(r, K::Pitch, 1); },
         false,
         {K::Gate, K::Pitch, K::Deesser, K::Deharsh}},
        {"move a kind outside the chain",
         [](RackState& r) { return rack_chain_move_to(r, K::Expander, 0); },
         false,
         {K::Gate, K::Pitch, K::Deesser, K::Deharsh}},
        {"swap",
         [](RackState& r) { return rack_chain_swap(r, K::Deharsh, K::Gate); },
         true,
         {K::Deharsh, K::Pitch, K::Deesser, K::Gate}},
        {"swap with itself",
         [](RackState& r) { return rack_chain_swap(r, K::Gate, K::Gate); },
         false,
         {K::Gate, K::Pitch, K::Deesser, K::Deharsh}},
        {"swap with a kind outside",
         [](RackState& r) { return rack_chain_swap(r, K::Gate, K::Expander); },
         false,
         {K::Gate, K::Pitch, K::Deesser, K::Deharsh}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackState rack = rack_default();
        EXPECT_EQ(c.operation(rack), c.changed);
        const auto chain = chain_of(rack);
        EXPECT_EQ(std::vector<K>(chain.begin(), chain.begin() + 4), c.head);
        // Only the first four entries are compared above, so the length check shows that no entry
        // was dropped or added.
        EXPECT_EQ(chain.size(), 16u);
    }
    RackState rack = rack_default();
    EXPECT_TRUE(rack_chain_move_to(rack, K::Gate, 99));  // limited to the last place
    EXPECT_EQ(chain_of(rack).back(), K::Gate);
}

TEST(RackChainQueries, MissingKindsActiveCountAndEquality) {
    RackState rack = rack_default();
    const KindList not_in_chain = rack_kinds_not_in_chain(rack);
    const auto missing = not_in_chain.view();
    EXPECT_EQ(std::vector<K>(missing.begin(), missing.end()),
              (std::vector<K>{K::DynamicEq, K::Expander, K::AcousticRoom, K::ResonanceSuppressor, K::StereoDetune}));
    EXPECT_EQ(rack_active_module_count(rack), 6u);
    rack.modules[kind_index(K::Expander)].enabled = 1;  // outside the chain: does not count
    EXPECT_EQ(rack_active_module_count(rack), 6u);

    RackState other = rack_default();
    other.chain[18] = K::Comp;  // beyond the length: ignored
    // The two racks also differ in Expander's switch, set above, yet they compare equal: this
    // function looks at the chain alone.
    EXPECT_TRUE(rack_chain_equal(rack, other));
    other.chain_len = 15;
    EXPECT_FALSE(rack_chain_equal(rack, other));
    RackState swapped = rack_default();
    // Same kinds and same length in another order must still count as different.
    rack_chain_swap(swapped, K::Eq, K::Comp);
    EXPECT_FALSE(rack_chain_equal(rack, swapped));
}

}  // namespace
}  // namespace rack
