// System icons, ids 195..212: settings, language, time, appearance, devices,
// cloud, power and battery.

#include <cmath>
#include <utility>

#include "icon_shapes.hpp"

namespace kavri {

namespace {

using namespace detail;

// Draws the system icons by mapping an id to strokes, dots and filled shapes on the 20-unit grid,
// with y growing downward. Fixed outlines come from the point tables, and gear and moon work from
// angles round a centre. Many icons are assembled from parts that meet at shared coordinates, so a
// part can't be moved alone without opening a gap. Calls are independent of one another, and the
// result reports whether the id was in range.
constexpr Point kClockHands[] = {{10.0f, 5.5f}, {10.0f, 10.0f}, {13.0f, 12.0f}};
// Begins and ends on the lower corners of the screen rectangle of id 203, whose bottom edge closes
// the shape.
constexpr Point kLaptopBase[] = {{4.5f, 12.5f}, {2.5f, 15.5f}, {17.5f, 15.5f}, {15.5f, 12.5f}};
constexpr Point kPrinterTray[] = {{5.5f, 7.5f}, {5.5f, 2.5f}, {14.5f, 2.5f}, {14.5f, 7.5f}};
// Left open between x = 5.5 and 14.5 at the bottom, where the sheet of paper drawn after it fills
// the gap.
constexpr Point kPrinterBody[] = {{5.5f, 14.0f}, {2.5f, 14.0f}, {2.5f, 7.5f}, {17.5f, 7.5f}, {17.5f, 14.0f}, {14.5f, 14.0f}};
constexpr Point kUpHead[] = {{7.8f, 12.2f}, {10.0f, 10.0f}, {12.2f, 12.2f}};
constexpr Point kDownHead[] = {{7.8f, 14.8f}, {10.0f, 17.0f}, {12.2f, 14.8f}};
constexpr Point kBolt[] = {{11.5f, 2.5f}, {4.5f, 11.5f}, {9.5f, 11.5f}, {8.5f, 17.5f}, {15.5f, 8.5f}, {10.5f, 8.5f}};

// Eight teeth of four points each around the centre, and the hole.
void gear(const IconCanvas& c) {
    std::vector<Point> points;
    for (int j = 0; j < 8; ++j) {
        const float base = static_cast<float>(j) * kIconPi / 4.0f;
        // The offsets must rise, so that the points follow one another round the circle: root,
        // tip, tip, root. They must also stay below pi/8 = 0.39, half the spacing of the teeth, or
        // neighbouring teeth would overlap. For j = 0 the tooth points right, with its tips near x
        // = 17.3.
        for (const auto& [offset, r] : {std::pair{-0.215f, 5.45f}, std::pair{-0.145f, 7.35f},
                                       std::pair{0.145f, 7.35f}, std::pair{0.215f, 5.45f}}) {
            points.push_back({10.0f + r * std::cos(base + offset), 10.0f + r * std::sin(base + offset)});
        }
    }
    icon_closed_polyline(c, points, 0.42f);
    icon_ring(c, 10.0f, 10.0f, 2.4f);
}

// A crescent: the outer circle's long arc between its crossings with a
// second circle, and that circle's arc inside. Two open arcs, so that the
// sharp tips get round caps instead of mitred spikes.
void moon(const IconCanvas& c) {
    icon_arc(c, 10.0f, 10.0f, 7.0f, 0.169f, 4.677f, 16);
    // The angle runs backwards from 3.831 to 1.016 so that the arc passes through the disc instead
    // of round the outside. Both arcs meet near (9.8, 3.0) and (16.9, 11.2); changing a centre or
    // radius means working out all four angles again.
    icon_arc(c, 14.0f, 6.5f, 5.5f, 3.831f, 1.016f, 12);
}

}  // namespace

// Returns false without drawing outside 195 to 212. Since 212 is the default case, an id added to
// the range without a case would show the battery.
bool draw_system_icons(IconId id, const IconCanvas& c) {
    if (id < 195 || id > 212) {
        return false;
    }
    switch (id) {
        case 195:  // settings
            gear(c);
            break;
        case 196:  // language
            icon_ring(c, 10.0f, 10.0f, 7.3f);
            // The height matches the ring's radius of 7.3, so the meridian touches the ring at top
            // and bottom.
            icon_ellipse(c, 10.0f, 10.0f, 3.2f, 7.3f, 24);
            icon_round_line(c, 2.7f, 10.0f, 17.3f, 10.0f);
            break;
        case 197:  // clock
            icon_ring(c, 10.0f, 10.0f, 7.3f);
            icon_open_polyline(c, kClockHands, kIconCorner);
            break;
        case 198:  // stopwatch
            icon_ring(c, 10.0f, 11.0f, 6.3f);
            icon_round_line(c, 8.0f, 2.5f, 12.0f, 2.5f);
            // The stem ends on the top of the ring, at 11 - 6.3 = 4.7.
            icon_round_line(c, 10.0f, 2.5f, 10.0f, 4.7f);
            icon_round_line(c, 10.0f, 11.0f, 10.0f, 7.8f);
            icon_round_line(c, 15.0f, 5.5f, 16.2f, 4.3f);
            break;
        case 199:  // calendar
            icon_rect_centered(c, 3.0f, 4.0f, 17.0f, 17.0f, 1.8f);
            icon_round_line(c, 3.5f, 8.0f, 16.5f, 8.0f);
            icon_round_line(c, 7.0f, 2.5f, 7.0f, 5.5f);
            icon_round_line(c, 13.0f, 2.5f, 13.0f, 5.5f);
            // The points are spelled out as Point because the loop can't deduce a type from bare
            // nested braces. The second row stops after two days.
            for (const Point p : {Point{7.0f, 11.5f}, Point{10.0f, 11.5f}, Point{13.0f, 11.5f}, Point{7.0f, 14.2f},
                                  Point{10.0f, 14.2f}}) {
                icon_dot(c, p.x, p.y, 0.8f);
            }
            break;
        case 200:  // sun
            icon_ring(c, 10.0f, 10.0f, 3.3f);
            for (int k = 0; k < 8; ++k) {
                const float a = kIconPi * static_cast<float>(k) / 4.0f;
                // The rays start at radius 5.5, which leaves 2.2 units clear of the disc's edge at
                // 3.3.
                icon_round_line(c, 10.0f + 5.5f * std::cos(a), 10.0f + 5.5f * std::sin(a),
                                10.0f + 7.3f * std::cos(a), 10.0f + 7.3f * std::sin(a));
            }
            break;
        case 201:  // moon
            moon(c);
            break;
        case 202:  // monitor
            icon_rect_centered(c, 2.5f, 3.0f, 17.5f, 13.5f, 1.8f);
            icon_round_line(c, 10.0f, 13.5f, 10.0f, 16.5f);
            icon_round_line(c, 6.5f, 16.8f, 13.5f, 16.8f);
            break;
        case 203:  // laptop
            icon_rect_centered(c, 4.5f, 4.0f, 15.5f, 12.5f, 1.5f);
            icon_open_polyline(c, kLaptopBase, 0.5f);
            break;
        case 204:  // phone
            icon_rect_centered(c, 6.0f, 2.5f, 14.0f, 17.5f, 2.0f);
            icon_round_line(c, 9.0f, 15.0f, 11.0f, 15.0f);
            break;
        case 205:  // keyboard
            icon_rect_centered(c, 2.5f, 5.0f, 17.5f, 15.0f, 1.8f);
            for (const float y : {8.0f, 10.5f}) {
                for (int i = 0; i < 5; ++i) {
                    // Five keys from x = 5.5 to 5.5 + 4 * 2.25 = 14.5, centred on x = 10.
                    icon_dot(c, 5.5f + 2.25f * static_cast<float>(i), y, 0.75f);
                }
            }
            icon_round_line(c, 7.0f, 12.7f, 13.0f, 12.7f);
            break;
        case 206:  // printer
            icon_open_polyline(c, kPrinterTray, 0.5f);
            icon_open_polyline(c, kPrinterBody, 1.0f);
            icon_rect_centered(c, 5.5f, 11.0f, 14.5f, 17.5f, 0.6f);
            icon_dot(c, 14.6f, 9.3f, 0.8f);
            break;
        case 207:  // cloud
            icon_cloud_path(c, 12.0f, false);
            break;
        case 208:  // upload to the cloud
            // Takes the same arguments as the download icon, so the two clouds match and the
            // arrows alone differ.
            icon_cloud_path(c, 11.0f, true);
            icon_round_line(c, 10.0f, 17.5f, 10.0f, 10.0f);
            icon_open_polyline(c, kUpHead, kIconCorner);
            break;
        case 209:  // download from the cloud
            icon_cloud_path(c, 11.0f, true);
            icon_round_line(c, 10.0f, 9.5f, 10.0f, 17.0f);
            icon_open_polyline(c, kDownHead, kIconCorner);
            break;
        case 210:  // lightning
            icon_closed_polyline(c, kBolt, 0.5f);
            break;
        case 211:  // power
            // Goes clockwise from the right of the top, round the bottom, to the left of the top.
            // This leaves a gap of 1.4 radians, through which the vertical line passes.
            icon_arc(c, 10.0f, 10.5f, 6.5f, -kIconPi / 2.0f + 0.7f, 1.5f * kIconPi - 0.7f, 14);
            icon_round_line(c, 10.0f, 2.5f, 10.0f, 9.0f);
            break;
        default:  // 212: battery
            icon_rect_centered(c, 2.5f, 6.0f, 15.5f, 14.0f, 2.0f);
            icon_round_line(c, 17.0f, 8.5f, 17.0f, 11.5f, 1.6f);
            // The charge keeps 2.3 units from the case on the left, top and bottom, and stops at x
            // = 10 to show a partly full battery.
            icon_rect_filled(c, 4.8f, 8.3f, 10.0f, 11.7f, 0.6f);
            break;
    }
    return true;
}

}  // namespace kavri
