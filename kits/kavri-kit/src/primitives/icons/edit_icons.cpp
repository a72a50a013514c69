// Edit icons, ids 74..99: add, remove, close, undo, copy, delete, align, text, colour.

#include <cmath>

#include "icon_shapes.hpp"

namespace kavri {

namespace {

using namespace detail;

constexpr Point kUndoHead[] = {{7.0f, 4.0f}, {3.5f, 7.5f}, {7.0f, 11.0f}};
constexpr Point kRedoHead[] = {{13.0f, 4.0f}, {16.5f, 7.5f}, {13.0f, 11.0f}};
// Only the part of the rear sheet that shows: both ends stop at 4.5, short of the front sheet that
// begins at 7.5.
constexpr Point kCopyBack[] = {{4.5f, 12.5f}, {3.0f, 12.5f}, {3.0f, 3.0f}, {12.5f, 3.0f}, {12.5f, 4.5f}};
constexpr Point kTrashHandle[] = {{7.5f, 5.0f}, {7.5f, 3.0f}, {12.5f, 3.0f}, {12.5f, 5.0f}};
constexpr Point kTrashBody[] = {{4.5f, 5.0f}, {5.5f, 17.0f}, {14.5f, 17.0f}, {15.5f, 5.0f}};
constexpr Point kPencil[] = {{13.5f, 3.0f}, {17.0f, 6.5f}, {7.0f, 16.5f}, {3.0f, 17.0f}, {3.5f, 13.0f}};
constexpr Point kEraser[] = {{12.0f, 2.8f}, {17.2f, 8.0f}, {9.7f, 15.5f}, {4.5f, 10.3f}};
constexpr Point kMergeLeft[] = {{5.5f, 8.5f}, {7.0f, 10.0f}, {5.5f, 11.5f}};
constexpr Point kMergeRight[] = {{14.5f, 8.5f}, {13.0f, 10.0f}, {14.5f, 11.5f}};
constexpr Point kFunnel[] = {{3.0f, 4.0f}, {17.0f, 4.0f}, {11.5f, 10.5f}, {11.5f, 16.0f}, {8.5f, 14.5f}, {8.5f, 10.5f}};
constexpr Point kSortUpHead[] = {{3.5f, 7.0f}, {6.5f, 4.0f}, {9.5f, 7.0f}};
constexpr Point kSortDownHead[] = {{10.5f, 13.0f}, {13.5f, 16.0f}, {16.5f, 13.0f}};
// The tip (10, 4) is the top of the refresh circle, which has its centre at (10, 10) and radius 6.
constexpr Point kRefreshHead[] = {{7.6f, 2.0f}, {10.0f, 4.0f}, {7.6f, 6.0f}};

void frame(const IconCanvas& c) { icon_rect_centered(c, 3.0f, 4.0f, 17.0f, 16.0f, 2.0f); }

// Four text lines whose left and right ends the alignment icons choose.
void text_lines(const IconCanvas& c, const float (&ends)[4][2]) {
    // The rows are centred on the grid, as 5.0 + 15.0 = 20. The parameter fixes the array at four
    // pairs, but a shorter braced list would still compile and fill the missing pairs with zeros,
    // which puts those lines at x = 0.
    const float rows[4] = {5.0f, 8.3f, 11.7f, 15.0f};
    for (int i = 0; i < 4; ++i) {
        icon_round_line(c, ends[i][0], rows[i], ends[i][1], rows[i]);
    }
}

void copy(const IconCanvas& c) {
    icon_rect_centered(c, 7.5f, 7.5f, 17.0f, 17.0f, 1.8f);
    icon_open_polyline(c, kCopyBack, 0.9f);
}

// The painter's palette: a round board with a notch and four paint wells.
void paint_palette(const IconCanvas& c) {
    std::vector<Point> points;
    // The arc starts at 0.85 and ends 0.15 past a full turn, which leaves 0.7 radians open at the
    // lower right. The extra point lies in that opening at an angle of about 0.54, but only 3.5
    // from the centre instead of 7.2, so closing the outline cuts the notch.
    append_arc_points(points, 10.0f, 10.0f, 7.2f, 0.85f, 2.0f * kIconPi + 0.15f, 20);
    points.push_back({13.0f, 11.8f});
    icon_closed_polyline(c, points, 0.6f);
    icon_dot(c, 6.5f, 8.0f, 1.1f);
    icon_dot(c, 9.5f, 5.5f, 1.1f);
    icon_dot(c, 13.3f, 6.5f, 1.1f);
    icon_dot(c, 6.8f, 12.3f, 1.1f);
}

// A drop: a round bottom rising to a point.
void drop(const IconCanvas& c) {
    std::vector<Point> points{{10.0f, 2.6f}};
    // The arc runs from the right shoulder, about (14.3, 9.6), through the bottom at y = 17.2 to
    // the left shoulder, about (5.7, 9.6). Closing the outline then draws both slanted sides up to
    // the tip at (10, 2.6). The 0.55 on each side carries the round part above the middle of the
    // circle.
    append_arc_points(points, 10.0f, 12.2f, 5.0f, -0.55f, kIconPi + 0.55f, 14);
    icon_closed_polyline(c, points, 0.4f);
}

}  // namespace

// Takes ids 74 to 99 and returns false for others, so that draw_icon can ask the next family.
// Since the range is checked first, the default case is reached by 99 only; a new id needs its own
// case as well as a wider range.
bool draw_edit_icons(IconId id, const IconCanvas& c) {
    if (id < 74 || id > 99) {
        return false;
    }
    switch (id) {
        case 74:  // plus
            icon_round_line(c, 10.0f, 4.0f, 10.0f, 16.0f);
            icon_round_line(c, 4.0f, 10.0f, 16.0f, 10.0f);
            break;
        case 75:  // minus
            icon_round_line(c, 4.0f, 10.0f, 16.0f, 10.0f);
            break;
        case 76:  // cross
            icon_round_line(c, 5.0f, 5.0f, 15.0f, 15.0f);
            icon_round_line(c, 15.0f, 5.0f, 5.0f, 15.0f);
            break;
        case 77:  // undo
            icon_open_polyline(c, kUndoHead, kIconCorner);
            icon_round_line(c, 3.8f, 7.5f, 12.0f, 7.5f);
            // Right half circle from (12, 7.5) to (12, 15.5), the ends of the two straight lines.
            icon_arc(c, 12.0f, 11.5f, 4.0f, -kIconPi / 2.0f, kIconPi / 2.0f, 12);
            icon_round_line(c, 12.0f, 15.5f, 7.0f, 15.5f);
            break;
        case 78:  // redo
            icon_open_polyline(c, kRedoHead, kIconCorner);
            icon_round_line(c, 16.2f, 7.5f, 8.0f, 7.5f);
            // The angle falls from 3π/2 to π/2 and so passes π, the left side. The arc runs from
            // (8, 7.5) down to (8, 15.5) and mirrors the one in undo.
            icon_arc(c, 8.0f, 11.5f, 4.0f, kIconPi * 1.5f, kIconPi / 2.0f, 12);
            icon_round_line(c, 8.0f, 15.5f, 13.0f, 15.5f);
            break;
        case 79:  // copy
            copy(c);
            break;
        case 80:  // duplicate
            copy(c);
            // The plus is centred on the front sheet: (7.5 + 17.0) / 2 = 12.25 on both axes.
            icon_round_line(c, 12.25f, 10.0f, 12.25f, 14.5f);
            icon_round_line(c, 10.0f, 12.25f, 14.5f, 12.25f);
            break;
        case 81:  // trash can
            icon_round_line(c, 3.0f, 5.0f, 17.0f, 5.0f);
            icon_open_polyline(c, kTrashHandle, 0.5f);
            icon_open_polyline(c, kTrashBody, 0.8f);
            icon_round_line(c, 8.3f, 8.5f, 8.3f, 14.0f);
            icon_round_line(c, 11.7f, 8.5f, 11.7f, 14.0f);
            break;
        case 82:  // pencil
            icon_closed_polyline(c, kPencil, 0.4f);
            icon_round_line(c, 11.5f, 5.0f, 15.0f, 8.5f);
            break;
        case 83:  // scissors
            icon_ring(c, 5.5f, 14.5f, 2.3f);
            icon_ring(c, 14.5f, 14.5f, 2.3f);
            // Each blade starts about 2.4 from the centre of its ring, just outside the radius of
            // 2.3, so the line does not run into the finger hole. The blades cross at x = 10.
            icon_round_line(c, 7.2f, 12.8f, 14.5f, 3.0f);
            icon_round_line(c, 12.8f, 12.8f, 5.5f, 3.0f);
            break;
        case 84:  // eraser
            icon_closed_polyline(c, kEraser, 0.8f);
            // Both ends lie on the long edges of the eraser: x + y is 14.8 on one edge and 25.2 on
            // the other.
            icon_round_line(c, 8.0f, 6.8f, 13.2f, 12.0f);
            icon_round_line(c, 10.0f, 17.0f, 17.0f, 17.0f);
            break;
        case 85:  // magic wand
            icon_round_line(c, 3.0f, 17.0f, 13.0f, 7.0f);
            icon_round_line(c, 14.5f, 2.5f, 14.5f, 5.5f);
            icon_round_line(c, 13.0f, 4.0f, 16.0f, 4.0f);
            icon_round_line(c, 16.0f, 8.8f, 16.0f, 11.2f);
            icon_round_line(c, 14.8f, 10.0f, 17.2f, 10.0f);
            icon_round_line(c, 9.0f, 2.5f, 9.0f, 4.5f);
            icon_round_line(c, 8.0f, 3.5f, 10.0f, 3.5f);
            break;
        case 86:  // die
            icon_rect_centered(c, 3.0f, 3.0f, 17.0f, 17.0f, 2.5f);
            for (const Point p : {Point{6.5f, 6.5f}, Point{13.5f, 6.5f}, Point{10.0f, 10.0f}, Point{6.5f, 13.5f},
                                  Point{13.5f, 13.5f}}) {
                icon_dot(c, p.x, p.y, 1.1f);
            }
            break;
        case 87:  // split
            frame(c);
            // Three dashes of 1.5 with gaps of 2.25 between them, the middle one centred on y =
            // 10.
            icon_round_line(c, 10.0f, 5.5f, 10.0f, 7.0f);
            icon_round_line(c, 10.0f, 9.25f, 10.0f, 10.75f);
            icon_round_line(c, 10.0f, 13.0f, 10.0f, 14.5f);
            break;
        case 88:  // merge
            frame(c);
            icon_round_line(c, 10.0f, 4.5f, 10.0f, 15.5f);
            icon_open_polyline(c, kMergeLeft, kIconCorner);
            icon_open_polyline(c, kMergeRight, kIconCorner);
            break;
        // Both icons share the frame, the bar's edge and the minus; only 89 adds the upright
        // stroke that turns the minus into a plus. The sign is centred at x = 12.25, midway
        // between the bar's edge at 7.5 and the frame at 17.
        case 89:  // add a side bar
        case 90:  // remove a side bar
            frame(c);
            icon_round_line(c, 7.5f, 4.5f, 7.5f, 15.5f);
            icon_round_line(c, 10.25f, 10.0f, 14.25f, 10.0f);
            if (id == 89) {
                icon_round_line(c, 12.25f, 8.0f, 12.25f, 12.0f);
            }
            break;
        case 91:  // filter
            icon_closed_polyline(c, kFunnel, 0.6f);
            break;
        case 92:  // sort
            icon_round_line(c, 6.5f, 16.0f, 6.5f, 4.0f);
            icon_open_polyline(c, kSortUpHead, kIconCorner);
            icon_round_line(c, 13.5f, 4.0f, 13.5f, 16.0f);
            icon_open_polyline(c, kSortDownHead, kIconCorner);
            break;
        case 93:  // refresh
            // Sweeps 5.5 radians clockwise on screen from the upper right and ends at about (9.3,
            // 4.0), just before the arrow's tip. The rest of the circle stays open in front of the
            // arrow.
            icon_arc(c, 10.0f, 10.0f, 6.0f, -0.9f, 4.6f, 16);
            icon_open_polyline(c, kRefreshHead, kIconCorner);
            break;
        case 94:  // align left
            // The left ends stay at 3.5 and the right ends vary.
            text_lines(c, {{3.5f, 16.5f}, {3.5f, 12.0f}, {3.5f, 16.5f}, {3.5f, 10.0f}});
            break;
        case 95:  // centre
            // The two ends of each line add up to 20, which keeps the line centred on x = 10.
            text_lines(c, {{3.5f, 16.5f}, {6.0f, 14.0f}, {3.5f, 16.5f}, {7.0f, 13.0f}});
            break;
        case 96:  // align right
            // The right ends stay at 16.5, as a mirror of the left alignment.
            text_lines(c, {{3.5f, 16.5f}, {8.0f, 16.5f}, {3.5f, 16.5f}, {10.0f, 16.5f}});
            break;
        case 97:  // text
            icon_round_line(c, 4.0f, 4.5f, 16.0f, 4.5f);
            icon_round_line(c, 10.0f, 4.5f, 10.0f, 16.0f);
            icon_round_line(c, 4.0f, 4.5f, 4.0f, 6.5f);
            icon_round_line(c, 16.0f, 4.5f, 16.0f, 6.5f);
            icon_round_line(c, 8.0f, 16.0f, 12.0f, 16.0f);
            break;
        case 98:  // colour palette
            paint_palette(c);
            break;
        default:  // 99: drop
            drop(c);
            break;
    }
    return true;
}

}  // namespace kavri
