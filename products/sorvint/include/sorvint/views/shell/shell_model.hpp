#pragma once
// The record through which the editor shell and every view it calls see one
// frame, and its builder, which the per-frame update calls once per frame.
//
// [editor-thread, inside a pass]

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavri/kit_context.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/plugin/state/host_controls.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_state.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/state/editor/status_line.hpp"
#include "sorvint/state/editor/voice_bank.hpp"
#include "sorvint/state/settings.hpp"
#include "sorvint/state/theme_choice.hpp"

namespace sorvint {

struct ShellModel {
    std::string title;                      // the current voice, else "Host project" in the active language
    std::string status_text;                // the editor's status line in the active language
    std::string subtitle;                   // "{rate} Hz · {format}"
    std::string format_name;                // the plug-in format the editor runs in, "VST3"
    const rack::RackState* rack = nullptr;  // the snapshot's, for this frame
    MeterReadings meters;                   // the snapshot's, the output clip flag with them
    ThemeChoice theme;                      // the applied choice; dark and graphite before one is applied
    CurrentVoice current;
    std::span<const StoredVoice> voices;
    std::span<const UnreadableVoice> unreadable;
    std::string preset_folder_text;
    bool slot_b_active = false;
    bool host_managed = true;                  // the host owns the audio device and the window
    std::optional<std::string> audio_problem;  // none in the plug-in: no audio alert
    // Audio moved the meters lately: the live screens, the switches' LEDs,
    // the console's sweep and the chain's pulse animate only then.
    bool signal_moving = false;
};

// The model's fields from the snapshot, the host context and the language.
ShellModel shell_model_from(const kavri::KitContext& kit, const EditorSnapshot& snapshot, const ShellHostContext& host);

// Sets the view's sample rate, builds the model, runs the shell and clears
// the view's one-frame flag; returns the frame's action list.
EditorActionList build_shell_model(kavri::KitContext& kit, const EditorSnapshot& snapshot, EditorViewState& view,
                                   const ShellHostContext& host);

}  // namespace sorvint
