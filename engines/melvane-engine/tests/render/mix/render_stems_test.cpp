// The render's mixdown step and its measuring pass.

#include "engine/render/render_stems.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "render/fixtures/stem_fixtures.hpp"
#include "sync/cancel_token.hpp"

namespace engine {
namespace {

using testing::ramp_pcm;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kBudget = std::uint64_t{1} << 30;

TEST(MeasureMixRange, MeasuresExactlyWhatTheRendersMixdownGivesOverTheRange) {
    // A loud stereo stem (samples above full scale from frame 100 on) and a quiet mono one.
    const std::vector<RenderStem> stems{
        {ramp_pcm(200, true, 0.006f), 0, 1.0f, 0.0f},
        {ramp_pcm(300, false, 1e-4f), -50, 0.8f, 0.25f},
    };
    const RenderMixInputs inputs{kRate, stems, kBudget};
    const auto token = concurrency::new_cancel_token();
    struct Case {
        const char* name;
        pcm::FrameRange range;
        bool clips;
        bool silent;
    };
    // The first stem covers frames 0 to 199 and the second -50 to 249. Frame 250 is thus the first
    // one past both, and the last range must give a peak of exactly 0.
    for (const Case& c : {Case{"quiet head", {0, 40}, false, false}, Case{"over full scale", {90, 240}, true, false},
                          Case{"past the stems", {250, 400}, false, true}}) {
        SCOPED_TRACE(c.name);
        const auto measured = measure_mix_range(c.range, inputs, token);
        ASSERT_TRUE(measured) << measured.error().message();
        // The outer value tells success from failure, the inner one whether a range was measured.
        // The double dereference below needs both.
        ASSERT_TRUE(measured->has_value());
        const auto mixed = mix_render_stems(inputs, c.range, token);
        ASSERT_TRUE(mixed) << mixed.error().message();
        EXPECT_EQ(**measured, (MixMeasure{mixed->peak, mixed->clipped_samples}));
        // These two checks confirm that each range really contains the clipping or silence its
        // case is named for, so the equality above is tried on all three situations.
        EXPECT_EQ(mixed->clipped_samples > 0, c.clips);
        EXPECT_EQ(mixed->peak == 0.0, c.silent);
    }
}

TEST(MeasureMixRange, WithoutARangeMixesNothing) {
    // A stem that no mixdown accepts: only a pass that mixes would fail.
    const std::vector<RenderStem> stems{{ramp_pcm(10, false, 0.1f, 22050), 0, 1.0f, 0.0f}};
    const RenderMixInputs inputs{kRate, stems, kBudget};
    const auto token = concurrency::new_cancel_token();

    const auto nothing = measure_mix_range(std::nullopt, inputs, token);
    ASSERT_TRUE(nothing) << nothing.error().message();
    EXPECT_FALSE(nothing->has_value());

    // The same inputs with a range do fail. This proves that the stem is refused by a mix, so the
    // success above means that none was attempted.
    const auto mixed = measure_mix_range(pcm::FrameRange{0, 10}, inputs, token);
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().message(), "stem PCM must be finite mono or stereo at the mix sample rate");
}

TEST(MixRenderStems, FailsOnATokenOrAnOutputBeyondTheBudget) {
    const std::vector<RenderStem> stems{{ramp_pcm(10, false, 0.1f), 0, 1.0f, 0.0f}};
    struct Case {
        const char* name;
        std::uint64_t budget;
        bool cancel;
        const char* message;
    };
    // The output is stereo although the stem is mono: 10 frames * 2 channels * 4 bytes = 80 bytes,
    // so a budget of 79 is one byte short. A null message means that the kind of fault is checked
    // instead of its text.
    for (const Case& c :
         {Case{"cancelled", kBudget, true, "operation cancelled"}, Case{"budget", 8 * 10 - 1, false, nullptr}}) {
        SCOPED_TRACE(c.name);
        const auto token = concurrency::new_cancel_token();
        if (c.cancel) token.cancel();
        const auto mixed = mix_render_stems({kRate, stems, c.budget}, {0, 10}, token);
        ASSERT_FALSE(mixed);
        if (c.message) {
            EXPECT_EQ(mixed.error().message(), c.message);
        } else {
            EXPECT_TRUE(std::holds_alternative<EngineFault::Mix>(mixed.error().value));
        }
    }
}

}  // namespace
}  // namespace engine
