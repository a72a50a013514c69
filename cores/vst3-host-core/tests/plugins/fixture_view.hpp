#pragma once
// The editor view of the fixture's controller, chosen by the variant:
//   FIXTURE_EDITOR_SURFACE  supports only the frame surface: on attach a
//                           thread of its own submits 64 x 48 frames of
//                           kSurfaceColour, polls input and echoes it into
//                           the controller state; a key press sets the
//                           cursor to its code, the text 'r' asks for
//                           2000 x 2000; a 16 ms run-loop timer logs each tick
//   FIXTURE_EDITOR_X11      supports only X11EmbedWindowID: a child window of
//                           the parent on its own X connection, filled with
//                           kWindowColour on its run-loop timer; with
//                           $FIXTURE_VIEW_RESIZE set it asks for 800 x 500
//   FIXTURE_EDITOR_NEITHER  a view that supports no platform type
// Without any of them the controller gives no view. $FIXTURE_VIEW_SIZE
// ("<w>x<h>" or "refuse") sets what getSize answers (640 x 400 by default).

#include <cstdint>
#include <vector>

namespace fixture {

inline constexpr std::uint8_t kSurfaceColour[4] = {0x20, 0x80, 0xC0, 0xFF};
inline constexpr std::uint32_t kWindowColour = 0xD04010;  // 0xRRGGBB

// A new view with one reference, or null for the variants without an editor.
void* create_fixture_view();

// Four bytes per input event the surface editor took (kind, detail,
// modifiers, code), in order; empty for the other variants.
std::vector<std::uint8_t> echoed_input();

}  // namespace fixture
