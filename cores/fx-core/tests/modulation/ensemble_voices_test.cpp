/*
 * Checks the ensemble voices for history size, voice-count limits and shortest delay. A test
 * builds an instance for a sample rate, loads settings with set_ensemble_settings_now and runs
 * blocks that the output overwrites in place. With the mix at 1 the block comes back without the
 * dry signal, which the impulse test relies on.
 */
#include "fx/modulation/ensemble_voices.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace fx {
namespace {

TEST(EnsembleVoices, HistoryHolds60MillisecondsAndEightSamples) {
    // The length is 60 ms plus 8 samples: 0.06 x 48000 + 8 = 2888, and 0.06 x 44100 + 8 = 2654. A
    // NaN rate gives the 48 kHz length.
    EXPECT_EQ(new_ensemble_voices(48000.0f).history.length(), 2888u);
    EXPECT_EQ(new_ensemble_voices(std::numeric_limits<float>::quiet_NaN()).history.length(), 2888u);
    EXPECT_EQ(new_ensemble_voices(44100.0f).history.length(), 2654u);
    // A layout passed in sets the length instead: 40 ms is 1920 samples, plus 3.
    EXPECT_EQ(build_ensemble_voices(*delay_line_layout(40.0, 48000.0), {}).history.length(), 1923u);
}

TEST(EnsembleVoices, VoiceCountsOutsideOneToFourActAsTheNearest) {
    struct Case {
        std::uint64_t asked;
        std::uint64_t acts_as;
    };
    for (const Case& c : {Case{0, 1}, Case{9, 4}}) {
        SCOPED_TRACE(c.asked);
        EnsembleVoices a = new_ensemble_voices(48000.0f);
        EnsembleVoices b = new_ensemble_voices(48000.0f);
        EnsembleSettings asked{.voices = c.asked, .mix = 1.0f}, nearest{.voices = c.acts_as, .mix = 1.0f};
        // The corrected count is returned and also written back into the settings.
        EXPECT_EQ(sanitize_ensemble_settings(a, asked), c.acts_as);
        EXPECT_EQ(asked.voices, c.acts_as);
        set_ensemble_settings_now(a, asked);
        set_ensemble_settings_now(b, nearest);
        std::vector<float> x(4000), y;
        for (std::size_t n = 0; n < x.size(); ++n) x[n] = static_cast<float>((n * 7919) % 200) / 100.0f - 1.0f;
        y = x;
        process_ensemble_block(a, x);
        process_ensemble_block(b, y);
        EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0);
    }
}

TEST(EnsembleVoices, DelaysStayAtTwoFramesOrMoreAtFullDepth) {
    // Base 1 ms with 12 ms of excursion would swing far below zero; every
    // impulse must still take at least two frames to come out.
    EnsembleVoices v = new_ensemble_voices(48000.0f);
    set_ensemble_settings_now(v, {.voices = 4, .rate_hz = 16, .depth = 1, .spread = 1, .mix = 1, .base_ms = 1,
                                  .excursion_ms = 12});
    // 3000 frames outlast the 2888-sample history, so an earlier impulse cannot come out in the
    // first two frames of the next block.
    std::vector<float> block(3000);
    for (int impulse = 0; impulse < 40; ++impulse) {
        std::fill(block.begin(), block.end(), 0.0f);
        block[0] = 1.0f;
        process_ensemble_block(v, block);
        ASSERT_EQ(block[0], 0.0f) << impulse;
        ASSERT_EQ(block[1], 0.0f) << impulse;
    }
}

}  // namespace
}  // namespace fx
