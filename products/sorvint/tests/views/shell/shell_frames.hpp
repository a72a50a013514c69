#pragma once
// The whole editor shell on the headless bench: a snapshot at 44100 Hz with
// the default rack, the host context the per-frame update hands the shell,
// and the frame's actions collected into the bench's list.

#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/plugin/state/host_controls.hpp"
#include "sorvint/state/editor/host_sync.hpp"
#include "sorvint/views/shell/shell_model.hpp"

namespace sorvint::testing {

struct ShellFrames : ViewFrames {
    explicit ShellFrames(float width = 1180.0f, float height = 760.0f) : ViewFrames(width, height) {
        snapshot.meter_rate = 44100;
        snapshot.rack = rack::rack_default();
        host.status_line = kHostedStatus;
        host.format_name = "VST3";
        draw = [this] {
            host.applied_theme = theme;
            for (EditorAction& a : build_shell_model(kit(), snapshot, view, host)) {
                push_editor_action(actions, std::move(a));
            }
            also();
        };
    }
    void set_language(kavri::UiLanguage language) { kavri::set_active_language(kit(), language); }

    EditorSnapshot snapshot;
    ShellHostContext host;
    std::function<void()> also = [] {};  // more of the frame after the shell
};

}  // namespace sorvint::testing
