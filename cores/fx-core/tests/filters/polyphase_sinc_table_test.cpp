#include "fx/filters/polyphase_sinc_table.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace fx {
namespace {

float tap(const PolyphaseSincTable& table, int j, int phase) { return table[8 * j + phase]; }

TEST(PolyphaseSincTable, PhasesHaveUnitGainAndTheWindowEndsAtZero) {
    const PolyphaseSincTable& table = polyphase_sinc_table();
    for (int phase = 0; phase < kPolyphasePhases; ++phase) {
        SCOPED_TRACE(phase);
        double sum = 0.0;
        for (int j = 0; j < kPolyphaseTaps; ++j) sum += tap(table, j, phase);
        EXPECT_NEAR(sum, 1.0, 1e-6);  // f32 rounding of 129 stored values
        EXPECT_EQ(tap(table, 0, phase), 0.0f);
        EXPECT_EQ(tap(table, 128, phase), 0.0f);
    }
    for (int j = 0; j < kPolyphaseTaps; ++j) EXPECT_EQ(tap(table, j, 0), j == 64 ? 1.0f : 0.0f) << j;
    // A phase between samples puts most weight on the two nearest taps, the
    // nearer one more (phase 2 reads a quarter of a sample off tap 64).
    EXPECT_GT(tap(table, 64, 2), tap(table, 63, 2));
    EXPECT_GT(tap(table, 63, 2), 0.1f);
}

TEST(PolyphaseSincTable, ThreadsAskingAtOnceShareOneTable) {
    std::vector<const PolyphaseSincTable*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &polyphase_sinc_table(); });
    }
    for (std::thread& t : threads) t.join();
    for (const PolyphaseSincTable* table : seen) EXPECT_EQ(table, &polyphase_sinc_table());
    EXPECT_EQ((*seen[3])[8 * 64], 1.0f);
}

}  // namespace
}  // namespace fx
