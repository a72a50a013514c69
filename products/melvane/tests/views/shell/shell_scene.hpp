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

#include "app/actions/app_action.hpp"
#include "app/state/notices/notice_state.hpp"
#include "app/views/shell/view_context.hpp"
#include "app/views/shell/view_state.hpp"
#include "kavri/testing/headless_context.hpp"

namespace shell_test {

kavri::InputEvent move_to(kavri::Point p);
kavri::InputEvent press_at(kavri::Point p);
kavri::InputEvent release_at(kavri::Point p);
kavri::InputEvent key_press(kavri::Key k);
kavri::Point centre(const kavri::Rect& r);

struct ShellScene {
    kavri::testing::HeadlessContext headless{1200.0f, 800.0f};
    app::ViewState state = app::init_view_state();
    app::ViewContext view;
    std::optional<app::Notice> notice;
    app::AppActionList actions;  // every pass's, in order
    std::function<void(app::AppActionList&)> draw;

    ShellScene();
    ~ShellScene();

    kavri::KitContext& kit() { return headless.kit(); }

    void frame(const std::vector<kavri::InputEvent>& events = {});
    void settle(int passes = 3);
    void click(kavri::Point p);
    void press(kavri::Key key);

    // The last node of `role` with `label` this pass (the lowest on screen
    // when several match); null when none.
    const kavri::AccessNode* node(kavri::AccessRole role, std::string_view label) const;
    const kavri::AccessNode* node(kavri::KitId id) const;
    bool shown(std::string_view id) const;
    void click_button(std::string_view label);

private:
    const std::vector<kavri::AccessNode>& headless_nodes() const;
};

}  // namespace shell_test
