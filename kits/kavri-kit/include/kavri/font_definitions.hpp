#pragma once
// The kit's fonts in ImGui's atlas: Inter at three weights (Debian's static
// fonts-inter files), ImGui's default font as the next fallback, and the CJK
// font last. Each family is baked at every size of kBakedFontSizes.
//
// [UI thread] before the first frame of the context.

#include <span>

namespace kavri {

class KitContext;

struct FontOptions {
    float display_scale = 1.0f;
    // The characters the CJK font must cover: first and last code point of
    // each range in turn, as the build's glyph generator writes the ranges of
    // the texts it ships. Code points past U+FFFF are left out.
    std::span<const char32_t> glyph_ranges;
    // Whether to add "kavri-cjk" at all (headless tests bake Latin only).
    bool cjk = true;
};

// Installs the families into the context's atlas and its font table and
// builds the atlas. "kavri-cjk" comes last in every family with the glyphs of
// the glyph ranges; the proportional family at its body sizes also carries
// kana, CJK punctuation, full-width forms and the common Chinese characters
// for user text. The atlas stays within 4096 × 4096: when it would not, the
// user-text ranges are dropped and it is built again. Fonts that cannot be
// read are left out; ImGui's default font remains.
void build_font_definitions(KitContext& context, const FontOptions& options);

}  // namespace kavri
