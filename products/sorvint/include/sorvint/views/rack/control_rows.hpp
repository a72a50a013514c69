#pragma once
// One control of a rack module as a row: whether it applies under the
// module's current values, its value text, and the knob or choice that
// queues its edits. A knob's drag queues BeginParamEdit, a SetModuleControl
// per change and EndParamEdit; a choice queues a lone SetModuleControl,
// which the editor state sends as one gesture.
//
// [editor-thread, inside a pass] for the rows; the rest is pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/editor/editor_action.hpp"

namespace sorvint {

// False for every control of a disabled module; otherwise the rule of the
// module's kind for `control_id` (a control no rule names applies). A NaN
// value fails every comparison.
bool control_is_relevant(const rack::ModuleSpec& spec, const rack::ModuleState& module, std::string_view control_id);
// "engine" at 0.5 or more ("Studio"); false without an "engine" control.
bool chorus_studio_engine(const rack::ModuleSpec& spec, const rack::ModuleState& module);
// The value of `control_id` above 0; false without that control.
bool control_value_positive(const rack::ModuleSpec& spec, const rack::ModuleState& module, std::string_view control_id);

// The value's display text in the catalogue's language; `normalized`: `value`
// is on 0..1 and is first turned into the control's plain value.
std::string module_control_value_text(const kavri::TextCatalog& catalog, const rack::ParamSpec& spec, float value,
                                      bool normalized);

// The label a continuous row shows (an English catalogue key).
std::string_view control_display_label(rack::ModuleKind kind, const rack::ParamSpec& spec);
// The hover text of a continuous row (an English catalogue key), if any: the
// help text, or for the room's disabled rows their disabled hint; none for
// a row whose text is for the other state.
std::optional<std::string_view> control_hover_text(rack::ModuleKind kind, std::string_view control_id, bool enabled);

// One control of one module in this frame.
struct ControlRow {
    rack::ModuleKind kind = rack::ModuleKind::Gate;
    std::size_t control = 0;  // index within the module, 0..17
    const rack::ParamSpec* spec = nullptr;
    float value = 0.0f;  // plain units
    bool enabled = true;
};

// What a continuous row's control did this frame; `value` on the control's
// scale (0..1 for a logarithmic spec, else plain).
struct ControlEdit {
    bool started = false;
    bool changed = false;
    bool stopped = false;
    float value = 0.0f;
};
// Queues, in this order: BeginParamEdit when started, SetModuleControl (in
// plain units) when changed, EndParamEdit when stopped.
void queue_control_edit(const ControlRow& row, const ControlEdit& edit, EditorActionList& actions);

// A continuous control as the module knob; nothing for a choice spec.
void module_control_row(kavri::KitContext& kit, const ControlRow& row, EditorActionList& actions);
// A choice as segments (up to 5 options) or chips (6 and more) in the
// current palette's colours; nothing for a continuous spec.
void module_choice_row(kavri::KitContext& kit, const ControlRow& row, EditorActionList& actions);

}  // namespace sorvint
