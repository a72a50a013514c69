// The font atlas in a real window (Mesa's llvmpipe under a virtual X server):
// on the GPU as one channel, drawn exactly as the white RGBA copy of the same
// coverage draws, and again so after the atlas is built anew.

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kavri/color.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/window/kit_window.hpp"

namespace kavri {
namespace {

constexpr Color kFontTestBackground = Color::rgb(0x202020);
constexpr ImU32 kFontTestInk = IM_COL32(255, 200, 40, 255);

const FontOptions& font_test_options() {
    // The CJK characters of the sample, "音高 ピッチ": チ ッ ピ 音 高.
    static constexpr char32_t kRanges[] = {0x30C1, 0x30C1, 0x30C3, 0x30C3, 0x30D4,
                                           0x30D4, 0x97F3, 0x97F3, 0x9AD8, 0x9AD8};
    static const FontOptions options{.glyph_ranges = kRanges};
    return options;
}

GLuint font_texture_name() { return static_cast<GLuint>(reinterpret_cast<std::intptr_t>(ImGui::GetIO().Fonts->TexID)); }

struct FontTextureState {
    GLint internal_format = 0;
    std::array<GLint, 4> swizzle{};
};

FontTextureState font_texture_state() {
    FontTextureState state;
    glBindTexture(GL_TEXTURE_2D, font_texture_name());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &state.internal_format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, state.swizzle.data());
    return state;
}

// The frame just shown: llvmpipe keeps the back buffer after the swap.
std::vector<std::uint8_t> shown_font_frame() {
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &width, &height);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

std::vector<std::uint8_t> draw_font_sample(KitWindow& window, KitContext& kit) {
    window.draw_frame(
        [&kit] {
            ImDrawList* list = ImGui::GetForegroundDrawList();
            for (int row = 0; const float size : {12.0f, 20.0f}) {
                ImFont* font = kit.fonts().font_for(FontFamily::Proportional, size);
                list->AddText(font, size, ImVec2(12.0f, 12.0f + 30.0f * static_cast<float>(row++)), kFontTestInk,
                              "Tonhöhe 音高 ピッチ Ag");
            }
        },
        kFontTestBackground);
    return shown_font_frame();
}

struct InkCount {
    int touched = 0;  // pixels that differ from the background
    int full = 0;     // pixels in the ink's own colour
};

InkCount count_ink(const std::vector<std::uint8_t>& rgb) {
    InkCount count;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (rgb[i] != kFontTestBackground.r || rgb[i + 1] != kFontTestBackground.g ||
            rgb[i + 2] != kFontTestBackground.b) {
            ++count.touched;
        }
        if (rgb[i] == 255 && rgb[i + 1] == 200 && rgb[i + 2] == 40) {
            ++count.full;
        }
    }
    return count;
}

int largest_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int largest = a.size() == b.size() ? 0 : 255;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max(largest, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    }
    return largest;
}

TEST(FontTextureWindow, TheAtlasIsOneChannelAndDrawsAsItsWhiteRgbaCopy) {
    KitContext kit;
    build_font_definitions(kit, font_test_options());
    ImGui::SetCurrentContext(kit.imgui());
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* alpha = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
    ASSERT_NE(alpha, nullptr);
    std::vector<std::uint8_t> white(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
    for (std::size_t i = 0; i < white.size() / 4; ++i) {
        white[i * 4 + 3] = alpha[i];
    }

    WindowOptions options;
    options.title = "Font texture";
    options.width = 480;
    options.height = 120;
    auto window = KitWindow::open(options, kit);
    ASSERT_TRUE(window.has_value()) << window.error().message();
    const std::vector<std::uint8_t> narrow = draw_font_sample(**window, kit);
    EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
    EXPECT_EQ(atlas.TexPixelsRGBA32, nullptr);
    const FontTextureState state = font_texture_state();
    EXPECT_EQ(state.internal_format, GL_R8);
    EXPECT_EQ(state.swizzle, (std::array<GLint, 4>{GL_ONE, GL_ONE, GL_ONE, GL_RED}));
    const InkCount ink = count_ink(narrow);
    EXPECT_GT(ink.touched, 500);
    EXPECT_GT(ink.full, 20);

    // The same coverage as white RGBA in the same texture: the frame is the same.
    glBindTexture(GL_TEXTURE_2D, font_texture_name());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    const std::array<GLint, 4> identity{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, identity.data());
    const std::vector<std::uint8_t> rgba = draw_font_sample(**window, kit);
    EXPECT_LE(largest_difference(narrow, rgba), 1);

    // A language switch builds the atlas again: one channel again, the same frame.
    build_font_definitions(kit, font_test_options());
    const std::vector<std::uint8_t> rebuilt = draw_font_sample(**window, kit);
    EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
    EXPECT_EQ(font_texture_state().internal_format, GL_R8);
    EXPECT_LE(largest_difference(narrow, rebuilt), 1);
}

}  // namespace
}  // namespace kavri
