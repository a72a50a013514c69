#pragma once
// The action handler's shared operations and the built-in presets' knob
// values. apply_app_action (app_action.hpp) dispatches every action through
// them. [UI thread]

#include <optional>

#include "app/state/custom_presets/builtin_preset.hpp"
#include "app/state/custom_presets/custom_presets.hpp"
#include "app/state/edits/edit_outcome.hpp"
#include "engine/session/editing_session.hpp"

namespace app {

struct AppState;

// The gesture key of an edit: while `continuing`, the state's gesture (a
// fresh random key when none is active); otherwise the gesture ends and the
// edit gets no key.
std::optional<engine::GestureKey> current_gesture(AppState& state, bool continuing);

}  // namespace app
