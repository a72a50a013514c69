#pragma once
// The kit's dialog sheet: a rounded card of fixed width centred over a
// dimming scrim, with an optional header (badge, title, subtitle, close
// button), a scrolled body, an optional footer whose height is remembered,
// an entrance, an optional shake and three ways of dismissal (Escape, a
// click on the scrim, a close button). Called once per pass while the
// dialog is open; the sheet never closes itself, it reports dismissal.
//
// Kept in UI memory under the dialog id: "dk-footer-h" (footer height),
// "dk-entrance" (entrance), "dialog" (the card's last size) and
// "dk-body-scroll" (the body's content height; ImGui keeps its scroll).
//
// [UI thread]

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/shapes.hpp"
#include "kavri/tone.hpp"

namespace kavri {

// A sheet without a header band: only the floating close button, when closable.
struct BareSheetHeader {
    bool closable = false;
};

// The header band: badge, title with optional subtitle, close button when closable.
struct TitledSheetHeader {
    IconId icon = kNoIcon;
    Tone badge_tone = Tone::Accent;
    bool closable = false;
    std::string title;
    std::optional<std::string> subtitle;
};

using SheetHeader = std::variant<BareSheetHeader, TitledSheetHeader>;

struct SheetSpec {
    std::optional<float> max_height;  // points; NaN counts as the available height
    SheetHeader header;
    KitId dialog_id;
    std::string close_label;        // accessible label of the close buttons
    std::optional<KitId> shake_id;  // moves the sheet by shake_offset of this id
    float width = 0.0f;             // points; NaN: as wide as the screen allows
    bool dismiss_on_outside_click = false;
    bool dismiss_on_escape = false;
    bool measure_first = false;  // shown only once measured, without entrance
};

// max(width, 240) for a finite width; a non-finite one keeps the spec's.
SheetSpec dialog_with_width(SheetSpec spec, float width);

// The two codes a sheet's body returns, passed through unchanged.
using SheetBodyCodes = std::array<std::uint8_t, 2>;

struct SheetOutcome {
    Rect surface;  // the card, screen points
    SheetBodyCodes body{};
    bool dismissed = false;  // Escape, an outside click or a close button in this pass
};

// The width and height rules on the available rectangle (the screen inset
// by min(4 %, 24) on each side): W = max(min(aw, width), min(aw, 200)),
// H = max(min(ah, max height), min(ah, 140)) or ah without one; NaN counts
// as the available size.
struct SheetSize {
    float width = 0.0f;
    float height = 0.0f;
};
SheetSize sheet_size(const Rect& screen, float width, std::optional<float> max_height);

// The footer height the body is laid out with: the stored one, 58 while
// none is stored, 0 without a footer.
float sheet_footer_height(const KitContext& context, KitId dialog, bool has_footer);

// The body's scroll height: max(H − h − t − b − F − 4, 40).
float sheet_body_height(float height, float header_height, float top, float bottom, float footer);

// The title block's width in a titled header: max(W − 38 − 50 − 38, 60)
// beside a close button, max(W − 88, 60) without.
float sheet_title_width(float width, bool closable);

namespace detail {
SheetOutcome show_sheet_frame(KitContext& context, const SheetSpec& spec, const std::function<SheetBodyCodes()>& body,
                              const std::function<void()>* footer);
}  // namespace detail

// One pass of the sheet with `body` (returning SheetBodyCodes) in the
// scrolled body and, when given, `footer` in the footer row.
template <class Body>
SheetOutcome show_sheet(const SheetSpec& spec, KitContext& context, Body&& body) {
    const std::function<SheetBodyCodes()> b = std::ref(body);
    return detail::show_sheet_frame(context, spec, b, nullptr);
}
template <class Body, class Footer>
SheetOutcome show_sheet(const SheetSpec& spec, KitContext& context, Body&& body, Footer&& footer) {
    const std::function<SheetBodyCodes()> b = std::ref(body);
    const std::function<void()> f = std::ref(footer);
    return detail::show_sheet_frame(context, spec, b, &f);
}

}  // namespace kavri
