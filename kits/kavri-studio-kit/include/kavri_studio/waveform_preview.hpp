#pragma once
// The overview strip of a take: its level overview as bars or as a dB
// envelope, an optional selection band, a playhead, and click-and-drag
// seeking. Described by a value built each frame; keeps nothing between
// frames (hover, press and drag are the toolkit's state for its id).
//
// [UI thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "kavri/color.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri_studio {

enum class WaveformStyle : std::uint8_t { Envelope = 0, AccentEnvelope = 1, Bars = 2 };

struct WaveformPreview {
    std::string_view id_salt{};     // the widget id, under the region's
    std::span<const float> peaks{};  // peak level per overview bin, 0..1 expected
    // RMS level per bin; the envelope styles use it only when it is exactly as
    // long as `peaks`.
    std::span<const float> rms{};
    std::string_view label = "Waveform preview";  // accessible name
    // The part of the data spread over the plot, fractions 0..1 of the
    // sequence; clamped and ordered when drawn.
    double view_start = 0.0;
    double view_end = 1.0;
    float inset_left = 4.0f;  // px of the plot inside the widget
    float inset_right = 4.0f;
    std::optional<float> playhead{};  // fraction of the plot width
    std::optional<std::pair<float, float>> selection{};  // fractions of the plot width, start <= end
    float height = 64.0f;  // px
    bool interactive = true;  // senses clicks and drags and reports seeks
    WaveformStyle style = WaveformStyle::Bars;
};

// `height` clamped to 28..220; a non-finite height leaves it.
WaveformPreview waveform_preview_with_height(WaveformPreview preview, float height);
// The playhead clamped to 0..1; a non-finite fraction leaves it.
WaveformPreview waveform_preview_with_fraction(WaveformPreview preview, float fraction);
// The selection, both bounds clamped to 0..1 and ordered; a NaN bound takes
// the other bound's value (both NaN: no change).
WaveformPreview waveform_preview_with_range(WaveformPreview preview, std::pair<float, float> range);

// The strip's fill: the window colour, moved 10 % toward the text colour for bars.
kavri::Color waveform_preview_well(WaveformStyle style, const kavri::ThemePalette& palette);

struct WaveformPreviewOutput {
    std::optional<float> seek;  // the fraction 0..1 of the plot width pointed at this frame
    kavri::KitResponse response;
    kavri::Rect plot_rect;  // for overlays drawn by the caller
};

// Shows the strip at the cursor of the current window: as wide as the
// available width (at least 80 px), `height` high. The borrowed sequences
// and texts must live for the call.
WaveformPreviewOutput show_waveform_preview(const WaveformPreview& preview);

}  // namespace kavri_studio
