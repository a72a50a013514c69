#pragma once
// The horizontal fader: a 38-point strip with the label at the upper left,
// the value text at the upper right and a track below them with ticks, a
// fill, a marker at the default value and a thumb. It edits one f32 of the
// caller in place: drag the thumb (Shift: fine), click the track to jump,
// double-click for the default, keys while focused. It keeps no state of
// its own between frames.
//
// [UI thread, inside a pass]

#include <functional>
#include <optional>
#include <string_view>

#include "kavri/kit_context.hpp"
#include "kavri/numeric_range.hpp"
#include "kavri/painter.hpp"
#include "kavri/response.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

struct FaderSpec {
    std::optional<float> default_value{};  // restored by a double click; drawn as a marker
    std::optional<float> width{};          // desired points; none or not finite: the available width
    std::string_view id_source;            // the fader's id within its parent
    std::reference_wrapper<float> value;   // edited in place
    std::string_view label{};
    std::string_view unit{};  // appended to the built-in value text
    unsigned decimals = 0;
    NumericFormatter formatter{};  // replaces the built-in value text
    float min = 0.0f;
    float max = 1.0f;
    bool bipolar = false;  // the fill starts at zero; positive values show "+"
};

inline constexpr float kFaderHeight = 38.0f;
inline constexpr float kFaderMinWidth = 96.0f;

// Shows the fader at the cursor; `changed` in the frame the value was
// written. A (min, max) that makes no valid range gives a fader that is
// drawn but only reacts to hover.
KitResponse show_fader(KitContext& context, const FaderSpec& spec);

// The new value from the pointer in this frame (double click: the default;
// drag or click: the pointer's place on the track, or a fine step with
// Shift), else `so_far`.
std::optional<float> fader_pointer_value(const FaderSpec& spec, KitContext& context, const KitResponse& response,
                                         const NumericRange& range, float track_left, float track_width,
                                         std::optional<float> so_far);
// The new value from one value key of this frame (consumed), else `so_far`.
std::optional<float> fader_key_value(const FaderSpec& spec, KitContext& context, const KitResponse& response,
                                     const NumericRange& range, std::optional<float> so_far);

// What paint_fader draws.
struct FaderLook {
    Rect rect;
    float track_left = 0.0f;
    float track_width = 0.0f;
    std::optional<NumericRange> range;
    std::string_view label;
    float shown = 0.0f;   // the value the text shows
    float stored = 0.0f;  // the value the thumb sits at
    unsigned decimals = 0;
    std::string_view unit;
    bool bipolar = false;
    const NumericFormatter* formatter = nullptr;
    std::optional<float> default_value;
    bool hovered = false;
    bool dragged = false;
    bool focused = false;
};
void paint_fader(const Painter& painter, const ThemePalette& palette, const FaderLook& look);

}  // namespace kavri
