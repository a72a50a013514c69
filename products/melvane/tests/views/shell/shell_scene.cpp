/*
 * Drives a shell view through headless passes as a user would, with the pointer and keys, and
 * finds what it drew through the access nodes. Every helper ends up in frame(), which installs the
 * theme and runs the test's draw callback with the shared action list.
 */
#include "views/shell/shell_scene.hpp"

#include "kavri/theme.hpp"

namespace shell_test {

kavri::InputEvent move_to(kavri::Point p) { return kavri::PointerMoved{p.x, p.y}; }
kavri::InputEvent press_at(kavri::Point p) { return kavri::ButtonEvent{kavri::PointerButton::Primary, true, p.x, p.y}; }
kavri::InputEvent release_at(kavri::Point p) {
    return kavri::ButtonEvent{kavri::PointerButton::Primary, false, p.x, p.y};
}
kavri::InputEvent key_press(kavri::Key k) { return kavri::KeyEvent{k, true, false, kavri::Modifiers::None}; }
kavri::Point centre(const kavri::Rect& r) { return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}; }

ShellScene::ShellScene() {
    // The view points at the scene's own notice, so a test can set or reset it between passes and
    // the next pass sees the change.
    view.notice = &notice;
    state.start_screen_open = false;
}
ShellScene::~ShellScene() = default;

void ShellScene::frame(const std::vector<kavri::InputEvent>& events) {
    headless.frame(events, [&] {
        kavri::install_kit_theme(kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, kit()), kit());
        if (draw) draw(actions);
    });
}

void ShellScene::settle(int passes) {
    for (int i = 0; i < passes; ++i) frame();
}

// Move, press and release each get a pass of their own, so the view has seen the pointer arrive
// before the button goes down.
void ShellScene::click(kavri::Point p) {
    frame({move_to(p)});
    frame({press_at(p)});
    frame({release_at(p)});
    settle();
}

void ShellScene::press(kavri::Key key) {
    frame({key_press(key)});
    settle();
}

const kavri::AccessNode* ShellScene::node(kavri::AccessRole role, std::string_view label) const {
    const kavri::AccessNode* found = nullptr;
    // With >= a later node wins a tie: for tops at 100, 300 and 300 the third is returned.
    for (const kavri::AccessNode& n : headless_nodes())
        if (n.role == role && n.label == label && (!found || n.rect.top >= found->rect.top)) found = &n;
    return found;
}

const kavri::AccessNode* ShellScene::node(kavri::KitId id) const {
    for (const kavri::AccessNode& n : headless_nodes())
        if (n.id == id) return &n;
    return nullptr;
}

bool ShellScene::shown(std::string_view id) const { return node(kavri::KitId::of(id)) != nullptr; }

void ShellScene::click_button(std::string_view label) {
    const kavri::AccessNode* button = node(kavri::AccessRole::Button, label);
    // A failed assertion returns from this helper only; the calling test carries on without the
    // click.
    ASSERT_NE(button, nullptr) << label;
    click(centre(button->rect));
}

const std::vector<kavri::AccessNode>& ShellScene::headless_nodes() const {
    // The cast is needed because kit() is not const, while the lookups that use the list are.
    return const_cast<ShellScene*>(this)->kit().access_nodes();
}

}  // namespace shell_test
