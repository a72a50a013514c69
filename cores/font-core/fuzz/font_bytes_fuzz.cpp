// Font bytes from outside: the signature check, then FreeType's face loading
// and one glyph of every face, as the kit's atlas builder would.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "font/cjk_font.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (!font::is_font_data(bytes)) {
        return 0;
    }
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &face) != 0) {
        return 0;
    }
    if (FT_Set_Pixel_Sizes(face, 0, 14) == 0) {
        FT_Load_Char(face, 'A', FT_LOAD_DEFAULT);
    }
    FT_Done_Face(face);
    (void)font::simplified_chinese_face(bytes);
    return 0;
}
