/*
 * Draws the empty state in a headless context and measures its parts by colour: glow, tile,
 * highlight, glyph, title and body. EmptyScene runs one pass in a dark or light palette and
 * returns the mesh, and bounds_in boxes the vertices of one colour. Further tests cover the width
 * of the body column, the response's rectangle and the card shadow's numbers.
 */
#include "kavri/components/empty_state.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "kavri/color_mix.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"

namespace kavri {
namespace {

using testing::DrawnMesh;

// Starts inside out so that the first vertex sets all sides. Width and height are -2e9 while the
// box is empty, so the tests check empty() before relying on a size as an upper bound.
struct Bounds {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    bool empty() const { return left > right; }
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

// The comparison is exact, which is why the expected colours are made with the same helpers and
// amounts as the drawn ones.
Bounds bounds_in(const DrawnMesh& mesh, Color color) {
    Bounds b;
    for (const auto& v : mesh.vertices) {
        if (v.color != color) continue;
        b.left = std::min(b.left, v.position.x);
        b.right = std::max(b.right, v.position.x);
        b.top = std::min(b.top, v.position.y);
        b.bottom = std::max(b.bottom, v.position.y);
    }
    return b;
}

// One pass of `draw` without anti-aliasing, in a palette of the given mode.
struct EmptyScene {
    testing::HeadlessContext headless;
    ThemePalette palette;

    EmptyScene(bool dark, float width) : headless(width, 600.0f), palette(dark ? dark_palette_base() : light_palette_base()) {}

    // Returns the mesh of this pass. The theme is installed inside the pass, before the widget is
    // drawn.
    template <class Draw>
    DrawnMesh frame(Draw&& draw) {
        headless.frame([&] {
            install_kit_theme(palette, headless.kit());
            // With anti-aliasing ImGui moves the solid vertices inward and adds a transparent
            // fringe, and a 58 point glow would not measure 58 within 0.01. The flags are cleared
            // in each pass because ImGui resets them when a window's draw list starts anew.
            ImGui::GetWindowDrawList()->Flags &= ~(ImDrawListFlags_AntiAliasedLines |
                                                   ImDrawListFlags_AntiAliasedLinesUseTex |
                                                   ImDrawListFlags_AntiAliasedFill);
            draw();
        });
        return headless.drawn();
    }
};

constexpr IconId kChainIcon = 100;

// Size depends on compact alone, while glow alpha and tile mix depend on the mode alone, so the
// four cases cover both choices independently.
TEST(EmptyState, GlowTileGlyphAndTitlePerVariant) {
    struct Case {
        const char* name;
        bool dark, compact;
        float glow, tile, glyph, title_size;
        std::uint8_t glow_alpha;
        float tile_mix;
    };
    const Case cases[] = {
        {"regular dark", true, false, 58, 44, 20, 16.5f, 18, 0.16f},
        {"compact dark", true, true, 44, 36, 17, 14.0f, 18, 0.16f},
        {"regular light", false, false, 58, 44, 20, 16.5f, 12, 0.10f},
        {"compact light", false, true, 44, 36, 17, 14.0f, 12, 0.10f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyScene scene(c.dark, 800.0f);
        const ThemePalette& p = scene.palette;
        const EmptyState state{"Vocal chain is empty", "", kChainIcon, c.compact};
        const DrawnMesh mesh = scene.frame([&] { show_empty_state(scene.headless.kit(), state); });

        const Bounds glow = bounds_in(mesh, with_alpha(p.accent, c.glow_alpha));
        ASSERT_FALSE(glow.empty());
        EXPECT_NEAR(glow.width(), c.glow, 0.01f);
        EXPECT_NEAR(glow.height(), c.glow, 0.01f);
        EXPECT_NEAR((glow.left + glow.right) / 2, 400.0f, 1.0f);  // centred across the view

        const Bounds tile = bounds_in(mesh, mix_color(p.surface, p.accent, c.tile_mix));
        ASSERT_FALSE(tile.empty());
        EXPECT_NEAR(tile.width(), c.tile, 0.01f);
        // The tile sits centred in the glow: (58 - 44) / 2 gives an inset of 7, and the compact
        // form (44 - 36) / 2 gives 4.
        EXPECT_NEAR(tile.left - glow.left, (c.glow - c.tile) / 2, 0.01f);

        // The highlight: white at 22 (dark) or 120 (light), through the inner highlight's 55 %.
        const auto alpha = static_cast<std::uint8_t>(std::round((c.dark ? 22 : 120) * 0.55f));
        EXPECT_FALSE(bounds_in(mesh, color_from_unmultiplied(255, 255, 255, alpha)).empty());

        const Bounds glyph = bounds_in(mesh, p.accent_text);
        ASSERT_FALSE(glyph.empty());
        // The icon's ink need not fill its nominal size, so the width is held between half of that
        // size and one point above it.
        EXPECT_LE(glyph.width(), c.glyph + 1.0f);
        EXPECT_GT(glyph.width(), c.glyph * 0.5f);

        // The title is the emphasis face at the variant's size: the same vertices as that text alone.
        const Bounds title = bounds_in(mesh, p.text);
        // A second scene draws the title alone at the origin. Only width and height are compared,
        // so the different position does not matter, but a wrong face or size would show.
        EmptyScene reference(c.dark, 800.0f);
        const DrawnMesh alone = reference.frame([&] {
            Painter::for_current_window().text({0, 0}, FontFamily::Emphasis, c.title_size, p.text, state.title);
        });
        EXPECT_NEAR(title.width(), bounds_in(alone, p.text).width(), 0.01f);
        EXPECT_NEAR(title.height(), bounds_in(alone, p.text).height(), 0.01f);
        EXPECT_GT(title.top, glow.bottom + 4.0f);
        // No body: nothing in the muted colour.
        EXPECT_TRUE(bounds_in(mesh, p.weak_text).empty());
    }
}

// The column takes the available width within 80 to 360: 1000 is cut to 360, 60 is raised to 80
// and 200 stays. NaN gives 360, so a broken width still leaves a readable column.
TEST(EmptyState, BodyColumnWidth) {
    struct Case {
        float available;
        float width;
    };
    for (const Case& c : {Case{1000, 360}, Case{60, 80}, Case{200, 200}, Case{std::nanf(""), 360}}) {
        SCOPED_TRACE(c.available);
        EXPECT_FLOAT_EQ(empty_state_body_width(c.available), c.width);
    }
    const std::string body = "Use + Add FX above to insert pitch, dynamics, harmony, and space modules. "
                             "Each module can be switched, reordered and tuned from its card.";
    EmptyScene scene(true, 1000.0f);
    const DrawnMesh mesh =
        scene.frame([&] { show_empty_state(scene.headless.kit(), {"Vocal chain is empty", body, kChainIcon, false}); });
    const Bounds text = bounds_in(mesh, scene.palette.weak_text);
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.width(), 360.0f);
    EXPECT_GT(text.width(), 300.0f);  // wrapped at the column, not at the view
    EXPECT_NEAR((text.left + text.right) / 2, 500.0f, 6.0f);
    EXPECT_GT(text.height(), 20.0f);  // more than one line
}

// The response spans nearly the whole 800 point view, not just the centred content. In height, 58
// for the glow and 30 twice for the margins make 118, which the title must push higher.
TEST(EmptyState, ResponseCoversTheFrame) {
    EmptyScene scene(true, 800.0f);
    KitResponse r;
    scene.frame([&] { r = show_empty_state(scene.headless.kit(), {"Nothing here", "", kChainIcon, false}); });
    EXPECT_GT(r.rect.width(), 700.0f);
    // Margins 30 above and below around glow, spacing, title and the empty action row.
    EXPECT_GT(r.rect.height(), 58.0f + 60.0f);
}

// The card shadow is the elevation shadow at level 2. The numbers are pinned as well, since
// comparing the two functions alone would miss a change made to both.
TEST(CardShadow, TheTopElevationInBothModes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        EXPECT_EQ(card_shadow(dark), elevation_shadow(dark, 2));
    }
    EXPECT_EQ(card_shadow(true).offset_y, 18);
    EXPECT_EQ(card_shadow(true).blur, 44);
    EXPECT_EQ(card_shadow(true).color.a, 168);
    EXPECT_EQ(card_shadow(false).offset_y, 14);
    EXPECT_EQ(card_shadow(false).blur, 36);
    EXPECT_EQ(card_shadow(false).color.a, 36);
}

}  // namespace
}  // namespace kavri
