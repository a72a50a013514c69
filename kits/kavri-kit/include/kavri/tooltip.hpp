#pragma once
// The kit's tooltip: one text shown beside the pointer in this pass.
//
// [UI thread, inside a pass]

#include <string_view>

namespace kavri {

// Shows `text` as the tooltip of this pass. ImGui keeps a tooltip window
// hidden in the pass it first appears in, so that pass asks for another one:
// an idle window would otherwise never show it.
void show_tooltip_text(std::string_view text);

}  // namespace kavri
