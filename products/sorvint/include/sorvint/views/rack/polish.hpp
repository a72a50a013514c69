#pragma once
// The vocal polish console at the top of the rack's card column: four macro
// dials that read a position from a few controls of the rack and rewrite
// them together when turned, four scenes that each load a factory voice, and
// a small screen with the tone curve the macros shape. Changes go out only
// as queued editor actions.
//
// [editor-thread, inside a pass]

#include <string_view>

#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/views/screens/screen_panel.hpp"
#include "sorvint/views/shell/shell_model.hpp"

namespace sorvint {

// Draws the console for one frame from the model's rack and meters.
void polish_console_show(kavri::KitContext& kit, const ShellModel& model, EditorActionList& actions);

// Queues `SetModuleControl` of the control `id` of `kind` at the plain
// `value`; nothing when the kind has no control of that id.
void set_control_by_id(EditorActionList& actions, rack::ModuleKind kind, std::string_view id, float value);

// What the console's screen draws from: the four macro positions, the input
// level and the gain squeeze (all 0..1) and the sweep phase in radians.
struct PolishCurveInput {
    float warmth = 0.0f;
    float clarity = 0.0f;
    float deess = 0.0f;
    float air = 0.0f;
    float level = 0.0f;
    float squeeze = 0.0f;
    float phase = 0.0f;
};

// The tone curve, its de-ess marker and the squeeze bar inside the screen's
// inner rectangle `inner`; nothing when it is too small for them.
void paint_polish_curve(const kavri::Painter& painter, const kavri::Rect& inner, const OledScreenColours& inks,
                        const PolishCurveInput& input);

}  // namespace sorvint
