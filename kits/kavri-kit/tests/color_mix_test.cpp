/*
 * Checks the colour arithmetic against fixed bytes, along with the geometry of rounded corners and
 * the shadow values. Colours are stored with alpha already multiplied into their channels, and
 * many of the expected bytes follow from that. Each test is a table whose inputs run through one
 * or more pure functions, so the rows are independent and can be reordered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kavri/color_mix.hpp"

namespace {

using kavri::Color;

constexpr Color kOpaqueA = Color::rgb(0x15171E);
constexpr Color kOpaqueB = Color::rgb(0x4F5DF0);
constexpr Color kTransparentBlack{0, 0, 0, 0};

TEST(ColorHelpers, KnownAnswers) {
    struct Case {
        const char* name;
        Color got;
        Color expected;
    };
    // Mixing clamps its share to 0..1 and takes NaN as 0. Mixing white with transparent black at
    // 0.5 first gives 128 in all channels, then applies that alpha again to the colour: 128 * 128
    // / 255 = 64. Shading a translucent black fully to white gives white at alpha 128, stored as
    // 128 in each channel. Linear-light scaling halves light and not bytes, so grey 128 becomes 92
    // and not 64, while alpha scales directly to 128.
    const Case cases[] = {
        {"mix t 1.5 gives b", kavri::mix_color(kOpaqueA, kOpaqueB, 1.5f), kOpaqueB},
        {"mix t -1 gives a", kavri::mix_color(kOpaqueA, kOpaqueB, -1.0f), kOpaqueA},
        {"mix NaN gives a", kavri::mix_color(kOpaqueA, kOpaqueB, NAN), kOpaqueA},
        {"mix of opaque colours is opaque", kavri::mix_color(kOpaqueA, kOpaqueB, 0.5f), Color{50, 58, 135, 255}},
        {"mix to transparent black at 1", kavri::mix_color(kOpaqueB, kTransparentBlack, 1.0f), Color{}},
        {"mix to transparent black at 0.5 applies alpha again", kavri::mix_color(Color::rgb(0xFFFFFF),
                                                                                 kTransparentBlack, 0.5f),
         Color{64, 64, 64, 128}},
        {"opaque mix dark tint", kavri::mix_opaque_color(kOpaqueA, kOpaqueB, 0.14f), Color::rgb(0x1D213B)},
        {"opaque mix light tint", kavri::mix_opaque_color(Color::rgb(0xF0F2F7), Color::rgb(0x4353FF), 0.08f),
         Color::rgb(0xE2E5F8)},
        {"opaque mix ignores alpha", kavri::mix_opaque_color(Color{10, 10, 10, 0}, Color{}, 0.0f),
         Color{10, 10, 10, 255}},
        {"shade t 0 unchanged", kavri::shade_color(kOpaqueB, true, 0.0f), kOpaqueB},
        {"shade to white half", kavri::shade_color(Color::rgb(0x000000), false, 0.5f), Color{128, 128, 128, 255}},
        {"shade keeps transparent", kavri::shade_color(Color{}, false, 0.7f), Color{}},
        {"shade translucent rebuilds", kavri::shade_color(Color{0, 0, 0, 128}, false, 1.0f), Color{128, 128, 128, 128}},
        {"blend over", kavri::blend_over(Color{0, 0, 0, 128}, Color::rgb(0xFFFFFF)), Color{127, 127, 127, 255}},
        {"pair", kavri::color_pair(kOpaqueB).second, kOpaqueB},
        {"opacity scales premultiplied bytes", kavri::scale_opacity(Color{200, 100, 50, 200}, 0.5f),
         Color{100, 50, 25, 100}},
        {"opacity above 1 is 1", kavri::scale_opacity(kOpaqueB, 3.0f), kOpaqueB},
        {"linear light, factor 1", kavri::scale_linear(kOpaqueB, 1.0f), kOpaqueB},
        {"linear light halves mid grey to 92", kavri::scale_linear(Color{128, 128, 128, 255}, 0.5f),
         Color{92, 92, 92, 128}},
        {"straight alpha at the ImGui boundary", kavri::from_imgui_color(kavri::to_imgui_color(Color{64, 32, 0, 128})),
         Color{64, 32, 0, 128}},
        {"from unmultiplied rounds half up", kavri::color_from_unmultiplied(255, 1, 0, 128), Color{128, 1, 0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// Unlike mix_color, this one does not clamp the share, only the resulting bytes. A share of 2
// turns 200 into 400 and then 255, where mix_color would have returned the second colour.
TEST(ColorHelpers, BlendChannelsRoundsEachStoredByteHalfUp) {
    struct Case {
        const char* name;
        Color a;
        Color b;
        float t;
        Color expected;
    };
    const Case cases[] = {
        {"t 0 keeps a", Color{10, 200, 0, 255}, Color{20, 100, 255, 0}, 0.0f, Color{10, 200, 0, 255}},
        {"t 1 gives b", Color{10, 200, 0, 255}, Color{20, 100, 255, 0}, 1.0f, Color{20, 100, 255, 0}},
        // 15.5, 150.5, 128 and 128 before truncation: alpha blends like the colour channels.
        {"t 0.5 over four channels", Color{10, 200, 0, 255}, Color{20, 100, 255, 0}, 0.5f, Color{15, 150, 128, 128}},
        // 0.5 + 0.5 = 1 and 1.5 + 0.5 = 2: the half rounds up.
        {"halves round up", Color{}, Color{1, 3, 255, 255}, 0.5f, Color{1, 2, 128, 128}},
        {"beyond 1 clamps at 255", Color{}, Color{200, 200, 200, 200}, 2.0f, Color{255, 255, 255, 255}},
        {"below 0 clamps at 0", Color{}, Color{200, 200, 200, 200}, -1.0f, Color{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::blend_channels(c.a, c.b, c.t), c.expected);
    }
}

TEST(ColorHelpers, RoundedCornerInset) {
    struct Case {
        const char* name;
        float a, b, r, s, expected;
    };
    const Case cases[] = {
        {"top edge of radius 8", 0, 100, 8, 0, 8},
        {"below the arc", 8, 100, 8, 0, 0},
        {"far below the arc", 30, 100, 8, 8, 0},
        {"radius 0.2 is square", 0, 100, 0.2f, 0.2f, 0},
        {"bottom edge of radius 6", 100, 0, 0, 6, 6},
        {"half way down an arc", 4, 100, 8, 0, 8 - std::sqrt(48.0f)},
        {"the larger of the two", 1, 0.5f, 8, 2, std::max(8 - std::sqrt(15.0f), 2 - std::sqrt(1.75f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(kavri::rounded_corner_inset(c.a, c.b, c.r, c.s), c.expected);
    }
}

TEST(ColorHelpers, ElevationShadows) {
    struct Case {
        bool dark;
        std::uint8_t level, alpha, offset_y, blur;
    };
    // Levels above 2 use the values of level 2, as the row with level 9 shows. Dark shadows are
    // more opaque than light ones at the same level.
    const Case cases[] = {{false, 0, 13, 1, 3},  {false, 1, 12, 2, 10}, {false, 2, 36, 14, 36},
                          {true, 0, 64, 1, 4},   {true, 1, 72, 4, 14},  {true, 2, 168, 18, 44},
                          {true, 9, 168, 18, 44}};
    for (const Case& c : cases) {
        // The cast matters: a std::uint8_t would be streamed as a character and not as a number.
        SCOPED_TRACE(testing::Message() << (c.dark ? "dark " : "light ") << int(c.level));
        const kavri::Shadow s = kavri::elevation_shadow(c.dark, c.level);
        EXPECT_EQ(s.color, (Color{0, 0, 0, c.alpha}));
        EXPECT_EQ(s.offset_x, 0);
        EXPECT_EQ(s.offset_y, c.offset_y);
        EXPECT_EQ(s.blur, c.blur);
        EXPECT_EQ(s.spread, 0);
    }
}

}  // namespace
