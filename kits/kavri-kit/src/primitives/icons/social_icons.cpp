// Social icons, ids 213..229: bell, tag, hash, sparkle, star, heart, people,
// mail, send, speech, flag, rosette, flame, light bulb.

#include <cmath>

#include "icon_shapes.hpp"

namespace kavri {

namespace {

using namespace detail;

// Draws the social icons by mapping an id to strokes on the same 20-unit grid, with y growing
// downward. Simple shapes go straight from a point table to a polyline helper, while the star,
// flame and bulb build their points at run time in a local vector and then draw it. Shapes used by
// more than one icon, the bell and the person, are functions, so a change to them shows in each
// icon that calls them. The caller learns from the result whether the id belonged here.
constexpr Point kBell[] = {{10.0f, 3.0f}, {13.0f, 4.0f}, {14.5f, 7.0f}, {14.5f, 11.5f}, {16.2f, 14.5f},
                           {3.8f, 14.5f},  {5.5f, 11.5f}, {5.5f, 7.0f},  {7.0f, 4.0f}};
constexpr Point kTag[] = {{3.0f, 3.0f}, {10.0f, 3.0f}, {17.0f, 10.0f}, {10.0f, 17.0f}, {3.0f, 10.0f}};
// Four tips 6.5 units from (9, 9.5) with inner points 1.5 units off on both axes. The shape sits
// left of the middle to leave the upper right corner to the plus.
constexpr Point kSparkle[] = {{9.0f, 3.0f}, {10.5f, 8.0f}, {15.5f, 9.5f}, {10.5f, 11.0f},
                              {9.0f, 16.0f}, {7.5f, 11.0f}, {2.5f, 9.5f}, {7.5f, 8.0f}};
// Starts at the bottom tip, climbs the left side to the notch at (10, 6) and comes down the right
// side as its mirror image.
constexpr Point kHeart[] = {{10.0f, 16.5f}, {3.8f, 10.5f}, {3.0f, 7.5f},  {3.8f, 5.0f},  {6.5f, 3.8f}, {8.6f, 4.5f},
                            {10.0f, 6.0f},  {11.4f, 4.5f}, {13.5f, 3.8f}, {16.2f, 5.0f}, {17.0f, 7.5f}, {16.2f, 10.5f}};
constexpr Point kEnvelopeFlap[] = {{3.2f, 5.5f}, {10.0f, 11.0f}, {16.8f, 5.5f}};
constexpr Point kPlane[] = {{17.5f, 2.5f}, {2.5f, 9.0f}, {8.5f, 11.5f}, {11.0f, 17.5f}};
constexpr Point kBubble[] = {{4.5f, 3.5f},  {15.5f, 3.5f}, {17.5f, 5.5f}, {17.5f, 11.5f}, {15.5f, 13.5f}, {9.0f, 13.5f},
                             {5.0f, 17.0f}, {5.5f, 13.5f}, {4.5f, 13.5f}, {2.5f, 11.5f},  {2.5f, 5.5f}};
constexpr Point kFlag[] = {{4.5f, 3.5f}, {15.5f, 3.5f}, {13.0f, 7.25f}, {15.5f, 11.0f}, {4.5f, 11.0f}};
constexpr Point kRibbons[] = {{7.2f, 12.3f}, {6.0f, 17.5f}, {10.0f, 15.5f}, {14.0f, 17.5f}, {12.8f, 12.3f}};

void bell(const IconCanvas& c) {
    icon_closed_polyline(c, kBell, 1.2f);
    // The clapper: angles from 0.3 to pi - 0.3 have a positive sine, which is downward here, so
    // the arc hangs below the rim and reaches y = 16.8.
    icon_arc(c, 10.0f, 14.8f, 2.0f, 0.3f, kIconPi - 0.3f, 8);
}

// The head is centred at y = 6.5 and the shoulders are the upper half of a circle centred at y =
// 17.5. They stay apart as long as the two radii add up to less than 11; for id 220, 3.3 + 6
// leaves a gap of 1.7.
void person(const IconCanvas& c, float x, float head_r, float shoulders_r) {
    icon_ring(c, x, 6.5f, head_r);
    icon_arc(c, x, 17.5f, shoulders_r, kIconPi, 2.0f * kIconPi, 12);
}

// A five-pointed star of ten points alternating between two radii.
void star(const IconCanvas& c) {
    std::vector<Point> points;
    for (int i = 0; i < 10; ++i) {
        // Starting at -pi/2 puts the first tip straight up, at (10, 3). The lower tips reach y =
        // 16.7, so the centre at 10.6 rather than 10 balances the star vertically.
        const float a = -kIconPi / 2.0f + kIconPi * static_cast<float>(i) / 5.0f;
        const float r = i % 2 == 0 ? 7.6f : 3.3f;
        points.push_back({10.0f + r * std::cos(a), 10.6f + r * std::sin(a)});
    }
    icon_closed_polyline(c, points, 0.5f);
}

// A flame: a round base rising to a tip, with a small inner flame.
void flame(const IconCanvas& c) {
    std::vector<Point> outer;
    // The arc runs from the right side through the bottom to the left side, so the points added
    // next must go up the left flank, over the tip and down the right. Another order would make
    // the outline cross itself.
    append_arc_points(outer, 10.0f, 12.0f, 5.0f, -0.4f, kIconPi + 0.4f, 14);
    outer.push_back({6.5f, 7.5f});
    outer.push_back({10.0f, 2.5f});
    outer.push_back({13.5f, 7.0f});
    icon_closed_polyline(c, outer, 0.8f);
    std::vector<Point> inner;
    append_arc_points(inner, 10.0f, 13.8f, 2.0f, -0.5f, kIconPi + 0.5f, 10);
    inner.push_back({10.0f, 10.2f});
    icon_closed_polyline(c, inner, 0.4f);
}

// A bulb around a circle, its neck and the screw base.
void light_bulb(const IconCanvas& c) {
    std::vector<Point> points{{7.8f, 14.0f}};
    // Sweeps about 283 degrees from lower left over the top to lower right. The start 2.24 is
    // close to pi - 0.9, which mirrors the end, and the neck points before and after the arc join
    // onto it.
    append_arc_points(points, 10.0f, 8.0f, 5.3f, 2.24f, 2.0f * kIconPi + 0.9f, 18);
    points.push_back({12.2f, 14.0f});
    icon_open_polyline(c, points, 0.6f);
    icon_round_line(c, 7.8f, 14.0f, 12.2f, 14.0f);
    icon_round_line(c, 8.3f, 16.5f, 11.7f, 16.5f);
}

}  // namespace

// Ids outside 213 to 229 return false with nothing drawn. Id 229 falls to default, so widening the
// range without adding a case would draw the bulb for the new id.
bool draw_social_icons(IconId id, const IconCanvas& c) {
    if (id < 213 || id > 229) {
        return false;
    }
    switch (id) {
        case 213:  // bell
            bell(c);
            break;
        case 214:  // bell off
            bell(c);
            icon_round_line(c, 3.0f, 3.0f, 17.0f, 17.0f);
            break;
        case 215:  // price tag
            icon_closed_polyline(c, kTag, 0.9f);
            icon_ring(c, 7.0f, 7.0f, 1.3f);
            break;
        case 216:  // hash
            icon_round_line(c, 8.0f, 3.5f, 6.5f, 16.5f);
            icon_round_line(c, 13.5f, 3.5f, 12.0f, 16.5f);
            icon_round_line(c, 4.0f, 7.5f, 16.5f, 7.5f);
            icon_round_line(c, 3.5f, 12.5f, 16.0f, 12.5f);
            break;
        case 217:  // sparkle with a plus
            icon_closed_polyline(c, kSparkle, 0.3f);
            icon_round_line(c, 15.5f, 2.5f, 15.5f, 5.5f);
            icon_round_line(c, 14.0f, 4.0f, 17.0f, 4.0f);
            break;
        case 218:  // star
            star(c);
            break;
        case 219:  // heart
            icon_closed_polyline(c, kHeart, 1.0f);
            break;
        case 220:  // person
            person(c, 10.0f, 3.3f, 6.0f);
            break;
        case 221:  // two persons
            person(c, 7.5f, 2.8f, 5.0f);
            icon_ring(c, 13.8f, 6.8f, 2.4f);
            // Just the right shoulder of the second person, from near the top of the circle to its
            // right end, as if the rest were behind the first person.
            icon_arc(c, 13.8f, 17.0f, 3.8f, -1.4f, 0.0f, 8);
            break;
        case 222:  // add person
            person(c, 8.0f, 3.2f, 5.5f);
            icon_round_line(c, 15.0f, 5.5f, 15.0f, 10.5f);
            icon_round_line(c, 12.5f, 8.0f, 17.5f, 8.0f);
            break;
        case 223:  // envelope
            icon_rect_centered(c, 2.5f, 4.5f, 17.5f, 15.5f, 1.8f);
            icon_open_polyline(c, kEnvelopeFlap, 0.8f);
            break;
        case 224:  // send
            icon_closed_polyline(c, kPlane, 0.5f);
            // The fold, from the inner corner of the outline to the nose.
            icon_round_line(c, 8.5f, 11.5f, 17.5f, 2.5f);
            break;
        case 225:  // speech bubble
            icon_closed_polyline(c, kBubble, 0.9f);
            break;
        case 226:  // flag
            icon_round_line(c, 4.5f, 2.5f, 4.5f, 17.5f);
            icon_closed_polyline(c, kFlag, 0.5f);
            break;
        case 227:  // rosette
            icon_ring(c, 10.0f, 8.0f, 5.0f);
            icon_ring(c, 10.0f, 8.0f, 2.0f);
            icon_open_polyline(c, kRibbons, 0.6f);
            break;
        case 228:  // flame
            flame(c);
            break;
        default:  // 229: light bulb
            light_bulb(c);
            break;
    }
    return true;
}

}  // namespace kavri
