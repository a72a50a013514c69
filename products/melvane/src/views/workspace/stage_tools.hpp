#pragma once
// Controls around the stage and the inspector: the stage tools strip with
// the canvas zoom controls at its end, the global preset row and its menu, the guide menu, the custom-scale popover
// and the plug-in FX menu's texts.
//
// [UI thread]

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/icons.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_viewport.hpp"
#include "kavri/ui_language.hpp"
#include "app/state/plugins/companion_insert.hpp"
#include "views/workspace/toolbars.hpp"

namespace app::views {

// ---- stage tools -----------------------------------------------------------------

struct StageTool {
    CanvasTool tool;
    std::string_view label_key;
    std::string_view shortcut;
    kavri::IconId icon;
};
inline constexpr StageTool kStageTools[] = {
    {CanvasTool::Select, "tool.select", "1 / F1", 126},   {CanvasTool::Draw, "tool.draw", "2 / F2", 82},
    {CanvasTool::Formant, "tool.formant", "3 / F3", 103}, {CanvasTool::Gain, "tool.gain", "4 / F4", 116},
    {CanvasTool::Vibrato, "tool.vibrato", "5 / F5", 177}, {CanvasTool::Split, "tool.split", "6 / F6", 83},
    {CanvasTool::Warp, "tool.warp", "7 / F7", 101},       {CanvasTool::Pan, "tool.pan", "H", 20},
};

// Which controls of the row show as icons at a strip width.
struct StageToolsForms {
    bool ripple_icon = false;        // below 960
    bool view_toggles_icon = false;  // below 1040
    bool guide_compact = false;      // below 1180
};
StageToolsForms stage_tools_forms(float width);

// The strip: a frame with margins 10, 10, 4, 4 around one 28-px row.
void show_stage_tools_strip(const ViewContext& view, double duration, ViewState& state, AppActionList& actions);
// The row: tool group, ripple, note edits, view toggles, reference-guide
// button, and the canvas zoom controls at its end.
void show_stage_tools_row(const ViewContext& view, float width, double duration, ViewState& state,
                          const kavri::TextCatalog& texts, AppActionList& actions);

// ---- canvas zoom controls --------------------------------------------------------

// The row height as whole points and "px" ("22px"); NaN reads 0.
std::string pitch_row_height_label(float row_height);
// The time zoom: `fit` up to 1.02, else "2.7×" below 10 and "14×" from 10 on.
std::string time_zoom_label(double time_zoom, std::string_view fit);

// From the cursor to the end of the row, placed from the right edge leftwards
// in this order: pitch zoom in, the row height, pitch zoom out and a divider
// (from a `width` of 235), the pan thumb (from 440), fit to the notes (the
// selected ones, all when none is), time zoom in, the zoom level resetting
// the view on a click (from 165), time zoom out.
void show_canvas_zoom_controls(float width, const kavri::TextCatalog& texts,
                               std::span<const kavri_pitch::NoteBlob> notes, const kavri_pitch::NoteSelection& selection,
                               kavri_pitch::CanvasViewport& viewport, const kavri::ThemePalette& palette,
                               double duration);
// The zoom controls over what is left of the row, on the clip's notes and the
// note selection of `state`.
void run_with_app_catalog(double duration, std::span<const kavri_pitch::NoteBlob> notes, ViewState& state);

// ---- presets ---------------------------------------------------------------------

// The buttons beside the preset box: delete only while a custom preset is
// active, reset to clean only while the knobs do not match clean.
struct PresetRowButtons {
    bool delete_shown = false;
    bool reset_enabled = false;
};
PresetRowButtons preset_row_buttons(const ActivePreset& active, const KnobValues& current);

// The preset box with its menu "pitch-global-preset-menu", then the save,
// delete (custom presets only) and reset-to-clean buttons.
void show_global_preset_row(float label_width, std::string_view label, bool modified, const ActivePreset& active,
                            const KnobValues& current, std::span<const CustomPreset> custom,
                            const kavri::TextCatalog& texts, AppActionList& actions);

// ---- guide menu ------------------------------------------------------------------

struct GuideEntry {
    std::string_view key;
    kavri::IconId icon;
    bool enabled;
    bool checked;
};
// Open MIDI guide, open vocal guide, align, overlay, clear; align and clear
// only with a guide loaded.
std::array<GuideEntry, 5> guide_menu_entries(bool guide_loaded, bool overlay);

void show_guide_hint(const kavri::TextCatalog& texts);
// The guide section: the two open entries, Align Pitch, the overlay toggle
// (written to `overlay` and `overlay_copy`) and Clear.
void show_guide_menu_items(const kavri::TextCatalog& texts, AppActionList& actions, bool guide_loaded, bool& overlay,
                           bool& overlay_copy);

// ---- custom-scale popover --------------------------------------------------------

// The lock box, the twelve-note ribbon "pitch-popover-scale-ribbon" and the
// detected key, in `accent_text`, with the Apply Key button.
void show_custom_scale_popover(bool locked, const ScaleChoice& choice, const engine::ClipCorrection* clip,
                               const kavri::TextCatalog& texts, kavri::Color accent_text, AppActionList& actions);

// ---- FX menu texts ---------------------------------------------------------------

// The twelve texts: add, open rack, close rack, bypass, active, remove,
// rescan, preset, user presets, scanning, unavailable, the preset tip.
enum class FxText : std::uint8_t {
    Add,
    OpenRack,
    CloseRack,
    Bypassed,
    Active,
    Remove,
    Rescan,
    Preset,
    UserPresets,
    Scanning,
    Unavailable,
    PresetTip
};
inline constexpr std::size_t kFxTextCount = 12;

struct FxMenuTexts {
    std::string_view id;
    CompanionInsert insert;
    kavri::UiLanguage language = kavri::UiLanguage::English;
    float width = 138.0f;
    std::array<std::string_view, kFxTextCount> texts{};
    std::uint8_t layout_kind = 2;
    std::array<std::uint8_t, 2> layout_pair{0, 1};

    std::string_view operator[](FxText t) const { return texts[static_cast<std::size_t>(t)]; }
};
// An unknown or unset language reads as English.
FxMenuTexts fx_menu_texts(std::string_view id, const CompanionInsert& insert, kavri::UiLanguage language);

}  // namespace app::views
