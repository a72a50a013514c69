#pragma once
// What the studio widget tests share: a headless context with the dark (or
// a chosen) palette installed each frame, and readers of the drawn mesh.

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace studio_test {

using kavri::Color;
using kavri::Rect;
using kavri::testing::DrawnMesh;
using kavri::testing::DrawnVertex;

inline kavri::ThemePalette palette_for(kavri::KitContext& kit, bool dark, bool reduced_motion = false) {
    return kavri::theme_for_appearance(
        {true, reduced_motion, dark ? kavri::Appearance::Dark : kavri::Appearance::Light, kavri::AccentColor::Blue}, kit);
}

class Scene {
public:
    explicit Scene(bool dark = true, bool reduced_motion = false) : dark_(dark), reduced_motion_(reduced_motion) {}

    kavri::KitContext& kit() { return headless_.kit(); }
    kavri::testing::HeadlessContext& headless() { return headless_; }
    kavri::ThemePalette palette() { return palette_for(kit(), dark_, reduced_motion_); }

    // One frame of `draw` with the palette installed; returns what it drew.
    DrawnMesh frame(const std::vector<kavri::InputEvent>& events, const std::function<void()>& draw) {
        headless_.frame(events, [&] {
            kavri::install_kit_theme(palette(), kit());
            draw();
        });
        return headless_.drawn();
    }
    DrawnMesh frame(const std::function<void()>& draw) { return frame({}, draw); }
    // The same at `now` seconds of the frame clock.
    DrawnMesh frame_at(double now, const std::function<void()>& draw) {
        headless_.frame_at(now, {}, [&] {
            kavri::install_kit_theme(palette(), kit());
            draw();
        });
        return headless_.drawn();
    }

private:
    kavri::testing::HeadlessContext headless_{800.0f, 600.0f};
    bool dark_;
    bool reduced_motion_;
};

// ImGui draws lines through pixel centres: half a point right and down of their ends.
inline constexpr float kLineOffset = 0.5f;

inline std::vector<DrawnVertex> of_color(const DrawnMesh& mesh, Color c) {
    std::vector<DrawnVertex> out;
    std::copy_if(mesh.vertices.begin(), mesh.vertices.end(), std::back_inserter(out),
                 [&](const DrawnVertex& v) { return v.color == c; });
    return out;
}

// `c` as a drawn vertex holds it: through ImGui's straight alpha and back.
inline Color as_drawn(Color c) { return kavri::from_imgui_color(kavri::to_imgui_color(c)); }

inline std::optional<Rect> bounds(const std::vector<DrawnVertex>& vertices) {
    if (vertices.empty()) {
        return std::nullopt;
    }
    Rect r{vertices[0].position.x, vertices[0].position.y, vertices[0].position.x, vertices[0].position.y};
    for (const DrawnVertex& v : vertices) {
        r.left = std::min(r.left, v.position.x);
        r.top = std::min(r.top, v.position.y);
        r.right = std::max(r.right, v.position.x);
        r.bottom = std::max(r.bottom, v.position.y);
    }
    return r;
}

// The rect a filled shape of colour `c` covers: ImGui's anti-aliased fills
// keep their solid vertices half a point inside the edge.
inline std::optional<Rect> filled_rect(const DrawnMesh& mesh, Color c) {
    const std::optional<Rect> core = bounds(of_color(mesh, c));
    return core ? std::optional<Rect>(core->expanded(0.5f)) : std::nullopt;
}

inline kavri::InputEvent move_to(float x, float y) { return kavri::PointerMoved{x, y}; }
inline kavri::InputEvent press_at(float x, float y) {
    return kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y};
}
inline kavri::InputEvent release_at(float x, float y) {
    return kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y};
}

}  // namespace studio_test
