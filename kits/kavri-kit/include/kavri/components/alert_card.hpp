#pragma once
// The alert card: a tinted notice with a tone icon, a title, an optional
// body, an optional action button and an optional close button. Wide cards
// put everything in one row; narrow ones stack the title under the icon
// row; an action that does not fit beside the title gets a row of its own.
//
// [UI thread]

#include <optional>
#include <string>

#include "kavri/icons.hpp"
#include "kavri/response.hpp"
#include "kavri/tone.hpp"

namespace kavri {

struct AlertCardSpec {
    std::optional<std::string> action_label;  // none: no action button
    std::optional<std::string> tooltip;       // hover text of the card
    std::string title;
    std::string body;                     // empty: no body line
    std::string close_tooltip = "Close";  // accessible name and tooltip of the close button
    std::string id_salt;                  // the card's id within its region
    IconId icon = kNoIcon;                // 230: the tone's default icon
    Tone tone = Tone::Neutral;            // 0..4
    bool closable = false;
};

// The card's row measures for an inner width, points.
struct AlertCardLayout {
    float width = 0.0f;
    float gap = 10.0f;
    float icon_column = 20.0f;
    float close_width = 0.0f;   // 30 when closable
    float action_width = 0.0f;  // max(label width at 12 points + 22, 76); 0 without an action
    bool fits = true;           // the action fits beside the title: no action, or d − (action + 10) ≥ 170
    bool wide = true;           // one row: d ≥ 88, d = width − 30 − close width
};

// The layout for the inner `width` (the action label measured with the
// current window's fonts).
AlertCardLayout layout_sheet_header(float width, const AlertCardSpec& spec);

struct AlertCardResponse {
    KitResponse response;  // the card's frame, hover only
    bool action_clicked = false;
    bool close_clicked = false;
};

// The card at the cursor, as wide as the available width.
AlertCardResponse show_alert_card(const AlertCardSpec& spec);

}  // namespace kavri
