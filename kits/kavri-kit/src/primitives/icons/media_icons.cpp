// Media icons, ids 100..130: faders, waveform, transport, loop, volume,
// microphone, instruments, connectors and cameras.

#include <cmath>
#include <utility>

#include "icon_shapes.hpp"

namespace kavri {

namespace {

using namespace detail;

// The triangles for the transport icons are filled, which works because a triangle is always
// convex.
constexpr Point kPlay[] = {{6.0f, 3.9f}, {16.2f, 10.0f}, {6.0f, 16.1f}};
// This and the next triangle mirror each other about x = 10 (15.5 becomes 4.5, 7.5 becomes 12.5),
// as do the rewind and forward pairs below. Change both sides together.
constexpr Point kToStart[] = {{15.5f, 4.5f}, {7.5f, 10.0f}, {15.5f, 15.5f}};
constexpr Point kToEnd[] = {{4.5f, 4.5f}, {12.5f, 10.0f}, {4.5f, 15.5f}};
// The far triangle's tip at (10, 10) touches the middle of the near one's back edge at x = 10.
constexpr Point kRewindNear[] = {{10.0f, 5.0f}, {3.0f, 10.0f}, {10.0f, 15.0f}};
constexpr Point kRewindFar[] = {{17.0f, 5.0f}, {10.0f, 10.0f}, {17.0f, 15.0f}};
constexpr Point kForwardNear[] = {{10.0f, 5.0f}, {17.0f, 10.0f}, {10.0f, 15.0f}};
constexpr Point kForwardFar[] = {{3.0f, 5.0f}, {10.0f, 10.0f}, {3.0f, 15.0f}};
// The top path ends on its arrowhead's tip at (15.5, 6.5). The bottom path and head are the same
// shapes turned half a turn about (10, 10), so (3.5, 11) becomes (16.5, 9).
constexpr Point kLoopTop[] = {{3.5f, 11.0f}, {3.5f, 6.5f}, {15.5f, 6.5f}};
constexpr Point kLoopTopHead[] = {{13.0f, 4.0f}, {15.5f, 6.5f}, {13.0f, 9.0f}};
constexpr Point kLoopBottom[] = {{16.5f, 9.0f}, {16.5f, 13.5f}, {4.5f, 13.5f}};
constexpr Point kLoopBottomHead[] = {{7.0f, 11.0f}, {4.5f, 13.5f}, {7.0f, 16.0f}};
// The two paths mirror each other about y = 10, cross at (10, 10) and end on the tips of the heads
// below.
constexpr Point kShuffleDown[] = {{3.0f, 6.0f}, {7.0f, 6.0f}, {13.0f, 14.0f}, {16.5f, 14.0f}};
constexpr Point kShuffleUp[] = {{3.0f, 14.0f}, {7.0f, 14.0f}, {13.0f, 6.0f}, {16.5f, 6.0f}};
constexpr Point kShuffleHeadTop[] = {{14.5f, 4.0f}, {16.5f, 6.0f}, {14.5f, 8.0f}};
constexpr Point kShuffleHeadBottom[] = {{14.5f, 12.0f}, {16.5f, 14.0f}, {14.5f, 16.0f}};
// The corners at (5.5, 7.5) and (5.5, 12.5) bend inward, so this outline is stroked and not filled
// as a convex polygon.
constexpr Point kSpeaker[] = {{2.5f, 7.5f}, {5.5f, 7.5f}, {9.0f, 4.0f}, {9.0f, 16.0f}, {5.5f, 12.5f}, {2.5f, 12.5f}};
constexpr Point kMetronome[] = {{7.5f, 3.0f}, {12.5f, 3.0f}, {16.0f, 17.0f}, {4.0f, 17.0f}};
// Left open at the bottom between x = 7.5 and 12.5, where the arrow of icon 125 passes out at x =
// 10.
constexpr Point kAddFrame[] = {{7.5f, 14.5f}, {3.0f, 14.5f}, {3.0f, 3.0f}, {17.0f, 3.0f}, {17.0f, 14.5f}, {12.5f, 14.5f}};
constexpr Point kOutHead[] = {{7.8f, 14.8f}, {10.0f, 17.0f}, {12.2f, 14.8f}};
constexpr Point kTuningFork[] = {{6.5f, 2.5f}, {6.5f, 9.0f}, {10.0f, 12.5f}, {13.5f, 9.0f}, {13.5f, 2.5f}};
constexpr Point kPlugBody[] = {{4.5f, 6.0f}, {15.5f, 6.0f}, {15.5f, 10.0f}, {12.5f, 13.5f}, {7.5f, 13.5f}, {4.5f, 10.0f}};
constexpr Point kVideoLens[] = {{13.0f, 8.5f}, {17.5f, 6.0f}, {17.5f, 14.0f}, {13.0f, 11.5f}};
constexpr Point kCameraBody[] = {{2.5f, 6.5f}, {6.5f, 6.5f}, {8.0f, 4.0f}, {12.0f, 4.0f}, {13.5f, 6.5f}, {17.5f, 6.5f}, {17.5f, 16.0f}, {2.5f, 16.0f}};

void speaker(const IconCanvas& c) { icon_closed_polyline(c, kSpeaker, 0.5f); }

// Angles 0 to π trace the lower half of the holder. Its lowest point is 9.5 + 5.2 = 14.7, exactly
// where the stem starts, so a new radius or centre needs a new stem.
void microphone(const IconCanvas& c) {
    icon_rect_centered(c, 7.0f, 2.5f, 13.0f, 12.0f, 3.0f);
    icon_arc(c, 10.0f, 9.5f, 5.2f, 0.0f, kIconPi, 10);
    icon_round_line(c, 10.0f, 14.7f, 10.0f, 17.0f);
    icon_round_line(c, 7.0f, 17.3f, 13.0f, 17.3f);
}

// Each path has one inner corner, which the radius of 2 turns into a wide bend; the heads keep the
// small standard corner.
void loop(const IconCanvas& c) {
    icon_open_polyline(c, kLoopTop, 2.0f);
    icon_open_polyline(c, kLoopTopHead, kIconCorner);
    icon_open_polyline(c, kLoopBottom, 2.0f);
    icon_open_polyline(c, kLoopBottomHead, kIconCorner);
}

}  // namespace

// Works like draw_layout_icons: false and nothing drawn outside 100..130, true otherwise. The
// default branch stands for 130 alone, so widening the range needs a new case for every added id.
bool draw_media_icons(IconId id, const IconCanvas& c) {
    if (id < 100 || id > 130) {
        return false;
    }
    switch (id) {
        case 100:  // mixer
            for (const float x : {5.0f, 10.0f, 15.0f}) {
                icon_round_line(c, x, 3.5f, x, 16.5f);
            }
            // Knobs come after the tracks so that they lie on top. Each is 3.4 wide and centred on
            // its track: 3.3 to 6.7 around x = 5.
            icon_rect_filled(c, 3.3f, 11.0f, 6.7f, 13.5f, 0.8f);
            icon_rect_filled(c, 8.3f, 6.0f, 11.7f, 8.5f, 0.8f);
            icon_rect_filled(c, 13.3f, 9.0f, 16.7f, 11.5f, 0.8f);
            break;
        case 101:  // adjust
            // The line is cut where the ring begins, because the ring is hollow and would show it.
            // With the knob at 7 the pieces run from 3 to 5.3 and from 8.7 to 17; the 1.7 must
            // match the ring's radius.
            for (const auto& [y, knob] : {std::pair{5.0f, 7.0f}, std::pair{10.0f, 13.0f}, std::pair{15.0f, 9.0f}}) {
                icon_round_line(c, 3.0f, y, knob - 1.7f, y);
                icon_ring(c, knob, y, 1.7f);
                icon_round_line(c, knob + 1.7f, y, 17.0f, y);
            }
            break;
        case 102: {  // waveform
            // Half heights around y = 10. The seven bars spread from x = 3 to 17, so a change in
            // their number must reach the loop limit and the divisor 6 as well.
            constexpr float kHalf[] = {1.5f, 3.5f, 5.5f, 7.0f, 4.5f, 2.5f, 1.2f};
            for (int i = 0; i < 7; ++i) {
                const float x = 3.0f + 14.0f * static_cast<float>(i) / 6.0f;
                icon_round_line(c, x, 10.0f - kHalf[i], x, 10.0f + kHalf[i]);
            }
            break;
        }
        case 103:  // level bars
            // All bars stand on y = 16.5; only the tops climb, from 14 to 4.
            icon_round_line(c, 4.5f, 14.0f, 4.5f, 16.5f, 1.9f);
            icon_round_line(c, 8.2f, 11.0f, 8.2f, 16.5f, 1.9f);
            icon_round_line(c, 11.8f, 8.0f, 11.8f, 16.5f, 1.9f);
            icon_round_line(c, 15.5f, 4.0f, 15.5f, 16.5f, 1.9f);
            break;
        case 104:  // play
            icon_filled_polygon(c, kPlay, 1.15f);
            break;
        case 105:  // pause
            icon_rect_filled(c, 5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
            icon_rect_filled(c, 11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
            break;
        case 106:  // stop
            icon_rect_filled(c, 5.0f, 5.0f, 15.0f, 15.0f, 2.2f);
            break;
        case 107:  // record
            icon_dot(c, 10.0f, 10.0f, 4.6f);
            icon_ring(c, 10.0f, 10.0f, 7.2f);
            break;
        case 108:  // to start
            icon_round_line(c, 5.0f, 4.5f, 5.0f, 15.5f, 1.8f);
            icon_filled_polygon(c, kToStart, 1.0f);
            break;
        case 109:  // to end
            icon_round_line(c, 15.0f, 4.5f, 15.0f, 15.5f, 1.8f);
            icon_filled_polygon(c, kToEnd, 1.0f);
            break;
        case 110:  // rewind
            icon_filled_polygon(c, kRewindNear, 0.8f);
            icon_filled_polygon(c, kRewindFar, 0.8f);
            break;
        case 111:  // fast forward
            icon_filled_polygon(c, kForwardNear, 0.8f);
            icon_filled_polygon(c, kForwardFar, 0.8f);
            break;
        case 112:  // loop
            loop(c);
            break;
        case 113:  // repeat once
            loop(c);
            // The digit fits between the loop's lines at y = 6.5 and 13.5, with its flag meeting
            // the top of the stem.
            icon_round_line(c, 10.0f, 8.6f, 10.0f, 11.4f);
            icon_round_line(c, 9.0f, 9.4f, 10.0f, 8.6f);
            break;
        case 114:  // shuffle
            icon_open_polyline(c, kShuffleDown, 0.8f);
            icon_open_polyline(c, kShuffleUp, 0.8f);
            icon_open_polyline(c, kShuffleHeadTop, kIconCorner);
            icon_open_polyline(c, kShuffleHeadBottom, kIconCorner);
            break;
        case 115:  // beamed notes
            icon_dot(c, 6.0f, 14.5f, 2.0f);
            icon_dot(c, 14.0f, 12.5f, 2.0f);
            // The stems stand at 7.8 and 15.8, just inside the right edges of the note heads at 8
            // and 16. The beam joins their upper ends, so those coordinates appear twice.
            icon_round_line(c, 7.8f, 14.5f, 7.8f, 5.0f);
            icon_round_line(c, 15.8f, 12.5f, 15.8f, 3.0f);
            icon_round_line(c, 7.8f, 5.0f, 15.8f, 3.0f, 1.9f);
            break;
        case 116:  // loud
            speaker(c);
            // Both waves are centred on the speaker's front edge at x = 9 and open about 52° to
            // either side. They reach x = 12.2 and 15.6; the quiet icon has a single wave reaching
            // 12.6.
            icon_arc(c, 9.0f, 10.0f, 3.2f, -0.9f, 0.9f, 8);
            icon_arc(c, 9.0f, 10.0f, 6.6f, -0.9f, 0.9f, 10);
            break;
        case 117:  // quiet
            speaker(c);
            icon_arc(c, 9.0f, 10.0f, 3.6f, -0.9f, 0.9f, 8);
            break;
        case 118:  // mute
            speaker(c);
            // The cross is 5 units wide and centred on (14.5, 10), clear of the speaker's front at
            // x = 9.
            icon_round_line(c, 12.0f, 7.5f, 17.0f, 12.5f);
            icon_round_line(c, 17.0f, 7.5f, 12.0f, 12.5f);
            break;
        case 119:  // microphone
            microphone(c);
            break;
        case 120:  // microphone off
            microphone(c);
            icon_round_line(c, 3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case 121:  // headphones
            // Angles π to 2π pass over the top: from (3.5, 11) through (10, 4.5) to (16.5, 11).
            // The band therefore ends on the outer upper corners of the two ear cups.
            icon_arc(c, 10.0f, 11.0f, 6.5f, kIconPi, 2.0f * kIconPi, 14);
            icon_rect_centered(c, 3.5f, 11.0f, 6.5f, 16.5f, 1.2f);
            icon_rect_centered(c, 13.5f, 11.0f, 16.5f, 16.5f, 1.2f);
            break;
        case 122:  // loudspeaker cabinet
            icon_rect_centered(c, 4.0f, 2.5f, 16.0f, 17.5f, 1.8f);
            icon_ring(c, 10.0f, 12.5f, 3.0f);
            icon_dot(c, 10.0f, 6.0f, 1.2f);
            icon_dot(c, 10.0f, 12.5f, 0.9f);
            break;
        case 123:  // piano keys
            icon_rect_centered(c, 3.0f, 3.5f, 17.0f, 16.5f, 1.5f);
            // The lines between the white keys start at 10.5, where the black keys end, so they do
            // not run beneath them.
            icon_round_line(c, 7.7f, 10.5f, 7.7f, 16.0f);
            icon_round_line(c, 12.3f, 10.5f, 12.3f, 16.0f);
            icon_rect_filled(c, 6.4f, 3.8f, 8.9f, 10.5f, 0.4f);
            icon_rect_filled(c, 11.1f, 3.8f, 13.6f, 10.5f, 0.4f);
            break;
        case 124:  // metronome
            icon_closed_polyline(c, kMetronome, 0.8f);
            // The ends lie on the slanted sides: at y = 13.8 the right side is at 12.5 + 3.5 ×
            // 10.8 / 14 = 15.2, and the left at 4.8. Moving the line up or down means working out
            // both again.
            icon_round_line(c, 4.8f, 13.8f, 15.2f, 13.8f);
            icon_round_line(c, 10.0f, 13.8f, 14.0f, 5.5f);
            break;
        case 125:  // add and send out
            icon_open_polyline(c, kAddFrame, 1.0f);
            icon_round_line(c, 10.0f, 5.0f, 10.0f, 8.0f);
            icon_round_line(c, 8.5f, 6.5f, 11.5f, 6.5f);
            icon_round_line(c, 10.0f, 10.5f, 10.0f, 17.0f);
            icon_open_polyline(c, kOutHead, kIconCorner);
            break;
        case 126:  // tuning fork
            icon_open_polyline(c, kTuningFork, 1.5f);
            icon_round_line(c, 10.0f, 12.5f, 10.0f, 17.5f);
            break;
        case 127:  // five-pin connector
            icon_ring(c, 10.0f, 10.0f, 7.0f);
            for (int k = 0; k < 5; ++k) {
                // Dividing by 4 puts five pins in 45° steps over the upper half, both ends
                // included: (6, 10), (7.2, 7.2), (10, 6), (12.8, 7.2) and (14, 10).
                const float a = kIconPi + kIconPi * static_cast<float>(k) / 4.0f;
                icon_dot(c, 10.0f + 4.0f * std::cos(a), 10.0f + 4.0f * std::sin(a), 0.9f);
            }
            icon_round_line(c, 9.0f, 14.8f, 11.0f, 14.8f);
            break;
        case 128:  // cable plug
            icon_round_line(c, 7.5f, 2.5f, 7.5f, 6.0f, 1.8f);
            icon_round_line(c, 12.5f, 2.5f, 12.5f, 6.0f, 1.8f);
            icon_closed_polyline(c, kPlugBody, 1.0f);
            // The cord starts on the plug's lower edge, and its first control point lies straight
            // below, so it leaves the plug vertically before swinging right.
            icon_cubic(c, {10.0f, 13.5f}, {10.0f, 17.0f}, {14.0f, 14.0f}, {16.0f, 17.5f}, 10);
            break;
        case 129:  // video camera
            icon_rect_centered(c, 2.5f, 5.5f, 13.0f, 14.5f, 1.8f);
            // The lens shares the line x = 13 with the body's right side, so the two outlines
            // join.
            icon_closed_polyline(c, kVideoLens, 0.6f);
            break;
        default:  // 130: photo camera
            icon_closed_polyline(c, kCameraBody, 1.0f);
            icon_ring(c, 10.0f, 11.0f, 3.0f);
            break;
    }
    return true;
}

}  // namespace kavri
