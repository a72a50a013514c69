/*
 * Splits the canvas frame into a keys column and a note area, and converts between points and time
 * or pitch within it. The conversions take the layout that canvas_layout fills in, so painting and
 * pointer handling can share one geometry. Note names, pitch labels and colour mixing stand apart
 * from it and need no layout.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "kavri_pitch/canvas_layout.hpp"

namespace kavri_pitch {

CanvasLayout canvas_layout(const kavri::Rect& frame, TimeWindow window, float row_height) {
    CanvasLayout layout;
    layout.frame = frame;
    // The keys give way in narrow frames: 64 points from a width of 104 up, 40 at 80, and never
    // below 24.
    const float keys_width = std::clamp(frame.width() - 40.0f, 24.0f, 64.0f);
    layout.keys_rect = {frame.left, frame.top, frame.left + keys_width, frame.bottom};
    // Normally 14 points stay free on the right. The 20-point minimum takes priority, so in a very
    // narrow frame the notes can reach past its edge.
    const float notes_right = std::max(frame.right - 14.0f, layout.keys_rect.right + 20.0f);
    layout.notes_rect = {layout.keys_rect.right, frame.top, notes_right, frame.bottom};
    layout.time_start = window.start;
    layout.time_span = window.span;
    layout.row_height = std::isfinite(row_height) ? std::clamp(row_height, kMinRowHeight, kMaxRowHeight) : 22.0f;
    return layout;
}

float pitch_at_y(const CanvasLayout& layout, float y) {
    const float low = static_cast<float>(layout.pitch_low);
    const float high = static_cast<float>(layout.pitch_high);
    // This inverts row_centre_y: the middle of a row gives its whole pitch and its edges lie half
    // a semitone away.
    const float pitch = high + 0.5f - (y - layout.notes_rect.top) / std::max(layout.row_height, 1.0f);
    return std::isnan(pitch) ? low : std::clamp(pitch, low, high);
}

double time_at_x(const CanvasLayout& layout, float x) {
    const double width = std::max(static_cast<double>(layout.notes_rect.width()), 1.0);
    return layout.time_start + (static_cast<double>(x) - layout.notes_rect.left) / width * layout.time_span;
}

// The result is not clamped: times outside the window land outside the note area, and callers do
// the cutting.
float x_at_time(const CanvasLayout& layout, double time) {
    const double span = std::max(layout.time_span, 0.000001);
    return static_cast<float>(layout.notes_rect.left + (time - layout.time_start) / span * layout.notes_rect.width());
}

float row_centre_y(const CanvasLayout& layout, float pitch) {
    return layout.notes_rect.top + (static_cast<float>(layout.pitch_high) + 0.5f - pitch) * layout.row_height;
}

std::string_view pitch_class_name(std::int32_t pitch_class) {
    static constexpr std::array<std::string_view, 12> kNames = {"C",  "C\u266f", "D",  "E\u266d", "E",  "F",
                                                                "F\u266f", "G", "A\u266d", "A", "B\u266d", "B"};
    return kNames[static_cast<std::size_t>(((pitch_class % 12) + 12) % 12)];
}

std::string format_note_name(std::int32_t note) {
    const std::int64_t n = note;
    // The division rounds down for negative notes too: 60 gives octave 4 and -1 gives -2. The
    // 64-bit copy lets the lowest 32-bit note be negated without overflow.
    const std::int64_t octave = (n >= 0 ? n / 12 : -((-n + 11) / 12)) - 1;
    return std::string(pitch_class_name(static_cast<std::int32_t>(((n % 12) + 12) % 12))) + std::to_string(octave);
}

PitchLabel format_pitch_label(float pitch) {
    if (!std::isfinite(pitch)) {
        return {format_note_name(60), 0};
    }
    const float p = std::clamp(pitch, 0.0f, 127.0f);
    const float n = std::round(p);
    // Cents are measured from the nearest note: 61.7 reads as D4 with -30.
    return {format_note_name(static_cast<std::int32_t>(n)), static_cast<std::int32_t>(std::round((p - n) * 100.0f))};
}

kavri::Color mix_colour(kavri::Color a, kavri::Color b, float t) {
    const float k = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    const auto channel = [k](std::uint8_t from, std::uint8_t to) {
        const float v = std::round(static_cast<float>(from) + (static_cast<float>(to) - from) * k);
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    // The result is opaque whatever the alpha of the two inputs.
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), 255};
}

}  // namespace kavri_pitch
