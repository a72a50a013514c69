#include "sorvint/views/rack/polish.hpp"

namespace sorvint {

void polish_console_show(kavri::KitContext&, const ShellModel&, EditorActionList&) {}

void set_control_by_id(EditorActionList&, rack::ModuleKind, std::string_view, float) {}

void paint_polish_curve(const kavri::Painter&, const kavri::Rect&, const OledScreenColours&, const PolishCurveInput&) {}

}  // namespace sorvint
