#pragma once
// Shapes ImGui's draw list lacks: rounded rectangles with four corner radii,
// strokes inside or outside an edge, blurred shadows, meshes and text in a
// kit font family. Colours are premultiplied; the painter converts them to
// ImGui's straight alpha and nothing else does.
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/shapes.hpp"

struct ImDrawList;

namespace kavri {

enum class FontFamily : std::uint8_t;
class FontTable;

struct MeshVertex {
    Point position;
    Color color;
};

class Painter {
public:
    // Draws into `list`; text uses `fonts` (null: ImGui's current font).
    explicit Painter(ImDrawList& list, const FontTable* fonts = nullptr) : list_(&list), fonts_(fonts) {}

    // The current ImGui window's draw list with the current kit context's fonts.
    static Painter for_current_window();

    ImDrawList& draw_list() const { return *list_; }
    // The font table text is laid out with; null: ImGui's current font.
    const FontTable* fonts() const { return fonts_; }

    // Nothing for an empty or non-finite rectangle; radii limited to half the smaller side.
    void fill_rect(const Rect& rect, CornerRadius radius, Color color) const;
    void stroke_rect(const Rect& rect, CornerRadius radius, const Stroke& stroke, StrokeSide side) const;
    void line(Point from, Point to, const Stroke& stroke) const;
    void fill_circle(Point centre, float radius, Color color) const;
    // An open path through `points`, without caps; nothing for fewer than two
    // points, a width not above 0 or a transparent colour.
    void polyline(std::span<const Point> points, const Stroke& stroke) const;
    // Untextured triangles; indices address `vertices`, three per triangle.
    void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices) const;
    // A blurred rounded rectangle, emulated with layered translucent fills
    // whose edges spread over the blur width.
    void shadow(const Rect& rect, CornerRadius radius, const Shadow& shadow) const;
    // One line of text with its top-left corner at `origin`; `size` in points.
    void text(Point origin, FontFamily family, float size, Color color, std::string_view text) const;

private:
    ImDrawList* list_;
    const FontTable* fonts_;
};

// Runs `paint` between two new draw commands of `painter`'s list, always
// both, whatever it draws: moving content (a meter, an LED, a pulse) then
// sits in commands of its own and the still content around it in others, in
// a layout that stays the same from frame to frame. A renderer that keeps
// one layer per command, as the plug-in editor's CPU renderer does, redraws
// only the moving part.
void paint_apart(const Painter& painter, const std::function<void()>& paint);

}  // namespace kavri
