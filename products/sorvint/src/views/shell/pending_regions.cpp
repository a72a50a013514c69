// Regions whose views are not built yet draw nothing; each goes when its
// view defines it.

#include "sorvint/views/shell/regions.hpp"

namespace sorvint {

void show_deck(kavri::KitContext&, const ShellModel&, EditorViewState&, EditorActionList&) {}

}  // namespace sorvint
