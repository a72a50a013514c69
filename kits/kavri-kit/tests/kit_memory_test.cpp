/*
 * Checks the kit's id hashing and the typed store that keeps values under those ids. An entry is
 * found by id and type together, and a read gives an empty optional when there is none. The two
 * time helpers tested last keep their start times in that same store, so the result of a call
 * depends on the calls before it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kavri/kit_memory.hpp"

namespace {

using kavri::KitId;
using kavri::KitMemory;

TEST(KitId, StableAcrossRunsAndDistinctBySalt) {
    // FNV-1a 64 is fixed: the same text gives the same id on every run and platform.
    EXPECT_EQ(KitId::of("kavri-theme").value(), KitId::root().with("kavri-theme").value());
    static_assert(KitId::of("kavri-theme") == KitId::of("kavri-theme"));
    // Parts that are chained stay apart: "a" then "b" is not "ab", and the number 49, the code of
    // '1', is not the text "1".
    EXPECT_NE(KitId::of("a").with("b"), KitId::of("ab"));
    EXPECT_NE(KitId::of("seg").with(std::uint64_t{1}), KitId::of("seg").with(std::uint64_t{2}));
    EXPECT_NE(KitId::of("1"), KitId::root().with(std::uint64_t{'1'}));
    // ImGui uses id 0 for "no widget", so a kit id must not turn into it.
    EXPECT_NE(KitId::of("x").imgui_id(), 0u);
    constexpr std::uint64_t kThemeId = KitId::of("kavri-theme").value();
    EXPECT_EQ(KitId::of("kavri-theme").value(), kThemeId);
}

TEST(KitMemory, TypesUnderOneIdStayApart) {
    KitMemory memory;
    const KitId id = KitId::of("widget");
    memory.write(id, 2.5f);
    memory.write(id, true);
    EXPECT_EQ(memory.read<float>(id), 2.5f);
    EXPECT_EQ(memory.read<bool>(id), true);
    EXPECT_FALSE(memory.read<double>(id).has_value()) << "a float does not read as a double";
    memory.clear<bool>(id);
    EXPECT_FALSE(memory.read<bool>(id).has_value());
    EXPECT_EQ(memory.read<float>(id), 2.5f);
}

TEST(KitMemory, TakeRemoves) {
    KitMemory memory;
    const KitId id = KitId::of("pending-choice");
    // The type is spelled out because a bare 3 would be stored as an int, which the take below
    // would not find.
    memory.write<std::uint8_t>(id, 3);
    EXPECT_EQ(memory.take<std::uint8_t>(id), std::uint8_t{3});
    EXPECT_FALSE(memory.take<std::uint8_t>(id).has_value());
    memory.write(id, std::string("text"));
    memory.clear_all();
    EXPECT_FALSE(memory.read<std::string>(id).has_value());
}

TEST(KitMemory, UpdateStartsFromTheFallbackAndStoresTheChange) {
    KitMemory memory;
    const KitId id = KitId::of("count");
    // The fallback 10 counts in the first call and gives 11. The second call finds 11 stored,
    // ignores the fallback and doubles it to 22.
    EXPECT_EQ(memory.update(id, 10, [](int& v) { return ++v; }), 11);
    EXPECT_EQ(memory.update(id, 10, [](int& v) { return v *= 2; }), 22);
    EXPECT_EQ(memory.read<int>(id), 22);
}

TEST(KitMemory, EntranceRestartsAfterAMissedPass) {
    KitMemory memory;
    const KitId id = KitId::of("kavri-modal-enter");
    double start = 0.0;
    for (std::uint64_t pass = 1; pass <= 10; ++pass) {
        start = kavri::entrance_start_time(memory, id, static_cast<double>(pass), pass);
    }
    EXPECT_EQ(start, 1.0) << "shown in every pass: keeps the start of pass 1";
    EXPECT_EQ(kavri::entrance_start_time(memory, id, 12.0, 12), 12.0) << "hidden in pass 11: starts again";
    // Two record types under one id are two timelines.
    struct SheetEntrance : kavri::EntranceRecord {};
    EXPECT_EQ(kavri::entrance_start_time<SheetEntrance>(memory, id, 13.0, 13), 13.0);
    // The plain record was last seen in pass 12, so pass 13 follows on and keeps the start at 12.
    EXPECT_EQ(kavri::entrance_start_time(memory, id, 13.0, 13), 12.0);
    // The largest pass number does not overflow.
    memory.write(id, kavri::EntranceRecord{5.0, UINT64_MAX});
    // Adding 1 to the stored pass would wrap to 0 here; the entry still has to count as shown and
    // keep its start of 5.
    EXPECT_EQ(kavri::entrance_start_time(memory, id, 20.0, UINT64_MAX), 5.0);
}

TEST(KitMemory, CycleStartMovesToNowWhenTheClockJumpsBack) {
    KitMemory memory;
    const KitId id = KitId::of("spinner");
    EXPECT_EQ(kavri::cycle_start_time(memory, id, 5.0), 5.0);
    EXPECT_EQ(kavri::cycle_start_time(memory, id, 9.0), 5.0);
    // Time 2 lies before the stored start 5 and would make the elapsed time negative, so the start
    // moves to 2 and the next call keeps it.
    EXPECT_EQ(kavri::cycle_start_time(memory, id, 2.0), 2.0);
    EXPECT_EQ(kavri::cycle_start_time(memory, id, 3.0), 2.0);
}

}  // namespace
