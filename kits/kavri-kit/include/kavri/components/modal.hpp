#pragma once
// The kit modal: a centred surface over a dimmed backdrop with a header band
// (tone icon, title, subtitle, close button), a divider, a vertically
// scrolled body and an optional footer. The caller owns the open flag: it
// calls show_modal every frame while the modal is open and stops when the
// result says closed.
//
// Kept in UI memory under the spec's id: "dialog" (the laid-out size),
// "footer-height", "kavri-modal-enter", "modal-body" and "scrim-armed".
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/painter.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/tone.hpp"

namespace kavri {

struct ModalSpec {
    std::optional<float> max_height;  // points; unset: the screen area's height
    KitId id;
    std::string title;
    std::string close_label = "Close";  // the close button's hover text and accessible name
    std::optional<std::string> subtitle;
    float width = 480.0f;  // points
    IconId icon = kNoIcon;  // shown only when icon_tone is not None
    Tone icon_tone = Tone::None;
    bool show_close = true;
    bool dismiss_on_backdrop = true;
    bool close_on_escape = true;
};

// A spec with the defaults above.
ModalSpec new_modal_spec(KitId id, std::string title);
// `width` = max(w, 200) for a finite w; otherwise unchanged.
ModalSpec modal_with_width(ModalSpec spec, float w);
// `max_height` = max(h, 140) for a finite h; otherwise unchanged.
ModalSpec modal_with_max_height(ModalSpec spec, float h);
ModalSpec modal_with_subtitle(ModalSpec spec, std::string subtitle);
ModalSpec modal_with_close_label(ModalSpec spec, std::string label);
// An icon chip in the tone's colour; Tone::None removes it.
ModalSpec modal_with_icon(ModalSpec spec, IconId icon, Tone tone);
ModalSpec modal_with_show_close(ModalSpec spec, bool show);
ModalSpec modal_with_dismiss_on_backdrop(ModalSpec spec, bool dismiss);
ModalSpec modal_with_close_on_escape(ModalSpec spec, bool close);

struct ModalResult {
    Rect rect;            // the surface as laid out this frame
    bool closed = false;  // Escape, a backdrop click or the close button, this frame only
};

// The enter transition: backdrop and surface opacity (0..1), the settle
// progress (0..1) and the downward shift in points. Finished: (1, 1, 1, 0).
struct ModalEnter {
    float backdrop = 1.0f;
    float surface = 1.0f;
    float settle = 1.0f;
    float lift = 0.0f;
    friend bool operator==(const ModalEnter&, const ModalEnter&) = default;
};

// The "kavri-modal-enter" record: start time and the last pass drawn.
struct ModalEnterRecord {
    double start_time = 0.0;
    std::uint64_t last_pass = 0;
};

// Whether the pointer was over a kit modal or sheet surface at the start of
// the pass: such a surface takes the pointer and the wheel, and what lies
// behind it must not scroll. [UI thread, inside a pass]
bool modal_surface_hovered();

// The screen inset by 10 % of each side (at most 12 horizontally, 8
// vertically), at least 32 × 32.
Rect modal_screen_area(const KitContext& context);

// The enter state of the surface `parent`: finished at once when `at_once`
// or motion is reduced (nothing stored); otherwise it restarts on the first
// frame after a pass without the surface and runs 0.22 s, asking for
// repaints meanwhile.
ModalEnter modal_enter_progress(KitContext& context, KitId parent, bool at_once);

// The surface's drop shadow at strength `opacity` (clamped to 0..1): none at
// 0.01 or less; dark: (0, round(10 × (0.5 + 0.5 t))), blur 28, alpha
// round(96 t); light: (0, round(8 × (0.5 + 0.5 t))), blur 24, alpha round(24 t).
struct ShadowShape {
    Rect rect;
    CornerRadius radius;
    Shadow shadow;
    friend bool operator==(const ShadowShape&, const ShadowShape&) = default;
};
std::optional<ShadowShape> modal_shadow_shape(const Rect& rect, std::uint8_t radius, bool dark, float opacity);

// The backdrop's dimming fill: (8, 10, 14) at alpha round(128 t) dark, (15,
// 20, 30) at round(52 t) light, t the clamped opacity; nothing when t <=
// 0.002 or the rect is 2 points or less wide or high.
void paint_modal_chrome(const Painter& painter, const Rect& rect, std::uint8_t radius, bool dark, float opacity);
// The same over the context's whole display, square, into the current window.
void paint_modal_chrome_themed(KitContext& context, bool dark, float opacity);

// The header band of a modal surface, `width` wide at the cursor, with
// `header` laid out inside its margins (20 left, 16 right, 15 top, 13
// bottom); returns the band's response (hover only).
KitResponse show_surface_frame(const ThemePalette& palette, float width, const std::function<void()>& header);

// The header row: the tone chip with the icon (when the tone is not None),
// the title with the optional subtitle below, and the close button, which
// sets `closed` when clicked.
void show_dialog_header_row(float width, const ModalSpec& spec, bool& closed);

namespace detail {
ModalResult show_modal_frame(KitContext& context, const ModalSpec& spec, const std::function<void()>& body,
                             const std::function<void()>* footer);
}  // namespace detail

// One frame of the modal with `body` in the scrolled body and, when given,
// `footer` in the footer band.
template <class Body>
ModalResult show_modal(KitContext& context, const ModalSpec& spec, Body&& body) {
    const std::function<void()> b = std::ref(body);
    return detail::show_modal_frame(context, spec, b, nullptr);
}
template <class Body, class Footer>
ModalResult show_modal(KitContext& context, const ModalSpec& spec, Body&& body, Footer&& footer) {
    const std::function<void()> b = std::ref(body);
    const std::function<void()> f = std::ref(footer);
    return detail::show_modal_frame(context, spec, b, &f);
}

}  // namespace kavri
