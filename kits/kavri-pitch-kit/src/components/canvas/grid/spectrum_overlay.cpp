// The spectrum overlay of the grid: one mark per strong bin of the first
// frame of each column.
#include <algorithm>
#include <cmath>

#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/grid/grid.hpp"
#include "components/canvas/grid/spectrum_overlay.hpp"

namespace kavri_pitch::canvas {

namespace {

// Magnitudes below this are skipped before any pitch is worked out. Slightly stronger ones can
// still vanish later, when their alpha truncates to 0.
constexpr float kWeakest = 0.14f;

}  // namespace

std::optional<SpectrumColumns> spectrum_columns(const CanvasSpectrum& s, float width) {
    std::uint64_t values = 0;
    // The overflow check has to come before the size check, which relies on the product. Passing
    // both means that frames × bins values can be read from the list.
    if (s.frames < 1 || s.bins < 2 || __builtin_mul_overflow(s.frames, s.bins, &values) ||
        values > s.magnitudes.size() || !std::isfinite(s.start) || !std::isfinite(s.end) ||
        !std::isfinite(s.first_bin_hz) || !std::isfinite(s.last_bin_hz)) {
        return std::nullopt;
    }
    // One column is wanted per 6 points, within 24 to 180: 900 points give 150, and a non-finite
    // width gives 24.
    const double wanted = std::isfinite(width) ? std::ceil(static_cast<double>(width) / 6.0) : 0.0;
    const auto columns = static_cast<std::uint64_t>(std::clamp(wanted, 24.0, 180.0));
    SpectrumColumns result;
    // The division rounds down, so there can be more columns than wanted: 1000 frames over 150
    // columns gives 6 frames each and 167 columns, the last one partial. Rounding the count up
    // still keeps each column's first frame below s.frames.
    result.frames_per_column = std::max<std::uint64_t>(s.frames / columns, 1);
    result.count = (s.frames + result.frames_per_column - 1) / result.frames_per_column;
    return result;
}

void paint_spectrum_overlay(const kavri::Painter& painter, const GridScene& scene, const CanvasSpectrum& s) {
    const CanvasLayout& layout = scene.layout;
    const std::optional<SpectrumColumns> columns = spectrum_columns(s, layout.notes_rect.width());
    if (!columns) {
        return;
    }
    const bool dark = scene.palette.dark;
    const double seconds_per_frame = std::max(s.end - s.start, 0.000001) / static_cast<double>(s.frames);
    const float half_height = std::clamp(0.52f * layout.row_height, 3.0f, 12.0f) / 2.0f;
    const double first_hz = s.first_bin_hz;
    const double hz_range = static_cast<double>(s.last_bin_hz) - first_hz;
    const std::uint64_t g = columns->frames_per_column;
    for (std::uint64_t k = 0; k < columns->count; ++k) {
        const double from = s.start + static_cast<double>(k * g) * seconds_per_frame;
        const double to = std::min(s.start + static_cast<double>((k + 1) * g) * seconds_per_frame, s.end);
        float left = x_at_time(layout, from);
        // A mark is at least 1.5 points wide, so short columns stay visible.
        const float right = std::max(x_at_time(layout, to), left + 1.5f);
        if (right < layout.notes_rect.left || left > layout.frame.right) {
            continue;
        }
        left = std::max(left, layout.notes_rect.left);
        // Magnitudes are stored frame after frame, with a frame's bins side by side.
        const float* frame = s.magnitudes.data() + k * g * s.bins;
        for (std::uint64_t j = 0; j < s.bins; ++j) {
            const float v = frame[j];
            if (!std::isfinite(v) || v < kWeakest) {
                continue;
            }
            // Bins are evenly spaced in Hz from first to last. The divisor is not zero, because
            // spectra with fewer than two bins were turned away.
            const double hz = first_hz + static_cast<double>(j) / static_cast<double>(s.bins - 1) * hz_range;
            if (!std::isfinite(hz) || hz <= 0.0) {
                continue;
            }
            // 440 Hz is pitch 69 and each doubling adds 12, so 880 Hz lands on 81.
            const auto pitch = static_cast<float>(12.0 * std::log2(hz / 440.0) + 69.0);
            const float y = row_centre_y(layout, pitch);
            // The 12-point margin exceeds the largest half height, 6, so marks that reach into the
            // clip from outside are kept.
            if (!std::isfinite(y) || y < scene.clip.top - 12.0f || y > scene.clip.bottom + 12.0f) {
                continue;
            }
            const float strength = std::clamp(v - 0.12f, 0.0f, 1.0f);
            // A magnitude of 0.62 in the dark theme gives a strength of 0.5 and an alpha of about
            // 19 of 255.
            const auto alpha = static_cast<std::uint8_t>(strength * (dark ? 38.0f : 24.0f));
            if (alpha == 0) {
                continue;
            }
            const kavri::Color colour = dark ? rgb_alpha(129, 140, 248, alpha) : rgb_alpha(79, 70, 229, alpha);
            painter.fill_rect({left, y - half_height, right, y + half_height}, {}, colour);
        }
    }
}

}  // namespace kavri_pitch::canvas
