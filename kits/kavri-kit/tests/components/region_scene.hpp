#pragma once
// A headless window for the settings and section components: the chosen
// palette installed each pass, the component drawn at (20, 20) in a region
// of a chosen width (optionally disabled), without anti-aliasing so that
// shapes keep their exact colours and edges.

#include <imgui.h>

#include <string_view>
#include <utility>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace region_test {

struct RegionScene {
    RegionScene(float display_width, float display_height, float region_width)
        : headless(display_width, display_height), width(region_width) {}

    kavri::testing::HeadlessContext headless;
    float width;
    bool large = true;
    bool dark = true;
    bool reduced = false;
    bool enabled = true;

    kavri::KitContext& kit() { return headless.kit(); }
    kavri::ThemePalette palette() {
        return kavri::theme_for_appearance(
            {large, reduced, dark ? kavri::Appearance::Dark : kavri::Appearance::Light, {}}, kit());
    }
    template <class Draw>
    void frame(const std::vector<kavri::InputEvent>& events, Draw&& draw) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(palette(), kit());
            ImGui::GetWindowDrawList()->Flags &= ~(ImDrawListFlags_AntiAliasedLines |
                                                   ImDrawListFlags_AntiAliasedLinesUseTex |
                                                   ImDrawListFlags_AntiAliasedFill);
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
            ImGui::BeginChild("room", {width, 640.0f}, false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
            ImGui::PopStyleVar();
            if (!enabled) ImGui::BeginDisabled();
            draw();
            if (!enabled) ImGui::EndDisabled();
            ImGui::EndChild();
        });
    }
    template <class Draw>
    void frame(Draw&& draw) {
        frame({}, std::forward<Draw>(draw));
    }
    // A primary click at `p`: move, press and release, a pass each.
    template <class Draw>
    void click(kavri::Point p, Draw&& draw) {
        frame({kavri::PointerMoved{p.x, p.y}}, draw);
        frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, p.x, p.y}}, draw);
        frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, p.x, p.y}}, draw);
    }
    // The node of `role` (and `label`, when given) reported last in the last pass.
    const kavri::AccessNode* node(kavri::AccessRole role, std::string_view label = {}) {
        const kavri::AccessNode* found = nullptr;
        for (const kavri::AccessNode& n : kit().access_nodes()) {
            if (n.role == role && (label.empty() || n.label == label)) found = &n;
        }
        return found;
    }
};

}  // namespace region_test
