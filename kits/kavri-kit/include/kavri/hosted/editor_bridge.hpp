#pragma once
// The writer side of a hosted editor's input queue: once per pass, for the
// rectangle where the hosted window shows the editor, it decides whether the
// editor has keyboard focus, shows the cursor the editor asks for, and turns
// the pass's input events into records, sent once each and in order.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <string_view>
#include <vector>

#include "kavri/hosted/editor_input.hpp"
#include "kavri/hosted/hosted_editor_handle.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace kavri {

// Kept by the hosted window for its editor between passes; all false at first.
struct EditorBridgeState {
    bool engaged = false;     // last pass the pointer hovered, dragged or pressed the area, or a capture was held
    bool captured = false;    // a button pressed inside the area is still held
    bool focus_sent = false;  // the keyboard focus last told to the editor
};

// What the editor area sensed this pass. `response.hovered` follows ImGui's
// hovered-window rule (a popup or modal above the area takes the pointer);
// `response.held` is true while any of the three buttons is down on it.
struct EditorAreaResponse {
    KitResponse response;
    bool drag_started = false;
    bool dragged = false;
};

// Places the editor area at `rect` (no layout space) sensing clicks and drags
// of the three buttons and keyboard focus, without taking Enter or Space.
EditorAreaResponse sense_editor_area(KitContext& context, std::string_view salt, const Rect& rect);

// Called once per pass after the area was sensed: focus, cursor, every event
// of the pass, then the engaged flag (with a pointer-left record when the
// pointer let go of the area).
void bridge_hosted_editor_input(EditorBridgeState& state, KitContext& context, const Rect& area,
                                const EditorAreaResponse& response, HostedEditorHandle& editor);

// What forward_editor_event knows of the pass besides the event.
struct EditorPass {
    Rect area;
    bool hovered = false;
    bool dragging = false;  // dragged or pressed
    bool keyboard_wanted = false;
    bool engaged_before = false;
    Modifiers modifiers = Modifiers::None;  // the pass's current modifiers
};

// Converts one toolkit event and sends what the editor is to get of it.
void forward_editor_event(EditorBridgeState& state, const InputEvent& event, const EditorPass& pass,
                          HostedEditorHandle& editor);

// Builds the record of `event` and queues it for the editor.
void send_editor_input(HostedEditorHandle& editor, const EditorEvent& event);

// The Unicode scalar values of UTF-8 `text`; a malformed sequence is skipped.
std::vector<char32_t> utf8_scalars(std::string_view text);

}  // namespace kavri
