// The control grid: cell widths, packing into rows, the cells and the
// selector rows, and the module colour's scope.

#include "sorvint/views/rack/control_grid.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri/theme.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "sorvint/views/rack/control_rows.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

using rack::ModuleKind;

bool is_choice(const rack::ParamSpec& spec) { return spec.value_kind == rack::ValueKind::Choice; }

// Clamps to the range from 72 to `most`: with 92 as the limit, 60 becomes 72, 80 stays, and 100
// becomes 92.
float fitted(float fit, float most) { return std::min(most, std::max(72.0f, fit)); }

// The index must lie inside the spec's controls, which control_grid_layout ensures by cutting its
// range. A module state with fewer values than the spec has controls shows the default for the
// rest. The row points into the spec, so it must not outlive it.
ControlRow row_of(const ControlGridContext& grid, std::size_t index) {
    const rack::ParamSpec& spec = grid.spec.controls[index];
    const float value = index < grid.module.values.size() ? grid.module.values[index] : spec.default_value;
    return {grid.spec.kind, index, &spec, value, control_is_relevant(grid.spec, grid.module, spec.id)};
}

// A value kind that is neither a choice nor continuous reaches module_control_row, which returns
// without drawing.
void show_control(kavri::KitContext& kit, const ControlGridContext& grid, std::size_t index) {
    const ControlRow row = row_of(grid, index);
    if (is_choice(*row.spec)) {
        module_choice_row(kit, row, grid.actions);
    } else {
        module_control_row(kit, row, grid.actions);
    }
}

}  // namespace

// Two ids are selectors whatever their options; otherwise it takes a choice of three or more. A
// choice of two stays a cell among the knobs.
bool control_is_selector(const rack::ParamSpec& spec) {
    return spec.id == "voice_input" || spec.id == "engine" || (is_choice(spec) && spec.options.size() >= 3);
}

// The width is decided per run, not per control: `first_id` is the control the run starts with, so
// moving a run's boundary can change the width of its knobs.
float control_cell_width(ModuleKind kind, std::string_view first_id, float available) {
    // The first width shares the space left beside one choice cell among three knobs, the second
    // splits it among four. With 380 available, the second is floor(368 / 4) = 92.
    const float fit3 = std::floor((available - kControlChoiceCellWidth - 12.0f) / 3.0f);
    const float fit4 = std::floor((available - 12.0f) * 0.25f);
    switch (kind) {
        case ModuleKind::DynamicEq:
            return first_id == "rms_mix" ? fitted(fit3, 92.0f) : 92.0f;
        case ModuleKind::Expander:
            if (first_id == "key_hp" || first_id == "peak_decay") return fitted(fit3, 92.0f);
            if (first_id == "threshold" || first_id == "hysteresis") return fitted(fit4, 92.0f);
            return 92.0f;
        case ModuleKind::AcousticRoom:
            return first_id == "mix" ? 92.0f : fitted(fit4, 126.0f);
        case ModuleKind::StereoDetune:
            return fitted(fit4, 92.0f);
        default:
            return 72.0f;
    }
}

// Works on a copy, leaving the base palette as it is. A dark theme keeps the accent unchanged,
// while a light one adjusts it against the surface; accent text is adjusted against the window in
// both. The tint mixes in the adjusted accent, so it has to be computed after it.
kavri::ThemePalette control_grid_palette(const kavri::ThemePalette& palette, kavri::Color accent) {
    kavri::ThemePalette tinted = palette;
    tinted.accent = palette.dark ? accent : palette_ensure_contrast(accent, palette.surface);
    tinted.accent_text = palette_ensure_contrast(accent, palette.window);
    tinted.accent_tint =
        kavri::mix_opaque_color(palette.surface, tinted.accent, kavri::accent_tint_factor(palette.dark));
    return tinted;
}

void control_grid_show(kavri::KitContext& kit, const ControlGridContext& grid, std::size_t from, std::size_t to) {
    // A module that is off is drawn in the surrounding palette, without its own colour.
    if (grid.module.enabled == 0) {
        control_grid_layout(kit, grid, from, to);
        return;
    }
    kavri::scoped_palette(kit, control_grid_palette(grid.palette, grid.accent),
                          [&] { control_grid_layout(kit, grid, from, to); });
}

// The callback holds references to both arguments, so it must not be kept longer than they live.
// module_detail_show uses it within one call.
ControlGridCallback control_grid_callback(kavri::KitContext& kit, const ControlGridContext& grid) {
    return [&kit, &grid](std::size_t from, std::size_t to) { control_grid_show(kit, grid, from, to); };
}

// Lays out the half-open range [from, to). An end past the last control is cut back, and an empty
// or reversed range draws nothing.
void control_grid_layout(kavri::KitContext& kit, const ControlGridContext& grid, std::size_t from, std::size_t to) {
    to = std::min(to, grid.spec.controls.size());
    if (from >= to) return;
    std::vector<std::size_t> cells;
    std::vector<std::size_t> selectors;
    // Both lists keep the spec's order, but selectors are drawn after the cells, even one that
    // stands between two knobs in the spec.
    for (std::size_t i = from; i < to; ++i) {
        (control_is_selector(grid.spec.controls[i]) ? selectors : cells).push_back(i);
    }
    ImGui::PushID("control-grid");
    // The start index separates the ids of several runs drawn on one page. Shifting a run's start
    // changes its ids, and with them the stored cell widths.
    ImGui::PushID(static_cast<int>(from));
    if (!cells.empty()) {
        const float available = ImGui::GetContentRegionAvail().x;
        // Uses the run's first control even when that one is a selector and not among the cells.
        const float w = control_cell_width(grid.spec.kind, grid.spec.controls[from].id, available);
        // A space that is not a number or is narrower than one knob is treated as one knob wide,
        // so packing still works.
        const float limit = std::isnan(available) || available < w ? w : available;
        const auto cell_width = [&](std::size_t i) {
            return is_choice(grid.spec.controls[i]) ? kControlChoiceCellWidth : w;
        };
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kControlCellGap, kControlCellGap});
        std::size_t start = 0;
        float row_width = 0.0f;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const float cw = cell_width(cells[k]);
            // Greedy packing: a row is drawn once the next cell would overflow it. Taking the gap
            // as 4, cells of 72 in a limit of 230 fill 72, 148 and 224; the fourth would need 300
            // and starts a new row. The first test lets a row hold one cell that is itself too
            // wide.
            if (k > start && limit < row_width + kControlCellGap + cw) {
                control_row(kit, grid, std::span(cells).subspan(start, k - start), w);
                start = k;
                row_width = 0.0f;
            }
            row_width += (k > start ? kControlCellGap : 0.0f) + cw;
        }
        // The loop draws a row just on overflow, so the last one is still pending here. It has at
        // least one cell, because the list is not empty.
        control_row(kit, grid, std::span(cells).subspan(start), w);
        ImGui::PopStyleVar();
    }
    for (const std::size_t i : selectors) {
        detail::add_space(3.0f);
        selector_row(kit, grid, i);
    }
    ImGui::PopID();
    ImGui::PopID();
}

void control_row(kavri::KitContext& kit, const ControlGridContext& grid, std::span<const std::size_t> cells,
                 float width) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kControlCellGap, kControlCellGap});
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (k > 0) ImGui::SameLine(0.0f, kControlCellGap);
        const bool choice = is_choice(grid.spec.controls[cells[k]]);
        // Must agree with the widths used for packing in control_grid_layout, or rows would
        // overrun the limit.
        control_cell(kit, grid, cells[k], choice ? kControlChoiceCellWidth : width);
    }
    ImGui::PopStyleVar();
}

// Centres the control in a fixed box using the width it had when last drawn, since the width is
// not known before drawing. In a box of 92, a control 60 wide starts at the left edge on its first
// frame and at an offset of 16 on the next.
void control_cell(kavri::KitContext& kit, const ControlGridContext& grid, std::size_t index, float width) {
    ImGui::PushID(static_cast<int>(index));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("cell-content-width");
    const float content = storage->GetFloat(key, width);
    ImGui::BeginGroup();
    // Reserves the box's width without height, so the group is as wide as the box even when the
    // control is narrower.
    ImGui::Dummy({width, 0.0f});
    ImGui::SetCursorScreenPos({at.x + std::max((width - content) * 0.5f, 0.0f), at.y});
    {
        // The box's width stays available from the shifted cursor, so the
        // knob's compact rule reads the box.
        const detail::BoundedRegion box(width, std::nullopt, false);
        // This inner group measures the control alone; its size has to be read straight after
        // EndGroup, while the group is the last item.
        ImGui::BeginGroup();
        show_control(kit, grid, index);
        ImGui::EndGroup();
        const float drawn = ImGui::GetItemRectSize().x;
        // The repaint is asked for just when the width changed, so it stops once the width is
        // steady.
        if (drawn != content) {
            storage->SetFloat(key, drawn);
            kit.request_repaint();
        }
    }
    // Back to the box's corner, so the reserved height counts from there and not from below the
    // drawn control. Shorter controls then still give rows of even height.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({width, kControlCellHeight});
    ImGui::EndGroup();
    ImGui::PopID();
}

void selector_row(kavri::KitContext& kit, const ControlGridContext& grid, std::size_t index) {
    ImGui::PushID(static_cast<int>(index));
    // Holds the row at the full available width until the selector has been drawn.
    const detail::FixedWidth row(ImGui::GetContentRegionAvail().x);
    show_control(kit, grid, index);
    ImGui::PopID();
}

}  // namespace sorvint
