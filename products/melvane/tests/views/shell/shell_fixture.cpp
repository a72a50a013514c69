/*
 * Runs shell views pass by pass on a headless context and supplies what tests need around that:
 * input events, a clip of notes, a comparison of actions and lookups in the access nodes. A test
 * prepares the view and state, calls frame() with events and a draw callback, then reads the
 * state, the actions or the nodes. The fixture owns both the clip and the view, and use_clip()
 * ties them together by pointer.
 */
#include "views/shell/shell_fixture.hpp"

#include <algorithm>

#include "kavri/theme.hpp"

namespace app::views::testing {

kavri::InputEvent move_to(kavri::Point p) { return kavri::PointerMoved{p.x, p.y}; }
kavri::InputEvent press_at(kavri::Point p) { return kavri::ButtonEvent{kavri::PointerButton::Primary, true, p.x, p.y}; }
kavri::InputEvent release_at(kavri::Point p) {
    return kavri::ButtonEvent{kavri::PointerButton::Primary, false, p.x, p.y};
}
kavri::InputEvent key(kavri::Key k, kavri::Modifiers m) { return kavri::KeyEvent{k, true, false, m}; }
kavri::Point centre(const kavri::Rect& r) { return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}; }

// The index check comes first so that std::get on b cannot throw. A file command is compared by
// its alternative only, so two ImportAudio commands with different paths count as the same, and
// actions without a branch here match by type alone.
bool same_action(const AppAction& a, const AppAction& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<action::ChooseFile>(&a)) return x->kind == std::get<action::ChooseFile>(b).kind;
    if (const auto* x = std::get_if<action::RunFileCommand>(&a))
        return x->command.index() == std::get<action::RunFileCommand>(b).command.index();
    if (const auto* x = std::get_if<action::ApplyBuiltinPreset>(&a))
        return x->preset == std::get<action::ApplyBuiltinPreset>(b).preset;
    if (const auto* x = std::get_if<action::SetAppearance>(&a))
        return x->appearance == std::get<action::SetAppearance>(b).appearance;
    if (const auto* x = std::get_if<action::SetLanguage>(&a))
        return x->language == std::get<action::SetLanguage>(b).language;
    if (const auto* x = std::get_if<action::AuditionPitch>(&a))
        return x->pitch == std::get<action::AuditionPitch>(b).pitch;
    return true;
}

ShellFixture::ShellFixture() { state.start_screen_open = false; }
ShellFixture::~ShellFixture() = default;

void ShellFixture::use_clip(const std::vector<std::pair<std::uint64_t, float>>& notes) {
    clip.notes.clear();
    double at = 0.0;
    for (const auto& [id, pitch] : notes) {
        engine::NoteView n;
        n.id = n.key = id;
        n.start_seconds = at;
        n.end_seconds = at + 1.0;
        n.center_pitch = n.detected_pitch = n.target_pitch = pitch;
        clip.notes.push_back(std::move(n));
        at += 1.0;
    }
    // Notes lie end to end, so three of them give 3.0 seconds; an empty list gives 0.25, which
    // keeps the duration above zero.
    clip.duration_seconds = std::max(at, 0.25);
    // This points at the fixture's own member, so a copied fixture would still view the clip of
    // the first.
    view.clip = &clip;
}

void ShellFixture::frame(const std::vector<kavri::InputEvent>& events, const std::function<void()>& draw) {
    headless.frame(events, [&] {
        // The theme goes in inside the pass and before draw(), so the views find it in place. The
        // callback is called unchecked and must not be empty.
        kavri::install_kit_theme(kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, kit()), kit());
        draw();
    });
}

const kavri::AccessNode* ShellFixture::node(kavri::AccessRole role, std::string_view label) {
    for (const kavri::AccessNode& n : kit().access_nodes()) {
        if (n.role == role && n.label == label) return &n;
    }
    return nullptr;
}

std::vector<kavri::AccessNode> ShellFixture::nodes(kavri::AccessRole role) {
    std::vector<kavri::AccessNode> out;
    for (const kavri::AccessNode& n : kit().access_nodes()) {
        if (n.role == role) out.push_back(n);
    }
    return out;
}

}  // namespace app::views::testing
