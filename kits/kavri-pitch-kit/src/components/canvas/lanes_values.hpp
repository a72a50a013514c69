#pragma once
// The five expression lanes in one table, and the value functions the lanes
// strip, the lane drags and the drag label share.

#include <array>
#include <string>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::canvas {

struct LaneSpec {
    LaneKind kind;
    float min;
    float max;
    float default_value;
    float step;  // values are rounded to it
    std::string_view top_label;
    std::string_view bottom_label;
    kavri::Color dark;
    kavri::Color light;
    float sensitivity;       // points of vertical drag per unit
    float fine_sensitivity;  // the same with shift
};

inline constexpr std::array<LaneSpec, 5> kLaneSpecs = {{
    {LaneKind::Gain, -24.0f, 12.0f, 0.0f, 0.1f, "+12dB", "\u221224dB", kavri::Color::rgb(0xF27E3A),
     kavri::Color::rgb(0xCC4E12), 7.5f, 30.0f},
    {LaneKind::Formant, -12.0f, 12.0f, 0.0f, 0.1f, "+12st", "\u221212st", kavri::Color::rgb(0x8AAEE2),
     kavri::Color::rgb(0x426CA8), 16.0f, 64.0f},
    {LaneKind::Vibrato, 0.0f, 2.0f, 1.0f, 0.01f, "200%", "0%", kavri::Color::rgb(0xE8B260), kavri::Color::rgb(0xBA7820),
     90.0f, 360.0f},
    {LaneKind::Drift, 0.0f, 1.0f, 0.0f, 0.01f, "100%", "0%", kavri::Color::rgb(0xE47266), kavri::Color::rgb(0xC04438),
     100.0f, 400.0f},
    {LaneKind::Fine, -100.0f, 100.0f, 0.0f, 1.0f, "+100\u00a2", "\u2212100\u00a2", kavri::Color::rgb(0xA8C0DA),
     kavri::Color::rgb(0x547092), 1.5f, 6.0f},
}};

// The table row of `kind` (a kind outside 0..4 reads as gain).
const LaneSpec& lane_spec(LaneKind kind);

// The lane's default for a non-finite x; else x within the range, rounded
// half away from zero to the lane's step.
float clamp_lane_value(LaneKind kind, float x);

// v with `decimals` fixed decimals, or the shortest float text when
// `decimals` is negative; no locale.
std::string number_text(double v, int decimals = -1);

// "+3.5" or "−1.5": the sign always shown, a true minus for negatives; the
// shortest float text when `decimals` is negative. Through std::to_chars.
std::string signed_text(double v, int decimals);

// "+3.5 dB", "−1.5 st", "+12¢", "150%"; numbers through std::to_chars.
std::string format_lane_value(LaneKind kind, float x);

// The nearest pitch whose class the mask allows, the lower one on a tie; 60
// for a non-finite pitch, the rounded pitch when no class is allowed. May lie
// up to 12 semitones outside 0..127; callers clamp.
float snap_pitch_to_scale(const SnapMask& mask, float pitch);

}  // namespace kavri_pitch::canvas
