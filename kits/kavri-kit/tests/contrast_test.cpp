/*
 * Checks the luminance and contrast arithmetic, and the adjustment that pushes a colour toward
 * white or black until it stands out from its background. The direction depends on the background:
 * up to a luminance of 0.4 the push goes toward white, above it toward black. Fixed cases cover
 * that switch, translucent text and the lower ratio for controls, and a seeded random run covers
 * the general rule. Ratios are partly recomputed here from the luminances, so the result is not
 * judged by contrast_ratio alone.
 */
#include "kavri/contrast.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kavri/color_mix.hpp"

namespace kavri {
namespace {

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};

// The ratio straight from the luminances, as the check of the result.
float ratio_of(Color a, Color b) {
    // Adding 0.05 to both luminances keeps the division defined for black. The lighter colour goes
    // on top, so the order of the arguments does not matter.
    const float la = relative_luminance(a);
    const float lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The lightest grey at or below luminance 0.4 and the darkest above it.
std::pair<Color, Color> greys_around_the_switch() {
    Color below = kBlack;
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        const Color grey{b, b, b, 255};
        if (relative_luminance(grey) > 0.4f) return {below, grey};
        below = grey;
    }
    return {below, kWhite};
}

TEST(RelativeLuminance, KnownAnswers) {
    EXPECT_FLOAT_EQ(relative_luminance(kBlack), 0.0f);
    EXPECT_NEAR(relative_luminance(kWhite), 1.0f, 1e-6f);
    // The linear segment: 10 / 255 = 0.0392 < 0.03928.
    EXPECT_FLOAT_EQ(relative_luminance({10, 10, 10, 255}), 10.0f / 255.0f / 12.92f);
    // Pure red leaves only the red channel's weight in the sum.
    EXPECT_NEAR(relative_luminance({255, 0, 0, 255}), 0.2126f, 1e-6f);
    // Alpha is ignored.
    EXPECT_FLOAT_EQ(relative_luminance({120, 40, 200, 30}), relative_luminance({120, 40, 200, 255}));
    // (1.0 + 0.05) / (0.0 + 0.05) = 21, the largest ratio there is.
    EXPECT_NEAR(contrast_ratio(kWhite, kBlack), 21.0f, 1e-4f);
    EXPECT_FLOAT_EQ(contrast_ratio(kWhite, kBlack), contrast_ratio(kBlack, kWhite));
}

TEST(TextContrast, EdgeCases) {
    const auto [switch_grey, above_grey] = greys_around_the_switch();
    ASSERT_LE(relative_luminance(switch_grey), 0.4f);
    struct Case {
        const char* name;
        Color color, background;
        bool moves_lighter;  // else unchanged or darker
        bool unchanged;
    };
    // White on the switch grey stays below the text ratio, yet it must come back unchanged,
    // because the push goes toward white and there is nothing lighter.
    const Case cases[] = {
        {"already readable", kWhite, kBlack, false, true},
        {"mid grey on the switch background moves toward white", Color{128, 128, 128, 255}, switch_grey, true, false},
        {"white on the switch background stays", kWhite, switch_grey, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Color out = ensure_text_contrast(c.color, c.background);
        if (c.unchanged) {
            EXPECT_EQ(out, c.color);
            continue;
        }
        // The input here is a grey pushed toward white, so the red channel alone shows the
        // direction.
        EXPECT_EQ(out.r > c.color.r, c.moves_lighter);
    }
    // At a luminance of about 0.4 this is 1.05 / 0.45 = 2.33.
    EXPECT_NEAR(contrast_ratio(kWhite, switch_grey), 2.33f, 0.05f);
    // Just above the switch the push goes toward black.
    const Color darker = ensure_text_contrast(Color{128, 128, 128, 255}, above_grey);
    EXPECT_LT(darker.r, 128);
}

// A control's shape stops at 3:1, where text would go on to 4.5:1.
TEST(TextContrast, AControlReachesItsOwnRatioAndStops) {
    const Color panel = Color::rgb(0xF3F6FA);
    const Color groove = Color::rgb(0xE1E6EE);
    const Color control = ensure_contrast(groove, panel, kControlContrast);
    EXPECT_GE(contrast_ratio(control, panel), kControlContrast);
    EXPECT_LT(contrast_ratio(control, panel), kTextContrast);
    // A colour that already exceeds the ratio is returned as it is, not pulled back to 3:1.
    EXPECT_EQ(ensure_contrast(kBlack, panel, kControlContrast), kBlack);
}

TEST(TextContrast, TranslucentTextGainsAlphaStepByStep) {
    const Color background = Color::rgb(0x0E0F14);
    const Color faint = color_from_unmultiplied(90, 90, 100, 100);
    // One step of the push, for comparison: mixing with opaque white raises the alpha as well as
    // the channels.
    const Color once = mix_color(faint, kWhite, 0.15f);
    EXPECT_GT(once.a, faint.a);
    const Color out = ensure_text_contrast(faint, background);
    // More alpha than after a single step shows that the mix was repeated.
    EXPECT_GT(out.a, once.a);
    EXPECT_GE(ratio_of(out, background), kTextContrast);
}

TEST(TextContrast, RandomPairsReachTheRatioOrUseTheirMixes) {
    // A fixed seed makes a failing pair repeatable, and the trace names the seed and the index.
    constexpr unsigned kSeed = 20261218;
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 500; ++i) {
        // Every fourth text colour gets a random alpha; the rest are opaque.
        const Color text = color_from_unmultiplied(byte(random), byte(random), byte(random),
                                                   i % 4 == 0 ? byte(random) : 255);
        const Color fill = Color::rgb(static_cast<std::uint32_t>(byte(random) << 16 | byte(random) << 8 | byte(random)));
        SCOPED_TRACE(testing::Message() << "seed " << kSeed << " pair " << i);
        const Color out = ensure_text_contrast(text, fill);
        const Color target = relative_luminance(fill) <= 0.4f ? kWhite : kBlack;
        // The colour after 32 steps of 0.15, which is where a push that never reaches the ratio
        // may end.
        Color after_all = text;
        for (int m = 0; m < 32; ++m) after_all = mix_color(after_all, target, 0.15f);
        const bool reached = ratio_of(out, fill) >= 4.5f;
        // With byte channels a small step can round away to nothing, and from then on further
        // mixing changes nothing.
        const bool stuck = mix_color(out, target, 0.15f) == out;
        // Three endings are allowed: the ratio was met, the mix stopped moving, or all 32 steps
        // were used.
        EXPECT_TRUE(reached || stuck || out == after_all);
    }
}

TEST(PaletteTint, BackgroundTenPercentTowardTheText) {
    // The parentheses around the colour are required, since the macro would otherwise split its
    // arguments at the commas inside the braces.
    EXPECT_EQ(palette_tint(dark_palette_base()), (Color{37, 38, 43, 255}));
    EXPECT_EQ(palette_tint(light_palette_base()), (Color{226, 227, 230, 255}));
}

}  // namespace
}  // namespace kavri
