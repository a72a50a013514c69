#pragma once
// The five colours of the toolkit's current style that the main window's own
// title bar is drawn with.
//
// [UI thread, inside a pass]

#include "kavri/color.hpp"

namespace kavri {

struct WindowStyleColours {
    Color band;       // the title bar's fill (the menu bar colour)
    Color text;       // the title
    Color weak_text;  // captions and inactive glyphs
    Color edge;       // the line under the bar
    Color hover;      // a hovered control's fill
};

// Reads them from the current style; changes nothing.
WindowStyleColours read_window_style_colours();

}  // namespace kavri
