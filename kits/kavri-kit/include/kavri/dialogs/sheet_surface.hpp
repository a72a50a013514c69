#pragma once
// The fixed pieces of the kit's dialog sheets: the backdrop, the header band
// with its divider, the footer band whose height is measured and remembered
// between passes, and two full-width rules. Laid out at the cursor of the
// current window; colours from the palette by role.
//
// [UI thread]

#include <functional>
#include <utility>

#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// The smallest footer height, and the guess before the first measure.
inline constexpr float kSheetFooterMinHeight = 58.0f;

// The modal backdrop (`paint_modal_chrome`, square) over the whole screen at
// `opacity` 0..1.
void paint_sheet_backdrop(KitContext& context, const Painter& painter, const ThemePalette& palette, float opacity);

struct SheetHeaderMeasure {
    float height = 0.0f;         // the band and its divider, points
    float body_spacing = 22.0f;  // the space to leave above the body
};

// With a header: `content` in a band `width` wide (margins 22 left, 16
// right, 16 top, 14 bottom; raised fill, a little darker on a dark palette;
// top corners rounded 12), then a 1-point divider in the edge colour;
// height = band + 1, spacing 14. Without: nothing, height 0, spacing 22.
SheetHeaderMeasure show_sheet_header(bool has_header, const ThemePalette& palette, float width,
                                     const std::function<void()>& content);

namespace detail {
// The footer's frame: the divider above it and the band (margins 22 / 13,
// bottom corners rounded 12) with `content`; returns the band's height + 1.
float show_sheet_footer_frame(const ThemePalette& palette, float width, const std::function<void()>& content);
// Remembers `height` (at least 58) under `footer_id` when it differs from
// `remembered` by more than 0.5, asking for a new frame at once; returns it.
float remember_footer_height(KitContext& context, KitId footer_id, float remembered, float height);
}  // namespace detail

// The footer band `width` wide, `content(content_width)` inside it; returns
// the measured height (at least 58), stored under `footer_id` when it moved
// more than 0.5 from `remembered`. One instance per sheet kind.
template <class Content>
float show_sheet_footer(KitContext& context, float width, float content_width, KitId footer_id, float remembered,
                        const ThemePalette& palette, Content&& content) {
    const float height =
        detail::show_sheet_footer_frame(palette, width, [&] { std::forward<Content>(content)(content_width); });
    return detail::remember_footer_height(context, footer_id, remembered, height);
}

// A 1-point strip across the available width (at least 1): the soft divider
// mixes edge into raised (0.48 dark, 0.42 light), the rule is the edge colour.
void add_soft_divider(const ThemePalette& palette);
void add_horizontal_rule(const ThemePalette& palette);

}  // namespace kavri
