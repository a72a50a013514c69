#include <gtest/gtest.h>

#include <imgui.h>

#include "kavri/font_table.hpp"
#include "kavri/testing/headless_context.hpp"

namespace {

// Note names ("C♯4", "E♭4"), signed values ("−1.5st") and spans ("1.00s – 2.12s")
// must draw in every family, not as ImGui's fallback glyph.
TEST(FontSymbols, EveryFamilyHasTheNoteSignsTheMinusAndTheDash) {
    kavri::testing::HeadlessContext headless;
    const kavri::FontTable& fonts = headless.kit().fonts();
    const kavri::FontFamily families[] = {kavri::FontFamily::Proportional, kavri::FontFamily::Monospace,
                                          kavri::FontFamily::Emphasis, kavri::FontFamily::Button};
    const ImWchar symbols[] = {0x266F, 0x266D, 0x2212, 0x2013};
    for (const kavri::FontFamily family : families) {
        for (const float size : {8.5f, 10.0f, 14.0f}) {
            SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(family) << " at " << size);
            const ImFont* font = fonts.font_for(family, size);
            ASSERT_NE(font, nullptr);
            for (const ImWchar c : symbols) {
                EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
            }
        }
    }
}

// The note chips' values ("−6.2dB") at 8.5 points: baked at that size, so
// that the minus's one-pixel bar is not scaled down to a faint smear.
TEST(FontSymbols, TheChipSizeIsBakedWithTheMinus) {
    kavri::testing::HeadlessContext headless;
    const ImFont* font = headless.kit().fonts().font_for(kavri::FontFamily::Monospace, 8.5f);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FontSize, 8.5f);
    const ImFontGlyph* minus = font->FindGlyphNoFallback(0x2212);
    ASSERT_NE(minus, nullptr);
    EXPECT_TRUE(minus->Visible);
    EXPECT_GE(minus->Y1 - minus->Y0, 1.0f) << "at least one whole pixel row";
}

}  // namespace
