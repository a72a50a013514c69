/*
 * Copies a dialog's description into the stage's specification, shows the stage and passes its
 * decision through the latch under the dialog's id. The close label becomes the primary button and
 * the demo label the secondary one.
 */
#include "kavri/dialogs/startup_dialog.hpp"

#include <utility>

#include "kavri/dialogs/pending_choice.hpp"

namespace kavri {

// An empty text keeps the present hint, so this cannot remove one.
StartupDialog startup_with_hint(StartupDialog dialog, std::string text) {
    if (!text.empty()) dialog.hint = std::move(text);
    return dialog;
}

// Here too an empty text changes nothing.
StartupDialog startup_with_close_label(StartupDialog dialog, std::string text) {
    if (!text.empty()) dialog.close_label = std::move(text);
    return dialog;
}

StartupDecision show_startup_dialog(const StartupDialog& dialog, KitContext& context) {
    StartupStageSpec stage;
    stage.id = dialog.id;
    stage.product_name = dialog.title;
    stage.version = dialog.version;
    stage.subtitle = dialog.subtitle;
    stage.hint = dialog.hint;
    stage.actions = dialog.actions;
    stage.recent = dialog.recent;
    stage.can_clear = dialog.can_clear;
    stage.primary_label = dialog.close_label;
    stage.secondary_label = dialog.demo_label;
    stage.mark = dialog.mark;
    stage.width = dialog.width;
    return latch_pending_choice<StartupDecision>(context, dialog.id, show_startup_stage(context, stage));
}

}  // namespace kavri
