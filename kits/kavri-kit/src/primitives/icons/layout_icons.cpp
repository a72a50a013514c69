// Layout icons, ids 30..49: grids, panels, columns, lists, zoom, pins.

#include "icon_shapes.hpp"

namespace kavri {

namespace {

using namespace detail;

// The tip stands second, so it is the one corner an open polyline rounds. The heads point away
// from the divider at 10.
constexpr Point kResizeLeft[] = {{7.0f, 8.5f}, {5.5f, 10.0f}, {7.0f, 11.5f}};
constexpr Point kResizeRight[] = {{13.0f, 8.5f}, {14.5f, 10.0f}, {13.0f, 11.5f}};
constexpr Point kResizeUp[] = {{8.5f, 7.5f}, {10.0f, 6.0f}, {11.5f, 7.5f}};
constexpr Point kResizeDown[] = {{8.5f, 12.5f}, {10.0f, 14.0f}, {11.5f, 12.5f}};
// The second branch starts at (5, 10), where the first one turns, so the two read as one trunk
// down to 15.
constexpr Point kTreeFirst[] = {{5.0f, 6.5f}, {5.0f, 10.0f}, {8.0f, 10.0f}};
constexpr Point kTreeSecond[] = {{5.0f, 10.0f}, {5.0f, 15.0f}, {8.0f, 15.0f}};
// Only the top layer is a full diamond. The lower two are open V shapes between x = 3 and 17, with
// lowest points at 10, 13.5 and 17 down the stack, evenly spaced by 3.5.
constexpr Point kLayerTop[] = {{10.0f, 3.0f}, {17.0f, 6.5f}, {10.0f, 10.0f}, {3.0f, 6.5f}};
constexpr Point kLayerMiddle[] = {{3.0f, 10.0f}, {10.0f, 13.5f}, {17.0f, 10.0f}};
constexpr Point kLayerBottom[] = {{3.0f, 13.5f}, {10.0f, 17.0f}, {17.0f, 13.5f}};
// The outline bends inward at (12, 8.5) and (8, 8.5), so it can be stroked but does not suit
// icon_filled_polygon, which needs a convex shape.
constexpr Point kPinHead[] = {{7.0f, 3.0f}, {13.0f, 3.0f}, {12.0f, 8.5f}, {15.0f, 12.0f}, {5.0f, 12.0f}, {8.0f, 8.5f}};

// The panel frame most layout icons start from.
void frame(const IconCanvas& c) { icon_rect_centered(c, 3.0f, 4.0f, 17.0f, 16.0f, 2.0f); }

void magnifier(const IconCanvas& c) {
    icon_ring(c, 8.6f, 8.6f, 5.1f);
    icon_round_line(c, 12.3f, 12.3f, 17.0f, 17.0f);
}

// The needle starts on the head's lower edge at y = 12.
void pin(const IconCanvas& c) {
    icon_closed_polyline(c, kPinHead, 0.5f);
    icon_round_line(c, 10.0f, 12.0f, 10.0f, 17.5f);
}

}  // namespace

// Returns false without drawing for ids outside the family, and true for the rest even if the
// canvas has no painter. The range test also guards the default branch: an id let through without
// a case of its own would be drawn as 49.
bool draw_layout_icons(IconId id, const IconCanvas& c) {
    if (id < 30 || id > 49) {
        return false;
    }
    switch (id) {
        case 30:  // grid
            // Four cells of 5.3 units with a gap of 2.4, mirrored about the grid centre at 10.
            icon_rect_centered(c, 3.5f, 3.5f, 8.8f, 8.8f, 1.2f);
            icon_rect_centered(c, 11.2f, 3.5f, 16.5f, 8.8f, 1.2f);
            icon_rect_centered(c, 3.5f, 11.2f, 8.8f, 16.5f, 1.2f);
            icon_rect_centered(c, 11.2f, 11.2f, 16.5f, 16.5f, 1.2f);
            break;
        case 31:  // left side bar
            frame(c);
            // Ends half a unit short of the frame's edges at 4 and 16, since the round ends reach
            // past the given points. The other full-length dividers keep the same inset.
            icon_round_line(c, 7.5f, 4.5f, 7.5f, 15.5f);
            break;
        case 32:  // right side bar
            frame(c);
            icon_round_line(c, 12.5f, 4.5f, 12.5f, 15.5f);
            break;
        case 33:  // top bar
            frame(c);
            icon_round_line(c, 3.5f, 8.0f, 16.5f, 8.0f);
            break;
        case 34:  // bottom bar
            frame(c);
            icon_round_line(c, 3.5f, 12.0f, 16.5f, 12.0f);
            break;
        case 35:  // resize sideways
            frame(c);
            icon_round_line(c, 10.0f, 4.5f, 10.0f, 15.5f);
            icon_open_polyline(c, kResizeLeft, kIconCorner);
            icon_open_polyline(c, kResizeRight, kIconCorner);
            break;
        case 36:  // resize vertically
            frame(c);
            icon_round_line(c, 3.5f, 10.0f, 16.5f, 10.0f);
            icon_open_polyline(c, kResizeUp, kIconCorner);
            icon_open_polyline(c, kResizeDown, kIconCorner);
            break;
        case 37:  // three columns
            frame(c);
            // The dividers split the 14-unit width into 4.7, 4.6 and 4.7.
            icon_round_line(c, 7.7f, 4.5f, 7.7f, 15.5f);
            icon_round_line(c, 12.3f, 4.5f, 12.3f, 15.5f);
            break;
        case 38:  // three rows
            frame(c);
            icon_round_line(c, 3.5f, 8.0f, 16.5f, 8.0f);
            icon_round_line(c, 3.5f, 12.0f, 16.5f, 12.0f);
            break;
        case 39:  // bulleted list
            for (const float y : {5.5f, 10.0f, 14.5f}) {
                icon_dot(c, 4.5f, y, 1.0f);
                icon_round_line(c, 8.0f, y, 16.5f, y);
            }
            break;
        case 40:  // indented tree
            icon_round_line(c, 3.5f, 4.5f, 16.5f, 4.5f);
            icon_open_polyline(c, kTreeFirst, kIconCorner);
            icon_round_line(c, 10.5f, 10.0f, 16.5f, 10.0f);
            icon_open_polyline(c, kTreeSecond, kIconCorner);
            icon_round_line(c, 10.5f, 15.0f, 16.5f, 15.0f);
            break;
        case 41:  // board
            frame(c);
            // The explicit width makes these bars stand out as solid content instead of further
            // dividers; their lengths are 8, 5 and 6.5.
            icon_round_line(c, 6.0f, 7.5f, 14.0f, 7.5f, 1.8f);
            icon_round_line(c, 6.0f, 10.0f, 11.0f, 10.0f, 1.8f);
            icon_round_line(c, 6.0f, 12.5f, 12.5f, 12.5f, 1.8f);
            break;
        case 42:  // table
            frame(c);
            icon_round_line(c, 3.5f, 8.0f, 16.5f, 8.0f);
            // Starts at the header line, not at the frame, so the header row stays undivided.
            icon_round_line(c, 8.0f, 8.0f, 8.0f, 15.5f);
            break;
        case 43:  // stacked layers
            icon_closed_polyline(c, kLayerTop, 0.6f);
            icon_open_polyline(c, kLayerMiddle, kIconCorner);
            icon_open_polyline(c, kLayerBottom, kIconCorner);
            break;
        case 44:  // zoom in
            magnifier(c);
            // Both strokes are centred on the ring's centre at 8.6, and 45 repeats the horizontal
            // one. If the magnifier moves, these must move with it.
            icon_round_line(c, 6.4f, 8.6f, 10.8f, 8.6f);
            icon_round_line(c, 8.6f, 6.4f, 8.6f, 10.8f);
            break;
        case 45:  // zoom out
            magnifier(c);
            icon_round_line(c, 6.4f, 8.6f, 10.8f, 8.6f);
            break;
        case 46:  // crosshair
            icon_ring(c, 10.0f, 10.0f, 5.5f);
            // The ring crosses each axis at 4.5 and 15.5, so every tick passes through it, from
            // outside to 6 or 14, and leaves room around the centre dot.
            icon_round_line(c, 10.0f, 2.5f, 10.0f, 6.0f);
            icon_round_line(c, 10.0f, 14.0f, 10.0f, 17.5f);
            icon_round_line(c, 2.5f, 10.0f, 6.0f, 10.0f);
            icon_round_line(c, 14.0f, 10.0f, 17.5f, 10.0f);
            icon_dot(c, 10.0f, 10.0f, 0.9f);
            break;
        case 47:  // pin
            pin(c);
            break;
        case 48:  // pin struck through
            pin(c);
            // Runs corner to corner over the finished pin.
            icon_round_line(c, 3.0f, 3.0f, 17.0f, 17.0f);
            break;
        default:  // 49: window with a title bar and three dots
            icon_rect_centered(c, 2.5f, 3.5f, 17.5f, 16.5f, 2.0f);
            icon_round_line(c, 3.0f, 7.5f, 17.0f, 7.5f);
            // The dots sit at y = 5.5, halfway between the top edge at 3.5 and the title line at
            // 7.5.
            for (const float x : {5.2f, 7.4f, 9.6f}) {
                icon_dot(c, x, 5.5f, 0.7f);
            }
            break;
    }
    return true;
}

}  // namespace kavri
