/*
 * Builds fixed input for the shortcuts dialog and the start-up stage, so tests can show them with
 * realistic content. app_shortcuts_spec wraps the groups from app_shortcut_groups, while
 * app_startup_spec stands on its own. Each call builds a new value and no state is shared, so a
 * test may change its copy freely.
 */
#pragma once
// The application's shortcut table and start-up record, in English: the
// tests' copy of what the application views pass to the kit.

#include <vector>

#include "kavri/dialogs/shortcuts_dialog.hpp"
#include "kavri/dialogs/startup_stage.hpp"

namespace dialog_fixtures {

// Inline, so several test sources can include this header without duplicate definitions. Groups
// and rows keep the order written here, and each row pairs the key text with its action.
inline std::vector<kavri::ShortcutGroup> app_shortcut_groups() {
    return {
        {"Vocal Sculpt Tools",
         {{"1 / F1", "Main Pitch & Length"},
          {"2 / F2", "Pitch Curve"},
          {"3 / F3", "Formant Shift"},
          {"4 / F4", "Amplitude / Gain"},
          {"5 / F5", "Vibrato Modulation"},
          {"6 / F6", "Note Separation (Split / Glue)"},
          {"7 / F7", "Time Tool (Move / Stretch)"},
          {"Alt + Drag", "Ripple"},
          {"H", "Hand Pan"}},
         100},
        {"Playback",
         {{"Space", "Play"},
          {"Enter", "Stop"},
          {"B", "Original"},
          {"L", "Loop"},
          {"Ctrl / ⌘ + Drag", "Quick-adjust active lane parameter on notes (or pan on empty grid)"},
          {"Ctrl / ⌘ + Alt + Drag", "Zoom Timeline"}},
         104},
        {"Edit",
         {{"Ctrl / ⌘ + Z", "Undo"},
          {"Ctrl / ⌘ + Shift + Z", "Redo"},
          {"Ctrl / ⌘ + C", "Copy Note Settings"},
          {"Ctrl / ⌘ + V", "Paste Note Settings"},
          {"Ctrl / ⌘ + A", "Select All Notes"},
          {"↑ / ↓ (Alt ±10¢)", "Fine Pitch (Toggle Snap)"},
          {"Del / Backspace", "Delete Note"},
          {"Ctrl / ⌘ + Backspace", "Reset Selected Notes"}},
         115},
    };
}

// The braces fill the fields by position, so a change in their order in ShortcutsDialogSpec has to
// be followed here.
inline kavri::ShortcutsDialogSpec app_shortcuts_spec() {
    return {kavri::KitId::of("melvane-shortcuts-modal"), app_shortcut_groups(), std::nullopt, std::nullopt, 620.0f};
}

// Fields not assigned below keep the defaults of StartupStageSpec.
inline kavri::StartupStageSpec app_startup_spec() {
    kavri::StartupStageSpec spec;
    spec.id = kavri::KitId::of("melvane-start");
    spec.product_name = "Melvane";
    spec.version = "0.1.0";
    spec.subtitle = "Offline vocal pitch, micro-tuning, vibrato, formant & timing studio.";
    spec.hint = "Everything runs locally on your machine — zero cloud uploads.";
    spec.actions = {{std::nullopt, "audio", "Open Vocal Audio…", 57, 1},
                    {std::nullopt, "project", "Open Project…", 51, 0},
                    {std::nullopt, "mic", "Record Microphone", 119, 0}};
    // Plain strings that mix audio takes with a project; nothing here opens them, so the files
    // need not exist.
    spec.recent = {"/home/ana/takes/lead-vocal.wav", "/home/ana/projects/chorus.melvane",
                   "/home/ana/takes/harmony-2.flac"};
    spec.can_clear = true;
    spec.primary_label = "Close";
    spec.secondary_label = "Explore Vuvizavir Demo";
    spec.width = 588.0f;
    return spec;
}

}  // namespace dialog_fixtures
