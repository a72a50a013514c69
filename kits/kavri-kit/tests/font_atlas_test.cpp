#include <gtest/gtest.h>
#include <imgui.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "font/cjk_font.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/testing/text_set_check.hpp"

namespace {

// Every allocation ImGui makes while the allocator is installed, by size.
std::map<std::size_t, int>* g_sizes = nullptr;

void* counting_alloc(std::size_t size, void*) {
    if (g_sizes != nullptr) ++(*g_sizes)[size];
    return std::malloc(size);
}
void counting_free(void* p, void*) { std::free(p); }

struct CountedAllocations {
    std::map<std::size_t, int> sizes;
    ImGuiMemAllocFunc alloc = nullptr;
    ImGuiMemFreeFunc free = nullptr;
    void* user = nullptr;
    CountedAllocations() {
        ImGui::GetAllocatorFunctions(&alloc, &free, &user);
        g_sizes = &sizes;
        ImGui::SetAllocatorFunctions(counting_alloc, counting_free);
    }
    ~CountedAllocations() {
        ImGui::SetAllocatorFunctions(alloc, free, user);
        g_sizes = nullptr;
    }
};

std::size_t file_size(const char* path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::size_t>(size);
}

// The atlas bakes every family and size from the bytes the process already
// holds: no allocation of a font's size is made (ImGui's copy per AddFont
// would be one per size), and the input is released once the glyphs are baked.
TEST(FontAtlas, HoldsEachFontsBytesOnceAndReleasesItsInput) {
    const font::Bytes& cjk = font::load_cjk_font();
    ASSERT_FALSE(cjk.empty()) << "the CJK fallback font is not found";
    struct Font {
        const char* name;
        std::size_t bytes;
    };
    const std::vector<Font> fonts = {
        {"Inter Regular", file_size(KAVRI_INTER_FOLDER "/Inter-Regular.otf")},
        {"Inter Medium", file_size(KAVRI_INTER_FOLDER "/Inter-Medium.otf")},
        {"Inter SemiBold", file_size(KAVRI_INTER_FOLDER "/Inter-SemiBold.otf")},
        {"DejaVu Sans", file_size(KAVRI_DEJAVU_FOLDER "/DejaVuSans.ttf")},
        {"DejaVu Sans Mono", file_size(KAVRI_DEJAVU_FOLDER "/DejaVuSansMono.ttf")},
        {"CJK fallback", cjk.size()},
    };

    ImFontAtlas atlas;
    kavri::KitContext builder(&atlas);
    std::map<std::size_t, int> sizes;
    EXPECT_EQ(builder.atlas_generation(), 0u);
    const std::vector<std::string> texts = {"打开项目", "プロジェクト", "프로젝트"};
    const std::vector<char32_t> ranges = kavri::testing::glyph_ranges_of(texts);
    {
        CountedAllocations counted;
        kavri::build_font_definitions(builder, kavri::FontOptions{.glyph_ranges = ranges});
        sizes = counted.sizes;
    }
    for (const Font& f : fonts) {
        SCOPED_TRACE(f.name);
        ASSERT_GT(f.bytes, 0u);
        EXPECT_EQ(sizes.count(f.bytes), 0u) << "a copy of the font's " << f.bytes << " bytes";
    }
    EXPECT_TRUE(atlas.ConfigData.empty()) << "the font input is kept after the build";
    EXPECT_TRUE(atlas.IsBuilt());
    EXPECT_EQ(builder.atlas_generation(), 1u) << "renderers renew their copy of the atlas by it";

    // The glyphs still come from each font: Latin from Inter, the note signs
    // from DejaVu and the required texts from the CJK font.
    const ImFont* body = builder.fonts().font_for(kavri::FontFamily::Proportional, 14.0f);
    ASSERT_NE(body, nullptr);
    for (const ImWchar c : {ImWchar{'A'}, ImWchar{0x266F}, ImWchar{0x6253}, ImWchar{0x30D7}, ImWchar{0xD504}}) {
        EXPECT_NE(body->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
    }
}

}  // namespace
