/*
 * Fits the 20 by 20 icon grid into a screen rectangle and offers the icon id to each family
 * painter in turn until one returns true. A canvas without a painter is the sign that there is
 * nothing to draw on, and draw_icon checks it before it calls a family.
 */
#include <array>
#include <cmath>

#include "kavri/icons.hpp"

namespace kavri {

namespace {

using FamilyPainter = bool (*)(IconId, const IconCanvas&);

// In ascending id order: the navigation family first, the business family eighth.
constexpr std::array<FamilyPainter, 10> kFamilies = {
    &draw_icon_family_b, &draw_layout_icons, &draw_file_icons,    &draw_edit_icons,   &draw_media_icons,
    &draw_status_icons,  &draw_tech_icons,   &draw_icon_family_a, &draw_system_icons, &draw_social_icons,
};

}  // namespace

IconCanvas fit_icon_grid(const Painter& painter, const Rect& rect, Color color) {
    IconCanvas canvas;
    if (!std::isfinite(rect.left) || !std::isfinite(rect.top) || !std::isfinite(rect.right) ||
        !std::isfinite(rect.bottom)) {
        return canvas;
    }
    const float side = std::fmin(rect.width(), rect.height());
    if (!(side > 0.0f)) {
        return canvas;
    }
    canvas.painter = &painter;
    // The square is centred on the longer side: a 40 by 20 rectangle at the origin gives side 20,
    // origin (10, 0) and unit 1.
    canvas.origin_x = (rect.left + rect.right) / 2.0f - side / 2.0f;
    canvas.origin_y = (rect.top + rect.bottom) / 2.0f - side / 2.0f;
    canvas.unit = side / 20.0f;
    canvas.stroke_width = canvas.unit * 1.42f;
    canvas.stroke_color = color;
    canvas.fill_color = color;
    return canvas;
}

void draw_icon(IconId id, const Painter& painter, const Rect& rect, Color color) {
    // Ids at or past the count draw nothing.
    if (id >= kIconCount) {
        return;
    }
    const IconCanvas canvas = fit_icon_grid(painter, rect, color);
    if (canvas.painter == nullptr) {
        return;
    }
    for (const FamilyPainter family : kFamilies) {
        if (family(id, canvas)) {
            return;
        }
    }
}

}  // namespace kavri
