#pragma once
// The card a floating notice is shown in: a fixed-width frame with a drop
// shadow, the caller's content inside, and a thin tone-coloured bar along
// its bottom edge. The caller picks position, colours and fade.
//
// [UI thread, inside a pass]

#include <functional>

#include "kavri/color.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

struct NoticeCardLook {
    float width = 320.0f;  // points
    float fade = 1.0f;     // 0..1: the shadow's and the bar's strength
    Color fill;
    Color border;
    Color tone;
};

inline constexpr float kNoticeCardRadius = 10.0f;

// The card at the cursor: `look.width` wide, radius 10, a 1-point border,
// inner margins 12 left, 8 right, 8 top, 9 bottom, `content` run inside;
// a shadow (0, 6), blur 18, black at alpha round(92 × fade), none when that
// is 0; when width − 20 > 1 a bar from (left + 10, bottom − 2) to
// (right − 10, bottom − 0.5), radius 1, in the tone at 0.55 × fade. Returns
// the card's response (hover only).
KitResponse show_notice_card(const NoticeCardLook& look, const std::function<void()>& content);

}  // namespace kavri
