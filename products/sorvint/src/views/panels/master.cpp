#include "sorvint/views/panels/master.hpp"

namespace sorvint {

PeakGuardInfo peak_guard_info(const rack::RackState&, const EditorViewState&) { return {}; }
void peak_guard_button(kavri::KitContext&, const PeakGuardButtonInputs&, EditorActionList&) {}
void peak_guard_inputs(kavri::KitContext&, const ShellModel&, const EditorViewState&, bool, EditorActionList&) {}
void master_level_panel(kavri::KitContext&, const ShellModel&, const EditorViewState&, EditorActionList&) {}
ColumnsPlace centred_columns_place(float, float, std::size_t) { return {}; }
void centred_columns(std::size_t, const std::function<void(std::size_t)>&) {}
EditGesture last_item_gesture(const kavri::KitResponse&) { return {}; }
void emit_level_gestures(const EditGesture&, float, EditorActionList&) {}
std::string peak_guard_value_text(const kavri::TextCatalog&, fx::PeakGuardControl, float, bool) { return {}; }
void peak_guard_knob(kavri::KitContext&, kavri::KitId, std::size_t, fx::PeakGuardControl, const PeakGuardControlRow&,
                     bool, std::optional<std::size_t>&, EditorActionList&) {}

}  // namespace sorvint
