// Sections: the preset label and the knob grid's sizes; the knobs; the panel.
#include "app/views/workspace/inspector.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/actions/action_handler.hpp"
#include "app/i18n/app_texts.hpp"
#include "kavri/color.hpp"
#include "kavri/components/row_captions.hpp"
#include "kavri/font_table.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"
#include "app/state/custom_presets/knob_values.hpp"
#include "views/workspace/knobs.hpp"
#include "views/workspace/note_controls.hpp"
#include "views/workspace/text_line.hpp"

namespace app::views {

namespace {

// Shared by knob_grid, which subtracts the gaps from the width, and show_knob_grid, which places
// the cells with them; both must use the same value for the columns to fit.
constexpr float kKnobGap = 4.0f;
constexpr float kPanelPaddingX = 12.0f;  // px inside the scroll area
constexpr float kPanelPaddingY = 10.0f;
// A section's caption and rule in a row with 4 px above and 2 px below them.
void section_title(std::string_view text, const kavri::ThemePalette& palette) {
    // ImGui adds the item spacing after each item, so its vertical part is zeroed to keep the 4 px
    // above the caption exact.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    ImGui::Dummy({0.0f, 4.0f});
    kavri::show_section_caption(text, palette.weak_text, palette.edge);
    ImGui::PopStyleVar();
    ImGui::Dummy({0.0f, 2.0f});
}

// ---- the knobs -------------------------------------------------------------------

// The knob's accent: the theme's for the four pitch knobs, a cyan for the others.
kavri::Color knob_accent(std::size_t index, const kavri::ThemePalette& palette) {
    if (index < 4) return palette.accent;
    return palette.dark ? kavri::color_from_unmultiplied(56, 189, 248, 255)
                        : kavri::color_from_unmultiplied(14, 116, 144, 255);
}

// Whether the shown value leaves the sound as it is.
bool knob_neutral(std::size_t index, float shown) {
    // The cases follow the order of kKnobTable, and the tolerances are in shown units. Vibrato
    // rests at 100 instead of 0: 99.2 counts as neutral, 98.5 does not. The default case serves
    // the formant, which runs both ways from zero, so its sign is dropped.
    switch (index) {
        case 0: case 2: case 5: case 6: return shown <= 0.5f;  // percent
        case 1: return shown <= 0.5f;                        // ms
        case 3: return shown <= 0.2f;                        // cents
        case 4: return std::abs(shown - 100.0f) <= 1.0f;     // percent of the vibrato kept
        default: return std::abs(shown) <= 0.05f;            // semitones
    }
}

// The knobs in their shown units: percent, ms, cents, percent, ..., semitones.
std::array<float, 8> shown_knobs(const KnobValues& k) {
    // The order must match kKnobTable, since the grid pairs the two by index. Fractions become
    // percent, 0.35 giving 35, while retune, flex and formant are already in shown units.
    // correction_of undoes the scaling.
    return {k.center * 100.0f, k.retune_ms,        k.drift * 100.0f,    k.flex_cents,
            k.vibrato_keep * 100.0f, k.humanize * 100.0f, k.leveling * 100.0f, k.formant_semitones};
}

// Works on a copy of the project's parameters and overwrites seven of them, so other fields keep
// their values. A vibrato of 150 percent becomes 1.5, with 2.0 as its ceiling. shown[7], the
// formant, is left out because it travels in an action of its own.
pitch::CorrectionParams correction_of(const std::array<float, 8>& shown, pitch::CorrectionParams c) {
    c.center = std::clamp(shown[0] / 100.0f, 0.0f, 1.0f);
    c.retune_ms = shown[1];
    c.drift = std::clamp(shown[2] / 100.0f, 0.0f, 1.0f);
    c.flex_cents = std::clamp(shown[3], 0.0f, 30.0f);
    c.vibrato_preserve = std::clamp(shown[4] / 100.0f, 0.0f, 2.0f);
    c.humanize = std::clamp(shown[5] / 100.0f, 0.0f, 1.0f);
    c.leveling = std::clamp(shown[6] / 100.0f, 0.0f, 1.0f);
    return c;
}

// What happened to the eight knobs in one frame, merged into flags. The formant has its own pair
// because it is sent by a separate action; gesture_ended covers all eight.
struct KnobEdits {
    bool changed = false;
    bool live = false;
    bool formant_changed = false;
    bool formant_live = false;
    bool gesture_ended = false;
};

}  // namespace

// Recolours one knob through a copy of the theme, so the caller's palette stays as it was. A
// neutral knob is dimmed and takes its accent once its value leaves the neutral range.
kavri::ThemePalette correction_knob_palette(std::size_t index, float shown, const kavri::ThemePalette& palette) {
    kavri::ThemePalette out = palette;
    // The reduced weak text: every premultiplied channel of the weak text, alpha too, at 0.65.
    out.accent = knob_neutral(index, shown) ? kavri::scale_opacity(palette.weak_text, 0.65f) : knob_accent(index, palette);
    out.accent_text = out.accent;
    return out;
}

namespace {

// Lays the knobs out row by row and writes edits into `shown` in place; the caller turns the
// returned flags into actions.
KnobEdits show_knob_grid(kavri::KitContext& ui, std::array<float, 8>& shown, const kavri::ThemePalette& palette,
                         const kavri::TextCatalog& catalog) {
    KnobEdits edits;
    const KnobGrid grid = knob_grid(ImGui::GetContentRegionAvail().x);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // knob_grid gives 4 or 8 columns, so this divides evenly into two rows or one.
    const int rows = 8 / grid.columns;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int row = static_cast<int>(i) / grid.columns;
        const int column = static_cast<int>(i) % grid.columns;
        kavri::KnobSpec spec = knob_spec(kKnobTable[i].kind, shown[i], catalog, grid.diameter);
        spec.text_width = grid.cell_width;
        const float cell = kavri::knob_cell(spec).width;
        // Each cell gets an absolute position, so ImGui's own item flow has no say in the grid. A
        // knob narrower than its cell is centred: 60 in a cell of 72 starts 6 further right. A
        // wider one starts at the cell's left edge.
        ImGui::SetCursorScreenPos({origin.x + static_cast<float>(column) * (grid.cell_width + kKnobGap) +
                                       std::max(grid.cell_width - cell, 0.0f) * 0.5f,
                                   origin.y + static_cast<float>(row) * grid.row_height});
        const kavri::ThemePalette knob_palette = correction_knob_palette(i, shown[i], palette);
        bool stopped = false;
        const kavri::KitResponse r = kavri::scoped_palette(ui, knob_palette, [&] {
            const kavri::KitResponse response = kavri::show_knob(spec);
            // This asks about the last submitted item, so it must directly follow show_knob,
            // before anything else is submitted.
            stopped = ImGui::IsItemDeactivated();
            return response;
        });
        // In the frame of release the knob may no longer be held and still deliver a last change;
        // `stopped` keeps that change part of the drag.
        const bool live = r.changed && (r.held || stopped);
        if (i == 7) {
            edits.formant_changed |= r.changed;
            edits.formant_live |= live;
        } else {
            edits.changed |= r.changed;
            edits.live |= live;
        }
        edits.gesture_ended |= stopped;
    }
    // Back to the start, where one dummy claims the whole grid for the layout. The last column has
    // no gap after it: four cells of 60 take 4 * 64 - 4 = 252.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({static_cast<float>(grid.columns) * (grid.cell_width + kKnobGap) - kKnobGap,
                  static_cast<float>(rows) * grid.row_height});
    return edits;
}

// Reads the project's values anew each frame, lets the grid edit a local copy and queues actions
// with the result; the project itself is not written here. view.project must be set, which
// show_note_inspector checks first.
void show_global_section(kavri::KitContext& ui, const ViewContext& view, const ViewState& state,
                         AppActionList& actions, const PresetRow& preset_row) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(ui);
    const kavri::TextCatalog catalog = app_text_catalog(state.ui_language);
    const engine::Project& project = *view.project;
    section_title(kavri::translate_text(catalog, "global.section"), palette);

    const KnobValues knobs = project_knobs(project);
    const PresetLabel label =
        preset_label(state.active_preset, knobs, view.custom_presets, ImGui::GetContentRegionAvail().x, catalog);
    // A row given by the caller replaces the plain label and gets the label's width, text and
    // modified mark along with the knob values.
    if (preset_row) {
        preset_row(label.width, label.text(), label.modified, knobs);
    } else {
        show_text_line(label.text(), {kavri::FontFamily::Proportional, 12.0f}, palette.text);
    }
    ImGui::Dummy({0.0f, 6.0f});

    std::array<float, 8> shown = shown_knobs(knobs);
    const KnobEdits edits = show_knob_grid(ui, shown, palette, catalog);
    // The whole parameter set is sent, not just the knob that moved, starting from the project's
    // current correction.
    if (edits.changed)
        actions.push_back(action::SetGlobalCorrection{correction_of(shown, project.correction), edits.live});
    if (edits.formant_changed) actions.push_back(action::SetGlobalFormant{shown[7], edits.formant_live});
    // Queued last, so that a change made in the frame of release comes before the end of its
    // gesture. It is also sent when a knob is let go without a change.
    if (edits.gesture_ended) actions.push_back(action::EndGesture{});
}

void show_divider(const kavri::ThemePalette& palette) {
    ImGui::Dummy({0.0f, 8.0f});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    kavri::Painter::for_current_window().fill_rect({at.x, at.y, at.x + width, at.y + 1.0f},
                                                   kavri::CornerRadius::same(0), palette.edge);
    ImGui::Dummy({width, 1.0f});
    ImGui::Dummy({0.0f, 4.0f});
}

}  // namespace

// ---- the preset label and the knob grid's sizes -------------------------------------

PresetLabel preset_label(const ActivePreset& active, const KnobValues& current,
                         std::span<const CustomPreset> custom_presets, float available_width,
                         const kavri::TextCatalog& catalog) {
    // Compares the current knobs with the active preset's. A custom preset is found by name, and
    // one missing from the list keeps its name but counts as modified.
    PresetLabel label;
    bool custom_exists = false;
    if (const auto* builtin = std::get_if<BuiltinPreset>(&active)) {
        label.name = std::string(kavri::translate_text(catalog, builtin_preset_key(*builtin)));
        label.modified = !knobs_match(current, builtin_preset_knobs(*builtin));
    } else {
        label.name = std::get<std::string>(active);
        const auto found = std::find_if(custom_presets.begin(), custom_presets.end(),
                                        [&](const CustomPreset& p) { return p.name == label.name; });
        custom_exists = found != custom_presets.end();
        // The order of the test matters: `found` may be read only when the preset exists.
        label.modified = !custom_exists || !knobs_match(current, found->knobs);
    }
    // NaN is replaced first, because std::max would return it when it is the first argument.
    const float room = std::max(std::isnan(available_width) ? 0.0f : available_width, 200.0f);
    // Leaves room beside the label, more when a stored custom preset is active. For a room of 300
    // the label gets 206 with one and 236 without; at the smallest room, 200, the custom case
    // would give 106 and is raised to 116.
    label.width = std::max(room - (custom_exists ? 90.0f : 60.0f) - 4.0f, 116.0f);
    return label;
}

KnobGrid knob_grid(float available_width) {
    KnobGrid grid;
    // A width of 560 gives eight columns: (560 - 28) / 8 = 66.5, floored to 66, with a diameter
    // raised from 35.64 to 36 and rows of 72. A width of 300 gives four cells of 72. Below 244 the
    // cell minimum of 58 takes over, and the grid becomes wider than its room.
    const float w = std::max(std::isnan(available_width) ? 0.0f : available_width, 220.0f);
    grid.columns = w >= 540.0f ? 8 : 4;
    const auto n = static_cast<float>(grid.columns);
    grid.cell_width = std::max(std::floor((w - kKnobGap * (n - 1.0f)) / n), 58.0f);
    grid.diameter = std::clamp(0.54f * grid.cell_width, 36.0f, 48.0f);
    grid.row_height = grid.diameter + 36.0f;
    return grid;
}

// ---- the panel -----------------------------------------------------------------------

void show_note_inspector(kavri::KitContext& ui, const ViewContext& view, ViewState& state, AppActionList& actions,
                         const PresetRow& preset_row) {
    // Without a project nothing is drawn here, though show_inspector_panel has already painted the
    // background.
    if (!view.project) return;
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(ui);
    show_global_section(ui, view, state, actions, preset_row);
    show_divider(palette);
    section_title(kavri::translate_text(app_text_catalog(state.ui_language), "note.section"), palette);
    show_selected_note_section(ui, view, state, actions);
}

void show_inspector_panel(kavri::KitContext& ui, const ViewContext& view, ViewState& state, AppActionList& actions,
                          const PresetRow& preset_row) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(ui);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    kavri::Painter::for_current_window().fill_rect({at.x, at.y, at.x + room.x, at.y + room.y},
                                                   kavri::CornerRadius::same(0), palette.surface);
    // Colour 0 is fully transparent, so the surface painted above shows through the child.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
    // The pane has no margins of its own; its content keeps clear of the edges.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kPanelPaddingX, kPanelPaddingY});
    // A child without a border ignores WindowPadding unless this flag is set.
    ImGui::BeginChild("pitch-inspector-scroll", room, false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    // The padding is read when the child begins, so it is popped here and does not reach child
    // windows opened by the content.
    ImGui::PopStyleVar();
    show_inspector_scroll_body([&] { show_note_inspector(ui, view, state, actions, preset_row); });
    // Room below the last control, so that scrolling to the end shows it whole.
    ImGui::Dummy({0.0f, 2.0f * kPanelPaddingY});
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace app::views
