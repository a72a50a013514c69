#pragma once
// What the alert card lays out inside its frame: the wide one-row form, the
// stacked form, the text column, the trailing controls and the action on a
// row of its own.

#include "kavri/components/alert_card.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri::detail {

// The colours and icon the card resolved for its tone.
struct AlertCardLook {
    Color tone;
    Color title;
    Color body;
    IconId icon = kNoIcon;
    bool dark = false;
};

// Which of the card's buttons were clicked.
struct AlertCardClicks {
    bool action = false;
    bool close = false;
};

// The whole content for the card's inner width: the row or the stacked
// form, then the action's own row when it does not fit beside the title.
AlertCardClicks alert_card_content(const AlertCardSpec& spec, const AlertCardLook& look, float width);

// The wide form: icon slot, text column and trailing controls in one row.
AlertCardClicks alert_card_row(const AlertCardSpec& spec, const AlertCardLayout& layout, const AlertCardLook& look);

// The stacked form: the icon row, then the title and the body below it.
AlertCardClicks show_sheet_title(const AlertCardSpec& spec, const AlertCardLayout& layout, const AlertCardLook& look);

// The 18 × 18 icon and, when closable, the close button at the row's right end.
bool alert_card_icon_row(const AlertCardSpec& spec, const AlertCardLayout& layout, const AlertCardLook& look);

// The title (13 points) and the body (12 points, omitted when empty), 3
// points apart, wrapped to `width`.
void alert_card_texts(const AlertCardSpec& spec, const AlertCardLook& look, float width);

// Close button, then the action when it fits, 6 points apart, ending at `right`.
AlertCardClicks alert_card_buttons(const AlertCardSpec& spec, const AlertCardLayout& layout, float right);

// The action alone at the right edge of the line, no wider than it.
bool alert_card_action_row(const AlertCardSpec& spec, const AlertCardLayout& layout);

}  // namespace kavri::detail
