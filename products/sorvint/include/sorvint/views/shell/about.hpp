#pragma once
// The plug-in's About dialog: the kit's about sheet with the plug-in's
// record and body (identity without the platform, the build platform line,
// the preset-folder row and a paragraph on the desktop app), and what its
// results queue.
//
// [editor-thread, inside a pass]

#include <cstdint>
#include <string_view>

#include "kavri/dialogs/about_dialog.hpp"
#include "kavri/kit_context.hpp"
#include "sorvint/state/editor/editor_action.hpp"

namespace sorvint {

// The body's result when "Open preset folder" was clicked.
inline constexpr std::uint8_t kAboutOpenPresetFolder = 4;

// "sorvint-about": Sorvint 0.1.1, icon 119, the summary with 21 processors,
// the plug-in formats of this build as its badge ("VST3") and, when
// `preset_folder` is not empty, the "Preset folder" detail.
kavri::AboutDialog sorvint_about_dialog(const kavri::KitContext& kit, std::string_view formats,
                                        std::string_view preset_folder);

// 1 queues SetAboutOpen {false}; 4 and every result above 5 queue
// OpenPresetFolder; 0, 2, 3 and 5 nothing.
void queue_about_result(std::uint8_t result, EditorActionList& actions);

// One pass of the dialog while `open`; its result queued.
void show_sorvint_about(kavri::KitContext& kit, bool open, std::string_view formats, std::string_view preset_folder,
                        EditorActionList& actions);

}  // namespace sorvint
