// Status icons, ids 131..152: check, information, warning, error, visibility,
// locks, circled signs, shields, key, fingerprint, seal, busy, hourglass.

#include <cmath>

#include "icon_shapes.hpp"

namespace kavri {

namespace {

using namespace detail;

// Draws the status icons by mapping an id to a few strokes on the 20-unit grid centred on (10,
// 10), with y growing downward. Most cases lay a sign over a shared base such as the circle,
// shield, eye or padlock body, so editing a base changes the whole group built on it. The seal and
// the question mark compute their points first and pass them on as one polyline. No state outlives
// a call, and the result says whether the id was in range.
constexpr Point kCheck[] = {{4.0f, 10.2f}, {8.0f, 14.2f}, {16.0f, 6.0f}};
constexpr Point kWarning[] = {{10.0f, 2.9f}, {17.5f, 16.3f}, {2.5f, 16.3f}};
// Used inside both the circle and the seal. Its farthest point is 4 units from the centre, well
// within the seal's inner radius of 6.1.
constexpr Point kCircledCheck[] = {{6.6f, 10.2f}, {9.0f, 12.6f}, {13.4f, 7.9f}};
constexpr Point kShield[] = {{10.0f, 2.5f}, {16.5f, 5.0f}, {16.5f, 10.0f}, {10.0f, 17.5f}, {3.5f, 10.0f}, {3.5f, 5.0f}};
constexpr Point kShieldCheck[] = {{7.0f, 10.0f}, {9.2f, 12.2f}, {13.0f, 8.2f}};
// Starts at the top left but ends at the bottom right. It crosses its mirror image at (10, 10),
// and the crossing forms the waist.
constexpr Point kHourglassLeft[] = {{6.0f, 3.0f}, {6.0f, 6.0f}, {10.0f, 10.0f}, {14.0f, 14.0f}, {14.0f, 17.0f}};
constexpr Point kHourglassRight[] = {{14.0f, 3.0f}, {14.0f, 6.0f}, {10.0f, 10.0f}, {6.0f, 14.0f}, {6.0f, 17.0f}};

void circle(const IconCanvas& c) { icon_ring(c, 10.0f, 10.0f, 7.2f); }

// The eye's outline: two lids meeting at the corners, and the iris.
void eye(const IconCanvas& c) {
    // Both lids share their end points, and their control points lie 5.5 units above and below the
    // middle line, so the outline is symmetrical.
    icon_cubic(c, {2.5f, 10.0f}, {6.0f, 4.5f}, {14.0f, 4.5f}, {17.5f, 10.0f}, 12);
    icon_cubic(c, {2.5f, 10.0f}, {6.0f, 15.5f}, {14.0f, 15.5f}, {17.5f, 10.0f}, 12);
    icon_ring(c, 10.0f, 10.0f, 2.6f);
}

// Leaves the shackle to the caller, whose legs have to end at y = 9, the top edge of this body.
void padlock_body(const IconCanvas& c) {
    icon_rect_centered(c, 4.0f, 9.0f, 16.0f, 17.5f, 1.8f);
    icon_dot(c, 10.0f, 12.8f, 1.1f);
    icon_round_line(c, 10.0f, 12.8f, 10.0f, 14.8f);
}

void shield(const IconCanvas& c) { icon_closed_polyline(c, kShield, 1.0f); }

// A seal: a scalloped ring of 16 points alternating between two radii.
void seal(const IconCanvas& c) {
    std::vector<Point> points;
    for (int i = 0; i < 16; ++i) {
        // Steps of 22.5 degrees from straight up. The point count must stay even: with 16, the
        // last point is an inner one and joins the first outer one without breaking the
        // alternation.
        const float a = -kIconPi / 2.0f + 2.0f * kIconPi * static_cast<float>(i) / 16.0f;
        const float r = i % 2 == 0 ? 7.4f : 6.1f;
        points.push_back({10.0f + r * std::cos(a), 10.0f + r * std::sin(a)});
    }
    icon_closed_polyline(c, points, 0.4f);
}

}  // namespace

// Returns false and draws nothing outside 131 to 152. The default case stands for 152, so an id
// added to the range needs its own case or it shows the hourglass.
bool draw_status_icons(IconId id, const IconCanvas& c) {
    if (id < 131 || id > 152) {
        return false;
    }
    switch (id) {
        case 131:  // check mark
            icon_open_polyline(c, kCheck, kIconCorner);
            break;
        case 132:  // information
            circle(c);
            icon_dot(c, 10.0f, 6.6f, 0.9f);
            icon_round_line(c, 10.0f, 9.4f, 10.0f, 14.0f);
            break;
        case 133:  // warning
            icon_closed_polyline(c, kWarning, 1.45f);
            icon_round_line(c, 10.0f, 8.2f, 10.0f, 12.1f);
            icon_dot(c, 10.0f, 14.3f, 0.85f);
            break;
        case 134:  // error
            circle(c);
            icon_round_line(c, 10.0f, 6.2f, 10.0f, 11.2f);
            icon_dot(c, 10.0f, 13.8f, 0.9f);
            break;
        case 135:  // show
            eye(c);
            break;
        case 136:  // hide
            eye(c);
            icon_round_line(c, 3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case 137:  // locked
            // The shackle's half circle ends at x = 10 - 3.2 = 6.8 and 10 + 3.2 = 13.2, where the
            // two legs take over.
            icon_arc(c, 10.0f, 6.2f, 3.2f, kIconPi, 2.0f * kIconPi, 10);
            icon_round_line(c, 6.8f, 6.2f, 6.8f, 9.0f);
            icon_round_line(c, 13.2f, 6.2f, 13.2f, 9.0f);
            padlock_body(c);
            break;
        case 138:  // unlocked
            // Raised by 0.5 and given a right leg alone, so the left end hangs free above the
            // body.
            icon_arc(c, 10.0f, 5.7f, 3.2f, kIconPi, 2.0f * kIconPi, 10);
            icon_round_line(c, 13.2f, 5.7f, 13.2f, 9.0f);
            padlock_body(c);
            break;
        case 139:  // circled check
            circle(c);
            icon_open_polyline(c, kCircledCheck, kIconCorner);
            break;
        case 140:  // circled cross
            circle(c);
            icon_round_line(c, 7.4f, 7.4f, 12.6f, 12.6f);
            icon_round_line(c, 12.6f, 7.4f, 7.4f, 12.6f);
            break;
        // The braces limit the scope of hook; without them the later case labels would jump past
        // its initialisation, which C++ rejects.
        case 141: {  // circled question mark
            circle(c);
            std::vector<Point> hook;
            // Runs from the left over the top and 0.7 radians past the right side, to about (11.8,
            // 9.8), before the added point leads the stroke back to the middle.
            append_arc_points(hook, 10.0f, 8.3f, 2.4f, kIconPi, 2.0f * kIconPi + 0.7f, 10);
            hook.push_back({10.0f, 11.6f});
            icon_open_polyline(c, hook, kIconCorner);
            icon_dot(c, 10.0f, 14.2f, 0.85f);
            break;
        }
        case 142:  // circled minus
            circle(c);
            icon_round_line(c, 6.5f, 10.0f, 13.5f, 10.0f);
            break;
        case 143:  // circled plus
            circle(c);
            icon_round_line(c, 6.5f, 10.0f, 13.5f, 10.0f);
            icon_round_line(c, 10.0f, 6.5f, 10.0f, 13.5f);
            break;
        case 144:  // blocked
            circle(c);
            // The ends lie on the circle: 10 - 7.2 * 0.707 = 4.9.
            icon_round_line(c, 4.9f, 4.9f, 15.1f, 15.1f);
            break;
        case 145:  // shield
            shield(c);
            break;
        case 146:  // shield with check
            shield(c);
            icon_open_polyline(c, kShieldCheck, kIconCorner);
            break;
        case 147:  // shield with exclamation mark
            shield(c);
            icon_round_line(c, 10.0f, 6.5f, 10.0f, 10.8f);
            icon_dot(c, 10.0f, 13.4f, 0.85f);
            break;
        case 148:  // key
            icon_ring(c, 7.0f, 13.0f, 3.5f);
            // The shaft starts on the ring's rim and follows x + y = 20. Both teeth begin on that
            // line, at (14, 6) and (12, 8), so moving the shaft means moving them too.
            icon_round_line(c, 9.5f, 10.5f, 16.5f, 3.5f);
            icon_round_line(c, 14.0f, 6.0f, 16.0f, 8.0f);
            icon_round_line(c, 12.0f, 8.0f, 13.5f, 9.5f);
            break;
        case 149:  // fingerprint
            // Three arcs round one centre, 2.3 units apart, that sweep further the smaller they
            // get: about 2.4, 3.9 and 4.7 radians.
            icon_arc(c, 10.0f, 11.0f, 6.5f, kIconPi + 0.5f, 2.0f * kIconPi - 0.2f, 12);
            icon_arc(c, 10.0f, 11.0f, 4.2f, kIconPi - 0.2f, 2.0f * kIconPi + 0.6f, 12);
            icon_arc(c, 10.0f, 11.0f, 1.9f, kIconPi - 0.6f, 2.0f * kIconPi + 1.0f, 10);
            icon_round_line(c, 10.0f, 11.0f, 10.0f, 16.5f);
            break;
        case 150:  // verified
            seal(c);
            icon_open_polyline(c, kCircledCheck, kIconCorner);
            break;
        case 151:  // busy
            for (int k = 0; k < 8; ++k) {
                // Eight equal spokes 45 degrees apart, from radius 4 to 7.2; k = 0 gives the line
                // from (14, 10) to (17.2, 10).
                const float a = kIconPi * static_cast<float>(k) / 4.0f;
                const float x = std::cos(a);
                const float y = std::sin(a);
                icon_round_line(c, 10.0f + 4.0f * x, 10.0f + 4.0f * y, 10.0f + 7.2f * x, 10.0f + 7.2f * y);
            }
            break;
        default:  // 152: hourglass
            icon_round_line(c, 4.5f, 3.0f, 15.5f, 3.0f);
            icon_round_line(c, 4.5f, 17.0f, 15.5f, 17.0f);
            icon_open_polyline(c, kHourglassLeft, 1.0f);
            icon_open_polyline(c, kHourglassRight, 1.0f);
            break;
    }
    return true;
}

}  // namespace kavri
