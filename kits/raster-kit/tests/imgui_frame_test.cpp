// The ImGui adapter on hand-made draw lists and on real kit frames.

#include "raster/imgui_frame.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "raster/contract.hpp"
#include "raster/testing/headless_frames.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {
namespace {

using test::rgba;

// Each vertex has the same uv, so a test can tell vertices apart only by position and colour. The
// first test sets x to the vertex number, which lets it read the source vertex back from a
// converted mesh.
void add_vertex(ImDrawList& list, float x, float y, ImU32 col) {
    ImDrawVert v{};
    v.pos = {x, y};
    v.uv = {0.5f, 0.5f};
    v.col = col;
    list.VtxBuffer.push_back(v);
}

// The clip is in ImGui's display coordinates and matches the display in draw_data_of: x 10 to 110
// is position 10 plus size 100, y 20 to 220 is position 20 plus size 200. Change one and the other
// must follow.
ImDrawCmd command(unsigned int idx_offset, unsigned int count, unsigned int vtx_offset, ImTextureID texture) {
    ImDrawCmd cmd;
    cmd.ClipRect = {10, 20, 110, 220};
    cmd.TextureId = texture;
    cmd.VtxOffset = vtx_offset;
    cmd.IdxOffset = idx_offset;
    cmd.ElemCount = count;
    return cmd;
}

// ImDrawData only points at the array of lists, so the array is static to outlive the call. A
// second call overwrites the same slot, so earlier draw data then points at the newer list.
ImDrawData draw_data_of(ImDrawList* list) {
    static ImDrawList* lists[1];
    lists[0] = list;
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.DisplayPos = {10, 20};
    data.DisplaySize = {100, 200};
    data.FramebufferScale = {2, 2};
    return data;
}

TEST(ImGuiFrameAdapter, CommandsBecomeRebasedPremultipliedPrimitives) {
    ImDrawList list(nullptr);
    for (int i = 0; i < 8; ++i) add_vertex(list, float(i), float(i * 2), IM_COL32(255, 128, 10, 128));
    // The first three indices belong to the first command, the last six to the second, which
    // starts at index offset 3.
    for (ImDrawIdx i : {0, 1, 2, 5, 4, 3, 1, 0, 3}) list.IdxBuffer.push_back(i);
    list.CmdBuffer.push_back(command(0, 3, 0, nullptr));
    // With vertex offset 2, the indices 5, 4, 3, 1, 0, 3 name the vertices 7, 6, 5, 3, 2, 5. The
    // last is a repeat of the third, so it becomes 2 again and no sixth vertex appears.
    list.CmdBuffer.push_back(command(3, 6, 2, reinterpret_cast<ImTextureID>(7)));  // vertices 2 + index
    ImDrawCmd callback = command(9, 0, 0, nullptr);
    // ImGui defines this callback as a marker value, not as a real function, so it must never be
    // called. The command has no elements, yet it still has to come out as a primitive.
    callback.UserCallback = ImDrawCallback_ResetRenderState;
    list.CmdBuffer.push_back(callback);

    ImGuiFrameAdapter adapter(nullptr);
    const ImGuiFrame frame = adapter.convert(draw_data_of(&list), 0);
    EXPECT_EQ(frame.pixels_per_point, 2.0f);
    ASSERT_EQ(frame.primitives.size(), 3u);
    const Mesh& second = std::get<Mesh>(frame.primitives[1].primitive);
    // Source vertices 7, 6, 5, 3, 2 in order of first use, renumbered from 0.
    EXPECT_EQ(second.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 2}));
    ASSERT_EQ(second.vertices.size(), 5u);
    EXPECT_EQ(second.vertices[0].x, 7.0f);
    EXPECT_EQ(second.vertices[4].x, 2.0f);
    // The colour is multiplied by alpha 128/255: 255 gives 128, 128 gives 64.25 and so 64, 10
    // gives 5.02 and so 5.
    EXPECT_EQ(second.vertices[0].rgba, rgba(128, 64, 5, 128));
    EXPECT_EQ(second.texture, (TextureId{TextureKind::user, 7}));
    // The display position is subtracted (10 - 10 = 0, 220 - 20 = 200), but the framebuffer scale
    // of 2 is not applied: the clip stays in points.
    EXPECT_EQ(frame.primitives[0].clip_rect.min_x, 0.0f);
    EXPECT_EQ(frame.primitives[0].clip_rect.max_y, 200.0f);
    EXPECT_TRUE(std::holds_alternative<PaintCallback>(frame.primitives[2].primitive));

    // Indices 0 and 1 land on vertices 6 and 7, which exist, so the third index alone must make
    // the conversion throw.
    list.CmdBuffer.push_back(command(0, 3, 6, nullptr));  // 6 + 2 is past the vertices
    EXPECT_THROW((void)adapter.convert(draw_data_of(&list), 0), ContractViolation);
}

TEST(ImGuiFrameAdapter, UserTexturesAreSetAndFreedInTheNextFrame) {
    ImDrawList list(nullptr);
    ImGuiFrameAdapter adapter(nullptr);
    const auto id = reinterpret_cast<ImTextureID>(42);
    adapter.set_user_texture(id, 1, 1, {IM_COL32(200, 100, 50, 128)}, {1, 0, 0, 0});
    ImGuiFrame f = adapter.convert(draw_data_of(&list), 0);
    ASSERT_EQ(f.delta.set.size(), 1u);
    EXPECT_EQ(f.delta.set[0].id, (TextureId{TextureKind::user, 42}));
    EXPECT_EQ(f.delta.set[0].image.pixels[0], rgba(100, 50, 25, 128));
    // A change is handed out by one conversion and not repeated by the next.
    EXPECT_TRUE(adapter.convert(draw_data_of(&list), 0).delta.set.empty());
    adapter.remove_user_texture(id);
    f = adapter.convert(draw_data_of(&list), 0);
    EXPECT_EQ(f.delta.free, (std::vector<TextureId>{{TextureKind::user, 42}}));
    EXPECT_TRUE(adapter.convert(draw_data_of(&list), 0).delta.free.empty());
}

// One headless kit pass of a filled panel with text on it, converted.
ImGuiFrame kit_frame(kavri::testing::HeadlessContext& headless, ImGuiFrameAdapter& adapter) {
    headless.frame([] {
        const kavri::Painter painter = kavri::testing::frame_painter();
        painter.fill_rect({10.0f, 10.0f, 300.0f, 120.0f}, kavri::CornerRadius{}, kavri::Color::rgb(0x282C34));
        ImGui::TextUnformatted("Vocal Chain 0123456789");
    });
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(headless.kit().imgui());
    // GetDrawData reads the current context, so the kit's context is set around this call and the
    // former one put back. The conversion comes before another frame starts, because ImGui owns
    // the draw data and reuses it.
    ImGuiFrame frame = adapter.convert(*ImGui::GetDrawData(), headless.kit().atlas_generation());
    ImGui::SetCurrentContext(previous);
    return frame;
}

TEST(ImGuiFrameAdapter, TheAtlasIsSentInTheFirstFrameAndAgainOnlyAfterARebuild) {
    kavri::testing::HeadlessContext headless;
    ImGuiFrameAdapter adapter(test::atlas_of(headless.kit()));
    const ImGuiFrame first = kit_frame(headless, adapter);
    ASSERT_EQ(first.delta.set.size(), 1u);
    EXPECT_EQ(first.delta.set[0].id, kFontAtlasTexture);
    EXPECT_FALSE(first.delta.set[0].image.position.has_value());
    EXPECT_TRUE(kit_frame(headless, adapter).delta.set.empty());
    // Every mesh holds exactly the vertices it names, numbered in order of first use.
    for (const ClippedPrimitive& p : first.primitives) {
        const Mesh* mesh = std::get_if<Mesh>(&p.primitive);
        if (mesh == nullptr) continue;
        std::uint32_t next = 0;
        for (std::uint32_t i : mesh->indices) {
            // An index is either one already seen or exactly the next new number: 0, 1, 2, 0, 2, 3
            // passes and ends with next at 4, while 0, 2 fails at once.
            ASSERT_LE(i, next);
            if (i == next) ++next;
        }
        EXPECT_EQ(next, mesh->vertices.size());
    }

    // The pixels are not looked at between builds: only a new build sends the atlas again.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(headless.kit().imgui());
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::SetCurrentContext(previous);
    ASSERT_NE(pixels, nullptr);
    // The pointer leads to the atlas's own RGBA bytes, so this flips the alpha of its first pixel
    // in place.
    pixels[3] ^= 0xFF;
    EXPECT_TRUE(kit_frame(headless, adapter).delta.set.empty());
    headless.kit().mark_atlas_built();
    const ImGuiFrame rebuilt = kit_frame(headless, adapter);
    ASSERT_EQ(rebuilt.delta.set.size(), 1u);
    EXPECT_EQ(rebuilt.delta.set[0].id, kFontAtlasTexture);
    // Alpha is in the top byte and is not altered by premultiplying, so it must equal the flipped
    // byte. This shows that the rebuild read the pixels anew.
    EXPECT_EQ(rebuilt.delta.set[0].image.pixels[0] >> 24, std::uint32_t{pixels[3]});
    EXPECT_TRUE(kit_frame(headless, adapter).delta.set.empty());
}

}  // namespace
}  // namespace raster
