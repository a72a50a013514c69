#pragma once
// The kit's collapsible section: a full-width header (chevron, optional
// icon, title, optional summary at the right) above a body drawn only while
// the section is open. The header takes kit focus; Space and Enter toggle
// it. The open flag, the chevron's turn and the frame of opening live in UI
// memory (never in the preferences) under the section id combined with
// "open", "anim" and "opened-frame".
//
// [UI thread, inside a pass]

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "kavri/color.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

struct DisclosureHeader {
    std::optional<std::string_view> summary;
    std::string_view title;
    std::uint64_t id_salt = 0;  // combined with the current id scope: the section id
    IconId icon = kNoIcon;
    bool default_open = false;  // while nothing is stored
    bool framed = true;         // a card; plain otherwise
};

// No summary, no icon, closed by default, framed.
DisclosureHeader disclosure_header(std::uint64_t id_salt, std::string_view title);

// The open polyline (-2, -4), (2.2, 0), (-2, 4) about `centre`, turned
// clockwise by clamp(openness, 0, 1) × 90° (right when closed, down when
// open), stroked 1.5 points; nothing for a transparent colour.
void paint_chevron(const Painter& painter, Point centre, float openness, Color color);

// The flag stored under `section` combined with "open"; none when none is.
std::optional<bool> disclosure_open_state(const KitContext& context, KitId section);
void set_disclosure_open_state(KitContext& context, KitId section, bool open);

struct DisclosureResult {
    KitResponse header;  // changed in the frame the header toggled the section
    std::optional<Rect> body;  // in frames the body was drawn
};

// How a plain section draws its header and body: the body's margins
// (points; a negative one lets the body pass that edge), the chevron in the
// title's colour instead of the muted text, and the focus ring around the
// header grown by `focus_outset` (negative: shrunk).
struct DisclosureLook {
    float body_left = 24.0f;
    float body_right = 4.0f;
    float body_top = 6.0f;
    float body_bottom = 8.0f;
    bool chevron_in_text = false;
    float focus_outset = -1.0f;
};

// The section id of `header` in the current id scope.
KitId disclosure_id(const DisclosureHeader& header);

// Draws the container (framed card or plain) and the header and body for
// `open`, flipping it when the header is activated. `body` runs at most
// once, only while open. Throws ContractViolation("header rendered") should
// the header not be drawn.
DisclosureResult render_disclosure(KitContext& context, const DisclosureHeader& header, bool& open,
                                   const std::function<void()>& body, const DisclosureLook& look = {});

// The section with its stored state (the default while none is stored),
// storing it when it differs from the default or the header was clicked.
template <class Body>
DisclosureResult show_disclosure(KitContext& context, const DisclosureHeader& header, const DisclosureLook& look,
                                 Body&& body) {
    const KitId id = disclosure_id(header);
    bool open = disclosure_open_state(context, id).value_or(header.default_open);
    const std::function<void()> run = [&] { std::forward<Body>(body)(); };
    DisclosureResult result = render_disclosure(context, header, open, run, look);
    if (open != header.default_open || result.header.clicked) {
        set_disclosure_open_state(context, id, open);
    }
    return result;
}
template <class Body>
DisclosureResult show_disclosure(KitContext& context, const DisclosureHeader& header, Body&& body) {
    return show_disclosure(context, header, DisclosureLook{}, std::forward<Body>(body));
}

}  // namespace kavri
