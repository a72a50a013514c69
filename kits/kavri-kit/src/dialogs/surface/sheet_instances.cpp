// The specs of the four sheet instances.

#include "kavri/dialogs/sheet_instances.hpp"

#include <algorithm>
#include <cmath>

#include "kavri/i18n/dialog_texts.hpp"

namespace kavri {

namespace {

constexpr IconId kShortcutsIcon = 205;

// A bare, closable sheet dismissed by Escape and an outside click.
SheetSpec bare_sheet(KitId dialog, std::string close_label, float width) {
    SheetSpec spec;
    spec.header = BareSheetHeader{true};
    spec.dialog_id = dialog;
    spec.close_label = std::move(close_label);
    spec.width = width;
    spec.dismiss_on_outside_click = true;
    spec.dismiss_on_escape = true;
    return spec;
}

// Makes a string of its own, which bare_sheet can then move into the spec.
std::string close_text(const KitContext& context) { return std::string(hosted_chrome_strings(context).close()); }

}  // namespace

// NaN and both infinities give 520. Finite requests are only raised to the minimum: 100 becomes
// 240, 600 stays 600.
float sheet_instance_width(float requested) { return std::isfinite(requested) ? std::max(requested, 240.0f) : 520.0f; }

SheetSpec confirm_sheet_spec(KitId dialog, std::string close_label, bool locked) {
    SheetSpec spec = bare_sheet(dialog, std::move(close_label), 496.0f);
    // A lock changes these two flags alone; the header stays closable as bare_sheet set it.
    spec.dismiss_on_outside_click = !locked;
    spec.dismiss_on_escape = !locked;
    return spec;
}

SheetSpec shortcuts_sheet_spec(const KitContext& context, KitId dialog, std::optional<std::string> title,
                               std::optional<std::string> subtitle, float width) {
    const KitDialogTexts& texts = hosted_chrome_strings(context);
    SheetSpec spec = bare_sheet(dialog, std::string(texts.close()), sheet_instance_width(width));
    // Takes the place of the bare header set by bare_sheet. The close control then sits in the
    // title row, and show_sheet_frame draws no floating corner button.
    TitledSheetHeader header;
    header.icon = kShortcutsIcon;
    header.badge_tone = Tone::Accent;
    header.closable = true;
    // Only a missing title falls back to the standard text; an empty string that was passed in is
    // kept.
    header.title = title ? std::move(*title) : std::string(texts.shortcuts_title());
    header.subtitle = subtitle ? std::move(*subtitle) : std::string(texts.shortcuts_subtitle());
    spec.header = std::move(header);
    return spec;
}

SheetSpec decision_sheet_spec(const KitContext& context, KitId dialog, float width) {
    SheetSpec spec = bare_sheet(dialog, close_text(context), sheet_instance_width(width));
    // Otherwise the first pass would centre with a remembered height of 0, placing the card's top
    // at the middle of the screen before any slide.
    spec.measure_first = true;
    return spec;
}

SheetSpec about_sheet_spec(const KitContext& context, KitId dialog, float width) {
    return bare_sheet(dialog, close_text(context), sheet_instance_width(width));
}

}  // namespace kavri
