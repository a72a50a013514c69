// Navigation icons, ids 0..29 (the first family draw_icon asks): home,
// search, chevrons, arrows, dots, grips, expand and collapse, frame corners,
// copy, enter, leave and compass.

#include <span>

#include "icon_shapes.hpp"

namespace kavri {

namespace {

using namespace detail;

// Draws one navigation icon per call by turning an id into a few strokes, rings and dots on the
// canvas. Coordinates sit on a grid of about 20 units with its middle at (10, 10) and y growing
// downward, so an upward tip has the smaller y. The point tables hold the shapes, and the switch
// picks them and hands them to open, arrow, dots or directly to the shared icon_ helpers. Nothing
// is kept between calls, and the result tells the caller whether the id was drawn here.
constexpr Point kRoof[] = {{3.0f, 9.2f}, {10.0f, 3.0f}, {17.0f, 9.2f}};
// Traced as one stroke down the left wall, round the doorway and up the right wall. The top stays
// open because the roof covers it: at x = 5 the roof line passes y = 7.4, just above the wall's
// start at 8.
constexpr Point kHouse[] = {{5.0f, 8.0f},    {5.0f, 16.8f},   {8.6f, 16.8f},  {8.6f, 12.0f},
                            {11.4f, 12.0f},  {11.4f, 16.8f},  {15.0f, 16.8f}, {15.0f, 8.0f}};
constexpr Point kChevronLeft[] = {{12.2f, 5.0f}, {7.2f, 10.0f}, {12.2f, 15.0f}};
constexpr Point kChevronRight[] = {{7.8f, 5.0f}, {12.8f, 10.0f}, {7.8f, 15.0f}};
constexpr Point kChevronUp[] = {{5.0f, 12.2f}, {10.0f, 7.2f}, {15.0f, 12.2f}};
constexpr Point kChevronDown[] = {{5.0f, 7.8f}, {10.0f, 12.8f}, {15.0f, 7.8f}};
// The second chevron is the first moved right by 4.2 units.
constexpr Point kDoubleLeft[2][3] = {{{10.6f, 5.2f}, {5.8f, 10.0f}, {10.6f, 14.8f}},
                                     {{14.8f, 5.2f}, {10.0f, 10.0f}, {14.8f, 14.8f}}};
constexpr Point kDoubleRight[2][3] = {{{5.2f, 5.2f}, {10.0f, 10.0f}, {5.2f, 14.8f}},
                                      {{9.4f, 5.2f}, {14.2f, 10.0f}, {9.4f, 14.8f}}};
constexpr Point kUpAndDown[2][3] = {{{6.5f, 7.6f}, {10.0f, 4.0f}, {13.5f, 7.6f}},
                                    {{6.5f, 12.4f}, {10.0f, 16.0f}, {13.5f, 12.4f}}};
// In the four straight heads the middle point is the tip. It has to match the end of the shaft
// given in the switch, here (3.8, 10) for id 9, or the head comes away from its line.
constexpr Point kHeadLeft[] = {{8.6f, 5.2f}, {3.8f, 10.0f}, {8.6f, 14.8f}};
constexpr Point kHeadRight[] = {{11.4f, 5.2f}, {16.2f, 10.0f}, {11.4f, 14.8f}};
constexpr Point kHeadUp[] = {{5.2f, 8.6f}, {10.0f, 3.8f}, {14.8f, 8.6f}};
constexpr Point kHeadDown[] = {{5.2f, 11.4f}, {10.0f, 16.2f}, {14.8f, 11.4f}};
constexpr Point kHeadUpRight[] = {{8.2f, 4.8f}, {15.2f, 4.8f}, {15.2f, 11.8f}};
constexpr Point kHeadDownLeft[] = {{11.8f, 15.2f}, {4.8f, 15.2f}, {4.8f, 8.2f}};
constexpr Point kTurnRight[] = {{4.5f, 4.0f}, {4.5f, 11.5f}, {15.8f, 11.5f}};
constexpr Point kTurnRightHead[] = {{12.0f, 7.8f}, {15.8f, 11.5f}, {12.0f, 15.2f}};
constexpr Point kTurnBack[] = {{15.5f, 16.0f}, {15.5f, 8.5f}, {4.2f, 8.5f}};
constexpr Point kTurnBackHead[] = {{8.0f, 4.8f}, {4.2f, 8.5f}, {8.0f, 12.2f}};
// The outline breaks off around the top right corner, from (9.2, 4.6) to (15.4, 10.8), to leave
// room for the arrow that passes through it.
constexpr Point kOutsideBox[] = {{9.2f, 4.6f}, {3.6f, 4.6f}, {3.6f, 16.4f}, {15.4f, 16.4f}, {15.4f, 10.8f}};
constexpr Point kOutsideHead[] = {{11.8f, 3.4f}, {16.6f, 3.4f}, {16.6f, 8.2f}};
// Ordered left, right, up, down. The tips at 3 and 17 are the ends of the cross drawn for id 20.
constexpr Point kMoveHeads[4][3] = {{{5.2f, 7.8f}, {3.0f, 10.0f}, {5.2f, 12.2f}},
                                    {{14.8f, 7.8f}, {17.0f, 10.0f}, {14.8f, 12.2f}},
                                    {{7.8f, 5.2f}, {10.0f, 3.0f}, {12.2f, 5.2f}},
                                    {{7.8f, 14.8f}, {10.0f, 17.0f}, {12.2f, 14.8f}}};
// The second elbow is the first turned half round the centre: (x, y) becomes (20 - x, 20 - y).
constexpr Point kExpand[2][3] = {{{12.2f, 3.5f}, {16.5f, 3.5f}, {16.5f, 7.8f}},
                                 {{7.8f, 16.5f}, {3.5f, 16.5f}, {3.5f, 12.2f}}};
constexpr Point kCollapse[2][3] = {{{12.2f, 3.6f}, {12.2f, 7.8f}, {16.4f, 7.8f}},
                                   {{7.8f, 16.4f}, {7.8f, 12.2f}, {3.6f, 12.2f}}};
constexpr Point kCorners[4][3] = {{{3.2f, 7.2f}, {3.2f, 3.2f}, {7.2f, 3.2f}},
                                  {{12.8f, 3.2f}, {16.8f, 3.2f}, {16.8f, 7.2f}},
                                  {{16.8f, 12.8f}, {16.8f, 16.8f}, {12.8f, 16.8f}},
                                  {{7.2f, 16.8f}, {3.2f, 16.8f}, {3.2f, 12.8f}}};
// Holds just the part that sticks out behind the front sheet. Both sheets are 10.2 units square
// and 3.4 apart, and the two ends lie on the front sheet's top and right edges.
constexpr Point kBackSheet[] = {{6.6f, 6.6f}, {6.6f, 3.2f}, {16.8f, 3.2f}, {16.8f, 13.4f}, {13.4f, 13.4f}};
constexpr Point kEnterBracket[] = {{11.0f, 3.5f}, {16.2f, 3.5f}, {16.2f, 16.5f}, {11.0f, 16.5f}};
constexpr Point kEnterHead[] = {{9.2f, 6.6f}, {12.6f, 10.0f}, {9.2f, 13.4f}};
constexpr Point kLeaveBracket[] = {{9.2f, 3.5f}, {3.8f, 3.5f}, {3.8f, 16.5f}, {9.2f, 16.5f}};
constexpr Point kLeaveHead[] = {{13.4f, 6.6f}, {16.8f, 10.0f}, {13.4f, 13.4f}};
constexpr Point kNeedle[] = {{13.4f, 6.6f}, {11.3f, 11.3f}, {6.6f, 13.4f}, {8.7f, 8.7f}};

// Gives open strokes one common corner rounding. The box of id 17 goes round this helper to use
// 1.6 instead.
void open(const IconCanvas& c, std::span<const Point> points) { icon_open_polyline(c, points, kIconCorner); }

// A line and its arrowhead.
void arrow(const IconCanvas& c, Point from, Point to, std::span<const Point> head) {
    icon_round_line(c, from.x, from.y, to.x, to.y);
    open(c, head);
}

// Draws a dot at every pairing of xs and ys, so a one-element span gives a single row or column:
// three xs and one y make 3 dots, two xs and three ys make 6.
void dots(const IconCanvas& c, std::span<const float> xs, std::span<const float> ys, float radius) {
    for (const float x : xs) {
        for (const float y : ys) {
            icon_dot(c, x, y, radius);
        }
    }
}

}  // namespace

// Returns false without drawing for an id above 29, and true after drawing. The last id is handled
// by default, so a new icon needs both a higher bound and its own case; with the bound alone
// raised, id 30 would come out as the compass.
bool draw_icon_family_b(IconId id, const IconCanvas& c) {
    if (id > 29) {
        return false;
    }
    constexpr float kThree[] = {5.0f, 10.0f, 15.0f};
    constexpr float kCentre[] = {10.0f};
    constexpr float kTwo[] = {7.6f, 12.4f};
    switch (id) {
        case 0:  // home
            open(c, kRoof);
            open(c, kHouse);
            break;
        case 1:  // search
            icon_ring(c, 8.6f, 8.6f, 5.1f);
            // The rim at 45 degrees lies at 8.6 + 5.1 * 0.707 = 12.2, so the handle starts just
            // outside the ring.
            icon_round_line(c, 12.3f, 12.3f, 17.0f, 17.0f);
            break;
        case 2:
            open(c, kChevronLeft);
            break;
        case 3:
            open(c, kChevronRight);
            break;
        case 4:
            open(c, kChevronUp);
            break;
        case 5:
            open(c, kChevronDown);
            break;
        case 6:
            open(c, kDoubleLeft[0]);
            open(c, kDoubleLeft[1]);
            break;
        case 7:
            open(c, kDoubleRight[0]);
            open(c, kDoubleRight[1]);
            break;
        case 8:  // up and down
            open(c, kUpAndDown[0]);
            open(c, kUpAndDown[1]);
            break;
        case 9:
            arrow(c, {16.5f, 10.0f}, {3.8f, 10.0f}, kHeadLeft);
            break;
        case 10:
            arrow(c, {3.5f, 10.0f}, {16.2f, 10.0f}, kHeadRight);
            break;
        case 11:
            arrow(c, {10.0f, 16.5f}, {10.0f, 3.8f}, kHeadUp);
            break;
        case 12:
            arrow(c, {10.0f, 3.5f}, {10.0f, 16.2f}, kHeadDown);
            break;
        case 13:
            arrow(c, {4.8f, 15.2f}, {15.2f, 4.8f}, kHeadUpRight);
            break;
        case 14:
            arrow(c, {15.2f, 4.8f}, {4.8f, 15.2f}, kHeadDownLeft);
            break;
        case 15:  // turn right
            open(c, kTurnRight);
            open(c, kTurnRightHead);
            break;
        case 16:  // turn back left
            open(c, kTurnBack);
            open(c, kTurnBackHead);
            break;
        case 17:  // open outside
            icon_open_polyline(c, kOutsideBox, 1.6f);
            open(c, kOutsideHead);
            icon_round_line(c, 9.6f, 10.4f, 16.4f, 3.6f);
            break;
        case 18:  // more, in a row
            dots(c, kThree, kCentre, 1.25f);
            break;
        case 19:  // more, in a column
            dots(c, kCentre, kThree, 1.25f);
            break;
        case 20:  // move
            icon_round_line(c, 3.0f, 10.0f, 17.0f, 10.0f);
            icon_round_line(c, 10.0f, 3.0f, 10.0f, 17.0f);
            for (const auto& head : kMoveHeads) {
                open(c, head);
            }
            break;
        case 21:  // grip, two columns
            dots(c, kTwo, kThree, 1.05f);
            break;
        case 22:  // grip, two rows
            dots(c, kThree, kTwo, 1.05f);
            break;
        case 23:  // expand
            open(c, kExpand[0]);
            // The shaft runs outward into the elbow's corner at (16.5, 3.5), which makes the elbow
            // read as an arrowhead.
            icon_round_line(c, 11.5f, 8.5f, 16.5f, 3.5f);
            open(c, kExpand[1]);
            icon_round_line(c, 8.5f, 11.5f, 3.5f, 16.5f);
            break;
        case 24:  // collapse
            open(c, kCollapse[0]);
            // Here the shaft runs inward and ends in the elbow's corner at (12.2, 7.8), the
            // reverse of expand.
            icon_round_line(c, 16.8f, 3.2f, 12.2f, 7.8f);
            open(c, kCollapse[1]);
            icon_round_line(c, 3.2f, 16.8f, 7.8f, 12.2f);
            break;
        case 25:  // frame corners
            for (const auto& corner : kCorners) {
                open(c, corner);
            }
            break;
        case 26:  // copy
            icon_rect_inside(c, 3.2f, 6.6f, 13.4f, 16.8f, 1.5f);
            open(c, kBackSheet);
            break;
        case 27:  // enter
            open(c, kEnterBracket);
            arrow(c, {3.2f, 10.0f}, {12.5f, 10.0f}, kEnterHead);
            break;
        case 28:  // leave
            open(c, kLeaveBracket);
            arrow(c, {7.6f, 10.0f}, {16.8f, 10.0f}, kLeaveHead);
            break;
        default:  // 29: compass
            icon_ring(c, 10.0f, 10.0f, 7.2f);
            icon_closed_polyline(c, kNeedle, kIconPolygonCorner);
            break;
    }
    return true;
}

}  // namespace kavri
