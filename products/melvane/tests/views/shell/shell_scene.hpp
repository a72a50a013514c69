#pragma once
// The main window's shell views on a headless kit context: a view record
// and snapshot the test edits, a draw callback run every pass with the
// dark theme (reduced motion) installed, the actions queued over all passes,
// and pointer and key helpers. Test code only.

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/notices/notice_state.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace shell_test {

inline kavri::InputEvent move_to(kavri::Point p) { return kavri::PointerMoved{p.x, p.y}; }
inline kavri::InputEvent press_at(kavri::Point p) { return kavri::ButtonEvent{kavri::PointerButton::Primary, true, p.x, p.y}; }
inline kavri::InputEvent release_at(kavri::Point p) {
    return kavri::ButtonEvent{kavri::PointerButton::Primary, false, p.x, p.y};
}
inline kavri::InputEvent key_press(kavri::Key k) { return kavri::KeyEvent{k, true, false, kavri::Modifiers::None}; }
inline kavri::Point centre(const kavri::Rect& r) { return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}; }

struct ShellScene {
    kavri::testing::HeadlessContext headless{1200.0f, 800.0f};
    app::ViewState state = app::init_view_state();
    app::ViewContext view;
    std::optional<app::Notice> notice;
    app::AppActionList actions;  // every pass's, in order
    std::function<void(app::AppActionList&)> draw;

    ShellScene() {
        view.notice = &notice;
        state.start_screen_open = false;
    }

    kavri::KitContext& kit() { return headless.kit(); }

    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, kit()),
                                     kit());
            if (draw) draw(actions);
        });
    }
    void settle(int passes = 3) {
        for (int i = 0; i < passes; ++i) frame();
    }
    void click(kavri::Point p) {
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
        settle();
    }
    void press(kavri::Key key) {
        frame({key_press(key)});
        settle();
    }

    // The last node of `role` with `label` this pass (the lowest on screen
    // when several match); null when none.
    const kavri::AccessNode* node(kavri::AccessRole role, std::string_view label) const {
        const kavri::AccessNode* found = nullptr;
        for (const kavri::AccessNode& n : headless_nodes())
            if (n.role == role && n.label == label && (!found || n.rect.top >= found->rect.top)) found = &n;
        return found;
    }
    const kavri::AccessNode* node(kavri::KitId id) const {
        for (const kavri::AccessNode& n : headless_nodes())
            if (n.id == id) return &n;
        return nullptr;
    }
    bool shown(std::string_view id) const { return node(kavri::KitId::of(id)) != nullptr; }
    void click_button(std::string_view label) {
        const kavri::AccessNode* button = node(kavri::AccessRole::Button, label);
        ASSERT_NE(button, nullptr) << label;
        click(centre(button->rect));
    }

private:
    const std::vector<kavri::AccessNode>& headless_nodes() const {
        return const_cast<ShellScene*>(this)->kit().access_nodes();
    }
};

}  // namespace shell_test
