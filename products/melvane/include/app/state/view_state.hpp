#pragma once
// The main window's view record: what the views keep between passes and edit
// in place (selection, zoom, open dialogs, toggles, the appearance choices).
// The frame update hands the views a working copy of it and commits the
// copy only when the pass is kept.
//
// [UI thread]

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "app/state/custom_presets/builtin_preset.hpp"
#include "kavri/ui_language.hpp"
#include "kavri/shapes.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace app {

using CanvasTool = kavri_pitch::CanvasTool;

struct ViewState {
    std::optional<kavri_pitch::NoteId> focused_note;
    kavri_pitch::CanvasViewport canvas_viewport;
    // Where the canvas drew its body in the last pass, in window points.
    kavri_pitch::CanvasLayout canvas_layout;
    kavri::Rect canvas_body;  // its shown part
    CanvasTool canvas_tool = CanvasTool::Select;
    std::set<kavri_pitch::NoteId> note_selection;  // ordered
    kavri_pitch::LaneKind active_lane = kavri_pitch::LaneKind::Gain;
    ActivePreset active_preset = BuiltinPreset::Clean;
    float inspector_width = 344.0f;   // px
    float lane_panel_height = 112.0f;  // px
    std::uint32_t export_sample_rate = 44100;  // Hz; 0: the project's rate
    // The toolbar's key fields: the last locked scale.
    std::uint8_t remembered_tonic = 0;          // 0..11, C
    std::uint16_t remembered_scale_kind = 1;    // ScaleKind tag, major
    std::uint16_t remembered_custom_mask = 0;   // 12-note mask
    // A scale was locked since the session was installed; until then the
    // remembered scale follows the detected key.
    bool scale_remembered = false;
    // A text the views are editing, dropped whenever a session is installed.
    std::optional<std::string> pending_text;
    bool start_screen_open = true;
    bool about_open = false;
    bool shortcuts_open = false;
    bool settings_open = false;
    bool export_open = false;
    bool save_preset_open = false;
    bool close_confirm_open = false;  // the unsaved-changes dialog
    bool waveform_overview_shown = true;
    bool lane_panel_shown = true;
    bool references_shown = true;
    bool follow_playhead = true;
    bool snap_enabled = false;
    bool guide_overlay_shown = false;
    bool file_drop_hover = false;
    bool export_dither = false;
    std::uint8_t export_scope = 1;     // 1 the full mix, 2 separate stems
    bool notice_hovered = false;       // the pointer was over the notice last pass
    std::uint8_t appearance = 2;       // 0 system, 1 light, 2 dark
    std::uint8_t accent = 2;           // 0 blue, 1 teal, 2 orange, 3 graphite
    std::uint8_t export_encoding = 1;  // 0 wav16, 1 wav24, 2 wav-float, 3 flac16, 4 flac24
    std::string preset_name;           // the save-preset dialog's name field
    kavri::UiLanguage ui_language = kavri::UiLanguage::English;
};

// The initial view record: the canvas's own viewport, panel sizes 344 and
// 112, the gain lane, the clean preset, 44100 Hz exports and the defaults above.
ViewState init_view_state();

}  // namespace app
