/*
 * Runs the gallery on a headless kit and judges it by the vertices of the last drawn frame: their
 * colours, places and number. No pixels are compared, so these tests catch missing or misplaced
 * shapes rather than small changes of look. Settings and glyph coverage are checked without
 * drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "gallery.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/testing/shipped_texts.hpp"
#include "kavri/testing/text_set_check.hpp"
#include "shipped_glyphs.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "language_section.hpp"
#include "palette_section.hpp"

namespace {

using kavri::Color;

// Two accents are tried, so a swatch with one fixed colour would fail.
TEST(Gallery, PaletteSectionPutsTheAccentSwatchWhereItSays) {
    kavri::testing::HeadlessContext headless(1280.0f, 800.0f);
    for (const auto accent : {kavri::AccentColor::Blue, kavri::AccentColor::Orange}) {
        const gallery::GallerySettings settings{kavri::Appearance::Dark, accent, false};
        gallery::Gallery g(headless.kit(), settings, gallery::find_section("palette"));
        headless.frame([&] { g.draw(1280.0f, 800.0f); });
        // This origin must match where the gallery places a section, the margin across and 16
        // points below the switch bar; if that layout moves, the search looks in the wrong place.
        const kavri::Rect swatch = gallery::accent_swatch_rect({gallery::kMargin, gallery::kSwitchBarHeight + 16.0f});
        // The fill's outline vertices carry the accent; none lies outside the swatch.
        const auto inside = headless.drawn().vertices_in(swatch.expanded(1.0f));
        // Only vertices with exactly the accent colour count; the area searched reaches one point
        // past the swatch to take in its edge.
        const auto accent_vertices = std::count_if(inside.begin(), inside.end(),
                                                   [&](const auto& v) { return v.color == g.palette().accent; });
        EXPECT_GT(accent_vertices, 8);
        // Nothing drawn in the bottom-right corner but the window's background.
        const auto corner = headless.drawn().vertices_in({1280.0f - gallery::kEmptyCorner, 800.0f - gallery::kEmptyCorner,
                                                          1280.0f, 800.0f});
        // Passes as well when no vertex lies in the corner; the loop forbids other colours, not an
        // empty area.
        for (const auto& v : corner) {
            EXPECT_EQ(v.color, g.palette().window);
        }
    }
}

// Takes the sections from the gallery's own list, so a newly listed one is covered without a
// change here.
TEST(Gallery, EverySectionDrawsInBothAppearances) {
    kavri::testing::HeadlessContext headless(1280.0f, 800.0f);
    for (const gallery::Section& section : gallery::gallery_sections()) {
        for (const auto appearance : {kavri::Appearance::Dark, kavri::Appearance::Light}) {
            SCOPED_TRACE(section.name);
            gallery::Gallery g(headless.kit(), {appearance, kavri::AccentColor::Blue, false}, &section);
            headless.frame([&] { g.draw(1280.0f, 800.0f); });
            // More than the switch bar: the section put shapes below it (the
            // sparsest, the canvas's bare frame, is its title and a few strips).
            const auto below = headless.drawn().vertices_in({0, gallery::kSwitchBarHeight + 8.0f, 1280.0f, 800.0f});
            EXPECT_GT(below.size(), 50u);
        }
    }
}

TEST(Gallery, SettingsFallBackOneByOne) {
    // The process id keeps test runs at the same time from sharing one settings file.
    const auto path = std::filesystem::temp_directory_path() / ("kit-gallery-" + std::to_string(::getpid()) + ".json");
    auto store = kavri::PersistedStore::open(path);
    gallery::store_settings({kavri::Appearance::Light, kavri::AccentColor::Teal, true}, store);
    // Overwrites just the stored accent after valid settings were saved. Loading must then give
    // Blue instead of Teal, while the light appearance and reduced motion come back as saved.
    store.set_integer("kit-gallery.accent", 9);  // out of range: that switch alone falls back
    const gallery::GallerySettings s = gallery::load_settings(store);
    EXPECT_EQ(s.appearance, kavri::Appearance::Light);
    EXPECT_EQ(s.accent, kavri::AccentColor::Blue);
    EXPECT_TRUE(s.reduced_motion);
    // An unknown name gives null instead of some default section.
    EXPECT_EQ(gallery::find_section("nope"), nullptr);
}

// The same gallery object draws before and after the switch, so the language must be picked up
// while drawing, not when the gallery is built.
TEST(Gallery, LanguageSectionDrawsInTheActiveLanguage) {
    kavri::testing::HeadlessContext headless(1280.0f, 800.0f);
    gallery::Gallery g(headless.kit(), {}, gallery::find_section("language"));
    headless.frame([&] { g.draw(1280.0f, 800.0f); });
    // Saved now because the next frame replaces what `drawn()` reports. The count stands in for
    // the text: German strings need a different number of glyphs.
    const auto english_vertices = headless.drawn().vertices.size();
    EXPECT_GT(english_vertices, 0u);

    kavri::set_active_language(headless.kit(), kavri::UiLanguage::German);
    headless.frame([&] { g.draw(1280.0f, 800.0f); });
    EXPECT_EQ(kavri::read_active_language(headless.kit()), kavri::UiLanguage::German);
    // Other texts give another mesh.
    EXPECT_NE(headless.drawn().vertices.size(), english_vertices);

}

// Compares with an empty list instead of testing a flag, so a failure prints the entries that lack
// glyphs.
TEST(Gallery, ItsFontsCoverEveryTextOfTheKitInEveryLanguage) {
    const kavri::FontOptions options{.glyph_ranges = gallery::shipped_glyph_ranges()};
    EXPECT_EQ(kavri::testing::missing_glyphs(options, kavri::testing::ShippedTexts().tables()), std::vector<std::string>{});
}

}  // namespace
