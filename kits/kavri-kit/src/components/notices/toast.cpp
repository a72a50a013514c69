/*
 * Paints a tinted veil over a rectangle and, if there is a message, a pill with its text in the
 * middle. It is painting alone: the caller supplies the painter and the rectangle, and no input or
 * layout is touched. Later layers cover earlier ones, so the order of calls is the stacking order,
 * from the veil's fill up to the text.
 */
#include "kavri/components/toast.hpp"

#include "kavri/font_table.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"

namespace kavri {

namespace {

// Despite the name this is white at opacity `a` when read as a premultiplied colour, since the
// channels equal the alpha.
Color grey(std::uint8_t a) { return {a, a, a, a}; }

}  // namespace

void paint_toast(const Painter& painter, const Rect& rect, std::uint8_t radius, bool dark, Color tint,
                 std::string_view message) {
    const CornerRadius r = CornerRadius::same(radius);
    painter.fill_rect(rect, r,
                      dark ? color_from_unmultiplied(11, 13, 18, 172) : color_from_unmultiplied(242, 245, 250, 188));
    // The tint lies over the neutral base as a gradient that weakens from the first colour to the
    // second, alpha 28 to 8 on dark.
    paint_gradient_rect(painter, rect, r, with_alpha(tint, dark ? 28 : 20), with_alpha(tint, dark ? 8 : 6));
    painter.stroke_rect(rect, r, {1.0f, with_alpha(tint, dark ? 110 : 130)}, StrokeSide::Inside);
    paint_inner_highlight(painter, rect, r, grey(dark ? 26 : 120));
    // Without a message the veil stands alone, with no empty pill.
    if (message.empty()) {
        return;
    }
    const Color ink = dark ? Color::rgb(0xECF0F8) : Color::rgb(0x181C24);
    const LaidOutText text = layout_plain_text(painter, message, {FontFamily::Proportional, 15.0f});
    // The pill takes its size from the text, with 20 points of padding at the sides and 11 above
    // and below: text of 200 by 18 makes a pill of 240 by 40.
    const float w = text.width + 40.0f;
    const float h = text.height + 22.0f;
    const float cx = (rect.left + rect.right) / 2.0f;
    const float cy = (rect.top + rect.bottom) / 2.0f;
    const Rect pill{cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f};
    const CornerRadius pr = CornerRadius::same(12);
    // Has to come before the pill's fill, which then covers the part of the shadow beneath it.
    paint_shadow(painter, pill, pr,
                 dark ? Shadow{0, 18, 44, 0, Color{0, 0, 0, 168}} : Shadow{0, 14, 36, 0, Color{0, 0, 0, 36}});
    painter.fill_rect(pill, pr, dark ? color_from_unmultiplied(28, 32, 42, 242) : grey(248));
    painter.stroke_rect(pill, pr, {1.0f, with_alpha(tint, dark ? 125 : 145)}, StrokeSide::Inside);
    paint_inner_highlight(painter, pill, pr, grey(dark ? 24 : 150));
    paint_text_galley(painter, cx - text.width / 2.0f, cy - text.height / 2.0f, text, ink);
}

}  // namespace kavri
