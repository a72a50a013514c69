/*
 * Paints the dB view of the waveform around a horizontal centre line: grid lines and labels first,
 * then filled columns for the peaks, then the RMS columns over them. The heights come from
 * db_offset and envelope_columns, so grid and data share one dB scale. The columns are gathered
 * into two meshes, one per colour, and each is handed to the painter in one call.
 */
#include "waveform_envelope.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri/font_table.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri_studio::detail {

namespace {

using kavri::Color;
using kavri::MeshVertex;

constexpr kavri::TextFont kLabelFont{kavri::FontFamily::Monospace, 10.0f};

// The quad (x0, mid - r)..(x1, mid + r): top-left, top-right, bottom-left,
// bottom-right, triangles (0, 1, 2) and (2, 1, 3).
void add_quad(std::vector<MeshVertex>& vertices, std::vector<std::uint32_t>& indices, float x0, float x1, float mid,
              float r, Color color) {
    // Taken before the four pushes: indices count from the start of the mesh, so the third quad
    // starts at vertex 8 and adds 8, 9, 10, 10, 9, 11.
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back({{x0, mid - r}, color});
    vertices.push_back({{x1, mid - r}, color});
    vertices.push_back({{x0, mid + r}, color});
    vertices.push_back({{x1, mid + r}, color});
    for (const std::uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) {
        indices.push_back(base + i);
    }
}

// Right-aligned at `right`, its middle at `middle`.
void label_at(const kavri::Painter& painter, float right, float middle, std::string_view text, Color color) {
    const kavri::LaidOutText laid = kavri::layout_plain_text(painter, text, kLabelFont);
    kavri::paint_text_galley(painter, right - laid.width, middle - laid.height * 0.5f, laid, color);
}

}  // namespace

void paint_waveform_envelope(const kavri::Painter& painter, const kavri::Rect& widget, const kavri::Rect& plot,
                             std::span<const float> peaks, std::span<const float> rms, std::optional<ViewSpan> view,
                             WaveformStyle style, const kavri::ThemePalette& p) {
    using kavri::detail::faded;
    const float mid = (plot.top + plot.bottom) * 0.5f;
    // Must stay the same formula as in envelope_columns, or the columns would no longer meet the
    // grid lines at their level. A plot 60 px high gives 27.
    const float half = std::max(plot.height() * 0.5f - 3.0f, 1.0f);
    const bool labels = shows_db_labels(widget);
    const Color label_color = faded(p.weak_text);
    const Color grid = faded(kavri::mix_color(p.window, p.edge, 0.72f));
    // Each level is drawn above and below the centre. With half = 27, -24 dB lies 18 px out and
    // -48 dB 9 px out.
    for (const int level : {0, -24, -48}) {
        const float o = db_offset(static_cast<float>(level), half);
        // Low widgets keep just the -24 label; 0 and -48 join it from 105 px of height.
        if (labels && (level == -24 || widget.height() >= 105.0f)) {
            label_at(painter, plot.left - 5.0f, mid - o, std::to_string(level), label_color);
        }
        painter.line({plot.left, mid - o}, {plot.right, mid - o}, {1.0f, grid});
        painter.line({plot.left, mid + o}, {plot.right, mid + o}, {1.0f, grid});
    }
    if (labels) {
        const kavri::LaidOutText unit = kavri::layout_plain_text(painter, "dBFS", kLabelFont);
        kavri::paint_text_galley(painter, plot.left - 5.0f - unit.width, plot.bottom - unit.height, unit, label_color);
    }
    // The grid and labels are already painted here, so a preview without data still shows its
    // scale. The negated comparison also catches a NaN width.
    if (!view || peaks.empty() || !(plot.width() > 1.0f)) {
        return;
    }

    const Color base = style == WaveformStyle::Envelope ? p.weak_text : p.accent_text;
    const bool with_rms = !rms.empty() && rms.size() == peaks.size();
    const float peak_mix = !p.dark ? 0.85f : with_rms ? 0.68f : 0.78f;
    const Color peak_color = faded(kavri::mix_color(p.window, base, peak_mix));
    Color rms_color = base;
    if (style == WaveformStyle::Envelope) {
        rms_color = kavri::mix_color(base, p.text, p.dark ? 0.25f : 0.6f);
    } else if (!p.dark) {
        rms_color = kavri::mix_color(base, p.text, 0.6f);
    }
    rms_color = faded(rms_color);

    std::vector<MeshVertex> peak_vertices;
    std::vector<std::uint32_t> peak_indices;
    std::vector<MeshVertex> rms_vertices;
    std::vector<std::uint32_t> rms_indices;
    // Both quads of a column share its x range. The RMS height is at most the peak height, so the
    // RMS body stays inside the peak shape.
    for (const EnvelopeColumn& c : envelope_columns(peaks, rms, *view, plot)) {
        add_quad(peak_vertices, peak_indices, c.x0, c.x1, mid, c.peak, peak_color);
        if (c.rms > 0.0f) {
            add_quad(rms_vertices, rms_indices, c.x0, c.x1, mid, c.rms, rms_color);
        }
    }
    painter.mesh(peak_vertices, peak_indices);
    if (!rms_indices.empty()) {
        painter.mesh(rms_vertices, rms_indices);
    }
}

}  // namespace kavri_studio::detail
