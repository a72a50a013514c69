/*
 * Paints a palette as labelled swatches, followed by samples of colour mixing, shadows, gradients
 * and fonts. draw_palette_section walks down the page with a running y, adding the height of each
 * block as it goes, and returns the distance covered. Canvas bundles the painter with the current
 * palette for the small drawing helpers, and a table of member pointers lets one row function show
 * different palettes. accent_swatch_rect repeats the position of one swatch from the same
 * constants, without drawing.
 */
#include "palette_section.hpp"

#include <array>
#include <string>

#include "kavri/color_mix.hpp"
#include "kavri/font_table.hpp"
#include "kavri/surface_paint.hpp"

namespace gallery {

namespace {

using kavri::Color;
using kavri::CornerRadius;
using kavri::FontFamily;
using kavri::Point;
using kavri::Rect;
using kavri::ThemePalette;

// Width plus gap gives a pitch of 72, so the 14 swatches of a row end at 13 * 72 + 64 = 1000.
constexpr float kSwatchWidth = 64.0f;
constexpr float kSwatchGap = 8.0f;
constexpr float kHeadingHeight = 36.0f;
constexpr float kLabelHeight = 20.0f;

// Holds a pointer to member, not a colour, so the same table can be read against the current
// palette and against either base.
struct Field {
    const char* name;
    Color ThemePalette::*member;
};
// The position of "accent", index 6, is written as a number in accent_swatch_rect, so an entry
// inserted before it shifts the swatch away from that rectangle. The size must match too: missing
// entries would be filled with null names and member pointers.
constexpr std::array<Field, 14> kFields = {{
    {"window", &ThemePalette::window},     {"surface", &ThemePalette::surface},
    {"raised", &ThemePalette::raised},     {"text", &ThemePalette::text},
    {"weak text", &ThemePalette::weak_text}, {"edge", &ThemePalette::edge},
    {"accent", &ThemePalette::accent},     {"accent text", &ThemePalette::accent_text},
    {"on accent", &ThemePalette::on_accent}, {"accent tint", &ThemePalette::accent_tint},
    {"control", &ThemePalette::control},   {"danger", &ThemePalette::danger},
    {"success", &ThemePalette::success},   {"warning", &ThemePalette::warning},
}};

// Keeps references only, so it must not outlive the painter and palette it was built from.
struct Canvas {
    const kavri::Painter& painter;
    const ThemePalette& palette;

    void label(Point at, const std::string& text, float size = 12.0f) const {
        painter.text(at, FontFamily::Proportional, size, palette.weak_text, text);
    }
    void heading(Point at, const char* text) const {
        painter.text(at, FontFamily::Emphasis, 14.0f, palette.text, text);
    }
    // The outline lies inside the rectangle, so the swatch keeps its size, and it sets off colours
    // close to the background. Its colour comes from the canvas palette even when the swatch shows
    // another one.
    void swatch(const Rect& r, Color c) const {
        painter.fill_rect(r, CornerRadius::same(6), c);
        painter.stroke_rect(r, CornerRadius::same(6), {1.0f, palette.edge}, kavri::StrokeSide::Inside);
    }
};

// One row of swatches with a caption under each; returns the row's height.
float swatch_row(const Canvas& canvas, Point at, const ThemePalette& shown, float height, bool captions) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const float x = at.x + static_cast<float>(i) * (kSwatchWidth + kSwatchGap);
        canvas.swatch({x, at.y, x + kSwatchWidth, at.y + height}, shown.*kFields[i].member);
        if (captions) {
            canvas.label({x, at.y + height + 4.0f}, kFields[i].name, 11.0f);
        }
    }
    // The caption starts 4 below the swatch at size 11, which fits in the 20 added here.
    return height + (captions ? kLabelHeight : 0.0f);
}

// Shared by the drawing and by accent_swatch_rect, so the two agree on the row's place: 36 + 20 =
// 56 below the origin.
constexpr float kCurrentRowTop = kHeadingHeight + 20.0f;
constexpr float kCurrentSwatchHeight = 40.0f;

}  // namespace

// Six swatches precede the accent, so x is 6 * 72 = 432. For an origin of 0, 0 the result is 432,
// 56, 496, 96.
Rect accent_swatch_rect(Point origin) {
    const float x = origin.x + 6.0f * (kSwatchWidth + kSwatchGap);
    const float y = origin.y + kCurrentRowTop;
    return {x, y, x + kSwatchWidth, y + kCurrentSwatchHeight};
}

float draw_palette_section(const kavri::Painter& painter, const ThemePalette& palette, Point origin) {
    const Canvas canvas{painter, palette};
    painter.text(origin, FontFamily::Emphasis, 20.0f, palette.text, "Palette");
    float y = origin.y + kHeadingHeight;

    canvas.label({origin.x, y}, palette.dark ? "Current palette (dark)" : "Current palette (light)");
    // Set from the origin again, not added to, so that the row lies exactly where
    // accent_swatch_rect expects it.
    y = origin.y + kCurrentRowTop;
    y += swatch_row(canvas, {origin.x, y}, palette, kCurrentSwatchHeight, true) + 8.0f;

    // One pass takes 18 for the label, 22 for the swatches and 12 for the gap, 52 in all. Captions
    // are left out because the columns line up with the captioned row above.
    for (const bool dark : {true, false}) {
        canvas.label({origin.x, y}, dark ? "Dark base" : "Light base");
        y += 18.0f;
        y += swatch_row(canvas, {origin.x, y}, dark ? kavri::dark_palette_base() : kavri::light_palette_base(), 22.0f,
                        false) + 12.0f;
    }

    // Accents: accent, accent text and tint of each on the current base.
    canvas.heading({origin.x, y}, "Accents");
    y += 22.0f;
    static constexpr std::array<std::pair<kavri::AccentColor, const char*>, 4> kAccents = {{
        {kavri::AccentColor::Blue, "blue"},
        {kavri::AccentColor::Teal, "teal"},
        {kavri::AccentColor::Orange, "orange"},
        {kavri::AccentColor::Graphite, "graphite"},
    }};
    for (std::size_t a = 0; a < kAccents.size(); ++a) {
        const ThemePalette p = kavri::apply_accent(palette, kAccents[a].first);
        // Groups start 3 * (32 + 8) * 1.6 = 192 apart, while three half-width swatches with gaps
        // of 4 take 104, which leaves room for the next group.
        const float x = origin.x + static_cast<float>(a) * 3.0f * (kSwatchWidth / 2 + kSwatchGap) * 1.6f;
        for (int k = 0; k < 3; ++k) {
            const Color c = k == 0 ? p.accent : k == 1 ? p.accent_text : p.accent_tint;
            const float sx = x + static_cast<float>(k) * (kSwatchWidth / 2 + 4.0f);
            canvas.swatch({sx, y, sx + kSwatchWidth / 2, y + 28.0f}, c);
        }
        canvas.label({x, y + 32.0f}, kAccents[a].second, 11.0f);
    }
    y += 56.0f;

    // Colour helpers: mixes and shades in eight steps each.
    canvas.heading({origin.x, y}, "Colour helpers");
    y += 22.0f;
    // The step is a plain function pointer; lambdas without captures convert to it, which allows
    // the table to be constexpr. The palette is therefore passed in as an argument.
    struct Ramp {
        const char* name;
        Color (*step)(const ThemePalette&, float);
    };
    static constexpr Ramp kRamps[] = {
        {"mix surface to accent", [](const ThemePalette& p, float t) { return kavri::mix_color(p.surface, p.accent, t); }},
        {"mix accent to transparent",
         [](const ThemePalette& p, float t) { return kavri::mix_color(p.accent, kavri::kTransparent, t); }},
        {"shade accent to white",
         [](const ThemePalette& p, float t) { return kavri::shade_color(p.accent, false, t); }},
        {"shade accent to black", [](const ThemePalette& p, float t) { return kavri::shade_color(p.accent, true, t); }},
    };
    for (std::size_t r = 0; r < std::size(kRamps); ++r) {
        const float x0 = origin.x + static_cast<float>(r) * 300.0f;
        for (int s = 0; s < 8; ++s) {
            const float x = x0 + static_cast<float>(s) * 30.0f;
            // Dividing by 7 and not 8 makes the first swatch show t = 0 and the last exactly t =
            // 1, so both ends of the ramp are visible.
            canvas.swatch({x, y, x + 26.0f, y + 26.0f}, kRamps[r].step(palette, static_cast<float>(s) / 7.0f));
        }
        canvas.label({x0, y + 30.0f}, kRamps[r].name, 11.0f);
    }
    y += 60.0f;

    // Surfaces: the three elevations, the focus ring and gradients.
    canvas.heading({origin.x, y}, "Shadows, focus ring and gradients");
    y += 30.0f;
    const CornerRadius card_radius = CornerRadius::same(10);
    for (std::uint8_t level = 0; level < 3; ++level) {
        const float x = origin.x + static_cast<float>(level) * 170.0f;
        const Rect card{x, y, x + 140.0f, y + 80.0f};
        // The shadow goes first, because the card's fill then covers the part beneath it; the
        // highlight comes last so that the fill does not hide it.
        kavri::paint_shadow(painter, card, card_radius, kavri::elevation_shadow(palette.dark, level));
        painter.fill_rect(card, card_radius, palette.raised);
        kavri::paint_inner_highlight(painter, card, card_radius, Color{255, 255, 255, 255});
        canvas.label({x + 12.0f, y + 12.0f}, "elevation " + std::to_string(level));
    }
    {
        // Continues the pitch of 170 as a fourth column after the three cards; the gradients start
        // at the fifth, 680.
        const float x = origin.x + 3.0f * 170.0f;
        const Rect field{x, y + 20.0f, x + 140.0f, y + 56.0f};
        painter.fill_rect(field, CornerRadius::same(6), palette.surface);
        kavri::paint_focus_ring(painter, field, CornerRadius::same(6), palette.accent);
        canvas.label({x + 10.0f, y + 30.0f}, "focus ring");
    }
    struct Gradient {
        CornerRadius radius;
        Color top, bottom;
    };
    // Built on each call, not static, since the colours come from the palette passed in. The cases
    // are even corners, uneven corners, and a radius of 40, half the height of 80, fading to
    // transparent.
    const Gradient gradients[] = {
        {CornerRadius::same(10), palette.accent, palette.accent_tint},
        {CornerRadius{18, 4, 4, 18}, palette.raised, palette.surface},
        {CornerRadius::same(40), palette.success, kavri::kTransparent},
    };
    for (std::size_t g = 0; g < std::size(gradients); ++g) {
        const float x = origin.x + 4.0f * 170.0f + static_cast<float>(g) * 110.0f;
        kavri::paint_gradient_rect(painter, {x, y, x + 90.0f, y + 80.0f}, gradients[g].radius, gradients[g].top,
                                   gradients[g].bottom);
    }
    y += 104.0f;

    // Text in the four families.
    canvas.heading({origin.x, y}, "Text");
    y += 24.0f;
    struct Sample {
        FontFamily family;
        const char* text;
    };
    static constexpr Sample kSamples[] = {
        {FontFamily::Proportional, "Proportional: Pitch and timing, 440 Hz \u00b7 \u00e9t\u00e9 \u00b7 \u0413\u043e\u043b\u043e\u0441"},
        {FontFamily::Emphasis, "Emphasis: Correct the selected notes"},
        {FontFamily::Button, "Button: Export mix"},
        {FontFamily::Monospace, "Monospace: 00:01:23.456  -6.0 dB"},
        {FontFamily::Proportional, "CJK fallback: \u97f3\u9ad8 \u30dc\u30fc\u30ab\u30eb"},
    };
    for (const Sample& s : kSamples) {
        painter.text({origin.x, y}, s.family, 14.0f, palette.text, s.text);
        y += 22.0f;
    }
    // With the present blocks this comes to 656. Because y is a running sum, a block added above
    // is counted without a change here.
    return y - origin.y;
}

}  // namespace gallery
