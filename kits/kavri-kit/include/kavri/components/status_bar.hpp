#pragma once
// The 29-point status bar: at the left a message coloured by its tone (a
// toned message sits on a tinted pill with the tone's icon, a neutral one
// follows a dot), at the right a readout in weak text. A message cut with
// "…" shows its full text, or the message with its detail, on hover.
//
// [UI thread]

#include <optional>
#include <string>
#include <vector>

#include "kavri/icons.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/response.hpp"
#include "kavri/tone.hpp"

namespace kavri {

struct StatusBar {
    std::optional<std::string> detail;   // shown with the message as hover text
    std::optional<std::string> readout;  // the right side
    std::string message;
    std::vector<std::string> items;  // the right side without a readout, joined with " · "
    KitId id = KitId::of("kavri-status-bar");
    Tone tone = Tone::Neutral;  // 0..4
    // A toned message's icon in place of its tone's (a state such as a
    // running recording, not an outcome); none: the tone's own.
    std::optional<IconId> icon;
};

// The right side's text: the readout, else the items joined with " · ".
std::string status_bar_readout(const StatusBar& bar);

// The hover text: the message and the detail on two lines; without a
// detail the full message when it is more than 0.5 points wider than the
// room it has; otherwise none.
std::optional<std::string> status_bar_hover_text(const StatusBar& bar, float message_width, float text_room);

// The bar at the cursor, as wide as the available width and 29 high (the
// caller places it at its window's bottom): surface fill, margins 14 left
// and 12 right, a 1-point edge line along its top. Returns the panel's response.
KitResponse show_status_bar_panel(const StatusBar& bar);

}  // namespace kavri
