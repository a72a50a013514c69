#pragma once
// The canvas's geometry of one frame and its coordinate and text helpers.

#include <cstdint>
#include <string>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/shapes.hpp"

namespace kavri_pitch {

// The visible time window: start and span in seconds.
struct TimeWindow {
    double start = 0.0;
    double span = 0.0;
};

inline constexpr std::int32_t kPitchLow = 24;
inline constexpr std::int32_t kPitchHigh = 96;
inline constexpr std::int32_t kPitchRows = kPitchHigh - kPitchLow + 1;
inline constexpr float kMinRowHeight = 12.0f;
inline constexpr float kMaxRowHeight = 44.0f;

struct CanvasLayout {
    kavri::Rect frame;
    kavri::Rect notes_rect;
    kavri::Rect keys_rect;
    double time_start = 0.0;
    double time_span = 0.0;
    std::int32_t pitch_low = kPitchLow;
    std::int32_t pitch_high = kPitchHigh;
    float row_height = 22.0f;  // clamped to 12..44
};

CanvasLayout canvas_layout(const kavri::Rect& frame, TimeWindow window, float row_height);

// The pitch at `y`, within pitch_low..pitch_high.
float pitch_at_y(const CanvasLayout& layout, float y);
// The time at `x`: the one mapping every handler and painter uses.
double time_at_x(const CanvasLayout& layout, float x);
// The x of `time` in the note area (a span below 1 µs counts as 1 µs).
float x_at_time(const CanvasLayout& layout, double time);
// The centre y of the row of MIDI `pitch`.
float row_centre_y(const CanvasLayout& layout, float pitch);

// "C", "C♯", "D", "E♭" … "B" for pitch classes 0..11 (taken modulo 12). The
// sharp and flat signs lie outside Inter's ranges: windows that show these
// names list them among the font's required texts.
std::string_view pitch_class_name(std::int32_t pitch_class);

// "C4" for 60, "C♯4" for 61; the octave by floor division.
std::string format_note_name(std::int32_t note);

struct PitchLabel {
    std::string name;
    std::int32_t cents = 0;
    friend bool operator==(const PitchLabel&, const PitchLabel&) = default;
};
// The nearest note name and the cents from it; C4 0 for a non-finite pitch.
PitchLabel format_pitch_label(float pitch);

// Opaque per-channel mix of `a` toward `b` by t in 0..1, rounded.
kavri::Color mix_colour(kavri::Color a, kavri::Color b, float t);

}  // namespace kavri_pitch
