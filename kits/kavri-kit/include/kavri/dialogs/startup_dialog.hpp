#pragma once
// The start-up dialog: the start stage on the start-up sheet, with the
// application's start actions and recent files.
//
// [UI thread]

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kavri/dialogs/startup_stage.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"

namespace kavri {

struct StartupDialog {
    KitId id;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> version;
    std::vector<StartupAction> actions;
    std::vector<std::string> recent;  // most recent first
    bool can_clear = false;           // a "Clear" button beside the recent caption (ClearRecent)
    std::optional<std::string> hint;
    std::optional<std::string> demo_label;   // absent: no demo button; empty: "Try Demo"
    std::optional<std::string> close_label;  // absent: "Start Blank"
    std::function<void(const Painter&, const Rect&)> mark;  // the hero badge's mark; empty: none
    float width = 520.0f;                    // points; non-finite: 520, else at least 240
};

// The hint under the hero; an empty text keeps the record's.
StartupDialog startup_with_hint(StartupDialog dialog, std::string text);
// The label of the button that leaves without a choice; an empty text keeps the record's.
StartupDialog startup_with_close_label(StartupDialog dialog, std::string text);

// One pass of the dialog. The outcome's kind: None; Action with the action's
// id; Recent with the path (an owned copy); ClearRecent; Secondary (the
// demo); Primary for the close button and a dismissal ("closed"). Passed
// through the pending-choice latch, so each choice is reported once.
StartupDecision show_startup_dialog(const StartupDialog& dialog, KitContext& context);
// The plug-in's name of the same dialog.
inline StartupDecision show_kit_decision_dialog(const StartupDialog& dialog, KitContext& context) {
    return show_startup_dialog(dialog, context);
}

}  // namespace kavri
