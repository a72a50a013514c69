/*
 * Paints three decay times as horizontal tracks, one below the other, each filled up to a dot on a
 * logarithmic scale. When the screen is high enough for text, paint_acoustic_oled_screen lays out
 * names and values first, because the widest of each decides how much width is left for the
 * tracks. decay_position then turns each time into a fraction of that width. Nothing is kept
 * between calls.
 */
#include "kavri_studio/acoustic_screen.hpp"

#include <algorithm>
#include <cmath>

#include "components/studio_text.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/numeric_range.hpp"
#include "kavri/text_layout.hpp"

namespace kavri_studio {

namespace {

using kavri::Color;

constexpr float kTextMinHeight = 52.0f;
constexpr float kInset = 8.0f;
constexpr float kColumnGap = 6.0f;
constexpr kavri::TextFont kLabelFont{kavri::FontFamily::Proportional, 9.0f};
constexpr kavri::TextFont kValueFont{kavri::FontFamily::Monospace, 9.0f};
constexpr double kShortestDecay = 0.03;  // seconds: the scale's start
constexpr double kLongestDecay = 32.0;   // and its end

// Where `seconds` lies on the track, 0..1.
float decay_position(double seconds) {
    // NaN is caught first, since clamp would let it through. Times outside the scale stick to its
    // ends, and equal ratios take equal distances: 1 s gives ln(33.3) / ln(1066.7), about 0.50, so
    // it sits near the middle.
    const double d = std::isnan(seconds) ? kShortestDecay : std::clamp(seconds, kShortestDecay, kLongestDecay);
    return static_cast<float>(std::log(d / kShortestDecay) / std::log(kLongestDecay / kShortestDecay));
}

}  // namespace

void paint_acoustic_oled_screen(const OledScreenCanvas& canvas, const std::array<double, 3>& decays,
                                const kavri::TextCatalog& catalog, const ValueText& value_text) {
    const kavri::Painter& painter = canvas.painter;
    const kavri::Rect& r = canvas.rect;
    const float h = r.height();
    const bool with_text = h >= kTextMinHeight;

    std::array<kavri::LaidOutText, 3> labels;
    std::array<kavri::LaidOutText, 3> values;
    float label_column = 0.0f;
    float value_column = 0.0f;
    if (with_text) {
        const kavri::TextCatalog texts = detail::in_active_language(catalog);
        static constexpr std::array<std::string_view, 3> kNames = {"Bass", "Mid", "Treble"};
        for (std::size_t j = 0; j < 3; ++j) {
            labels[j] = kavri::layout_plain_text(painter, kavri::translate_text(texts, kNames[j]), kLabelFont);
            std::string value = kavri::format_numeric_value(decays[j], 2, "s", false);
            // The hook receives the finished text with its unit and runs before the layout, so the
            // column is measured from what it returns.
            if (value_text) {
                value = value_text(value);
            }
            values[j] = kavri::layout_plain_text(painter, value, kValueFont);
            label_column = std::max(label_column, labels[j].width);
            value_column = std::max(value_column, values[j].width);
        }
    }
    // Without text both columns are zero wide and the tracks run from inset to inset.
    const float x0 = r.left + kInset + (with_text ? label_column + kColumnGap : 0.0f);
    const float x1 = r.right - kInset - (with_text ? value_column + kColumnGap : 0.0f);
    // On a narrow screen the text columns can push x1 left of x0; the track then shrinks to
    // nothing and does not run backwards.
    const float track = std::max(x1 - x0, 0.0f);
    // Grows with the height between about 35 and 80 points and is constant outside that range; a
    // height of 52 gives 2.4.
    const float dot_radius = std::clamp(0.046f * h, 1.6f, 3.7f);
    const float intensity = canvas.lit ? 0.94f : 0.52f;
    const std::array<Color, 3> bands = {canvas.second_trace_color, canvas.trace_color,
                                        kavri::scale_channels(canvas.trace_color, 0.72f)};

    for (std::size_t j = 0; j < 3; ++j) {
        // The middle of each third: a height of 60 puts the rows at 10, 30 and 50 below the top.
        const float y = r.top + (static_cast<float>(j) + 0.5f) / 3.0f * h;
        const float x = x0 + decay_position(decays[j]) * track;
        const Color band = kavri::scale_channels(bands[j], intensity);
        // Painted from back to front: the dim full track, the bright part up to the value, then
        // the dot over its end.
        painter.line({x0, y}, {x0 + track, y}, {0.75f, kavri::scale_channels(band, 0.28f)});
        painter.line({x0, y}, {x, y}, {1.8f, band});
        painter.fill_circle({x, y}, dot_radius, band);
        if (with_text) {
            const Color text = canvas.lit ? kavri::blend_channels(band, Color::rgb(0xFFFFFF), 0.24f) : Color::rgb(0xA6A6A6);
            kavri::paint_text_galley(painter, r.left + kInset, y - labels[j].height * 0.5f, labels[j], text);
            kavri::paint_text_galley(painter, r.right - kInset - values[j].width, y - values[j].height * 0.5f, values[j],
                                     text);
        }
    }
}

}  // namespace kavri_studio
