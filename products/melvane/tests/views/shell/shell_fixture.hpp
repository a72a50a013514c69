#pragma once
// The main window's shell views on a headless kit context: a view snapshot
// with an optional clip of notes, the view record, the pass's action list,
// and frames with synthetic input. Test code only.

#include <imgui.h>

#include <string>
#include <utility>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "engine/correction/clip_correction.hpp"
#include "kavri/input_event.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace app::views::testing {

inline kavri::InputEvent move_to(kavri::Point p) { return kavri::PointerMoved{p.x, p.y}; }
inline kavri::InputEvent press_at(kavri::Point p) {
    return kavri::ButtonEvent{kavri::PointerButton::Primary, true, p.x, p.y};
}
inline kavri::InputEvent release_at(kavri::Point p) {
    return kavri::ButtonEvent{kavri::PointerButton::Primary, false, p.x, p.y};
}
inline kavri::InputEvent key(kavri::Key k, kavri::Modifiers m = kavri::Modifiers::None) {
    return kavri::KeyEvent{k, true, false, m};
}
inline kavri::Point centre(const kavri::Rect& r) { return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}; }

// The index of `T` among the action variants.
template <class T, std::size_t I = 0>
constexpr std::size_t action_index() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, AppActionVariant>, T>) {
        return I;
    } else {
        return action_index<T, I + 1>();
    }
}

// The same action with the same payload, for the payloads the shell queues.
inline bool same_action(const AppAction& a, const AppAction& b) {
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

struct ShellFixture {
    kavri::testing::HeadlessContext headless{1280.0f, 800.0f};
    engine::ClipCorrection clip;
    ViewContext view;
    ViewState state = init_view_state();
    AppActionList actions;

    ShellFixture() { state.start_screen_open = false; }

    kavri::KitContext& kit() { return headless.kit(); }

    // A clip of notes (id, target pitch), one second each, in this order.
    void use_clip(const std::vector<std::pair<std::uint64_t, float>>& notes) {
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
        clip.duration_seconds = std::max(at, 0.25);
        view.clip = &clip;
    }

    // One pass: the dark kit theme, then `draw`; the actions of earlier passes stay.
    void frame(const std::vector<kavri::InputEvent>& events, const std::function<void()>& draw) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, kit()),
                                     kit());
            draw();
        });
    }

    // The access node of this pass with `role` and `label`; null when none.
    const kavri::AccessNode* node(kavri::AccessRole role, std::string_view label) {
        for (const kavri::AccessNode& n : kit().access_nodes()) {
            if (n.role == role && n.label == label) return &n;
        }
        return nullptr;
    }
    std::vector<kavri::AccessNode> nodes(kavri::AccessRole role) {
        std::vector<kavri::AccessNode> out;
        for (const kavri::AccessNode& n : kit().access_nodes()) {
            if (n.role == role) out.push_back(n);
        }
        return out;
    }
};

}  // namespace app::views::testing
