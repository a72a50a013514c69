/*
 * Builds the editor's font options from a display scale and the shipped glyph ranges.
 */
#include "sorvint/shell/editor/editor_fonts.hpp"

#include "components/text/shipped_glyphs.hpp"

namespace sorvint {

kavri::FontOptions editor_font_options(float scale) {
    return kavri::FontOptions{.display_scale = scale, .glyph_ranges = detail::shipped_glyph_ranges()};
}

}  // namespace sorvint
