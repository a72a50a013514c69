#pragma once
// What one frame of the window draws differently from the last: kept copies
// of the last frame's draw lists, compared command by command. A command
// whose indices, counted from its lowest, are the same draws the same
// triangles: those with a vertex changed are damage, at their old and their
// new places. A
// command with other indices, texture or clip is damage over its old and
// new vertices; other lists or another number of commands is damage
// everywhere. Boxes are in ImGui's coordinates (points), cut to the clip
// rectangles.
//
// [UI thread]

#include <imgui.h>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kavri/shapes.hpp"

namespace kavri::detail {

struct DrawnCommand {
    ImVec4 clip;
    ImTextureID texture = nullptr;
    unsigned int vertex_offset = 0;
    unsigned int index_offset = 0;
    unsigned int element_count = 0;
};

struct DrawnList {
    std::vector<DrawnCommand> commands;
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
};

// The copies a next frame is compared with.
struct DrawnFrame {
    std::vector<DrawnList> lists;
    ImVec2 display_size{0.0f, 0.0f};
};

// Keeps `data` as `frame` (reusing its storage).
void keep_frame(DrawnFrame& frame, const ImDrawData& data);

// The boxes that `data` draws differently from `last`, merged where they
// touch or lie within 8 points; none when the whole display is to be drawn
// (another structure, or more than half of it changed). A command drawn
// with a texture of `changed_textures` is damage over its vertices.
std::optional<std::vector<Rect>> frame_damage(const DrawnFrame& last, const ImDrawData& data,
                                              std::span<const ImTextureID> changed_textures);

}  // namespace kavri::detail
