#pragma once
// The master panel: the output level (a knob beside the Peak Guard button
// when wide, a fader above it when narrow), the OUT and IN meters and the
// gain-reduction and peak readouts; and the Peak Guard button with its
// popover. Every change is queued as an editor action.
//
// UI memory: "rack-peak-guard" holds whether the popover is open, and the
// same id with "held" the guard control whose edit is still open.
//
// [editor-thread, inside a pass]

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "fx/outputdynamics/controls.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/response.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/views/shell/shell_model.hpp"

namespace sorvint {

inline constexpr float kMasterNarrowBelow = 260.0f;  // points of available width
inline constexpr float kMasterColumnCap = 168.0f;    // points
inline constexpr float kCompactGuardBelow = 180.0f;  // points of column width
inline constexpr std::uint32_t kGuardLatencySamples = 384;

// What the popover shows of the guard's timing.
struct PeakGuardInfo {
    float latency_ms = 0.0f;
    fx::GuardMode mode = fx::GuardMode::Live;
    bool latency_pending = false;  // the host has not taken the mode's latency yet
};

struct PeakGuardButtonInputs {
    bool compact = false;      // an icon button instead of the labelled one
    bool switched_on = false;  // the master switch: the button's mark and the popover's switch
    PeakGuardInfo info;
    std::span<const PeakGuardControlRow> rows;       // the four guard controls' values
    std::span<const fx::PeakGuardControl> controls;  // which control each row stands for
};

// The guard's timing from the rack and the host's reported latency: any
// rate below 8001 Hz counts as 8000.
PeakGuardInfo peak_guard_info(const rack::RackState& rack, const EditorViewState& view);

// The button and, while open, its popover; ends a held guard edit when the
// popover closes.
void peak_guard_button(kavri::KitContext& kit, const PeakGuardButtonInputs& inputs, EditorActionList& actions);

// The button over the frame's rack and UI state.
void peak_guard_inputs(kavri::KitContext& kit, const ShellModel& model, const EditorViewState& view, bool compact,
                       EditorActionList& actions);

// The whole panel for one frame at the cursor.
void master_level_panel(kavri::KitContext& kit, const ShellModel& model, const EditorViewState& view,
                        EditorActionList& actions);

// Where `count` equal columns of at most 168 points sit, centred in `available`.
struct ColumnsPlace {
    float indent = 0.0f;  // snapped to 1/32 point
    float total = 0.0f;
    float column = 0.0f;
};
ColumnsPlace centred_columns_place(float available, float spacing, std::size_t count);

// Lays the columns out at the cursor; `content(i)` draws column i.
void centred_columns(std::size_t count, const std::function<void(std::size_t column)>& content);

// A drag control's gesture in this frame.
struct DragGesture {
    bool started = false;
    bool changed = false;
    bool stopped = false;
};
// The gesture of the control drawn last: its response's edit flags (a
// knob's drags, wheel bursts and typed values) or ImGui's activation.
DragGesture last_item_gesture(const kavri::KitResponse& response);

// Begin with the value when the drag starts, else the value when it
// changed; then the end when it stops.
void emit_level_gestures(const DragGesture& gesture, float level_db, EditorActionList& actions);

// The ceiling in "dBTP" when `true_peak`, all through the catalogue's number format.
std::string peak_guard_value_text(const kavri::TextCatalog& catalog, fx::PeakGuardControl control, float normalized,
                                  bool true_peak);

// One guard knob of the popover; records itself in `held` while dragged.
void peak_guard_knob(kavri::KitContext& kit, kavri::KitId popover, std::size_t index, fx::PeakGuardControl control,
                     const PeakGuardControlRow& row, bool true_peak, std::optional<std::size_t>& held,
                     EditorActionList& actions);

}  // namespace sorvint
