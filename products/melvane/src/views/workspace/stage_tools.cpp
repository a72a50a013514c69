// Sections: stage tools; canvas zoom controls; presets; guide menu; custom-scale popover.

#include "views/workspace/stage_tools.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "app/actions/action_handler.hpp"
#include "app/i18n/app_texts.hpp"
#include "app/i18n/key_names.hpp"
#include "app/views/shell/shared_labels.hpp"
#include "engine/correction/clip_correction.hpp"
#include "engine/model/project_lookup.hpp"
#include "harmony/scale.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/segmented_control.hpp"
#include "kavri/components/toolbar_frames.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/menu/menu_item.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri_pitch/scale_ribbon.hpp"
#include "views/workspace/inset_frame.hpp"
#include "app/state/custom_presets/knob_values.hpp"
#include "views/workspace/popover.hpp"
#include "views/workspace/text_line.hpp"

namespace app::views {

namespace {

// Height shared by the inset frame, the centring of the controls after the tools and the
// right-aligned zoom items. With 24-point buttons the offset is (28 - 24) / 2 = 2 points, so
// changing either constant moves them together.
constexpr float kStripRow = 28.0f;
constexpr float kStripButton = 24.0f;  // the small buttons of the row
constexpr float kMenuRowGap = 1.0f;  // between the rows of a popup menu

// Returns a view, not a string, so the text behind it has to outlive its use; the callers here
// keep their catalog alive for the whole draw call.
std::string_view text(const kavri::TextCatalog& texts, std::string_view key) {
    return kavri::translate_text(texts, key);
}

// Dereferences the current kit context without a test, so it may run only while a context is set.
kavri::ThemePalette current_palette() { return kavri::resolve_ui_theme(*kavri::current_kit_context()); }

// An icon toggle below the threshold, else a text toggle; `tip` is the hover text unless it repeats the label.
bool show_view_toggle(bool icon_form, std::string_view label, std::string_view tip, kavri::IconId icon, bool selected) {
    // The icon form has no room for text, so the tip becomes the button's label and `label` itself
    // is not used.
    if (icon_form)
        return kavri::draw_icon_button(
                   kavri::IconButtonSpec{
                       .label = tip, .icon = icon, .size = kavri::IconButtonSize::Small, .active = selected})
            .clicked;
    kavri::ButtonSpec spec = kavri::ghost_button(label);
    spec.leading_icon = icon;
    spec.size = kavri::ButtonSize::Small;
    spec.active = selected;
    const kavri::KitResponse r = kavri::show_text_button(spec);
    // Compared by content: the waveform and lane toggles pass one string as both label and tip and
    // so get no tooltip in the text form, while ripple passes a separate tip.
    if (r.hovered && tip != label) kavri::show_tooltip_text(tip);
    return r.clicked;
}


}  // namespace

// ---- stage tools -----------------------------------------------------------------

StageToolsForms stage_tools_forms(float width) {
    // NaN is turned into 0 first, because std::max would hand it back and each comparison below
    // would then be false, choosing the widest forms for an unknown width. The floor of 240 lies
    // under all three thresholds. A width of 1000 gives false, true, true in this order.
    const float w = std::max(std::isnan(width) ? 0.0f : width, 240.0f);
    return {w < 960.0f, w < 1040.0f, w < 1180.0f};
}

// Builds the catalog once and lends it to the row by reference, so the lambda is valid only during
// this call. The row gets the width inside the frame, and it is this width the compact-form
// thresholds are compared with.
void show_stage_tools_strip(const ViewContext& view, double duration, ViewState& state, AppActionList& actions) {
    const kavri::TextCatalog texts = app_text_catalog(state.ui_language);
    show_inset_frame(
        "pitch-stage-tools-strip", {10.0f, 10.0f, 4.0f, 4.0f}, kStripRow, std::nullopt,
        [&](const kavri::Rect& inner) { show_stage_tools_row(view, inner.width(), duration, state, texts, actions); });
}

// Lays the row out from left to right in one pass: tools, ripple, note editing, view toggles,
// guide, and last the zoom controls in the width that remains. Toggles and tool choice write to
// `state` at once, while the note and guide commands are handed the action list.
void show_stage_tools_row(const ViewContext& view, float width, double duration, ViewState& state,
                          const kavri::TextCatalog& texts, AppActionList& actions) {
    const StageToolsForms forms = stage_tools_forms(width);
    // The 4 points apply to each SameLine() without arguments down to the matching pop at the end
    // of the function.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4.0f, 0.0f});
    // Taken before anything is drawn, since the cursor's height is moved twice below and both
    // moves are measured from here.
    const float top = ImGui::GetCursorScreenPos().y;
    ImGui::PushID("pitch-stage-tools");
    kavri::fill_toolbar_group(current_palette().surface, [&] {
        for (std::size_t i = 0; i < std::size(kStageTools); ++i) {
            const StageTool& tool = kStageTools[i];
            // An explicit gap of 2 overrides the row's 4 points, so the tools sit closer together
            // than the other controls.
            if (i > 0) ImGui::SameLine(0.0f, 2.0f);
            const std::string tip = fmt::format("{} ({})", text(texts, tool.label_key), tool.shortcut);
            const kavri::IconButtonSpec spec{.label = tip,
                                             .icon = tool.icon,
                                             .size = kavri::IconButtonSize::Small,
                                             .active = state.canvas_tool == tool.tool};
            // The tool is held in two places, and both must be written together: the highlight
            // reads `canvas_tool`, while the viewport carries its own copy. The clicked button has
            // already been drawn with the old state, so its highlight appears in the next frame.
            if (kavri::draw_icon_button(spec).clicked) {
                state.canvas_tool = tool.tool;
                state.canvas_viewport.tool = tool.tool;
            }
        }
    });
    ImGui::PopID();

    // The controls after the tools are centred on the row as the tools in their frame are.
    ImGui::SameLine();
    // Moves down by (28 - 24) / 2 = 2 points, keeping the horizontal position SameLine() chose.
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, top + (kStripRow - kStripButton) / 2.0f});
    // The group makes everything up to EndGroup one item, so the SameLine() after it continues to
    // the right of the whole block.
    ImGui::BeginGroup();
    kavri::add_vertical_divider();
    ImGui::SameLine();
    if (show_view_toggle(forms.ripple_icon, text(texts, "tool.ripple"), text(texts, "tool.ripple_tip"), 111,
                         state.canvas_viewport.ripple))
        state.canvas_viewport.ripple = !state.canvas_viewport.ripple;
    ImGui::SameLine();
    kavri::add_vertical_divider();
    ImGui::SameLine();
    show_note_edit_buttons(view, state, texts, actions);
    ImGui::SameLine();
    kavri::add_vertical_divider();
    ImGui::SameLine();
    const std::string_view waveform = text(texts, "view.waveform");
    if (show_view_toggle(forms.view_toggles_icon, waveform, waveform, 102, state.waveform_overview_shown))
        state.waveform_overview_shown = !state.waveform_overview_shown;
    ImGui::SameLine();
    const std::string_view lane = text(texts, "view.lane");
    if (show_view_toggle(forms.view_toggles_icon, lane, lane, 100, state.lane_panel_shown))
        state.lane_panel_shown = !state.lane_panel_shown;
    ImGui::SameLine();
    // Without a project the lookup is skipped and the clip stays null, which `guide_loaded` turns
    // into false before `reference` is read.
    const engine::Clip* clip = view.project ? engine::find_clip_by_id(*view.project, view.clip_id) : nullptr;
    const bool guide_loaded = clip && clip->reference;
    // The button is lit only when references are shown and the clip has one; the setting alone
    // does not light it.
    show_reference_guide_button(forms.guide_compact, state.references_shown && guide_loaded, texts, [&] {
        show_guide_hint(texts);
        // A local copy the menu flips along with the state's own flag. It is read afresh each time
        // the body runs, so the tick follows the state.
        bool overlay = state.guide_overlay_shown;
        show_guide_menu_items(texts, actions, guide_loaded, overlay, state.guide_overlay_shown);
    });
    ImGui::EndGroup();
    ImGui::SameLine();
    // Undoes the 2-point shift: the zoom row centres its items from the cursor's height itself and
    // would otherwise sit too low.
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, top});
    // A borrowed view of the clip's notes, valid while the clip view is; empty when there is none.
    const std::span<const kavri_pitch::NoteBlob> notes =
        view.clip_view ? std::span<const kavri_pitch::NoteBlob>(view.clip_view->canvas.notes)
                       : std::span<const kavri_pitch::NoteBlob>();
    // Has to come last in the row, because it measures the width still free to the right of the
    // cursor.
    run_with_app_catalog(duration, notes, state);
    ImGui::PopStyleVar();
}

// ---- canvas zoom controls --------------------------------------------------------

std::string pitch_row_height_label(float row_height) {
    // NaN shows as "0px", and the clamp to the 32-bit range keeps infinities and huge values out
    // of llround, whose result would be unspecified for them. Halves round away from zero: 18.5
    // gives "19px".
    const double limited = std::isnan(row_height) ? 0.0
                                                  : std::clamp(static_cast<double>(row_height),
                                                               double{std::numeric_limits<std::int32_t>::min()},
                                                               double{std::numeric_limits<std::int32_t>::max()});
    return fmt::format("{}px", std::llround(limited));
}

std::string time_zoom_label(double time_zoom, std::string_view fit) {
    // Written as a negated comparison so that NaN also takes the `fit` text. Above 1.02 there is
    // one decimal below 10 and none from there on: 1.4 reads "1.4×" and 12.3 reads "12×".
    if (!(time_zoom > 1.02)) return std::string(fit);
    return time_zoom < 10.0 ? fmt::format("{:.1f}\xC3\x97", time_zoom) : fmt::format("{:.0f}\xC3\x97", time_zoom);
}

namespace {

// Places items from a row's right edge leftwards, each centred on the row.
class RightToLeftRow {
public:
    // Reads the right edge from the cursor and the remaining width, so it must be constructed
    // before any item of the row moves the cursor. A negative remaining width counts as 0.
    RightToLeftRow(float height, float gap) : height_(height), gap_(gap) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        x_ = at.x + std::max(ImGui::GetContentRegionAvail().x, 0.0f);
        top_ = at.y;
    }
    // Puts the cursor where an item `width` x `height` ends at the edge so far.
    void place(float width, float height) {
        // The gap is taken before each item except the first, which therefore touches the edge.
        // With the edge at 600 and a gap of 3, two items 24 wide start at 576 and 549.
        if (placed_) x_ -= gap_;
        placed_ = true;
        x_ -= width;
        ImGui::SetCursorScreenPos({x_, top_ + (height_ - height) / 2.0f});
    }
private:
    float height_, gap_;
    float x_ = 0.0f, top_ = 0.0f;
    bool placed_ = false;
};

}  // namespace

// Items are placed from the right, so the code runs in the reverse of the order on screen, and a
// new control goes further left the later it is placed. Narrow rows lose groups: the pan thumb
// below 440, the pitch controls below 235, the zoom level below 165. Fit, zoom in and zoom out are
// drawn at any width.
void show_canvas_zoom_controls(float width, const kavri::TextCatalog& texts,
                               std::span<const kavri_pitch::NoteBlob> notes, const kavri_pitch::NoteSelection& selection,
                               kavri_pitch::CanvasViewport& viewport, const kavri::ThemePalette& palette,
                               double duration) {
    RightToLeftRow row(kStripRow, 3.0f);
    const kavri::IconButtonMetrics icon =
        kavri::icon_button_metrics(kavri::IconButtonSize::Small, palette.large_controls);
    const auto icon_button = [&](kavri::IconId id, std::string_view key, std::string_view keys) {
        row.place(icon.width, icon.height);
        const std::string tip = fmt::format("{}{}", text(texts, key), keys);
        return kavri::draw_icon_button({.label = tip, .icon = id, .size = kavri::IconButtonSize::Small}).clicked;
    };
    ImGui::PushID("pitch-canvas-zoom");
    if (width >= 235.0f) {
        // The two pitch factors are reciprocals, 1 / 1.16 = 0.862069, so one step in and one step
        // out cancel as far as the factors go.
        if (icon_button(74, "action.zoom_pitch_in", " (Shift +)"))
            kavri_pitch::zoom_pitch_rows_centered(viewport, 1.16f);
        // Read after the zoom-in button has been handled, so that click's change is already in the
        // label; a click on zoom-out, drawn later, shows in the next frame.
        const std::string rows = pitch_row_height_label(viewport.row_height);
        const kavri::TextFont font{kavri::FontFamily::Proportional, 11.0f};
        const kavri::LaidOutText laid = kavri::layout_plain_text(kavri::Painter::for_current_window(), rows, font);
        // The row needs an item's size before it is drawn, so the text is measured first, and with
        // the same font it is then drawn in.
        row.place(laid.width, laid.height);
        show_text_line(rows, font, palette.weak_text);
        if (icon_button(75, "action.zoom_pitch_out", " (Shift -)"))
            kavri_pitch::zoom_pitch_rows_centered(viewport, 0.862069f);
        row.place(13.0f, 18.0f);
        kavri::add_vertical_divider();
    }
    if (width >= 440.0f) {
        // The canvas toolbar's pan thumb in its group frame, 2 points around it.
        row.place(52.0f + 4.0f, 16.0f + 4.0f);
        kavri::fill_toolbar_group(palette.surface, [&] { show_pan_thumb(viewport, duration); });
    }
    if (icon_button(25, "action.fit_view", " (Z)")) kavri_pitch::fit_view_to_notes(viewport, notes, selection, duration);
    // The time factors are reciprocals too: 1 / 1.4 = 0.7142857, used by the zoom-out button
    // below.
    if (icon_button(44, "action.zoom_in", " (+)")) kavri_pitch::zoom_time_axis(viewport, duration, 1.4, 0.5);
    if (width >= 165.0f) {
        const std::string level = time_zoom_label(viewport.time_zoom, text(texts, "action.fit_view"));
        kavri::ButtonSpec spec = kavri::set_button_width(kavri::ghost_button(level), 48.0f);
        spec.size = kavri::ButtonSize::Small;
        // The width is measured from the finished spec, so its size and fixed width must be set
        // before this call for the button to end at the row's edge. A click on the level resets
        // the view.
        row.place(kavri::text_button_width(spec),
                  kavri::text_button_metrics(kavri::ButtonSize::Small, palette.large_controls).height);
        if (kavri::show_text_button(spec).clicked) kavri_pitch::reset_canvas_view(viewport);
    }
    if (icon_button(45, "action.zoom_out", " (-)"))
        kavri_pitch::zoom_time_axis(viewport, duration, 0.7142857142857143, 0.5);
    ImGui::PopID();
}

// Gathers what the zoom controls need from the state. The selection is rebuilt as a NoteSelection
// on each call, while the viewport goes in by reference, so zooming changes the state directly
// without an action.
void run_with_app_catalog(double duration, std::span<const kavri_pitch::NoteBlob> notes, ViewState& state) {
    const kavri::ThemePalette palette = current_palette();
    const kavri::TextCatalog texts = app_text_catalog(state.ui_language);
    const float width = ImGui::GetContentRegionAvail().x;
    const kavri_pitch::NoteSelection selection(state.note_selection.begin(), state.note_selection.end());
    show_canvas_zoom_controls(width, texts, notes, selection, state.canvas_viewport, palette, duration);
}

// ---- presets ---------------------------------------------------------------------

PresetRowButtons preset_row_buttons(const ActivePreset& active, const KnobValues& current) {
    // Delete depends on which preset is active, reset only on the knob values: a custom preset
    // whose knobs match Clean shows delete but leaves reset disabled, and knobs moved away from
    // Clean enable reset under any preset.
    return {std::holds_alternative<std::string>(active), !knobs_match(current, builtin_preset_knobs(BuiltinPreset::Clean))};
}

// Draws the preset box by hand over an invisible button, hangs the menu on it, and puts the save,
// delete and reset buttons to its right. Nothing is applied here: each choice is queued as an
// action, and the box shows what the caller passes in for the frame.
void show_global_preset_row(float label_width, std::string_view label, bool modified, const ActivePreset& active,
                            const KnobValues& current, std::span<const CustomPreset> custom,
                            const kavri::TextCatalog& texts, AppActionList& actions) {
    kavri::KitContext* context = kavri::current_kit_context();
    const kavri::ThemePalette palette = current_palette();
    ImGui::PushID("pitch-global-preset-row");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4.0f, ImGui::GetStyle().ItemSpacing.y});

    // At least 1 point, because ImGui asserts on an invisible button of zero width.
    const float width = std::max(label_width, 1.0f);
    // Taken before the button, which advances the cursor; the rectangle below is built from it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("preset-box", {width, 28.0f});
    // Filled in from ImGui's item state so that the popover can treat the box like a kit button:
    // it uses `rect` for the position and `clicked` to open or close. The queries refer to the
    // last item, so they must directly follow the invisible button.
    kavri::KitResponse box{};
    box.rect = {at.x, at.y, at.x + width, at.y + 28.0f};
    box.hovered = ImGui::IsItemHovered();
    box.held = ImGui::IsItemActive();
    box.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool dark = palette.dark;
    // Held is tested before hovered, since a pressed box is normally hovered as well.
    const kavri::Color fill = box.held      ? (dark ? kavri::color_from_unmultiplied(28, 32, 42, 255)
                                                    : kavri::color_from_unmultiplied(228, 233, 240, 255))
                              : box.hovered ? (dark ? kavri::color_from_unmultiplied(24, 28, 37, 255)
                                                    : kavri::color_from_unmultiplied(236, 240, 246, 255))
                                            : (dark ? kavri::color_from_unmultiplied(17, 20, 27, 255)
                                                    : kavri::color_from_unmultiplied(243, 246, 250, 255));
    const kavri::Painter painter = kavri::Painter::for_current_window();
    painter.fill_rect(box.rect, kavri::CornerRadius::same(6), fill);
    painter.stroke_rect(box.rect, kavri::CornerRadius::same(6),
                        kavri::Stroke{1.0f, box.hovered ? kavri::scale_channels(palette.accent, 0.65f) : palette.edge},
                        kavri::StrokeSide::Inside);
    const float mid = box.rect.top + 14.0f;
    kavri::draw_icon(100, painter, {box.rect.left + 14.0f - 6.5f, mid - 6.5f, box.rect.left + 14.0f + 6.5f, mid + 6.5f},
                     modified ? palette.accent : palette.weak_text);
    // The text starts 26 points in and leaves 26 on the right. In a box 200 wide it gets 148 and
    // ends by 174, clear of the arrow, which starts at 181.5.
    const kavri::ElidedText shown = kavri::layout_elided_text(painter, label, {kavri::FontFamily::Proportional, 12.5f},
                                                              std::max(width - 52.0f, 24.0f));
    kavri::paint_text_galley(painter, box.rect.left + 26.0f, mid - shown.text.height / 2.0f, shown.text, palette.text);
    kavri::draw_icon(5, painter, {box.rect.right - 13.0f - 5.5f, mid - 5.5f, box.rect.right - 13.0f + 5.5f, mid + 5.5f},
                     palette.weak_text);

    // Each pointer is null unless `active` holds that kind of preset, so at most one list can show
    // a tick.
    const auto* builtin = std::get_if<BuiltinPreset>(&active);
    const auto* custom_name = std::get_if<std::string>(&active);
    show_button_popover("pitch-global-preset-menu", box, 226.0f, [&] {
        if (!context) return;
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kMenuRowGap});
        // The index is cast to and from BuiltinPreset, so the order of the keys has to match the
        // values of the enumeration.
        for (std::size_t i = 0; i < kBuiltinPresetKeys.size(); ++i) {
            kavri::MenuItem item = kavri::new_text_label(text(texts, kBuiltinPresetKeys[i]));
            item.icon = 100;
            // A modified preset loses its tick, so choosing its row again restores the stored
            // values.
            item.checked = builtin && static_cast<std::size_t>(*builtin) == i && !modified;
            if (kavri::add_menu_item(*context, item).clicked) {
                actions.push_back(action::ApplyBuiltinPreset{static_cast<BuiltinPreset>(i)});
                close_current_popover();
            }
        }
        if (!custom.empty()) {
            ImGui::Separator();
            show_text_line(text(texts, "preset.custom_group"), {kavri::FontFamily::Proportional, 10.5f},
                           palette.weak_text);
            for (std::size_t i = 0; i < custom.size(); ++i) {
                // The index keeps rows apart in ImGui's ID stack even when two presets share a
                // name.
                ImGui::PushID(static_cast<int>(i));
                kavri::MenuItem item = kavri::new_text_label(custom[i].name);
                item.icon = 218;
                item.checked = custom_name && *custom_name == custom[i].name && !modified;
                if (kavri::add_menu_item(*context, item).clicked) {
                    actions.push_back(action::ApplyCustomPreset{custom[i].name, custom[i].knobs});
                    close_current_popover();
                }
                ImGui::PopID();
            }
        }
        ImGui::Separator();
        kavri::MenuItem save = kavri::new_text_label(text(texts, "preset.save_custom"));
        save.icon = 65;
        if (kavri::add_menu_item(*context, save).clicked) {
            actions.push_back(action::OpenSavePreset{});
            close_current_popover();
        }
        ImGui::PopStyleVar();
    });

    // Starts with SameLine(), so a button that is not called for takes no space. A disabled one is
    // still drawn and keeps its place, but reports no click.
    const auto icon_button = [](std::string_view tip, kavri::IconId icon, bool enabled) {
        ImGui::SameLine();
        return kavri::add_icon_button_enabled(enabled, kavri::IconButtonSpec{.label = tip, .icon = icon}).clicked &&
               enabled;
    };
    const PresetRowButtons buttons = preset_row_buttons(active, current);
    if (icon_button(text(texts, "preset.save_custom"), 65, true)) actions.push_back(action::OpenSavePreset{});
    // The order of the test matters: without a custom preset neither the button nor its SameLine()
    // runs, and `custom_name` is dereferenced only when `delete_shown` has established that a name
    // is held.
    if (buttons.delete_shown && icon_button(text(texts, "preset.delete_custom"), 81, true))
        actions.push_back(action::DeleteCustomPreset{*custom_name});
    if (icon_button(text(texts, "preset.reset_clean"), 93, buttons.reset_enabled))
        actions.push_back(action::ApplyBuiltinPreset{BuiltinPreset::Clean});

    ImGui::PopStyleVar();
    ImGui::PopID();
}

// ---- guide menu ------------------------------------------------------------------

void show_guide_hint(const kavri::TextCatalog& texts) {
    const kavri::ThemePalette palette = current_palette();
    const std::string_view hint = text(texts, "guide.hint");
    ImGui::PushStyleColor(ImGuiCol_Text, kavri::to_imgui_color(palette.weak_text));
    // The wrap position is relative to the window. The clamp keeps the hint readable while the
    // popup is still narrow and stops it from stretching a wide one: 40 points free wrap at 228,
    // 500 at 260.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::clamp(ImGui::GetContentRegionAvail().x, 228.0f, 260.0f));
    // Both ends are passed because a string_view need not end in a null character.
    ImGui::TextUnformatted(hint.data(), hint.data() + hint.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Separator();
}

// The order is a contract with show_guide_menu_items, which draws its separator before index 2 and
// picks the action by index. Align and clear need a loaded guide; the overlay can be switched
// without one.
std::array<GuideEntry, 5> guide_menu_entries(bool guide_loaded, bool overlay) {
    return {{{"fx.open_midi_guide", 115, true, false},
             {"fx.open_vocal_guide", 57, true, false},
             {"fx.align_guide", 85, guide_loaded, false},
             {"guide.show_overlay", 135, true, overlay},
             {"fx.clear_guide", 81, guide_loaded, false}}};
}

// Must run inside the popup's body, since a choice closes the current popup. `overlay` supplies
// the tick and is flipped on a click; `overlay_copy` then receives the same value, which lets the
// caller pass a local and its stored flag.
void show_guide_menu_items(const kavri::TextCatalog& texts, AppActionList& actions, bool guide_loaded, bool& overlay,
                           bool& overlay_copy) {
    kavri::KitContext* context = kavri::current_kit_context();
    if (!context) return;
    // A snapshot for this frame: flipping `overlay` in the loop leaves the ticks as they are until
    // the next call.
    const std::array<GuideEntry, 5> entries = guide_menu_entries(guide_loaded, overlay);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kMenuRowGap});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 2) ImGui::Separator();
        kavri::MenuItem item = kavri::new_text_label(text(texts, entries[i].key));
        item.icon = entries[i].icon;
        item.enabled = entries[i].enabled;
        item.checked = entries[i].checked;
        if (!(kavri::add_menu_item(*context, item).clicked && entries[i].enabled)) continue;
        close_current_popover();
        switch (i) {
            case 0:
                actions.push_back(action::ChooseFile{FileDialogKind::MidiGuide});
                break;
            case 1:
                actions.push_back(action::ChooseFile{FileDialogKind::VocalGuide});
                break;
            case 2:
                actions.push_back(action::AlignGuide{});
                break;
            case 3:
                overlay = !overlay;
                overlay_copy = overlay;
                break;
            default:
                actions.push_back(action::ClearGuide{});
                break;
        }
    }
    ImGui::PopStyleVar();
}

// ---- custom-scale popover --------------------------------------------------------

void show_custom_scale_popover(bool locked, const ScaleChoice& choice, const engine::ClipCorrection* clip,
                               const kavri::TextCatalog& texts, kavri::Color accent_text, AppActionList& actions) {
    kavri::KitContext* context = kavri::current_kit_context();
    // Leaves before the style is pushed, so the push and the pop stay balanced.
    if (!context) return;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 8.0f});
    // The checkbox writes to this copy; the real lock changes only through the queued action.
    bool lock = locked;
    // ImGui takes the ID from "###" onwards only, so the checkbox keeps its identity when the
    // language changes the visible label.
    const std::string box_label = std::string(text(texts, "scale.lock_enable")) + "###pitch-scale-lock";
    if (ImGui::Checkbox(box_label.c_str(), &lock) && lock != locked) {
        // Locking sends the full choice, unlocking sends kind 0 and mask 0 but keeps the tonic.
        if (lock)
            actions.push_back(action::SetScale{choice.tonic, choice.kind, choice.mask});
        else
            actions.push_back(action::SetScale{choice.tonic, 0, 0});
    }
    kavri_pitch::ScaleRibbon ribbon{.id = kavri::KitId{ImGui::GetID("pitch-popover-scale-ribbon")}};
    ribbon = kavri_pitch::ribbon_with_key_size(ribbon, 28.0f);
    // The tonic is reduced to a pitch class, so 14 becomes 2, and the ribbon below gets the same
    // reduction so that its marked key agrees with the allowed ones.
    harmony::Scale scale{static_cast<harmony::Note>(choice.tonic % 12),
                         harmony::ScaleKind{static_cast<harmony::ScaleKind::Tag>(choice.kind), choice.mask}};
    for (std::uint8_t pc = 0; pc < 12; ++pc) ribbon.allowed[pc] = harmony::scale_contains_pitch_class(scale, pc);
    ribbon.tonic = choice.tonic % 12;
    const kavri_pitch::RibbonClick click = kavri_pitch::show_scale_ribbon(ribbon, *context);
    // Only an index from 0 to 11 names a key of the ribbon; anything else is dropped. The click
    // queues a toggle and leaves `choice` alone, so the ribbon follows once the caller passes the
    // new one.
    if (click.clicked && click.index < 12) actions.push_back(action::ToggleScaleDegree{click.index});
    // The clip is tested first because it may be null; the detected key and its apply button
    // appear only when the key counts as reported.
    if (clip && reported_key(clip->key)) {
        ImGui::Separator();
        show_text_line(detected_key_text(clip->key, texts), {kavri::FontFamily::Proportional, 11.5f},
                       accent_text);
        show_apply_key_button(texts, actions);
    }
    ImGui::PopStyleVar();
}

}  // namespace app::views
