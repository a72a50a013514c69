/*
 * Draws the kit's shapes and text into an ImGui draw list. Rectangles, strokes and shadows all go
 * through one rounded outline, whose radii are first limited to what the rectangle can hold. Sizes
 * that are not positive and fully transparent colours are dropped before anything reaches the
 * list. Text takes its font from the table of the current kit context, or from ImGui when there is
 * none.
 */
#include "kavri/painter.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kavri/color_mix.hpp"
#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"

namespace kavri {

namespace {

// Besides empty and inverted rectangles this stops infinite and NaN edges before they become
// vertices.
bool usable(const Rect& r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom) &&
           r.width() > 0.0f && r.height() > 0.0f;
}

struct Radii {
    float nw, ne, sw, se;
};

Radii limited(const Rect& r, Radii radii) {
    // Two corners on one side may not overlap, so a radius ends at half the shorter side: 8 in a
    // 40 by 10 rectangle becomes 5. The lower bound of 0 keeps the range for clamp valid when a
    // rectangle is inverted.
    const float half = std::max(std::min(r.width(), r.height()) * 0.5f, 0.0f);
    const auto limit = [half](float v) { return std::clamp(v, 0.0f, half); };
    return {limit(radii.nw), limit(radii.ne), limit(radii.sw), limit(radii.se)};
}

Radii radii_of(CornerRadius c) { return {float(c.nw), float(c.ne), float(c.sw), float(c.se)}; }

void corner(ImDrawList& list, ImVec2 centre, float radius, float from, float to) {
    // A square corner needs just its one point; its centre then lies on the corner itself.
    if (radius <= 0.0f) {
        list.PathLineTo(centre);
        return;
    }
    list.PathArcTo(centre, radius, from, to);
}

// The closed outline of `r` with its own radius at each corner, clockwise from the north-west.
void rounded_path(ImDrawList& list, const Rect& r, Radii radii) {
    constexpr float pi = std::numbers::pi_v<float>;
    const Radii k = limited(r, radii);
    // ImGui's y axis points down, so angles grow clockwise on screen: pi is west and 1.5 pi north.
    // The corner order must follow that direction, or the outline would cross itself.
    corner(list, {r.left + k.nw, r.top + k.nw}, k.nw, pi, 1.5f * pi);
    corner(list, {r.right - k.ne, r.top + k.ne}, k.ne, 1.5f * pi, 2.0f * pi);
    corner(list, {r.right - k.se, r.bottom - k.se}, k.se, 0.0f, 0.5f * pi);
    corner(list, {r.left + k.sw, r.bottom - k.sw}, k.sw, 0.5f * pi, pi);
}

void fill_path(ImDrawList& list, const Rect& r, Radii radii, Color color) {
    if (!usable(r) || color.a == 0) {
        return;
    }
    rounded_path(list, r, radii);
    // Filling also empties the list's path, which leaves it ready for the next shape.
    list.PathFillConvex(to_imgui_color(color));
}

}  // namespace

Painter Painter::for_current_window() {
    const KitContext* kit = current_kit_context();
    return Painter(*ImGui::GetWindowDrawList(), kit != nullptr ? &kit->fonts() : nullptr);
}

void Painter::fill_rect(const Rect& rect, CornerRadius radius, Color color) const {
    fill_path(*list_, rect, radii_of(radius), color);
}

void Painter::stroke_rect(const Rect& rect, CornerRadius radius, const Stroke& stroke, StrokeSide side) const {
    // Written as a negated comparison so that a NaN width is rejected too.
    if (!usable(rect) || !(stroke.width > 0.0f) || stroke.color.a == 0) {
        return;
    }
    // The path runs along the middle of the stroke.
    const float shift = side == StrokeSide::Inside ? -stroke.width * 0.5f
                        : side == StrokeSide::Outside ? stroke.width * 0.5f
                                                      : 0.0f;
    // An inside stroke of width 2 shifts the path by -1: a rectangle from 0 to 100 is traced from
    // 1 to 99, and the stroke covers 0 to 2 at the left edge. A rectangle too small for that
    // leaves no usable path and draws nothing.
    const Rect path = rect.expanded(shift);
    if (!usable(path)) {
        return;
    }
    const Radii base = limited(rect, radii_of(radius));
    // Radii move with the path so that the curves stay concentric, 6 becoming 5 in that case. A
    // square corner stays square even when the path grows.
    const auto moved = [shift](float r) { return r > 0.0f ? std::max(r + shift, 0.0f) : 0.0f; };
    rounded_path(*list_, path, {moved(base.nw), moved(base.ne), moved(base.sw), moved(base.se)});
    list_->PathStroke(to_imgui_color(stroke.color), ImDrawFlags_Closed, stroke.width);
}

void Painter::line(Point from, Point to, const Stroke& stroke) const {
    if (!(stroke.width > 0.0f) || stroke.color.a == 0) {
        return;
    }
    list_->AddLine({from.x, from.y}, {to.x, to.y}, to_imgui_color(stroke.color), stroke.width);
}

void Painter::polyline(std::span<const Point> points, const Stroke& stroke) const {
    if (points.size() < 2 || !(stroke.width > 0.0f) || stroke.color.a == 0) {
        return;
    }
    for (const Point& p : points) {
        list_->PathLineTo({p.x, p.y});
    }
    list_->PathStroke(to_imgui_color(stroke.color), ImDrawFlags_None, stroke.width);
}

void Painter::fill_circle(Point centre, float radius, Color color) const {
    if (!(radius > 0.0f) || color.a == 0) {
        return;
    }
    list_->AddCircleFilled({centre.x, centre.y}, radius, to_imgui_color(color));
}

void Painter::mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices) const {
    const std::size_t triangles = indices.size() / 3;
    // Keeps the vertex count within what a 16-bit index can address. Indices beyond the last full
    // triangle are ignored: 7 of them draw 2 triangles.
    if (vertices.empty() || triangles == 0 || vertices.size() >= (1u << 16)) {
        return;
    }
    // All indices are checked before anything is reserved, since PrimReserve already enlarges the
    // buffers and they must then be filled completely.
    for (std::size_t i = 0; i < triangles * 3; ++i) {
        if (indices[i] >= vertices.size()) {
            return;
        }
    }
    // The white texel of the font atlas lets the vertex colours through unchanged.
    const ImVec2 uv = list_->_Data->TexUvWhitePixel;
    list_->PrimReserve(static_cast<int>(triangles * 3), static_cast<int>(vertices.size()));
    // Has to be read between the two steps: PrimReserve may restart the numbering for a new vertex
    // offset, and each PrimWriteVtx advances it.
    const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    for (const MeshVertex& v : vertices) {
        list_->PrimWriteVtx({v.position.x, v.position.y}, uv, to_imgui_color(v.color));
    }
    for (std::size_t i = 0; i < triangles * 3; ++i) {
        list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + indices[i]));
    }
}

void Painter::shadow(const Rect& rect, CornerRadius radius, const Shadow& s) const {
    const Rect shape = rect.translated(s.offset_x, s.offset_y).expanded(s.spread);
    if (!usable(shape) || s.color.a == 0) {
        return;
    }
    const Radii base = radii_of(radius);
    if (s.blur == 0) {
        fill_path(*list_, shape, base, s.color);
        return;
    }
    // Layers from the outer edge of the blur inwards; together they reach the
    // shadow's alpha inside and fade linearly across the blur width.
    const int layers = std::clamp(s.blur / 3, 2, 12);
    const float alpha = s.color.a / 255.0f;
    // Stacked layers multiply what they let through, so each takes the root of it: for alpha 0.5
    // and 4 layers each has about 0.16, and 1 - 0.84^4 is 0.5 again.
    const float layer_alpha = 1.0f - std::pow(1.0f - alpha, 1.0f / layers);
    const Color layer_color = scale_opacity(s.color, layer_alpha / alpha);
    for (int k = 0; k < layers; ++k) {
        const float grow = s.blur * (0.5f - (k + 0.5f) / layers);
        const auto moved = [grow](float r) { return std::max(r + grow, 0.0f); };
        // A layer that shrinks to nothing in a small shape is skipped by fill_path.
        fill_path(*list_, shape.expanded(grow), {moved(base.nw), moved(base.ne), moved(base.sw), moved(base.se)},
                  layer_color);
    }
}

void Painter::text(Point origin, FontFamily family, float size, Color color, std::string_view text) const {
    if (text.empty() || color.a == 0 || !(size > 0.0f)) {
        return;
    }
    // The font found may be baked at another size; AddText scales its glyphs to the size asked
    // for.
    ImFont* font = fonts_ != nullptr ? fonts_->font_for(family, size) : nullptr;
    if (font == nullptr) {
        font = ImGui::GetFont();
    }
    list_->AddText(font, size, {origin.x, origin.y}, to_imgui_color(color), text.data(), text.data() + text.size());
}

void paint_apart(const Painter& painter, const std::function<void()>& paint) {
    // A new draw command on either side keeps ImGui from merging what `paint` draws with its
    // neighbours.
    painter.draw_list().AddDrawCmd();
    paint();
    painter.draw_list().AddDrawCmd();
}

}  // namespace kavri
