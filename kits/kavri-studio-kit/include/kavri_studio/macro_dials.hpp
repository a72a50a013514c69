#pragma once
// A row of rotary dials, one per macro of an effect screen, each showing its
// amount in percent. While a dial is dragged its value in percent is kept
// under "kavri-macro-drag" with the UI's and the dial's ids, so that the
// dial follows the pointer and not the slower value coming back from the
// engine; the record goes when the drag ends.
//
// [UI thread, inside a pass]

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri_studio {

struct MacroStripSpec {
    kavri::KitId id_source;
    kavri::Color default_color;
    float knob_diameter = 46.0f;  // points, 30..96; not finite: 46
};

struct MacroDial {
    std::optional<kavri::Color> color;  // none: the strip's colour
    std::string_view label;
    std::string_view hover_text;        // empty: none
    float value = 0.0f;                 // 0..1
    float default_value = 0.0f;         // 0..1; not finite: no reset
};

struct MacroDialChange {
    std::size_t index = 0;
    float value = 0.0f;  // 0..1
    friend bool operator==(const MacroDialChange&, const MacroDialChange&) = default;
};

// The dials side by side, `spacing` points apart, each centred in a cell of
// `cell_width` × `cell_height`. Dials take their macro's colour as the
// accent (on a light palette adjusted for contrast against `accent_background`)
// and as the accent text adjusted against `text_background`. Returns the
// change of this frame, if any.
std::optional<MacroDialChange> show_macro_strip(float spacing, const MacroStripSpec& spec,
                                                std::span<const MacroDial> macros, const kavri::ThemePalette& palette,
                                                kavri::Color accent_background, kavri::Color text_background,
                                                float cell_width, float cell_height);

// Dial `index` centred in a cell of `cell_width` from the cursor, drawn in
// `palette`; the new value when it changed in this frame.
std::optional<float> show_macro_dial(const MacroStripSpec& spec, std::size_t index, const MacroDial& macro,
                                     const kavri::ThemePalette& palette, float cell_width);

}  // namespace kavri_studio
