/*
 * Draws a row of percent knobs and reports a changed one as its index and a value 0..1.
 * show_macro_strip places the cells and gives each dial a palette tinted with its own colour, then
 * show_macro_dial draws the knob in it. While a knob is held, its percent is kept in the kit's UI
 * state, so a drag continues from there and not from the value the caller passes.
 */
#include "kavri_studio/macro_dials.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "components/studio_ids.hpp"
#include "kavri/contrast.hpp"
#include "kavri/knob.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"

namespace kavri_studio {

namespace {

// The palette a dial draws in: its colour as the accent and accent texts.
kavri::ThemePalette dial_palette(kavri::ThemePalette palette, kavri::Color color, kavri::Color accent_background,
                                 kavri::Color text_background) {
    // On a dark palette the accent keeps the dial's exact colour; on a light one it is adjusted
    // for contrast. The text colours are adjusted in both cases, against their own background.
    palette.accent = palette.dark ? color : kavri::ensure_text_contrast(color, accent_background);
    palette.accent_text = kavri::ensure_text_contrast(color, text_background);
    palette.on_accent = palette.accent_text;
    return palette;
}

}  // namespace

std::optional<float> show_macro_dial(const MacroStripSpec& spec, std::size_t index, const MacroDial& macro,
                                     const kavri::ThemePalette& palette, float cell_width) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return std::nullopt;
    }
    // The index is part of the id, so a stored drag value belongs to a position: reordering the
    // dials during a drag would hand it to another macro.
    const kavri::KitId dial_id = spec.id_source.with("macro-dial").with(index);
    const kavri::KitId drag_id = detail::ui_scoped_id(kavri::KitId::of("kavri-macro-drag")).with(dial_id.value());
    float percent = kavri::read_ui_state<float>(*kit, drag_id).value_or(macro.value * 100.0f);

    kavri::KnobSpec knob{.value = percent};
    knob.min = 0.0f;
    knob.max = 100.0f;
    knob.unit = "%";
    knob.label = macro.label;
    knob.id_salt = "macro-knob";
    knob.text_width = std::max(cell_width - 4.0f, 54.0f);
    knob = kavri::knob_reset_value(knob, macro.default_value * 100.0f);
    knob = kavri::knob_diameter(knob, spec.knob_diameter);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Centres the knob's cell: a 60 point knob in an 80 point cell moves 10 points right. A knob
    // wider than the cell starts at its left edge. The width is asked for after label, text width
    // and diameter are set.
    ImGui::SetCursorScreenPos({at.x + std::max((cell_width - kavri::knob_cell(knob).width) * 0.5f, 0.0f), at.y});

    // The salt "macro-knob" is the same for each dial, so the pushed dial id is what tells the
    // knobs apart.
    ImGui::PushOverrideID(dial_id.imgui_id());
    const kavri::KitResponse r =
        kavri::scoped_palette(*kit, palette, [&] { return kavri::show_knob(knob); });
    ImGui::PopID();
    // The stored percent lasts only as long as the hold. After release the next frame reads
    // macro.value again, so the caller must have applied the reported changes by then or the knob
    // jumps back.
    if (r.held) {
        kavri::write_ui_state<float>(*kit, drag_id, percent);
    } else {
        kavri::clear_ui_state<float>(*kit, drag_id);
    }
    if (r.hovered && !macro.hover_text.empty()) {
        kavri::show_tooltip_text(macro.hover_text);
    }
    if (r.changed) {
        return std::clamp(percent / 100.0f, 0.0f, 1.0f);
    }
    return std::nullopt;
}

std::optional<MacroDialChange> show_macro_strip(float spacing, const MacroStripSpec& spec,
                                                std::span<const MacroDial> macros, const kavri::ThemePalette& palette,
                                                kavri::Color accent_background, kavri::Color text_background,
                                                float cell_width, float cell_height) {
    // Holds one change per call; if two dials changed in the same frame, the one with the higher
    // index wins.
    std::optional<MacroDialChange> change;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    for (std::size_t i = 0; i < macros.size(); ++i) {
        const MacroDial& macro = macros[i];
        const kavri::ThemePalette patched =
            dial_palette(palette, macro.color.value_or(spec.default_color), accent_background, text_background);
        // Each cell is placed from the strip's origin, so the size of a knob does not shift the
        // ones after it.
        ImGui::SetCursorScreenPos({origin.x + static_cast<float>(i) * (cell_width + spacing), origin.y});
        if (const std::optional<float> value = show_macro_dial(spec, i, macro, patched, cell_width)) {
            change = MacroDialChange{i, *value};
        }
    }
    // Back to the origin, so that ItemSize reserves the whole strip as one block wherever the last
    // knob left the cursor.
    ImGui::SetCursorScreenPos(origin);
    // n cells and n - 1 gaps: 3 cells of 60 with a spacing of 8 take 196. The empty strip is
    // handled apart because the unsigned size() - 1 would wrap around.
    const float width = macros.empty() ? 0.0f
                                       : static_cast<float>(macros.size()) * cell_width +
                                             static_cast<float>(macros.size() - 1) * spacing;
    ImGui::ItemSize(ImVec2(width, cell_height));
    return change;
}

}  // namespace kavri_studio
