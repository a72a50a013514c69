#pragma once
// The workspace's small controls: the scale toolbar with its pickers, the
// Apply Key button, the companion plug-in control, the pan thumb, the gain
// legend, the note edit group and the reference-guide button. Each reads the
// pass's ViewContext and ViewState and edits the ViewState or queues actions.
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "engine/plugins/track_fx_command.hpp"
#include "kavri/color.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/icons.hpp"
#include "kavri/ui_language.hpp"
#include "kavri_pitch/canvas_viewport.hpp"
#include "app/state/plugins/companion_insert.hpp"

namespace app::views {

// ---- scale toolbar ---------------------------------------------------------------

inline constexpr std::uint16_t kCustomScaleKind = 13;

// What the toolbar shows: the current scale while locked, the remembered one while unlocked.
struct ScaleChoice {
    std::uint8_t tonic = 0;
    std::uint16_t kind = 1;  // ScaleKind tag
    std::uint16_t mask = 0;  // custom scales only
    bool locked = false;
    bool custom = false;  // locked on a custom scale
};

// Reads the project's scale; while it is locked, remembers its tonic and,
// unless it is custom, its kind and mask in `state`. While unlocked, and
// before any scale was locked since the session came, the remembered scale
// is the reported key of `key` (may be nullptr: none), major or minor.
ScaleChoice read_scale_choice(const engine::Project* project, const tonality::KeyEstimate* key, ViewState& state);

// The picker's kinds in display order: major, minor, dorian, mixolydian,
// pentatonic, minor pentatonic, blues, harmonic minor, melodic minor.
inline constexpr std::uint16_t kScalePickerKinds[] = {1, 2, 5, 8, 10, 11, 12, 3, 4};

// The lock toggle's click: unlock while locked, else lock with the remembered scale.
action::SetScale lock_toggle_action(const ScaleChoice& choice, const ViewState& state);
// A tonic chosen: remembered, and the scale locked with the remembered kind and mask.
action::SetScale choose_tonic(std::uint8_t tonic, ViewState& state);
// A picker entry chosen: its kind remembered with mask 0, locked on the shown tonic.
action::SetScale choose_scale_kind(const ScaleChoice& choice, std::size_t entry, ViewState& state);

// The custom-scale popover's width range, points.
inline constexpr float kScalePopoverMinWidth = 308.0f;
inline constexpr float kScalePopoverMaxWidth = 332.0f;

// Lock toggle, pickers, custom-scale button with its popover (308 to 332
// points wide), snap toggle. `popover` draws the popover's body.
void show_scale_toolbar(const ViewContext& view, ViewState& state, const kavri::TextCatalog& texts, bool compact,
                        AppActionList& actions, const std::function<void(const ScaleChoice&)>& popover);
void show_tonic_scale_pickers(const ScaleChoice& choice, ViewState& state, const kavri::TextCatalog& texts,
                              bool compact, AppActionList& actions);

// "Apply Key": queues ApplyDetectedKey and closes the popup it sits in.
void show_apply_key_button(const kavri::TextCatalog& texts, AppActionList& actions);

// ---- companion plug-in control ---------------------------------------------------

// The control's events: 0 load, 1 open editor, 2 close editor, 3 bypass,
// 4 remove, 5 preset chosen, 7 preset list opened, 8 rescan, 9 none.
enum class CompanionEvent : std::uint8_t {
    Load = 0,
    OpenEditor = 1,
    CloseEditor = 2,
    ToggleBypass = 3,
    Remove = 4,
    ChoosePreset = 5,
    PresetListOpened = 7,
    Rescan = 8,
    None = 9
};

// The main button's event for the insert's state.
CompanionEvent companion_main_event(const CompanionInsert& insert);
// The command an event queues (its index is the handler's command number); none for None.
std::optional<engine::TrackFxCommand> companion_command(CompanionEvent event, const CompanionInsert& insert,
                                                        std::uint64_t preset_index = 0);
// The control with the id "pitch-toolbar-sorvint": main button, bypass and
// remove while loaded, and the preset list.
// Its texts are the insert menu texts of `language`. The bypass chip names
// the state and keeps the width of its wider text; the preset button shows
// the preset with " •" while the plug-in's state differs from it, cut with
// "…" so that the control stays within `max_width` (its full name then on
// hover).
void show_companion_toolbar_button(const CompanionInsert& insert, kavri::UiLanguage language, AppActionList& actions,
                                   float max_width = 10000.0f);

// ---- canvas toolbar pieces -------------------------------------------------------

// The pan thumb's geometry in its 52-px track: width and left offset.
struct PanThumb {
    float width = 52.0f;
    float left = 0.0f;
    bool interactive = false;  // time zoom above 1.02 and no canvas gesture under way
};
PanThumb pan_thumb_geometry(const kavri_pitch::CanvasViewport& viewport, double duration);
// The 52 x 16 thumb "pitch-toolbar-pan-thumb"; a press or drag scrolls the viewport.
void show_pan_thumb(kavri_pitch::CanvasViewport& viewport, double duration);

// "pp", four gain swatches and "ff" in an 84 x 18 area.
void paint_gain_legend(kavri::Color text_color, bool dark);

// One note edit button.
struct NoteEditEntry {
    std::string label;  // hover text
    kavri::IconId icon;
    bool enabled;
    AppAction action;
};
// The six buttons: snap, split or glue, copy, paste, reset, delete.
std::vector<NoteEditEntry> note_edit_entries(const ViewContext& view, const ViewState& state,
                                             const kavri::TextCatalog& texts);
// The six note edit buttons, group "pitch-stage-note-edits".
void show_note_edit_buttons(const ViewContext& view, const ViewState& state, const kavri::TextCatalog& texts,
                            AppActionList& actions);

// The "Reference Guides" toggle opening "pitch-ref-guide-menu" with `menu` as its body.
void show_reference_guide_button(bool compact, bool shown, const kavri::TextCatalog& texts,
                                 const std::function<void()>& menu);

}  // namespace app::views
