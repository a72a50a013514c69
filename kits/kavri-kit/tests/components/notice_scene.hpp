#pragma once
// A headless window for the status and notice widgets: a chosen palette
// installed each pass, the widgets drawn from a fixed cursor, pointer and
// key helpers, and whether a pass asked for a repaint or showed a tooltip.

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace notice_test {

using menu_test::centre;
using menu_test::key_press;
using menu_test::move_to;
using menu_test::press_at;
using menu_test::release_at;

struct NoticeScene {
    kavri::testing::HeadlessContext headless{800.0f, 400.0f};
    kavri::ThemePalette palette = kavri::dark_palette_base();
    bool repaint = false;  // the last pass asked for one

    kavri::KitContext& kit() { return headless.kit(); }

    void frame(const std::vector<kavri::InputEvent>& events, const std::function<void()>& draw) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(palette, kit());
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            draw();
            repaint = kit().repaint_deadline().has_value();
        });
    }
    void frame(const std::function<void()>& draw) { frame({}, draw); }
    void frame_at(double now, const std::function<void()>& draw) {
        headless.frame_at(now, [&] {
            kavri::install_kit_theme(palette, kit());
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            draw();
            repaint = kit().repaint_deadline().has_value();
        });
    }
    // A click at `p`: move, press, release, each in its own pass.
    void click(kavri::Point p, const std::function<void()>& draw) {
        frame({move_to(p)}, draw);
        frame({press_at(p)}, draw);
        frame({release_at(p)}, draw);
    }
};

// The node reported last under `label` in the last pass; null when none.
inline const kavri::AccessNode* node_labelled(kavri::KitContext& kit, std::string_view label) {
    const auto& nodes = kit.access_nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (it->label == label) {
            return &*it;
        }
    }
    return nullptr;
}

// The size of the tooltip the last pass showed; none when it showed none.
inline std::optional<ImVec2> shown_tooltip(kavri::KitContext& kit) {
    for (ImGuiWindow* w : kit.imgui()->Windows) {
        if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active) {
            return w->Size;
        }
    }
    return std::nullopt;
}

}  // namespace notice_test
