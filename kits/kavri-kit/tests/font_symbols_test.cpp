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

}  // namespace
