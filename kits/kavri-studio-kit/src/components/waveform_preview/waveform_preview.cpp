/*
 * Shows a waveform widget and reports where the user seeks in it. show_waveform_preview reserves
 * the item, reads the pointer, works out the plot rectangle and the seek position, and then paints
 * from back to front: well, selection, centre line, data, playhead. The data is drawn here as bars
 * or passed on to the envelope painter. Playhead, selection and seek are fractions of the plot's
 * width, while the view bounds choose the part of the data that fills it. The builder functions
 * return a changed copy of the preview.
 */
#include "kavri_studio/waveform_preview.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "waveform_envelope.hpp"
#include "waveform_geometry.hpp"

namespace kavri_studio {

namespace {

using kavri::Color;
using kavri::Point;
using kavri::Rect;
using kavri::Stroke;

void paint_bars(const kavri::Painter& painter, const WaveformPreview& preview, detail::ViewSpan view, const Rect& plot,
                const kavri::ThemePalette& p) {
    const std::vector<float> levels = detail::bar_levels(preview.peaks, view, plot.width());
    // bar_levels returns at least one level, so the divisions by this count are sound.
    const auto columns = static_cast<float>(levels.size());
    const float step = plot.width() / columns;
    const float mid = (plot.top + plot.bottom) * 0.5f;
    const float half = std::max(plot.height() * 0.5f - 3.0f, 2.0f);
    const Color played = p.dark ? kavri::mix_color(p.accent_text, p.accent, 0.32f) : p.accent_text;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        // The bar's centre as a fraction of the plot, compared directly with playhead and
        // selection. Of 40 bars, number 9 has its centre at 0.2375, so a playhead at 0.24 lights
        // it and one at 0.23 does not.
        const float u = (static_cast<float>(k) + 0.5f) / columns;
        const float x = plot.left + (static_cast<float>(k) + 0.5f) * step;
        const bool lit = (preview.playhead && *preview.playhead >= u) ||
                         (preview.selection && preview.selection->first <= u && u <= preview.selection->second);
        // Silent bins keep a 1.2 px half-height, so quiet passages show as a row of short marks.
        const float e = std::max(levels[k] * half, 1.2f);
        const Color bar = lit ? played : p.weak_text;
        // Three strokes on the same x, the wide one first: a faint halo for lit bars, a dimmed bar
        // at full height, then a brighter core over 56 % of it. Another order would cover the
        // core.
        if (lit) {
            painter.line({x, mid - e}, {x, mid + e}, {2.2f, kavri::detail::faded(kavri::scale_channels(played, 0.18f))});
        }
        painter.line({x, mid - e}, {x, mid + e}, {1.4f, kavri::detail::faded(kavri::scale_channels(bar, 0.77f))});
        const float e2 = std::max(0.56f * e, 1.0f);
        painter.line({x, mid - e2}, {x, mid + e2}, {1.4f, kavri::detail::faded(bar)});
    }
}

// The x range comes from the plot but the height from the widget, so the band also covers the
// strips above and below the plot. The range is used as given; waveform_preview_with_range is what
// orders and clamps it.
void paint_selection(const kavri::Painter& painter, const Rect& widget, const Rect& plot, std::pair<float, float> range,
                     const kavri::ThemePalette& p) {
    const float x0 = plot.left + range.first * plot.width();
    const float x1 = plot.left + range.second * plot.width();
    const float top = widget.top + 2.0f;
    const float bottom = widget.bottom - 2.0f;
    const Color tint = kavri::color_from_unmultiplied(p.accent.r, p.accent.g, p.accent.b, p.dark ? 18 : 14);
    kavri::paint_gradient_rect(painter, {x0, top, x1, bottom}, {}, kavri::detail::faded(tint), kavri::kTransparent);
    painter.line({x0, top}, {x1, top}, {1.5f, kavri::detail::faded(kavri::scale_linear(p.accent, 0.75f))});
    for (const float x : {x0, x1}) {
        painter.line({x, top}, {x, bottom}, {1.0f, kavri::detail::faded(kavri::scale_linear(p.accent, 0.32f))});
        // A 5 px wide grip centred on each edge, hanging from the top line.
        painter.fill_rect({x - 2.5f, top, x + 2.5f, widget.top + 7.0f}, kavri::CornerRadius::same(2),
                          kavri::detail::faded(p.accent));
    }
}

void paint_playhead(const kavri::Painter& painter, const Rect& widget, const Rect& plot, float fraction,
                    const kavri::ThemePalette& p) {
    const float x = plot.left + fraction * plot.width();
    const Point from{x, widget.top + 2.0f};
    const Point to{x, widget.bottom - 2.0f};
    // The wide, faint line goes first so that the thin one stays sharp on top of it.
    painter.line(from, to, {4.0f, kavri::detail::faded(kavri::scale_channels(p.text, 0.12f))});
    painter.line(from, to, {1.5f, kavri::detail::faded(p.text)});
    const float cy = widget.top + 3.5f;
    painter.fill_rect({x - 3.5f, cy - 2.25f, x + 3.5f, cy + 2.25f}, kavri::CornerRadius::same(2),
                      kavri::detail::faded(p.text));
}

}  // namespace

// The envelope painter mixes its grid and peak colours from the window colour, so its well is that
// very colour.
Color waveform_preview_well(WaveformStyle style, const kavri::ThemePalette& palette) {
    return style == WaveformStyle::Bars ? kavri::mix_color(palette.window, palette.text, 0.1f) : palette.window;
}

WaveformPreview waveform_preview_with_height(WaveformPreview preview, float height) {
    // An infinite height is ignored like NaN, not clamped to the limit.
    if (std::isfinite(height)) {
        preview.height = std::clamp(height, 28.0f, 220.0f);
    }
    return preview;
}

WaveformPreview waveform_preview_with_fraction(WaveformPreview preview, float fraction) {
    if (std::isfinite(fraction)) {
        preview.playhead = std::clamp(fraction, 0.0f, 1.0f);
    }
    return preview;
}

WaveformPreview waveform_preview_with_range(WaveformPreview preview, std::pair<float, float> range) {
    auto [a, b] = range;
    if (std::isnan(a) && std::isnan(b)) {
        return preview;
    }
    // A single NaN takes the other bound's value, so {0.8, NaN} becomes the empty range 0.8..0.8.
    // Both being NaN was ruled out above, so neither is NaN when clamped. Infinities clamp to 0 or
    // 1, and {0.7, 0.2} is stored as 0.2..0.7.
    a = std::isnan(a) ? b : a;
    b = std::isnan(b) ? a : b;
    a = std::clamp(a, 0.0f, 1.0f);
    b = std::clamp(b, 0.0f, 1.0f);
    preview.selection = std::pair{std::min(a, b), std::max(a, b)};
    return preview;
}

WaveformPreviewOutput show_waveform_preview(const WaveformPreview& preview) {
    WaveformPreviewOutput out;
    kavri::KitContext* kit = kavri::current_kit_context();
    // Without a current kit nothing is laid out and the caller gets a default output.
    if (kit == nullptr) {
        return out;
    }
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(*kit);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 80.0f);
    const float height = preview.height;
    const kavri::detail::WidgetIds ids = kavri::detail::widget_ids(preview.id_salt);
    const kavri::detail::Interaction in = kavri::detail::interact(
        *kit, ids, width, height, preview.interactive ? kavri::ButtonSense::ClickAndFocus : kavri::ButtonSense::Hover);
    out.response = in.response;
    kavri::KitResponse& r = out.response;
    const bool region_enabled = r.enabled;
    r.enabled = region_enabled && preview.interactive;
    // ImGui answers this for the last submitted item, so it has to be asked right after interact.
    // It covers the frame in which the press ends, when held is no longer set.
    const bool stopped = preview.interactive && ImGui::IsItemDeactivated();
    // Reported before the visibility test, so a preview scrolled out of sight keeps its access
    // node.
    kit->report_access_node({ids.kit, kavri::AccessRole::Button, std::string(preview.label), {}, false, r.enabled, r.rect});

    const Rect widget = r.rect;
    const Rect plot = detail::plot_rect(widget, preview.style, preview.inset_left, preview.inset_right);
    out.plot_rect = plot;

    // With the plot starting at 110 and 200 px wide, a pointer at 160 seeks to 0.25. A drag past
    // either end stays at 0 or 1. The width test guards the division.
    if (r.enabled && (r.clicked || r.held || stopped) && r.pointer && plot.width() > 1.0f) {
        out.seek = std::clamp((r.pointer->x - plot.left) / plot.width(), 0.0f, 1.0f);
    }
    // Response, plot rectangle and seek are complete by now; just the painting is skipped.
    if (!in.visible) {
        return out;
    }

    const kavri::Painter painter = kavri::Painter::for_current_window();
    const Color well = waveform_preview_well(preview.style, palette);
    const Color border = kavri::mix_color(well, palette.edge, palette.dark ? 0.44f : 0.36f);
    painter.fill_rect(widget, kavri::CornerRadius::same(9), kavri::detail::faded(well));
    painter.stroke_rect(widget, kavri::CornerRadius::same(9), {1.0f, kavri::detail::faded(border)},
                        kavri::StrokeSide::Inside);
    if (preview.selection) {
        paint_selection(painter, widget, plot, *preview.selection, palette);
    }
    const float mid = (plot.top + plot.bottom) * 0.5f;
    painter.line({plot.left, mid}, {plot.right, mid},
                 {1.0f, kavri::detail::faded(kavri::scale_linear(palette.edge, 0.32f))});

    const std::optional<detail::ViewSpan> view = detail::visible_span(preview.view_start, preview.view_end);
    if (preview.style == WaveformStyle::Bars) {
        if (view && !preview.peaks.empty() && plot.width() > 4.0f) {
            paint_bars(painter, preview, *view, plot, palette);
        }
    } else {
        detail::paint_waveform_envelope(painter, widget, plot, preview.peaks, preview.rms, view, preview.style, palette);
    }

    // The new seek position wins over the stored playhead, so the line follows the pointer in the
    // same frame, before the caller has updated the preview.
    const std::optional<float> playhead = out.seek ? out.seek : preview.playhead;
    if (playhead) {
        paint_playhead(painter, widget, plot, *playhead, palette);
    }
    return out;
}

}  // namespace kavri_studio
