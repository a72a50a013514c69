#include "kavri/font_definitions.hpp"

#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "font/cjk_font.hpp"
#include "kavri/kit_context.hpp"

namespace kavri {

namespace {

constexpr int kMaxAtlasSide = 4096;

struct InterFace {
    const char* name;
    const char* file;
};
constexpr InterFace kRegular{"kavri-inter-regular", KAVRI_INTER_FOLDER "/Inter-Regular.otf"};
constexpr InterFace kButton{"kavri-inter-button", KAVRI_INTER_FOLDER "/Inter-Medium.otf"};
constexpr InterFace kEmphasis{"kavri-inter-emphasis", KAVRI_INTER_FOLDER "/Inter-SemiBold.otf"};

// Latin, Greek, Cyrillic, punctuation, currency, letterlike symbols, arrows,
// mathematical operators and geometric shapes.
constexpr ImWchar kInterRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2000, 0x206F, 0x20A0, 0x20CF,
                                    0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x25A0, 0x25FF, 0};
// The symbols the kit's texts use beyond those ranges (note names' sharp and
// flat, the command key sign), with the dashes and the minus sign that the
// default font lacks; DejaVu fills whichever of them a family's first font
// does not have.
constexpr ImWchar kSymbolRanges[] = {0x2010, 0x2027, 0x2212, 0x2212, 0x2318, 0x2318, 0x2669, 0x266F, 0};
constexpr const char* kSymbolSans = KAVRI_DEJAVU_FOLDER "/DejaVuSans.ttf";
constexpr const char* kSymbolMono = KAVRI_DEJAVU_FOLDER "/DejaVuSansMono.ttf";

// CJK punctuation, kana and full-width forms for user text such as file
// names (with ImGui's list of common Simplified Chinese characters).
constexpr ImWchar kCjkUserRanges[] = {0x3000, 0x30FF, 0x31F0, 0x31FF, 0xFF00, 0xFFEF, 0};

// The font file at `path`, read once per process and kept for the atlases;
// null when it cannot be read.
const font::Bytes* font_file_bytes(const char* path) {
    static std::mutex mutex;
    static std::map<std::string, std::optional<font::Bytes>> cache;
    const std::scoped_lock lock(mutex);
    const auto [it, inserted] = cache.try_emplace(path);
    if (inserted) {
        it->second = font::read_font_file(path);
    }
    return it->second ? &*it->second : nullptr;
}

ImFontConfig config_named(const char* name, float size, bool merge) {
    ImFontConfig config;
    config.MergeMode = merge;
    config.SizePixels = size;
    std::strncpy(config.Name, name, sizeof config.Name - 1);
    return config;
}

// ImGui copies bytes it does not own on every AddFont. The process's own
// bytes are handed over as owned, so nothing is copied, and disowned at once,
// so the atlas never frees them: every size shares one copy.
ImFont* add_bytes(ImFontAtlas& atlas, const font::Bytes& bytes, ImFontConfig config, const ImWchar* ranges) {
    config.FontDataOwnedByAtlas = true;
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                              config.SizePixels, &config, ranges);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    return font;
}

ImFont* add_default(ImFontAtlas& atlas, float size, bool merge) {
    ImFontConfig config = config_named("", size, merge);
    config.Name[0] = '\0';
    return atlas.AddFontDefault(&config);
}

// User text (file names, preset names) is drawn in the proportional family
// at these sizes; they alone carry the CJK ranges for it, which keeps the
// atlas small and quick to build.
constexpr float kUserTextSizes[] = {13.0f, 14.0f};

struct Build {
    ImFontAtlas& atlas;
    const FontOptions& options;
    const ImWchar* cjk_user = nullptr;      // the glyph ranges and the user-text ranges
    const ImWchar* cjk_required = nullptr;  // the glyph ranges only
};

// "kavri-cjk", last in a family; ImGui keeps the first glyph merged for a
// code point, so it only fills what the fonts before it lack.
void install_cjk_font(const Build& b, float size, const ImWchar* ranges) {
    const font::Bytes& bytes = font::load_cjk_font();
    if (!b.options.cjk || bytes.empty() || ranges == nullptr) {
        return;
    }
    static const int face = font::simplified_chinese_face(bytes);
    ImFontConfig config = config_named("kavri-cjk", size, true);
    config.FontNo = face;
    add_bytes(b.atlas, bytes, config, ranges);
}

// `size` in points; `scale` turns it into pixels.
ImFont* add_family(const Build& b, FontFamily family, float size, float scale) {
    const InterFace* inter = family == FontFamily::Proportional ? &kRegular
                             : family == FontFamily::Button     ? &kButton
                             : family == FontFamily::Emphasis   ? &kEmphasis
                                                                : nullptr;
    ImFont* font = nullptr;
    if (const font::Bytes* bytes = inter != nullptr ? font_file_bytes(inter->file) : nullptr) {
        font = add_bytes(b.atlas, *bytes, config_named(inter->name, size * scale, false), kInterRanges);
    }
    // ImGui's default font follows (as the first font when Inter is missing).
    ImFont* fallback = add_default(b.atlas, size * scale, font != nullptr);
    if (font == nullptr) {
        font = fallback;
    }
    if (const font::Bytes* symbols = font_file_bytes(family == FontFamily::Monospace ? kSymbolMono : kSymbolSans)) {
        add_bytes(b.atlas, *symbols, config_named("kavri-symbols", size * scale, true), kSymbolRanges);
    }
    const bool user_text =
        family == FontFamily::Proportional &&
        std::find(std::begin(kUserTextSizes), std::end(kUserTextSizes), size) != std::end(kUserTextSizes);
    install_cjk_font(b, size * scale, user_text ? b.cjk_user : b.cjk_required);
    return font;
}

FontTable bake(const Build& b) {
    FontTable table;
    const float scale = b.options.display_scale > 0.0f ? b.options.display_scale : 1.0f;
    // Proportional at 14 points first: ImGui's default font.
    constexpr std::size_t kBody = 4;
    static_assert(kBakedFontSizes[kBody] == 14.0f);
    table.set(FontFamily::Proportional, kBody, add_family(b, FontFamily::Proportional, kBakedFontSizes[kBody], scale));
    for (std::size_t f = 0; f < kFontFamilyCount; ++f) {
        for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i) {
            const auto family = static_cast<FontFamily>(f);
            if (family == FontFamily::Proportional && i == kBody) {
                continue;
            }
            table.set(family, i, add_family(b, family, kBakedFontSizes[i], scale));
        }
    }
    return table;
}

}  // namespace

void build_font_definitions(KitContext& context, const FontOptions& options) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context.imgui());
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.TexDesiredWidth = kMaxAtlasSide;

    // The glyph ranges, with and without the user-text ranges. The atlas
    // reads them until ClearInputData below; they are this build's own, so
    // that contexts built one after the other share nothing.
    ImVector<ImWchar> required;
    ImVector<ImWchar> user;
    for (std::size_t i = 0; i + 1 < options.glyph_ranges.size(); i += 2) {
        const char32_t first = std::max<char32_t>(options.glyph_ranges[i], 1);
        const char32_t last = std::min<char32_t>(options.glyph_ranges[i + 1], IM_UNICODE_CODEPOINT_MAX);
        if (first > last) continue;
        required.push_back(static_cast<ImWchar>(first));
        required.push_back(static_cast<ImWchar>(last));
    }
    const bool any_required = !required.empty();
    required.push_back(0);
    {
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(required.Data);
        builder.AddRanges(kCjkUserRanges);
        builder.AddRanges(atlas.GetGlyphRangesChineseSimplifiedCommon());
        builder.BuildRanges(&user);
    }
    Build b{atlas, options, user.Data, any_required ? required.Data : nullptr};
    FontTable table = bake(b);
    bool built = atlas.Build();
    if (!built || atlas.TexHeight > kMaxAtlasSide) {
        atlas.Clear();
        b.cjk_user = b.cjk_required;
        table = bake(b);
        built = atlas.Build();
    }
    if (!built) {
        atlas.Clear();
        atlas.AddFontDefault();
        atlas.Build();
        table = FontTable{};
    }
    // The glyphs are baked: the font bytes and ranges are no longer needed.
    // The pixels stay until the window shell uploads them.
    atlas.ClearInputData();
    ImGui::GetIO().FontDefault = table.font_for(FontFamily::Proportional, 14.0f);
    context.fonts() = table;
    context.mark_atlas_built();
    ImGui::SetCurrentContext(previous);
}

}  // namespace kavri
