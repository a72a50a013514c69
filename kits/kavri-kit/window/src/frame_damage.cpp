/*
 * Finds the parts of the display that differ between two frames of ImGui draw data, so that the
 * rest need not be drawn again. keep_frame copies a frame's buffers; frame_damage pairs the kept
 * lists and commands with the new ones by position and collects a box around what changed. Nearby
 * boxes are then merged. The answer is none when the frames cannot be paired or the boxes cover
 * more than half of the display, and an empty list when nothing changed. New data has to be
 * compared before it is kept over the old.
 */
#include "frame_damage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kavri::detail {

namespace {

// Boxes within this distance are drawn as one; antialiased edges reach this far past their vertices.
constexpr float kMergeGap = 8.0f;
constexpr float kEdgePad = 1.0f;
// Past so many boxes a frame is drawn in one box around them all.
constexpr std::size_t kMostBoxes = 16;

// A box grown point by point; empty until the first.
struct Box {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool empty = true;

    void add(ImVec2 p) {
        // The first point sets all four sides. Growing from the zeros instead would stretch the
        // box to the display's corner at 0, 0.
        if (empty) {
            left = right = p.x;
            top = bottom = p.y;
            empty = false;
            return;
        }
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    // Padded for the edges, cut to `clip`; none when nothing is left.
    std::optional<Rect> within(const ImVec4& clip) const {
        if (empty) return std::nullopt;
        // Vertices from 10 to 20 give 9 to 21, and a clip that ends at 15 leaves 9 to 15.
        const Rect r{std::max(left - kEdgePad, clip.x), std::max(top - kEdgePad, clip.y),
                     std::min(right + kEdgePad, clip.z), std::min(bottom + kEdgePad, clip.w)};
        // Written as a negation so that a side that is not a number also counts as nothing left.
        if (!(r.left < r.right && r.top < r.bottom)) return std::nullopt;
        return r;
    }
};

// Both axes must be near: a box ending at x = 100 touches one starting at 108 but not one starting
// at 109, and then only if their vertical spans are that close too.
bool touches(const Rect& a, const Rect& b) {
    return a.left <= b.right + kMergeGap && b.left <= a.right + kMergeGap && a.top <= b.bottom + kMergeGap &&
           b.top <= a.bottom + kMergeGap;
}

Rect united(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Every box that touches another merged into it, until none does.
std::vector<Rect> merged(std::vector<Rect> boxes) {
    bool again = true;
    // A union can reach a box that was compared earlier, so the search starts over after each
    // merge. A merge removes one box, which is why the loop ends.
    while (again) {
        again = false;
        for (std::size_t i = 0; i < boxes.size() && !again; ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                if (touches(boxes[i], boxes[j])) {
                    boxes[i] = united(boxes[i], boxes[j]);
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    again = true;
                    break;
                }
            }
        }
    }
    if (boxes.size() > kMostBoxes) {
        Rect all = boxes.front();
        for (const Rect& b : boxes) all = united(all, b);
        return {all};
    }
    return boxes;
}

bool same_clip(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

bool same_vertex(const ImDrawVert& a, const ImDrawVert& b) { return std::memcmp(&a, &b, sizeof(ImDrawVert)) == 0; }

// The vertices of one command: its list's buffers and its ranges. Indices
// are read from the command's lowest one, so that a command whose vertices
// moved along the buffer (an earlier command of its list grew) still names
// the same triangles.
struct CommandView {
    // The pointers are borrowed from the kept frame or from ImGui's list and must outlive the
    // view.
    const ImDrawVert* vertices;
    std::size_t vertex_count;
    const ImDrawIdx* indices;
    std::size_t index_count;
    DrawnCommand command;
    // The lowest index the command uses. With indices 40, 41, 42 it is 40, and rebased() gives 0,
    // 1, 2.
    unsigned int base = 0;

    CommandView(const ImDrawVert* v, std::size_t vc, const ImDrawIdx* i, std::size_t ic, DrawnCommand c)
        : vertices(v), vertex_count(vc), indices(i), index_count(ic), command(c) {
        // With a range outside the buffer no index may be read. Callers have to check valid()
        // before they use the other members.
        if (!valid()) return;
        unsigned int lowest = ~0u;
        for (unsigned int k = 0; k < command.element_count; ++k) {
            lowest = std::min<unsigned int>(lowest, indices[command.index_offset + k]);
        }
        // Without elements `lowest` would still be its huge start value.
        base = command.element_count == 0 ? 0 : lowest;
    }
    // Widened first, so that a large offset plus the count cannot wrap around in 32 bits and
    // appear to fit.
    bool valid() const { return std::size_t{command.index_offset} + command.element_count <= index_count; }
    unsigned int rebased(unsigned int k) const { return indices[command.index_offset + k] - base; }
    // Indices count from the command's vertex offset, not from the start of the buffer. The result
    // is null for an index past the end, and add_all leaves such a vertex out.
    const ImDrawVert* vertex(unsigned int k) const {
        const std::size_t at = std::size_t{command.vertex_offset} + indices[command.index_offset + k];
        return at < vertex_count ? &vertices[at] : nullptr;
    }
    void add_all(Box& box) const {
        for (unsigned int k = 0; k < command.element_count; ++k) {
            if (const ImDrawVert* v = vertex(k)) box.add(v->pos);
        }
    }
};

bool same_triangles(const CommandView& a, const CommandView& b) {
    if (a.command.element_count != b.command.element_count) return false;
    // With equal bases the raw indices can be compared as one block. Otherwise they are compared
    // relative to their bases: 4, 5, 6 and 10, 11, 12 name the same triangle shape.
    if (a.base == b.base) {
        return std::memcmp(a.indices + a.command.index_offset, b.indices + b.command.index_offset,
                           sizeof(ImDrawIdx) * a.command.element_count) == 0;
    }
    for (unsigned int k = 0; k < a.command.element_count; ++k) {
        if (a.rebased(k) != b.rebased(k)) return false;
    }
    return true;
}

// With the same triangles: whether every vertex they name is as it was
// (the vertices of a command lie together, from its lowest index on).
bool same_vertices(const CommandView& a, const CommandView& b, unsigned int highest_rebased) {
    // Compares one block in each buffer: offset 0, base 40 and highest 3 cover vertices 40 to 43.
    // A block that passes the end of its buffer answers false, so false does not prove that the
    // vertices may be read.
    const std::size_t from_a = std::size_t{a.command.vertex_offset} + a.base;
    const std::size_t from_b = std::size_t{b.command.vertex_offset} + b.base;
    const std::size_t count = std::size_t{highest_rebased} + 1;
    if (from_a + count > a.vertex_count || from_b + count > b.vertex_count) return false;
    return std::memcmp(a.vertices + from_a, b.vertices + from_b, sizeof(ImDrawVert) * count) == 0;
}

void add(std::vector<Rect>& boxes, const Box& box, const ImVec4& clip) {
    if (const std::optional<Rect> r = box.within(clip)) boxes.push_back(*r);
}

}  // namespace

// ImGui reuses its buffers for the next frame, so the contents are copied, not referenced. The
// vectors of `frame` are refilled in place and can reuse their storage from frame to frame.
void keep_frame(DrawnFrame& frame, const ImDrawData& data) {
    frame.display_size = data.DisplaySize;
    frame.lists.resize(static_cast<std::size_t>(std::max(data.CmdListsCount, 0)));
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        DrawnList& kept = frame.lists[static_cast<std::size_t>(l)];
        kept.commands.clear();
        for (const ImDrawCmd& c : list.CmdBuffer) {
            kept.commands.push_back({c.ClipRect, c.TextureId, c.VtxOffset, c.IdxOffset, c.ElemCount});
        }
        kept.vertices.assign(list.VtxBuffer.Data, list.VtxBuffer.Data + list.VtxBuffer.Size);
        kept.indices.assign(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Size);
    }
}

std::optional<std::vector<Rect>> frame_damage(const DrawnFrame& last, const ImDrawData& data,
                                              std::span<const ImTextureID> changed_textures) {
    if (last.lists.size() != static_cast<std::size_t>(std::max(data.CmdListsCount, 0)) ||
        last.display_size.x != data.DisplaySize.x || last.display_size.y != data.DisplaySize.y) {
        return std::nullopt;
    }
    std::vector<Rect> boxes;
    std::vector<std::uint8_t> changed;  // per vertex of the command looked at
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        const DrawnList& kept = last.lists[static_cast<std::size_t>(l)];
        if (kept.commands.size() != static_cast<std::size_t>(list.CmdBuffer.Size)) return std::nullopt;
        for (int c = 0; c < list.CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list.CmdBuffer[c];
            // A callback can draw anything, and its effect cannot be read from vertices.
            if (cmd.UserCallback != nullptr) return std::nullopt;
            const CommandView before(kept.vertices.data(), kept.vertices.size(), kept.indices.data(),
                                     kept.indices.size(), kept.commands[static_cast<std::size_t>(c)]);
            const CommandView now(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size),
                                  list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size),
                                  {cmd.ClipRect, cmd.TextureId, cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount});
            if (!before.valid() || !now.valid()) return std::nullopt;
            // New pixels in a texture change the picture even where the command and its vertices
            // are the same.
            const bool texture_changed =
                std::find(changed_textures.begin(), changed_textures.end(), cmd.TextureId) != changed_textures.end();
            const bool same_indices = same_triangles(before, now);
            if (texture_changed || !same_indices || before.command.texture != cmd.TextureId ||
                !same_clip(before.command.clip, cmd.ClipRect)) {
                // Both places count: the old one has to be cleared of what was there and the new
                // one drawn. Each is cut to its own clip, as the clip itself may be what changed.
                Box old_box, new_box;
                before.add_all(old_box);
                now.add_all(new_box);
                add(boxes, old_box, before.command.clip);
                add(boxes, new_box, cmd.ClipRect);
                continue;
            }
            // The triangles are the same relative to their bases, so the highest index found here
            // holds for the old command too.
            unsigned int highest = 0;
            for (unsigned int k = 0; k < cmd.ElemCount; ++k) highest = std::max(highest, now.rebased(k));
            if (cmd.ElemCount == 0 || same_vertices(before, now, highest)) continue;
            // The same triangles: those with a vertex changed, at both places.
            const std::size_t first_before = std::size_t{before.command.vertex_offset} + before.base;
            const std::size_t first_now = std::size_t{cmd.VtxOffset} + now.base;
            // same_vertices also answers false for a block past the end of a buffer, so the ranges
            // are checked again before single vertices are read.
            if (first_before + highest >= before.vertex_count || first_now + highest >= now.vertex_count) {
                return std::nullopt;
            }
            changed.assign(std::size_t{highest} + 1, 0);
            for (std::size_t v = 0; v <= highest; ++v) {
                changed[v] = !same_vertex(before.vertices[first_before + v], now.vertices[first_now + v]);
            }
            Box box;
            // Indices come in threes. A triangle counts as soon as one corner changed, and then
            // all its corners are added, because a moved corner alters the whole triangle.
            for (unsigned int k = 0; k + 2 < cmd.ElemCount; k += 3) {
                const unsigned int a = now.rebased(k), b = now.rebased(k + 1), c3 = now.rebased(k + 2);
                if (!changed[a] && !changed[b] && !changed[c3]) continue;
                for (const unsigned int v : {a, b, c3}) {
                    box.add(before.vertices[first_before + v].pos);
                    box.add(now.vertices[first_now + v].pos);
                }
            }
            // One clip serves the old and new places, since a command whose clip changed was
            // handled above.
            add(boxes, box, cmd.ClipRect);
        }
    }
    boxes = merged(std::move(boxes));
    double area = 0.0;
    for (const Rect& b : boxes) area += static_cast<double>(b.width()) * b.height();
    // Merged boxes lie apart, so their areas add up without counting a pixel twice. On a display
    // of 800 by 600 the limit is 240000: a box of 600 by 400 is still returned, one of 600 by 401
    // is not.
    if (area > 0.5 * static_cast<double>(data.DisplaySize.x) * data.DisplaySize.y) return std::nullopt;
    return boxes;
}

}  // namespace kavri::detail
