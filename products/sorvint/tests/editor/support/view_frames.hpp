#pragma once
// The editor's views on a headless kit context over a fake editor state:
// the view record, the applied theme, the menus' inputs and the queued
// actions (kept until a test clears them), with frames of synthetic input,
// access-node lookups and the frames drawn by the CPU renderer for the
// image checks. English unless a test sets another language.

#include <imgui.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "kavri/color.hpp"
#include "kavri/font_table.hpp"
#include "kavri/input_event.hpp"
#include "kavri/painter.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "raster/testing/headless_frames.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/state/theme_choice.hpp"
#include "sorvint/views/shell/menu_bar.hpp"

namespace sorvint::testing {

inline kavri::InputEvent move_to(kavri::Point p) { return kavri::PointerMoved{p.x, p.y}; }
inline kavri::InputEvent press_at(kavri::Point p) {
    return kavri::ButtonEvent{kavri::PointerButton::Primary, true, p.x, p.y};
}
inline kavri::InputEvent release_at(kavri::Point p) {
    return kavri::ButtonEvent{kavri::PointerButton::Primary, false, p.x, p.y};
}
inline kavri::InputEvent key_press(kavri::Key k) { return kavri::KeyEvent{k, true, false, kavri::Modifiers::None}; }
inline kavri::Point centre(const kavri::Rect& r) { return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}; }

inline constexpr kavri::Color kWhite = kavri::Color::rgb(0xffffff);
inline constexpr ThemeChoice kDarkTheme{0x03020001};   // dark, graphite
inline constexpr ThemeChoice kLightTheme{0x03010001};  // light, graphite

struct ViewFrames {
    explicit ViewFrames(float width = 1180.0f, float height = 760.0f) : headless(width, height), size{width, height} {}

    kavri::testing::HeadlessContext headless;
    kavri::Point size;
    EditorViewState view;
    MenuBarState menus;
    ThemeChoice theme = kDarkTheme;
    EditorActionList actions;
    // What a frame draws after the theme and the window colour.
    std::function<void()> draw = [] {};

    kavri::KitContext& kit() { return headless.kit(); }
    kavri::ThemePalette palette() {
        return kavri::theme_for_appearance(kavri::ThemeRequest::unpack(theme.bits), kit());
    }

    // The applied theme installed and the editor's window background behind everything.
    void paint_window() {
        const kavri::ThemePalette p = palette();
        kavri::install_kit_theme(p, kit());
        kavri::fill_window_background(kavri::Painter(*ImGui::GetBackgroundDrawList()), {0.0f, 0.0f, size.x, size.y},
                                      p.dark);
    }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        headless.frame(events, [&] {
            paint_window();
            draw();
        });
    }
    // Enough frames for popups to measure themselves and a modal to settle.
    void settle(int frames = 30) {
        for (int i = 0; i < frames; ++i) frame();
    }
    // A primary click at `p`: move, press and release, a pass each, then one more.
    void click(kavri::Point p) {
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
        frame();
    }

    // The last node of this pass with `role` (and `label`, when given); null when none.
    const kavri::AccessNode* node(kavri::AccessRole role, std::string_view label = {}) {
        const kavri::AccessNode* found = nullptr;
        for (const kavri::AccessNode& n : kit().access_nodes()) {
            if (n.role == role && (label.empty() || n.label == label)) found = &n;
        }
        return found;
    }
    std::vector<kavri::AccessNode> nodes(kavri::AccessRole role) {
        std::vector<kavri::AccessNode> out;
        for (const kavri::AccessNode& n : kit().access_nodes()) {
            if (n.role == role) out.push_back(n);
        }
        return out;
    }
    // Clicks the node; false when this pass has none.
    bool click_node(kavri::AccessRole role, std::string_view label) {
        const kavri::AccessNode* n = node(role, label);
        if (n == nullptr) return false;
        click(centre(n->rect));
        return true;
    }

    // Where this pass drew `text` at `size` points in `family`: the origin at
    // which the glyph quads of the text drawn alone recur among the pass's
    // vertices; none when they do not.
    std::optional<kavri::Point> text_origin(std::string_view text, float text_size,
                                            kavri::FontFamily family = kavri::FontFamily::Proportional) {
        kavri::testing::HeadlessContext alone(size.x, size.y);
        alone.frame([&] { kavri::testing::frame_painter().text({0.0f, 0.0f}, family, text_size, kWhite, text); });
        const std::vector<kavri::testing::DrawnVertex> glyphs = alone.drawn().vertices;
        const std::vector<kavri::testing::DrawnVertex> drawn = headless.drawn().vertices;
        if (glyphs.empty() || drawn.size() < glyphs.size()) return std::nullopt;
        const auto near = [](float a, float b) { return std::abs(a - b) < 0.01f; };
        for (std::size_t at = 0; at + glyphs.size() <= drawn.size(); ++at) {
            const float dx = drawn[at].position.x - glyphs[0].position.x;
            const float dy = drawn[at].position.y - glyphs[0].position.y;
            bool same = true;
            for (std::size_t i = 1; i < glyphs.size() && same; ++i) {
                same = near(drawn[at + i].position.x, glyphs[i].position.x + dx) &&
                       near(drawn[at + i].position.y, glyphs[i].position.y + dy);
            }
            if (same) return kavri::Point{dx, dy};
        }
        return std::nullopt;
    }

    // `passes` frames of `draw` rendered by the CPU renderer: R, G, B, A pixels of the last.
    std::vector<std::uint32_t> render(int passes) {
        const auto width = static_cast<std::uint32_t>(size.x);
        const auto height = static_cast<std::uint32_t>(size.y);
        return raster::test::render_headless_passes(headless, width, height, passes, [&] {
            paint_window();
            draw();
        });
    }
};

}  // namespace sorvint::testing
