#pragma once
// What the text button, the icon button and the chip share: allocation and
// interaction at the cursor, the disabled scope, the hover progress, the
// fading of a disabled region and the focus ring.

#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/painter.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri::detail {

// The part of a label before "##".
std::string_view display_label(std::string_view label);

// The eased hover progress 0..1 of widget `id` (0.1 s, ease-out cubic).
float hover_progress(KitContext& kit, const ThemePalette& palette, KitId id, bool target);

// The 1.5-point ring 0.75 inside `rect`.
void paint_focus_outline(const Painter& painter, const Rect& rect, CornerRadius radius, Color color);

// The fill of a button: the hover fill shaded by 0.08 while pressed, else
// rest and hover mixed by the hover progress.
Color button_fill(const ButtonColors& colors, const ThemePalette& palette, const KitResponse& r, float hover);

// Shadow (kinds 0, 1, 4 when `shadow`), fill and inner highlight of an enabled
// button; the fill alone when disabled; nothing for a transparent fill.
// `secondary_highlight` is the Secondary kind's highlight alpha on light palettes.
void paint_button_frame(const Painter& painter, const Rect& rect, CornerRadius radius, Color fill, ButtonKind kind,
                        const ThemePalette& palette, bool enabled, bool shadow, std::uint8_t secondary_highlight);

// The focus ring's colour: the palette's text on Primary and Destructive, else the accent.
Color focus_color(const ThemePalette& palette, ButtonKind kind);

void begin_disabled_scope();
void end_disabled_scope();

// Shows `show()` inside a disabled scope when `enabled` is false and the region is enabled.
template <class Show>
auto with_enabled(bool enabled, Show&& show) {
    const bool scope = !enabled && region_enabled();
    if (scope) {
        begin_disabled_scope();
    }
    auto result = show();
    if (scope) {
        end_disabled_scope();
    }
    return result;
}

}  // namespace kavri::detail
