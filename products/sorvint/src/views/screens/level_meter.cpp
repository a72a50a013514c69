/*
 * Turns a body and a peak level into a painted meter with a clip lamp, an optional hold line and
 * an optional label. The builder functions take a spec by value and return the adjusted copy, so
 * calls can be chained before the spec is shown. They replace or ignore non-finite input and keep
 * the body at or below the peak, which the painting relies on. Showing a spec reserves its space,
 * reports it to accessibility and then paints track, bars and lamp in that order. Nothing is
 * remembered here between frames.
 */
#include "sorvint/views/screens/level_meter.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavri/access_reports.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/contrast.hpp"
#include "kavri/font_table.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri_studio/oled_screen.hpp"

namespace sorvint {

namespace {

using kavri::Color;
using kavri::Rect;

constexpr kavri::TextFont kLabelFont{kavri::FontFamily::Proportional, 10.5f};
constexpr float kLampLength = 5.0f;
// On the 60 dB scale used below, 0.72 stands for -16.8 dBFS and 0.9 for -6 dBFS.
constexpr float kLowZone = 0.72f;
constexpr float kHighZone = 0.9f;

// Needed ahead of std::clamp, which would pass a NaN straight through.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Maps -60..0 dBFS linearly to 0..1, so -12 gives 48 / 60 = 0.8. Louder values stop at 1, and
// non-finite ones count as silence.
float normalised_dbfs(float db) {
    if (!std::isfinite(db) || db <= -60.0f) {
        return 0.0f;
    }
    return std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);
}

Color zone_colour(const kavri::ThemePalette& p, float level) {
    return level >= kHighZone ? p.danger : level >= kLowZone ? p.warning : p.success;
}

void paint_bars(const kavri::Painter& painter, const Rect& inner, const LevelMeterSpec& spec,
                const kavri::ThemePalette& p, Color track) {
    const auto meter =
        spec.vertical ? kavri_studio::paint_oled_vertical_meter : kavri_studio::paint_oled_horizontal_meter;
    // The faint peak goes down first and the solid body over it, so only the stretch between body
    // and peak stays pale.
    meter(painter, inner, spec.peak, p.success, p.warning, p.danger, 0.34f);
    meter(painter, inner, spec.body, p.success, p.warning, p.danger, 1.0f);
    // Painted in the track colour over the fill, but before the hold line, which therefore stays
    // unbroken.
    if (spec.vertical) {
        kavri_studio::paint_oled_scanlines(painter, inner, track);
    } else {
        kavri_studio::paint_oled_columns(painter, inner, track);
    }
    // A hold of 0.01 or less draws nothing, and a NaN fails this test too. Larger values are
    // capped at 1 to keep the line inside the bar.
    if (spec.hold && *spec.hold > 0.01f) {
        const float h = std::min(*spec.hold, 1.0f);
        const kavri::Stroke stroke{1.5f, zone_colour(p, h)};
        if (spec.vertical) {
            const float y = inner.bottom - h * inner.height();
            painter.line({inner.left, y}, {inner.right, y}, stroke);
        } else {
            const float x = inner.left + h * inner.width();
            painter.line({x, inner.top}, {x, inner.bottom}, stroke);
        }
    }
}

void paint_lamp(const kavri::Painter& painter, const Rect& lamp, bool clip, const kavri::ThemePalette& p, Color track) {
    // The halo reaches 1.5 beyond the lamp, so it has to be painted before it.
    if (clip) {
        painter.fill_rect(lamp.expanded(1.5f), kavri::CornerRadius::same(3), kavri::scale_opacity(p.danger, 0.32f));
    }
    painter.fill_rect(lamp, kavri::CornerRadius::same(2), clip ? p.danger : track);
}

void paint_track(const kavri::Painter& painter, const Rect& track_rect, const kavri::ThemePalette& p, Color track) {
    painter.fill_rect(track_rect, kavri::CornerRadius::same(3), track);
    painter.stroke_rect(track_rect, kavri::CornerRadius::same(3), {1.0f, kavri::mix_color(track, p.edge, 0.26f)},
                        kavri::StrokeSide::Inside);
}

}  // namespace

// The peak is settled first because it limits the body: a body of 0.7 with a peak of 0.5 becomes
// 0.5.
LevelMeterSpec level_meter_normalised_levels(LevelMeterSpec spec, float body, float peak) {
    spec.peak = std::clamp(finite_or_zero(peak), 0.0f, 1.0f);
    spec.body = std::min(std::max(finite_or_zero(body), 0.0f), spec.peak);
    spec.clip = spec.peak >= 0.995f;
    return spec;
}

LevelMeterSpec level_meter_levels(LevelMeterSpec spec, float body_dbfs, float peak_dbfs) {
    spec = level_meter_normalised_levels(spec, normalised_dbfs(body_dbfs), normalised_dbfs(peak_dbfs));
    // Replaces the clip flag set by the call above, whose 0.995 equals -0.3 dBFS. A peak of -0.2
    // would light the lamp there but doesn't here.
    spec.clip = std::isfinite(peak_dbfs) && peak_dbfs >= -0.05f;
    return spec;
}

// A non-finite width leaves the spec as it was; the same holds for the height and label width
// below.
LevelMeterSpec level_meter_width(LevelMeterSpec spec, float width) {
    if (std::isfinite(width)) spec.width = std::max(width, 40.0f);
    return spec;
}

LevelMeterSpec level_meter_height(LevelMeterSpec spec, float height) {
    if (std::isfinite(height)) spec.height = std::clamp(height, 6.0f, 28.0f);
    return spec;
}

LevelMeterSpec level_meter_label_width(LevelMeterSpec spec, float width) {
    if (std::isfinite(width)) spec.label_width = std::max(width, 0.0f);
    return spec;
}

// The spec's width is the length of the bar and its height the thickness in both orientations, so
// the vertical branch swaps them.
kavri::KitResponse level_meter_show(const LevelMeterSpec& spec, kavri::KitContext& kit) {
    const kavri::ThemePalette p = kavri::resolve_ui_theme(kit);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const std::string_view label = spec.label ? std::string_view(*spec.label) : std::string_view();
    const kavri::detail::WidgetIds ids = kavri::detail::widget_ids("level-meter");
    const Color track = kavri::palette_tint(p);

    if (spec.vertical) {
        // A thin bar still gets a cell at least 16 wide to hover over, and is centred in it.
        const float width = std::max(spec.height, 16.0f);
        const float height = spec.width + (spec.label ? 16.0f : 0.0f);
        const kavri::detail::Interaction in =
            kavri::detail::interact(kit, ids, width, height, kavri::ButtonSense::Hover);
        // Reported before the visibility test, so a meter that isn't painted is still announced.
        kavri::report_level_meter_info(kit, in.response, label);
        if (!in.visible) return in.response;
        const Rect r = in.response.rect;
        const float cx = 0.5f * (r.left + r.right);
        const Rect bar{cx - 0.5f * spec.height, r.top, cx + 0.5f * spec.height, r.top + spec.width};
        paint_track(painter, bar, p, track);
        paint_bars(painter, bar.expanded(-1.5f), spec, p, track);
        // The lamp covers the top 5 units of the bar, so it must come after the fill.
        paint_lamp(painter, {bar.left, bar.top, bar.right, bar.top + kLampLength}, spec.clip, p, track);
        if (spec.label) {
            const float w = kavri::measure_text_width(painter, label, kLabelFont);
            painter.text({cx - 0.5f * w, r.bottom - 6.0f - kLabelFont.size}, kLabelFont.family, kLabelFont.size,
                         p.weak_text, label);
        }
        return in.response;
    }

    // The column grows with its text but never falls below label_width, so meters given the same
    // label width line up. A text of 30 needs 38, and a label width of 50 makes it 50.
    const float label_column =
        spec.label ? std::max(kavri::measure_text_width(painter, label, kLabelFont) + 8.0f, spec.label_width) : 0.0f;
    const kavri::detail::Interaction in = kavri::detail::interact(
        kit, ids, label_column + spec.width, std::max(spec.height, 14.0f), kavri::ButtonSense::Hover);
    kavri::report_level_meter_info(kit, in.response, label);
    if (!in.visible) return in.response;
    const Rect r = in.response.rect;
    const float cy = 0.5f * (r.top + r.bottom);
    if (spec.label) {
        painter.text({r.left, cy - 0.5f * kLabelFont.size}, kLabelFont.family, kLabelFont.size, p.weak_text, label);
    }
    const float start = r.left + label_column;
    // The 7 leaves room for the lamp of 5 and a gap of 2. The floor of 8 keeps the bar from
    // turning inside out when the width is very small.
    const Rect bar{start, cy - 0.5f * spec.height, std::max(r.right - 7.0f, start + 8.0f), cy + 0.5f * spec.height};
    paint_track(painter, bar, p, track);
    paint_bars(painter, bar.expanded(-1.5f), spec, p, track);
    paint_lamp(painter, {r.right - kLampLength, bar.top, r.right, bar.bottom}, spec.clip, p, track);
    return in.response;
}

}  // namespace sorvint
