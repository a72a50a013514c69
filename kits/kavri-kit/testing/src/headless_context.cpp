/*
 * Runs ImGui frames without a window and turns their draw data into one mesh that tests can
 * inspect. A context takes its font atlas either from its own set, baked for given CJK texts, or
 * from a set shared by the whole process. Both are baked through a temporary KitContext whose font
 * table is then copied over. Each pass queues events, sets the display size, draws inside one
 * full-size window and replaces the stored mesh. ImGui's current context is global, so code that
 * switches it puts the previous one back.
 */
#include "kavri/testing/headless_context.hpp"

#include <imgui.h>

#include "kavri/font_definitions.hpp"
#include "kavri/theme.hpp"
#include "kavri/testing/text_set_check.hpp"

namespace kavri::testing {

// Outside the anonymous namespace: HeadlessContext::OwnFonts derives from it.
struct HeadlessFonts {
    // The fonts that table hands out live in this atlas, so the two have to be kept together.
    ImFontAtlas atlas;
    FontTable table;
};

namespace {

// Built once per test binary: the Latin families, no CJK.
HeadlessFonts& shared_fonts() {
    // The static initialiser runs once, on first use. The object is not deleted, so the atlas
    // stays valid for contexts that end as late as static destruction.
    static HeadlessFonts* fonts = [] {
        auto* f = new HeadlessFonts;
        KitContext builder(&f->atlas);
        build_font_definitions(builder, FontOptions{1.0f, {}, false});
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels makes ImGui bake the atlas, so this has to follow the font
        // definitions. The pixels themselves are not used.
        f->atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
        f->table = builder.fonts();
        return f;
    }();
    return *fonts;
}

}  // namespace

std::vector<DrawnVertex> DrawnMesh::vertices_in(const Rect& rect) const {
    std::vector<DrawnVertex> inside;
    for (const DrawnVertex& v : vertices) {
        if (v.position.x >= rect.left && v.position.x <= rect.right && v.position.y >= rect.top &&
            v.position.y <= rect.bottom) {
            inside.push_back(v);
        }
    }
    return inside;
}

struct HeadlessContext::OwnFonts : HeadlessFonts {};

// The lambda finishes before the delegated constructor starts, so the atlas is already baked when
// kit_ receives it.
HeadlessContext::HeadlessContext(float width, float height, std::vector<std::string> cjk_texts)
    : HeadlessContext(
          [&] {
              auto fonts = std::make_unique<OwnFonts>();
              KitContext builder(&fonts->atlas);
              const std::vector<char32_t> ranges = glyph_ranges_of(cjk_texts);
              build_font_definitions(builder, FontOptions{1.0f, ranges, true});
              unsigned char* pixels = nullptr;
              int w = 0, h = 0;
              fonts->atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
              fonts->table = builder.fonts();
              return fonts;
          }(),
          width, height, 1.0 / 60.0) {}

HeadlessContext::~HeadlessContext() = default;

HeadlessContext::HeadlessContext(float width, float height, double frame_seconds)
    : HeadlessContext(nullptr, width, height, frame_seconds) {}

HeadlessContext::HeadlessContext(std::unique_ptr<OwnFonts> fonts, float width, float height, double frame_seconds)
    : own_fonts_(std::move(fonts)),
      kit_(own_fonts_ ? &own_fonts_->atlas : &shared_fonts().atlas),
      width_(width),
      height_(height),
      frame_seconds_(frame_seconds) {
    // The table must come from the same set as the atlas above, or its fonts would belong to
    // another atlas.
    kit_.fonts() = own_fonts_ ? own_fonts_->table : shared_fonts().table;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(kit_.imgui());
    ImGui::GetIO().FontDefault = kit_.fonts().font_for(FontFamily::Proportional, 14.0f);
    // This lets ImGui use vertex offsets for lists too large for 16-bit indices, which is why
    // frame_at adds VtxOffset to each index.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::SetCurrentContext(previous);
}

void HeadlessContext::frame(const std::vector<InputEvent>& events, const std::function<void()>& draw) {
    // The clock steps before the pass, so with the default step the first frame runs at 1/60 s,
    // not at 0.
    frame_at(now_ + frame_seconds_, events, draw);
}

void HeadlessContext::frame_at(double now, const std::vector<InputEvent>& events, const std::function<void()>& draw) {
    for (const InputEvent& e : events) {
        kit_.events().push(e);
    }
    now_ = now;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // GetIO() works on the current context, so the display size must be set with this kit's
    // context selected, and before begin_frame starts the pass.
    ImGui::SetCurrentContext(kit_.imgui());
    ImGui::GetIO().DisplaySize = {width_, height_};
    ImGui::SetCurrentContext(previous);

    kit_.begin_frame(now_);
    ImGui::SetNextWindowPos({0.0f, 0.0f});
    ImGui::SetNextWindowSize({width_, height_});
    ImGui::Begin("kavri-headless", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
    if (draw) {
        draw();
    }
    ImGui::End();
    ImGuiContext* own = ImGui::GetCurrentContext();
    kit_.end_frame();

    // Read the draw data of this context (end_frame may have switched away).
    ImGuiContext* after = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(own);
    // Cleared first, so a pass without draw data leaves an empty mesh instead of the previous one.
    last_mesh_ = {};
    if (const ImDrawData* data = ImGui::GetDrawData()) {
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            // Indices count from the start of their own list, so they are shifted by the vertices
            // already collected. After a first list of 4 vertices, index 2 of the second list
            // becomes 6 when VtxOffset is 0.
            const auto base = static_cast<std::uint32_t>(last_mesh_.vertices.size());
            for (const ImDrawVert& v : list->VtxBuffer) {
                last_mesh_.vertices.push_back({{v.pos.x, v.pos.y}, from_imgui_color(v.col)});
            }
            // Like the window's renderer, large lists are split into commands with vertex offsets.
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback != nullptr) {
                    continue;
                }
                for (unsigned int k = 0; k < cmd.ElemCount; ++k) {
                    last_mesh_.indices.push_back(base + cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + k)]);
                }
            }
        }
    }
    ImGui::SetCurrentContext(after);
}

void HeadlessContext::discard_passes(std::set<std::uint64_t> passes) {
    kit_.set_discard_hook([passes = std::move(passes)](std::uint64_t pass) { return passes.contains(pass); });
}

Painter frame_painter() { return Painter::for_current_window(); }

std::vector<NamedPalette> every_palette(KitContext& kit) {
    std::vector<NamedPalette> out;
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        for (const AccentColor accent :
             {AccentColor::Blue, AccentColor::Teal, AccentColor::Orange, AccentColor::Graphite}) {
            // Two appearances with four accents give eight palettes. The name takes its "dark" or
            // "light" from the built palette, not from the requested appearance.
            const ThemePalette palette = theme_for_appearance({true, false, appearance, accent}, kit);
            out.push_back({std::string(palette.dark ? "dark" : "light") + ", accent " +
                               std::to_string(static_cast<int>(accent)),
                           palette});
        }
    }
    return out;
}

}  // namespace kavri::testing

