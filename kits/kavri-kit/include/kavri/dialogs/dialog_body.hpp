#pragma once
// The body of the kit's confirm dialog: its text column beside the tone
// icon, the decision buttons when the dialog offers them, and a busy row
// (spinner and status text) while an operation runs.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <functional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/tone.hpp"

namespace kavri {

struct DialogBodySpec {
    KitId id;  // the dialog; the spinner's phase is kept under it
    Tone tone = Tone::Warning;
    // The dialog's decision part: either flag shows the decision buttons.
    bool offers_confirm = false;
    bool offers_cancel = false;
    bool busy = false;
    std::string_view status;  // shown beside the spinner while busy
    Color spinner_color;
    Color status_color;
};

// The dialog's column routine: draws the column `width` wide with `icon`.
using DialogColumn = std::function<void(float width, IconId icon)>;
// The decision buttons; returns the decision, 0 for none.
using DialogDecisions = std::function<std::uint8_t()>;

// The tone icon of the column: 134 for Danger, else 133.
IconId dialog_body_icon(Tone tone);

// The column max(available - 88, 160) wide; with a decision part 14 points
// and `decisions`, whose answer is returned (else 0); while busy 12 points
// and one row 8 apart: a 14-point spinner and the status at 12 points.
std::uint8_t show_dialog_body(const DialogBodySpec& spec, const DialogColumn& column,
                              const DialogDecisions& decisions);

}  // namespace kavri
