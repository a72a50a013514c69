// Technical icons, ids 153..176: command key, terminal, code, brackets, bug,
// hardware, storage, connectivity and version-control branches.

#include <cmath>
#include <utility>

#include "icon_shapes.hpp"

namespace kavri {

namespace {

using namespace detail;

// Draws the technical icons by mapping an id to strokes, rings, boxes and filled shapes on the
// 20-unit grid centred on (10, 10), with y growing downward. Outlines with fixed corners come from
// the point tables, while repeated parts such as pins, contacts and legs come from small loops.
// Links and curves end on the edges of the boxes or rings they join, so their coordinates depend
// on those sizes. The three-circle icon computes its centres first and passes them to
// linked_rings. Nothing carries over between calls, and the result tells whether the id was in
// range.
constexpr Point kPrompt[] = {{5.5f, 7.5f}, {8.5f, 10.0f}, {5.5f, 12.5f}};
constexpr Point kAngleLeft[] = {{6.0f, 6.0f}, {2.5f, 10.0f}, {6.0f, 14.0f}};
constexpr Point kAngleRight[] = {{14.0f, 6.0f}, {17.5f, 10.0f}, {14.0f, 14.0f}};
// Top to bottom with the point of the brace at (4, 10). The right brace is the mirror image, each
// x replaced by 20 - x.
constexpr Point kBraceLeft[] = {{8.0f, 3.0f}, {6.5f, 3.0f}, {5.5f, 4.0f}, {5.5f, 8.5f}, {4.0f, 10.0f},
                                {5.5f, 11.5f}, {5.5f, 16.0f}, {6.5f, 17.0f}, {8.0f, 17.0f}};
constexpr Point kBraceRight[] = {{12.0f, 3.0f}, {13.5f, 3.0f}, {14.5f, 4.0f}, {14.5f, 8.5f}, {16.0f, 10.0f},
                                 {14.5f, 11.5f}, {14.5f, 16.0f}, {13.5f, 17.0f}, {12.0f, 17.0f}};
constexpr Point kBracketLeft[] = {{7.5f, 3.0f}, {4.5f, 3.0f}, {4.5f, 17.0f}, {7.5f, 17.0f}};
constexpr Point kBracketRight[] = {{12.5f, 3.0f}, {15.5f, 3.0f}, {15.5f, 17.0f}, {12.5f, 17.0f}};
constexpr Point kUsbHead[] = {{8.3f, 5.5f}, {10.0f, 3.5f}, {11.7f, 5.5f}};
// Both side branches start on the trunk at x = 10, at different heights, and end at the dot or
// square that the switch draws on top.
constexpr Point kUsbLeft[] = {{10.0f, 12.5f}, {6.0f, 9.5f}, {6.0f, 7.8f}};
constexpr Point kUsbRight[] = {{10.0f, 10.5f}, {14.0f, 8.0f}, {14.0f, 7.0f}};
// The ends touch the middle of the two lower boxes' top edges, and the crossbar at y = 10 meets
// the stem from the upper box.
constexpr Point kHierarchyLinks[] = {{5.0f, 13.5f}, {5.0f, 10.0f}, {15.0f, 10.0f}, {15.0f, 13.5f}};

void wireless(const IconCanvas& c) {
    for (const float r : {3.4f, 6.8f, 10.2f}) {
        // The angle -pi/2 points straight up, so each arc spreads 0.8 radians to both sides of it.
        // The radii grow by 3.4, and the largest arc reaches y = 5.3.
        icon_arc(c, 10.0f, 15.5f, r, -kIconPi / 2.0f - 0.8f, -kIconPi / 2.0f + 0.8f, 10);
    }
    icon_dot(c, 10.0f, 15.5f, 1.2f);
}

// Rings joined by straight links that stop short of each ring.
void linked_rings(const IconCanvas& c, std::span<const Point> centres, float radius) {
    for (const Point p : centres) {
        icon_ring(c, p.x, p.y, radius);
    }
    // The distance from a centre to the start of its link: 0.6 units beyond the rim. Neighbouring
    // centres must be more than twice this apart, or the link would run backwards.
    const float gap = radius + 0.6f;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const Point a = centres[i];
        // The modulo joins the last ring to the first and closes the loop. An empty span never
        // gets here, as the loop body doesn't run.
        const Point b = centres[(i + 1) % centres.size()];
        const float d = std::hypot(b.x - a.x, b.y - a.y);
        // The unit vector from a to b. The division needs two different centres, so the span must
        // not hold a single ring or the same centre twice in a row.
        const float ux = (b.x - a.x) / d;
        const float uy = (b.y - a.y) / d;
        icon_round_line(c, a.x + ux * gap, a.y + uy * gap, b.x - ux * gap, b.y - uy * gap);
    }
}

}  // namespace

// Returns false and draws nothing outside 153 to 176. The default case is 176, so an id added to
// the range without its own case would show the three linked circles.
bool draw_tech_icons(IconId id, const IconCanvas& c) {
    if (id < 153 || id > 176) {
        return false;
    }
    switch (id) {
        case 153:  // command key
            for (const Point p : {Point{5.8f, 5.8f}, Point{14.2f, 5.8f}, Point{5.8f, 14.2f}, Point{14.2f, 14.2f}}) {
                icon_ring(c, p.x, p.y, 2.3f);
            }
            // The four lines touch the inner sides of the rings, at 5.8 + 2.3 = 8.1 and 14.2 - 2.3
            // = 11.9, and run from one ring's centre height to the other's. Changing the ring
            // radius means moving them.
            icon_round_line(c, 8.1f, 5.8f, 8.1f, 14.2f);
            icon_round_line(c, 11.9f, 5.8f, 11.9f, 14.2f);
            icon_round_line(c, 5.8f, 8.1f, 14.2f, 8.1f);
            icon_round_line(c, 5.8f, 11.9f, 14.2f, 11.9f);
            break;
        case 154:  // terminal
            icon_rect_centered(c, 2.5f, 3.5f, 17.5f, 16.5f, 2.0f);
            icon_open_polyline(c, kPrompt, kIconCorner);
            icon_round_line(c, 10.0f, 13.0f, 14.5f, 13.0f);
            break;
        case 155:  // code
            icon_open_polyline(c, kAngleLeft, kIconCorner);
            icon_open_polyline(c, kAngleRight, kIconCorner);
            icon_round_line(c, 11.5f, 4.5f, 8.5f, 15.5f);
            break;
        case 156:  // braces
            icon_open_polyline(c, kBraceLeft, 0.8f);
            icon_open_polyline(c, kBraceRight, 0.8f);
            break;
        case 157:  // brackets
            icon_open_polyline(c, kBracketLeft, 0.6f);
            icon_open_polyline(c, kBracketRight, 0.6f);
            break;
        case 158:  // bug
            icon_ellipse(c, 10.0f, 11.5f, 4.0f, 5.5f, 20);
            icon_arc(c, 10.0f, 6.5f, 2.3f, kIconPi, 2.0f * kIconPi, 8);
            icon_round_line(c, 10.0f, 8.5f, 10.0f, 16.5f);
            // Pairs of the height at the body and at the foot: the front legs rise, the middle
            // ones stay level and the rear ones drop. The body is widest at x = 6 and 14, where
            // the legs start.
            for (const auto& [from, to] : {std::pair{9.5f, 8.0f}, std::pair{12.0f, 12.0f}, std::pair{14.5f, 16.0f}}) {
                icon_round_line(c, 6.0f, from, 3.0f, to);
                icon_round_line(c, 14.0f, from, 17.0f, to);
            }
            break;
        case 159:  // processor
            icon_rect_centered(c, 5.0f, 5.0f, 15.0f, 15.0f, 1.8f);
            icon_rect_centered(c, 8.0f, 8.0f, 12.0f, 12.0f, 0.6f);
            // One value of p serves four sides, as x for the top and bottom pins and as y for the
            // left and right ones, which gives 12 pins. They stop 0.5 short of the case.
            for (const float p : {8.0f, 10.0f, 12.0f}) {
                icon_round_line(c, p, 2.5f, p, 4.5f);
                icon_round_line(c, p, 15.5f, p, 17.5f);
                icon_round_line(c, 2.5f, p, 4.5f, p);
                icon_round_line(c, 15.5f, p, 17.5f, p);
            }
            break;
        case 160:  // memory module
            icon_rect_centered(c, 2.5f, 5.0f, 17.5f, 13.0f, 1.2f);
            icon_rect_centered(c, 5.0f, 7.5f, 8.0f, 10.5f, 0.4f);
            icon_rect_centered(c, 12.0f, 7.5f, 15.0f, 10.5f, 0.4f);
            for (int i = 0; i < 6; ++i) {
                // Six contacts from 4.5 to 4.5 + 5 * 2.2 = 15.5, centred under the board.
                const float x = 4.5f + 2.2f * static_cast<float>(i);
                icon_round_line(c, x, 13.5f, x, 15.5f);
            }
            break;
        case 161:  // disk drive
            icon_rect_centered(c, 2.5f, 6.0f, 17.5f, 14.0f, 2.0f);
            icon_dot(c, 14.5f, 10.0f, 0.9f);
            icon_round_line(c, 5.5f, 10.0f, 10.0f, 10.0f);
            break;
        case 162:  // database
            icon_ellipse(c, 10.0f, 5.0f, 6.5f, 2.3f, 24);
            icon_round_line(c, 3.5f, 5.0f, 3.5f, 15.0f);
            icon_round_line(c, 16.5f, 5.0f, 16.5f, 15.0f);
            // Angles from 0 to pi give the lower half of the ellipse, which is the visible front
            // edge of a disc. The top one is drawn whole.
            icon_ellipse_arc(c, 10.0f, 10.0f, 6.5f, 2.3f, 0.0f, kIconPi, 12);
            icon_ellipse_arc(c, 10.0f, 15.0f, 6.5f, 2.3f, 0.0f, kIconPi, 12);
            break;
        case 163:  // servers
            icon_rect_centered(c, 3.0f, 3.0f, 17.0f, 9.3f, 1.5f);
            icon_rect_centered(c, 3.0f, 10.7f, 17.0f, 17.0f, 1.5f);
            // Both dots sit at the middle height of their box, for example (3 + 9.3) / 2 = 6.15.
            icon_dot(c, 6.0f, 6.15f, 0.9f);
            icon_dot(c, 6.0f, 13.85f, 0.9f);
            icon_round_line(c, 10.0f, 6.15f, 14.0f, 6.15f);
            icon_round_line(c, 10.0f, 13.85f, 14.0f, 13.85f);
            break;
        case 164:  // universal serial bus
            icon_round_line(c, 10.0f, 4.0f, 10.0f, 15.0f);
            icon_open_polyline(c, kUsbHead, kIconCorner);
            icon_open_polyline(c, kUsbLeft, kIconCorner);
            icon_dot(c, 6.0f, 6.9f, 1.1f);
            icon_open_polyline(c, kUsbRight, kIconCorner);
            icon_rect_filled(c, 13.0f, 5.0f, 15.0f, 7.0f, 0.2f);
            icon_dot(c, 10.0f, 16.0f, 1.6f);
            break;
        case 165:  // power plug
            icon_round_line(c, 7.5f, 2.5f, 7.5f, 6.5f);
            icon_round_line(c, 12.5f, 2.5f, 12.5f, 6.5f);
            icon_round_line(c, 4.5f, 6.5f, 15.5f, 6.5f);
            // The lower half circle joins the two short sides at y = 9 and reaches down to 14.5,
            // where the cord begins.
            icon_arc(c, 10.0f, 9.0f, 5.5f, 0.0f, kIconPi, 12);
            icon_round_line(c, 4.5f, 6.5f, 4.5f, 9.0f);
            icon_round_line(c, 15.5f, 6.5f, 15.5f, 9.0f);
            icon_round_line(c, 10.0f, 14.5f, 10.0f, 17.5f);
            break;
        case 166:  // route
            icon_rect_centered(c, 2.5f, 2.5f, 7.0f, 7.0f, 1.2f);
            icon_rect_centered(c, 13.0f, 13.0f, 17.5f, 17.5f, 1.2f);
            // Leaves the first box at the middle of its right side and enters the second at the
            // middle of its left side. The control points overshoot past each other, to x = 16 and
            // x = 4, which bends the curve into an S.
            icon_cubic(c, {7.0f, 4.75f}, {16.0f, 4.75f}, {4.0f, 15.25f}, {13.0f, 15.25f}, 14);
            break;
        case 167:  // wireless
            wireless(c);
            break;
        case 168:  // wireless off
            wireless(c);
            icon_round_line(c, 3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case 169:  // broadcast
            icon_dot(c, 10.0f, 10.0f, 1.5f);
            for (const float r : {4.0f, 7.0f}) {
                icon_arc(c, 10.0f, 10.0f, r, -0.8f, 0.8f, 8);
                // The same arcs centred on pi, so they open to the left; the space above and below
                // the dot stays empty.
                icon_arc(c, 10.0f, 10.0f, r, kIconPi - 0.8f, kIconPi + 0.8f, 8);
            }
            break;
        case 170:  // hierarchy
            icon_rect_centered(c, 7.5f, 2.5f, 12.5f, 6.5f, 1.0f);
            icon_rect_centered(c, 2.5f, 13.5f, 7.5f, 17.5f, 1.0f);
            icon_rect_centered(c, 12.5f, 13.5f, 17.5f, 17.5f, 1.0f);
            icon_round_line(c, 10.0f, 6.5f, 10.0f, 10.0f);
            icon_open_polyline(c, kHierarchyLinks, 0.6f);
            break;
        case 171:  // branch
            icon_ring(c, 5.5f, 4.5f, 1.8f);
            icon_ring(c, 5.5f, 15.5f, 1.8f);
            icon_ring(c, 14.5f, 6.5f, 1.8f);
            icon_round_line(c, 5.5f, 6.3f, 5.5f, 13.7f);
            // Starts under the right ring, at 6.5 + 1.8 = 8.3, and ends where the trunk meets the
            // lower ring, at 15.5 - 1.8 = 13.7.
            icon_cubic(c, {14.5f, 8.3f}, {14.5f, 12.0f}, {5.5f, 10.0f}, {5.5f, 13.7f}, 10);
            break;
        case 172:  // commit
            icon_ring(c, 10.0f, 10.0f, 3.0f);
            icon_round_line(c, 2.5f, 10.0f, 7.0f, 10.0f);
            icon_round_line(c, 13.0f, 10.0f, 17.5f, 10.0f);
            break;
        case 173:  // merge
            icon_ring(c, 5.0f, 4.5f, 1.8f);
            icon_ring(c, 15.0f, 4.5f, 1.8f);
            icon_ring(c, 10.0f, 15.5f, 1.8f);
            // This curve and its mirror image end at the same point, the top of the lower ring.
            icon_cubic(c, {5.0f, 6.3f}, {5.0f, 10.0f}, {10.0f, 9.5f}, {10.0f, 13.7f}, 10);
            icon_cubic(c, {15.0f, 6.3f}, {15.0f, 10.0f}, {10.0f, 9.5f}, {10.0f, 13.7f}, 10);
            break;
        case 174:  // binary digits
            // Zero and one above, one and zero below. The strokes of the ones are 5.8 units tall,
            // twice the ellipse's half height of 2.9, so the digits line up.
            icon_ellipse(c, 6.0f, 6.0f, 2.0f, 2.9f, 16);
            icon_round_line(c, 14.0f, 3.1f, 14.0f, 8.9f);
            icon_round_line(c, 12.7f, 4.2f, 14.0f, 3.1f);
            icon_round_line(c, 6.0f, 11.1f, 6.0f, 16.9f);
            icon_round_line(c, 4.7f, 12.2f, 6.0f, 11.1f);
            icon_ellipse(c, 14.0f, 14.0f, 2.0f, 2.9f, 16);
            break;
        case 175:  // square code pattern
            icon_rect_centered(c, 2.5f, 2.5f, 8.0f, 8.0f, 1.0f);
            icon_rect_centered(c, 12.0f, 2.5f, 17.5f, 8.0f, 1.0f);
            icon_rect_centered(c, 2.5f, 12.0f, 8.0f, 17.5f, 1.0f);
            // Filled cores centred in the three corner frames; the fourth corner gets four
            // separate squares instead.
            icon_rect_filled(c, 4.5f, 4.5f, 6.0f, 6.0f, 0.2f);
            icon_rect_filled(c, 14.0f, 4.5f, 15.5f, 6.0f, 0.2f);
            icon_rect_filled(c, 4.5f, 14.0f, 6.0f, 15.5f, 0.2f);
            icon_rect_filled(c, 12.0f, 12.0f, 14.0f, 14.0f, 0.3f);
            icon_rect_filled(c, 15.5f, 15.5f, 17.5f, 17.5f, 0.3f);
            icon_rect_filled(c, 12.0f, 15.5f, 14.0f, 17.5f, 0.3f);
            icon_rect_filled(c, 15.5f, 12.0f, 17.5f, 14.0f, 0.3f);
            break;
        default: {  // 176: hook, three linked circles
            std::vector<Point> centres;
            for (int k = 0; k < 3; ++k) {
                const float a = -kIconPi / 2.0f + 2.0f * kIconPi * static_cast<float>(k) / 3.0f;
                // The first centre is straight up, at (10, 5.2), and the other two lie at y =
                // 13.6. Neighbours are 9.7 apart, so with gaps of 3 at both ends each link is 3.7
                // long.
                centres.push_back({10.0f + 5.6f * std::cos(a), 10.8f + 5.6f * std::sin(a)});
            }
            linked_rings(c, centres, 2.4f);
            break;
        }
    }
    return true;
}

}  // namespace kavri
