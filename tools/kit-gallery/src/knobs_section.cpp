/*
 * Lays out six sample knobs in one row below a caption and returns the height of the whole. The
 * specs are rebuilt on each call around the floats in `g_values`, which outlive the frame. Each
 * spec is then shown in order, and the tallest result sets the height.
 */
#include "knobs_section.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "kavri/font_table.hpp"
#include "kavri/knob.hpp"

namespace gallery {

namespace {

// The values the knobs edit, kept across frames like a caller's settings.
struct KnobValues {
    // Starts inside the 0 to 250 range given to its knob below, as the formant, small and large
    // values do in theirs.
    float retune = 120.0f;
    float formant = 3.0f;
    float humanize = 0.4f;
    float invalid = 0.5f;
    float small = 60.0f;
    float large = -4.0f;
};
// One instance for the program, so every call of the section works on the same values.
KnobValues g_values;

}  // namespace

float draw_knobs_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    painter.text(origin, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "Unipolar, bipolar, tall label, invalid range, diameters 20 and 120 (clamped to 30 and 96)");
    // The helpers take a spec and return a changed one, so they are read from the inside out:
    // "Large" is made first, then given one decimal, then a diameter of 120. Each knob has its own
    // id salt, which keeps them apart whatever their labels say. "Humanize" sets no range and runs
    // on the spec's defaults.
    const std::array<kavri::KnobSpec, 6> knobs = {
        kavri::knob_reset_value(kavri::KnobSpec{.value = g_values.retune, .label = "Retune", .unit = "ms",
                                                .id_salt = "gallery-retune", .min = 0, .max = 250},
                                0),
        kavri::knob_decimals(kavri::knob_reset_value(kavri::KnobSpec{.value = g_values.formant, .label = "Formant",
                                                                     .unit = "st", .id_salt = "gallery-formant",
                                                                     .min = -12, .max = 12, .bipolar = true},
                                                     0),
                             1),
        kavri::knob_decimals(kavri::KnobSpec{.value = g_values.humanize, .label = "Humanize timing and vibrato",
                                             .id_salt = "gallery-humanize", .tall_label = true},
                             2),
        kavri::KnobSpec{.value = g_values.invalid, .label = "Invalid range", .id_salt = "gallery-invalid", .min = 1,
                        .max = -1},
        kavri::knob_diameter(kavri::KnobSpec{.value = g_values.small, .label = "Small", .unit = "%",
                                             .id_salt = "gallery-small", .min = 0, .max = 100},
                             20),
        kavri::knob_diameter(kavri::knob_decimals(kavri::KnobSpec{.value = g_values.large, .label = "Large",
                                                                  .unit = "dB", .id_salt = "gallery-large", .min = -24,
                                                                  .max = 6, .bipolar = true},
                                                  1),
                             120),
    };
    ImGui::SetCursorScreenPos({origin.x, origin.y + 22.0f});
    float height = 0.0f;
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        // The first knob must not call SameLine, as that would join it to the item before the
        // section and lose the cursor position set above.
        if (i > 0) {
            ImGui::SameLine(0.0f, 18.0f);
        }
        // Knobs differ in height with their diameter and label, so the row is as high as the
        // tallest one, not the last one.
        height = std::max(height, kavri::show_knob(knobs[i]).rect.height());
    }
    return 22.0f + height;
}

}  // namespace gallery
