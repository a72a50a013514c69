/*
 * Turns widget sizes, view bounds and sample levels into plain numbers for painting. A view is
 * first reduced to an ordered span within 0..1; the bar and envelope functions then map that span
 * to ranges of data bins and condense each range to a height. The functions keep no state, and
 * non-finite samples are skipped.
 */
#include "waveform_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace kavri_studio::detail {

namespace {

// A fraction of the data as a bin index, saturating into 0..n.
std::size_t bin_index(double position, std::size_t n) {
    // Written as a negation so that NaN also gives 0.
    if (!(position > 0.0)) {
        return 0;
    }
    const double floor = std::floor(position);
    // The comparison is made in double before the cast, because converting a double that is too
    // large for the integer type is undefined.
    return floor >= static_cast<double>(n) ? n : static_cast<std::size_t>(floor);
}

float largest_magnitude(std::span<const float> values) {
    float d = 0.0f;
    for (const float v : values) {
        if (std::isfinite(v)) {
            d = std::max(d, std::abs(v));
        }
    }
    return d;
}

}  // namespace

bool shows_db_labels(const kavri::Rect& widget) { return widget.width() >= 180.0f && widget.height() >= 64.0f; }

kavri::Rect plot_rect(const kavri::Rect& widget, WaveformStyle style, float inset_left, float inset_right) {
    // Each side takes at most (width - 1) / 2, so two huge insets still leave 1 px between them: a
    // 200 px widget gives up 99.5 px per side.
    const float half = (widget.width() - 1.0f) * 0.5f;
    const float gutter = style != WaveformStyle::Bars && shows_db_labels(widget) ? kLabelGutter : 0.0f;
    const float left_sum = std::fmax(inset_left, 0.0f) + gutter;
    const float left = std::isnan(inset_left) ? half : std::min(left_sum, half);
    const float right = std::min(std::fmax(inset_right, 0.0f), half);
    return {widget.left + left, widget.top + 4.0f, widget.right - right, widget.bottom - 4.0f};
}

std::optional<ViewSpan> visible_span(double view_start, double view_end) {
    if (!std::isfinite(view_start) || !std::isfinite(view_end)) {
        return std::nullopt;
    }
    double a = std::clamp(view_start, 0.0, 1.0);
    double b = std::clamp(view_end, 0.0, 1.0);
    if (b < a) {
        std::swap(a, b);
    }
    // Besides hiding an empty view, this keeps the divisor in envelope_columns, end - start, away
    // from zero.
    if (b - a < 1e-9) {
        return std::nullopt;
    }
    return ViewSpan{a, b};
}

// A 100 px plot gets 40 columns. With 1000 bins in full view, column 0 covers bins 0 to 24. With
// 10 bins a column would cover a quarter of a bin, so its end is raised to i0 + 1 and neighbouring
// columns repeat the same bin.
std::vector<float> bar_levels(std::span<const float> peaks, ViewSpan view, float plot_width) {
    const int columns = std::max(static_cast<int>(std::floor(plot_width / 2.5f)), 1);
    const std::size_t n = peaks.size();
    const double span = view.end - view.start;
    std::vector<float> levels(static_cast<std::size_t>(columns), 0.0f);
    for (int k = 0; k < columns; ++k) {
        const std::size_t i0 = bin_index((view.start + static_cast<double>(k) / columns * span) * static_cast<double>(n), n);
        const std::size_t i1 = std::min(
            std::max(bin_index((view.start + static_cast<double>(k + 1) / columns * span) * static_cast<double>(n), n), i0 + 1), n);
        if (i0 < i1) {
            levels[static_cast<std::size_t>(k)] = std::min(largest_magnitude(peaks.subspan(i0, i1 - i0)), 1.0f);
        }
    }
    return levels;
}

float db_offset(float level_db, float half) {
    // std::clamp would let NaN through, and it would end up in vertex positions.
    if (std::isnan(level_db)) {
        return 0.0f;
    }
    // Linear in dB: -36 gives 0.5 × half. Digital silence arrives as minus infinity from log10(0)
    // and clamps to 0.
    return std::clamp(level_db / -kFloorDb + 1.0f, 0.0f, 1.0f) * half;
}

std::vector<EnvelopeColumn> envelope_columns(std::span<const float> peaks, std::span<const float> rms, ViewSpan view,
                                             const kavri::Rect& plot) {
    std::vector<EnvelopeColumn> out;
    const std::size_t n = peaks.size();
    if (n == 0 || !(plot.width() > 1.0f)) {
        return out;
    }
    const float half = std::max(plot.height() * 0.5f - 3.0f, 1.0f);
    const bool with_rms = rms.size() == n;
    // Pixels for the whole data at this zoom. Half the data across 300 px gives 600, so with
    // enough bins there are 600 columns, of which 150 to 449 are drawn for the view 0.25..0.75.
    const double scale = static_cast<double>(plot.width()) / (view.end - view.start);
    const double ceil_scale = std::ceil(scale);
    // At most one column per bin, so i0 < i1 holds below and the mean has a non-zero divisor.
    const std::size_t total = ceil_scale < 1.0 ? 1 : std::min(bin_index(ceil_scale, n), n);
    const std::size_t first = bin_index(std::floor(view.start * static_cast<double>(total)), total);
    const std::size_t last = std::min(bin_index(std::ceil(view.end * static_cast<double>(total)), total), total);
    const auto x_at = [&](std::size_t j) {
        const double x = plot.left + (static_cast<double>(j) / static_cast<double>(total) - view.start) * scale;
        // The first and last columns may reach past the view and are cut at the plot's edges.
        return static_cast<float>(std::clamp(x, static_cast<double>(plot.left), static_cast<double>(plot.right)));
    };
    for (std::size_t j = first; j < last; ++j) {
        // Integer boundaries leave no gap or overlap, since one column's end is the next one's
        // start: 1000 bins in 600 columns begin 0..1, 1..3.
        const std::size_t i0 = j * n / total;
        const std::size_t i1 = (j + 1) * n / total;
        EnvelopeColumn c{x_at(j), x_at(j + 1), 0.0f, 0.0f};
        bool any = false;
        float peak = 0.0f;
        for (std::size_t i = i0; i < i1; ++i) {
            if (std::isfinite(peaks[i])) {
                any = true;
                peak = std::max(peak, std::abs(peaks[i]));
            }
        }
        // A peak of 0.5 is about -6 dB, or 0.92 × half.
        c.peak = any ? db_offset(20.0f * std::log10(peak), half) : 0.0f;
        if (!(c.peak > 0.0f)) {
            continue;
        }
        if (with_rms) {
            double sum = 0.0;
            for (std::size_t i = i0; i < i1; ++i) {
                if (std::isfinite(rms[i])) {
                    sum += static_cast<double>(rms[i]) * rms[i];
                }
            }
            // The column's level is the root of the mean square, so it averages power and not the
            // dB values.
            const float level = static_cast<float>(20.0 * std::log10(std::sqrt(sum / static_cast<double>(i1 - i0))));
            const float r2 = db_offset(level, half);
            c.rms = std::isnan(r2) ? c.peak : std::min(r2, c.peak);
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace kavri_studio::detail
