#pragma once
// The main window's shell views on a headless kit context: a view snapshot
// with an optional clip of notes, the view record, the pass's action list,
// and frames with synthetic input. Test code only.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/actions/app_action.hpp"
#include "app/views/shell/view_context.hpp"
#include "app/views/shell/view_state.hpp"
#include "engine/correction/clip_correction.hpp"
#include "kavri/input_event.hpp"
#include "kavri/testing/headless_context.hpp"

namespace app::views::testing {

kavri::InputEvent move_to(kavri::Point p);
kavri::InputEvent press_at(kavri::Point p);
kavri::InputEvent release_at(kavri::Point p);
kavri::InputEvent key(kavri::Key k, kavri::Modifiers m = kavri::Modifiers::None);
kavri::Point centre(const kavri::Rect& r);

// The index of `T` among the action variants.
template <class T, std::size_t I = 0>
constexpr std::size_t action_index() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, AppAction>, T>) {
        return I;
    } else {
        return action_index<T, I + 1>();
    }
}

// The same action with the same payload, for the payloads the shell queues.
bool same_action(const AppAction& a, const AppAction& b);

struct ShellFixture {
    kavri::testing::HeadlessContext headless{1280.0f, 800.0f};
    engine::ClipCorrection clip;
    ViewContext view;
    ViewState state = init_view_state();
    AppActionList actions;

    ShellFixture();
    ~ShellFixture();

    kavri::KitContext& kit() { return headless.kit(); }

    // A clip of notes (id, target pitch), one second each, in this order.
    void use_clip(const std::vector<std::pair<std::uint64_t, float>>& notes);

    // One pass: the dark kit theme, then `draw`; the actions of earlier passes stay.
    void frame(const std::vector<kavri::InputEvent>& events, const std::function<void()>& draw);

    // The access node of this pass with `role` and `label`; null when none.
    const kavri::AccessNode* node(kavri::AccessRole role, std::string_view label);
    std::vector<kavri::AccessNode> nodes(kavri::AccessRole role);
};

}  // namespace app::views::testing
