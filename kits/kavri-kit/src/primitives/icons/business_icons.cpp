// Business icons, ids 177..194 (the eighth family draw_icon asks): pulse,
// trends, charts, gauge, percent, currency, coins, card, receipt, wallet,
// calculator, balance, briefcase, package and bag.

#include <span>
#include <vector>

#include "icon_shapes.hpp"

namespace kavri {

namespace {

using namespace detail;

// Points lie on the 20 by 20 icon grid with y growing downward, so a smaller y is higher on
// screen. The pulse starts and ends at mid height, y = 10.
constexpr Point kPulse[] = {{2.5f, 10.0f}, {6.0f, 10.0f}, {8.2f, 4.2f}, {11.8f, 15.8f}, {14.0f, 10.0f}, {17.5f, 10.0f}};
constexpr Point kTrendUp[] = {{2.8f, 14.4f}, {7.8f, 9.4f}, {11.2f, 12.6f}, {17.0f, 6.2f}};
constexpr Point kTrendUpHead[] = {{12.6f, 6.2f}, {17.0f, 6.2f}, {17.0f, 10.6f}};
constexpr Point kTrendDown[] = {{2.8f, 5.6f}, {7.8f, 10.6f}, {11.2f, 7.4f}, {17.0f, 13.8f}};
constexpr Point kTrendDownHead[] = {{12.6f, 13.8f}, {17.0f, 13.8f}, {17.0f, 9.4f}};
constexpr Point kBarAxes[] = {{3.2f, 3.4f}, {3.2f, 16.6f}, {16.8f, 16.6f}};
constexpr Point kLineAxes[] = {{3.4f, 3.4f}, {3.4f, 16.6f}, {16.8f, 16.6f}};
constexpr Point kChartLine[] = {{5.8f, 13.2f}, {9.0f, 8.8f}, {12.0f, 11.2f}, {16.0f, 5.4f}};
// The lower edge alternates between y = 16.8 and 15.2 to form the torn teeth. The shape is drawn
// closed, so the left side needs no point of its own.
constexpr Point kReceipt[] = {{4.4f, 3.0f},  {15.6f, 3.0f},  {15.6f, 16.8f}, {13.8f, 15.2f}, {11.9f, 16.8f},
                              {10.0f, 15.2f}, {8.1f, 16.8f}, {6.2f, 15.2f},  {4.4f, 16.8f}};
constexpr Point kWalletFlap[] = {{4.2f, 5.4f}, {14.4f, 3.2f}, {15.2f, 5.4f}};
// The order of the points matters: balance takes the middle of a pan from point 1 and the height
// of its bowl from point 0.
constexpr Point kPans[2][3] = {{{2.6f, 11.4f}, {5.0f, 6.0f}, {7.4f, 11.4f}},
                               {{12.6f, 11.4f}, {15.0f, 6.0f}, {17.4f, 11.4f}}};
constexpr Point kBriefcaseHandle[] = {{7.2f, 6.4f}, {7.2f, 3.8f}, {12.8f, 3.8f}, {12.8f, 6.4f}};
constexpr Point kPackage[] = {{10.0f, 2.6f},  {16.4f, 6.2f}, {16.4f, 13.8f},
                              {10.0f, 17.4f}, {3.6f, 13.8f}, {3.6f, 6.2f}};
constexpr Point kPackageFold[] = {{3.6f, 6.2f}, {10.0f, 9.8f}, {16.4f, 6.2f}};
constexpr Point kBag[] = {{4.4f, 6.6f}, {15.6f, 6.6f}, {16.4f, 16.8f}, {3.6f, 16.8f}};

void open(const IconCanvas& c, std::span<const Point> points) { icon_open_polyline(c, points, kIconCorner); }
void polygon(const IconCanvas& c, std::span<const Point> points) {
    icon_closed_polyline(c, points, kIconPolygonCorner);
}

void pie_chart(const IconCanvas& c) {
    // The body is a circle around (8.8, 11.2) without its upper right quarter. The arc runs from
    // angle 0 through the bottom and the left to 16 * 3π / 32 = 3π/2, which is the top point (8.8,
    // 11.2 - 5.8 = 5.4) where the outline began.
    std::vector<Point> body = {{8.8f, 5.4f}, {8.8f, 11.2f}};
    append_arc_points(body, 8.8f, 11.2f, 5.8f, 0.0f, 16.0f * 3.0f * kIconPi / 32.0f, 16);
    polygon(c, body);
    // The missing quarter, from the top (-π/2) to the right (0). Its centre lies 2.8 right of and
    // 2.8 above the body's centre, which keeps the slice apart from the body.
    std::vector<Point> slice = {{11.6f, 8.4f}};
    append_arc_points(slice, 11.6f, 8.4f, 5.6f, -kIconPi / 2.0f, -kIconPi / 2.0f + 8.0f * kIconPi / 16.0f, 8);
    polygon(c, slice);
}

void gauge(const IconCanvas& c) {
    // With y growing downward, π to 2π is the upper half of the circle. The dial ends at x = 3.2
    // and 16.8 and peaks at y = 6.4, where the upper tick starts. The needle is about 6.5 long, so
    // it stays just inside the radius of 6.8.
    icon_arc(c, 10.0f, 13.2f, 6.8f, kIconPi, 2.0f * kIconPi, 16);
    icon_dot(c, 10.0f, 13.2f, 1.3f);
    icon_round_line(c, 10.0f, 13.2f, 14.2f, 8.2f);
    icon_round_line(c, 4.8f, 13.2f, 6.0f, 13.2f);
    icon_round_line(c, 10.0f, 6.4f, 10.0f, 7.6f);
    icon_round_line(c, 14.0f, 13.2f, 15.2f, 13.2f);
}

void currency(const IconCanvas& c) {
    icon_round_line(c, 10.0f, 2.6f, 10.0f, 17.4f);
    icon_round_line(c, 13.2f, 4.9f, 9.4f, 4.9f);
    // Left half circle from (9.4, 9.9) up to (9.4, 4.9). Its ends are the start of the middle bar
    // and the end of the top bar, so a new radius or centre means moving both bars too.
    icon_arc(c, 9.4f, 7.4f, 2.5f, kIconPi / 2.0f, 3.0f * kIconPi / 2.0f, 10);
    icon_round_line(c, 9.4f, 9.9f, 10.6f, 9.9f);
    // Right half circle from (10.6, 9.9) down to (10.6, 15.1), which joins the middle bar to the
    // bottom bar and completes the S.
    icon_arc(c, 10.6f, 12.5f, 2.6f, -kIconPi / 2.0f, kIconPi / 2.0f, 10);
    icon_round_line(c, 6.6f, 15.1f, 10.6f, 15.1f);
}

// A stack of coins: the top face, the two sides (down to their own ends) and
// a lower rim per coin below it.
void coin_stack(const IconCanvas& c, float cx, float top, float left_end, float right_end,
                std::span<const float> rims) {
    constexpr float kRx = 4.4f;
    constexpr float kRy = 1.85f;
    icon_ellipse(c, cx, top, kRx, kRy, 18);
    icon_round_line(c, cx - kRx, top, cx - kRx, left_end);
    icon_round_line(c, cx + kRx, top, cx + kRx, right_end);
    for (const float y : rims) {
        // Angles 0 to π give the lower half of the ellipse, the front edge of a coin; the rear
        // edge stays hidden under the coin above.
        icon_ellipse_arc(c, cx, y, kRx, kRy, 0.0f, kIconPi, 9);
    }
}

void coins(const IconCanvas& c) {
    // The last rim in each list equals the y where the stack's full-length side ends (15.6 and
    // 11.8). Change them together, or the side will stop short of the lowest coin or run past it.
    constexpr float kLeftRims[] = {13.3f, 15.6f};
    constexpr float kRightRims[] = {7.3f, 9.6f, 11.8f};
    coin_stack(c, 7.4f, 11.0f, 15.6f, 15.6f, kLeftRims);
    // The back stack's left side stops where the front stack covers it.
    coin_stack(c, 12.6f, 5.0f, 8.2f, 11.8f, kRightRims);
}

void balance(const IconCanvas& c) {
    icon_round_line(c, 10.0f, 3.2f, 10.0f, 16.8f);
    icon_round_line(c, 6.4f, 16.8f, 13.6f, 16.8f);
    icon_round_line(c, 4.2f, 6.0f, 15.8f, 6.0f);
    for (const auto& pan : kPans) {
        polygon(c, pan);
        // The bowl hangs from the triangle's lower corners: for the left pan the centre is (5.0,
        // 11.4), and 5.0 ± 2.4 gives 2.6 and 7.4, the x of both corners.
        icon_arc(c, pan[1].x, pan[0].y, 2.4f, 0.0f, kIconPi, 8);
    }
}

}  // namespace

// Returns false for a foreign id, so that draw_icon goes on to the next family, and true once it
// has drawn. The range check is also what lets the default case stand for 194 alone: a wider range
// without a new case would draw the bag.
bool draw_icon_family_a(IconId id, const IconCanvas& c) {
    if (id < 177 || id > 194) {
        return false;
    }
    switch (id) {
        case 177:  // pulse
            open(c, kPulse);
            break;
        case 178:  // trend up
            open(c, kTrendUp);
            open(c, kTrendUpHead);
            break;
        case 179:  // trend down
            open(c, kTrendDown);
            open(c, kTrendDownHead);
            break;
        case 180:  // bar chart
            open(c, kBarAxes);
            // The three bars share a foot at y = 14.0, clear of the axis at 16.6, and rise by 3.8,
            // 8.6 and 6.0.
            icon_round_line(c, 7.0f, 14.0f, 7.0f, 10.2f, 1.95f);
            icon_round_line(c, 10.8f, 14.0f, 10.8f, 5.4f, 1.95f);
            icon_round_line(c, 14.6f, 14.0f, 14.6f, 8.0f, 1.95f);
            break;
        case 181:  // line chart
            open(c, kLineAxes);
            open(c, kChartLine);
            break;
        case 182:
            pie_chart(c);
            break;
        case 183:
            gauge(c);
            break;
        case 184:  // percent
            // The slash follows the diagonal x + y = 20, and the rings sit at equal distances on
            // either side of the grid's centre.
            icon_round_line(c, 15.4f, 4.6f, 4.6f, 15.4f);
            icon_ring(c, 6.2f, 6.2f, 2.0f);
            icon_ring(c, 13.8f, 13.8f, 2.0f);
            break;
        case 185:
            currency(c);
            break;
        case 186:
            coins(c);
            break;
        case 187:  // card
            icon_rect_inside(c, 2.4f, 4.4f, 17.6f, 15.6f, 2.0f);
            icon_round_line(c, 2.4f, 8.2f, 17.6f, 8.2f);
            icon_round_line(c, 5.2f, 12.4f, 9.0f, 12.4f);
            icon_round_line(c, 12.8f, 12.4f, 14.8f, 12.4f);
            break;
        case 188:  // receipt
            polygon(c, kReceipt);
            icon_round_line(c, 7.0f, 6.8f, 13.0f, 6.8f);
            icon_round_line(c, 7.0f, 9.8f, 13.0f, 9.8f);
            icon_round_line(c, 7.0f, 12.6f, 10.6f, 12.6f);
            break;
        case 189:  // wallet
            icon_rect_inside(c, 2.8f, 5.4f, 17.0f, 16.2f, 2.0f);
            open(c, kWalletFlap);
            icon_rect_centered(c, 12.4f, 9.4f, 17.0f, 12.4f, 1.0f);
            icon_dot(c, 14.2f, 10.9f, 0.75f);
            break;
        case 190:  // calculator
            icon_rect_inside(c, 4.2f, 2.8f, 15.8f, 17.2f, 2.0f);
            icon_rect_centered(c, 6.4f, 5.0f, 13.6f, 8.0f, 0.6f);
            // Two rows of three keys, with the columns 2.8 apart and centred on x = 10 like the
            // case.
            for (const float y : {10.8f, 14.0f}) {
                for (const float x : {7.2f, 10.0f, 12.8f}) {
                    icon_dot(c, x, y, 0.85f);
                }
            }
            break;
        case 191:
            balance(c);
            break;
        case 192:  // briefcase
            icon_rect_inside(c, 2.6f, 6.4f, 17.4f, 16.4f, 2.0f);
            open(c, kBriefcaseHandle);
            icon_round_line(c, 2.6f, 10.8f, 17.4f, 10.8f);
            icon_dot(c, 10.0f, 10.8f, 1.0f);
            break;
        case 193:  // package
            polygon(c, kPackage);
            open(c, kPackageFold);
            icon_round_line(c, 10.0f, 9.8f, 10.0f, 17.4f);
            // The tape runs from the middle of the lid's upper left edge, (6.8, 4.4), to the
            // middle of its lower right edge, (13.2, 8.0), so it depends on kPackage and
            // kPackageFold.
            icon_round_line(c, 6.8f, 4.4f, 13.2f, 8.0f);
            break;
        default:  // 194: bag
            polygon(c, kBag);
            // The handle is an upper half circle centred on the bag's top edge, y = 6.6, so both
            // ends rest on it.
            icon_arc(c, 10.0f, 6.6f, 2.8f, kIconPi, 2.0f * kIconPi, 10);
            break;
    }
    return true;
}

}  // namespace kavri
