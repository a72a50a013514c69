/*
 * Checks which rectangles of a display must be drawn again when one frame's ImGui draw data
 * follows another's. The draw lists are built by hand: each test fills a before and an after list,
 * keeps the first as the drawn frame and compares the second with it. An empty result means that
 * nothing needs drawing, while no result at all means the whole display.
 */
#include "frame_damage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavri::detail {
namespace {

const ImVec4 kWholeClip{0.0f, 0.0f, 400.0f, 300.0f};
// Made-up ids that only tell textures apart; nothing is uploaded.
const ImTextureID kFont = reinterpret_cast<ImTextureID>(1);
const ImTextureID kImage = reinterpret_cast<ImTextureID>(2);

// A quad of two triangles in `list`, its own command.
void add_quad(ImDrawList& list, Rect r, ImVec4 clip = kWholeClip, ImTextureID texture = kFont) {
    // Indices count from the start of the list's vertex buffer, so a second quad in a list starts
    // at 4.
    const auto first = static_cast<ImDrawIdx>(list.VtxBuffer.Size);
    for (const ImVec2 p :
         {ImVec2{r.left, r.top}, ImVec2{r.right, r.top}, ImVec2{r.right, r.bottom}, ImVec2{r.left, r.bottom}}) {
        list.VtxBuffer.push_back({p, {0.0f, 0.0f}, IM_COL32(200, 100, 50, 255)});
    }
    ImDrawCmd cmd;
    cmd.ClipRect = clip;
    cmd.TextureId = texture;
    // Taken before the six indices are pushed, so it points at this quad's first one.
    cmd.IdxOffset = static_cast<unsigned int>(list.IdxBuffer.Size);
    cmd.ElemCount = 6;
    for (const int k : {0, 1, 2, 0, 2, 3}) list.IdxBuffer.push_back(static_cast<ImDrawIdx>(first + k));
    list.CmdBuffer.push_back(cmd);
}

// Two frames of one list of quads, the second changed by `change`.
struct Frames {
    // Made without ImGui's shared data, which suffices because the buffers are filled directly.
    ImDrawList before{nullptr};
    ImDrawList after{nullptr};
    // These point into this very object, so a copied Frames would still refer to the lists of the
    // first.
    ImDrawList* before_lists[1] = {&before};
    ImDrawList* after_lists[1] = {&after};

    static ImDrawData data_of(ImDrawList** lists) {
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.DisplaySize = {400.0f, 300.0f};
        data.FramebufferScale = {1.0f, 1.0f};
        return data;
    }
    // Records the before list with keep_frame, then asks frame_damage about the after list;
    // `changed` names textures whose contents are new though their id is the same.
    std::optional<std::vector<Rect>> damage(std::vector<ImTextureID> changed = {}) {
        DrawnFrame kept;
        keep_frame(kept, data_of(before_lists));
        return frame_damage(kept, data_of(after_lists), changed);
    }
};

TEST(FrameDamage, OnlyWhatChangedIsDrawnAgain) {
    const Rect still{10.0f, 10.0f, 50.0f, 40.0f};
    const Rect head{100.0f, 20.0f, 102.0f, 200.0f};  // a playhead
    struct Case {
        const char* name;
        std::function<void(ImDrawList&)> before;
        std::function<void(ImDrawList&)> after;
        std::vector<ImTextureID> changed_textures;
        std::optional<std::vector<Rect>> expected;  // none: everything
    };
    const std::vector<Case> cases{
        {"unchanged",
         [&](ImDrawList& l) {
             add_quad(l, still);
             add_quad(l, head);
         },
         [&](ImDrawList& l) {
             add_quad(l, still);
             add_quad(l, head);
         },
         {},
         std::vector<Rect>{}},
        {"a quad moved: its old and new places, padded by a point",
         [&](ImDrawList& l) {
             add_quad(l, still);
             add_quad(l, head);
         },
         [&](ImDrawList& l) {
             add_quad(l, still);
             // The old span, 100 to 102, and the new one, 130 to 132, join into 100 to 132, which
             // padding widens to 99 to 133.
             add_quad(l, head.translated(30.0f, 0.0f));
         },
         {},
         std::vector<Rect>{{99.0f, 19.0f, 133.0f, 201.0f}}},
        {"moves far apart stay apart",
         [&](ImDrawList& l) {
             add_quad(l, still);
             add_quad(l, head);
         },
         [&](ImDrawList& l) {
             // Rows 10 to 40 and 11 to 41 join and are padded to 9 to 42; the head's rows, 20 to
             // 250 in all, become 19 to 251.
             add_quad(l, still.translated(0.0f, 1.0f));
             add_quad(l, head.translated(0.0f, 50.0f));
         },
         {},
         std::vector<Rect>{{9.0f, 9.0f, 51.0f, 42.0f}, {99.0f, 19.0f, 103.0f, 251.0f}}},
        {"cut to the command's clip",
         [&](ImDrawList& l) {
             add_quad(l, head, {0.0f, 0.0f, 400.0f, 100.0f});
         },
         [&](ImDrawList& l) {
             // Without the clip the rows would reach 201; it ends them at 100, padding included.
             add_quad(l, head.translated(10.0f, 0.0f), {0.0f, 0.0f, 400.0f, 100.0f});
         },
         {},
         std::vector<Rect>{{99.0f, 19.0f, 113.0f, 100.0f}}},
        {"a texture drawn anew: the quads drawn with it",
         [&](ImDrawList& l) {
             add_quad(l, still);
             add_quad(l, head, kWholeClip, kImage);
         },
         [&](ImDrawList& l) {
             // Both lists are equal, so the damage comes only from kImage being named as changed;
             // the still quad uses kFont and stays out.
             add_quad(l, still);
             add_quad(l, head, kWholeClip, kImage);
         },
         {kImage},
         std::vector<Rect>{{99.0f, 19.0f, 103.0f, 201.0f}}},
        {"another command count: everything",
         [&](ImDrawList& l) { add_quad(l, still); },
         [&](ImDrawList& l) {
             add_quad(l, still);
             add_quad(l, head);
         },
         {},
         std::nullopt},
        {"more than half the display: everything",
         [&](ImDrawList& l) {
             add_quad(l, {0.0f, 0.0f, 300.0f, 300.0f});
         },
         [&](ImDrawList& l) {
             // The two places join to 301 x 300, which is 90,300 of the display's 120,000 square
             // points even before padding.
             add_quad(l, {1.0f, 0.0f, 301.0f, 300.0f});
         },
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames frames;
        c.before(frames.before);
        c.after(frames.after);
        EXPECT_EQ(frames.damage(c.changed_textures), c.expected);
    }
}

// Another vertex count in a command (a text that grew) is damage over its
// old and new vertices, not over what the later commands draw.
TEST(FrameDamage, ACommandWithOtherIndicesIsDrawnAgainWhole) {
    Frames frames;
    add_quad(frames.before, {10.0f, 10.0f, 20.0f, 20.0f});
    add_quad(frames.before, {200.0f, 200.0f, 210.0f, 210.0f});
    add_quad(frames.after, {10.0f, 10.0f, 20.0f, 20.0f});
    add_quad(frames.after, {200.0f, 200.0f, 210.0f, 210.0f});
    // The first command takes a second quad: the second command's vertices move up in the buffer.
    ImDrawList& after = frames.after;
    after.VtxBuffer.clear();
    after.IdxBuffer.clear();
    after.CmdBuffer.clear();
    add_quad(after, {10.0f, 10.0f, 20.0f, 20.0f});
    const auto extra = static_cast<ImDrawIdx>(after.VtxBuffer.Size);
    for (const ImVec2 p : {ImVec2{30.0f, 10.0f}, ImVec2{40.0f, 10.0f}, ImVec2{40.0f, 20.0f}}) {
        after.VtxBuffer.push_back({p, {0.0f, 0.0f}, IM_COL32(200, 100, 50, 255)});
    }
    for (const int k : {0, 1, 2}) after.IdxBuffer.push_back(static_cast<ImDrawIdx>(extra + k));
    // Six indices become nine: the command now draws a quad and a triangle, and the next quad's
    // vertices start at 7, not 4.
    after.CmdBuffer.back().ElemCount += 3;
    add_quad(after, {200.0f, 200.0f, 210.0f, 210.0f});
    // The first command spans 10 to 40 across and 10 to 20 down, padded by one; the second has not
    // moved and adds nothing.
    EXPECT_EQ(frames.damage(), (std::vector<Rect>{{9.0f, 9.0f, 41.0f, 21.0f}}));
}

}  // namespace
}  // namespace kavri::detail
