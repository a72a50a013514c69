#pragma once
// The alert over the rack page while the editor's own audio device fails:
// the plug-in's host owns the device, so its shell model carries no problem
// and the alert never shows there.
//
// [editor-thread, inside a pass]

#include <string_view>

#include "kavri/kit_context.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"

namespace sorvint {

// Unless the view's alert was dismissed: the warning card
// "sorvint-audio-alert" titled "Audio is not available" over `message`, with
// "Restart audio" (queues RestartAudio), "Open settings" (queues the
// settings panel) and "Dismiss" (sets the view's dismissed flag), then 8
// points of space.
void audio_alert_popover(kavri::KitContext& kit, std::string_view message, EditorViewState& view,
                         EditorActionList& actions);

}  // namespace sorvint
