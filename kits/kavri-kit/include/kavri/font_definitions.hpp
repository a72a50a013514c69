#pragma once
// The kit's fonts in ImGui's atlas: Inter at three weights (Debian's static
// fonts-inter files), ImGui's default font as the next fallback, and the CJK
// font last. Each family is baked at every size of kBakedFontSizes.
//
// [UI thread] before the first frame of the context.

#include <string>
#include <vector>

namespace kavri {

class KitContext;

struct FontOptions {
    float display_scale = 1.0f;
    // Texts whose every glyph the CJK font must cover (the catalogues' texts).
    std::vector<std::string> required_texts;
    // Whether to add "kavri-cjk" at all (headless tests bake Latin only).
    bool cjk = true;
};

// Installs the families into the context's atlas and its font table, ends
// with install_cjk_font, and builds the atlas (at most 4096 × 4096: when the
// user-text CJK ranges do not fit they are dropped and the atlas built again).
// Fonts that cannot be read are left out; ImGui's default font remains.
void build_font_definitions(KitContext& context, const FontOptions& options);

}  // namespace kavri
