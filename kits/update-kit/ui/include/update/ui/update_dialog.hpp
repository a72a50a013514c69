#pragma once
// The controller of the Software Update dialog: one shared state per GUI
// context, the per-frame entry that starts automatic checks and applies the
// view's requests, and the three workers (feed check, installer download,
// installer hand-over). Workers are detached threads holding the state and a
// repaint handle; they report only by writing an outcome into the state and
// asking for a frame. The UI thread never waits for them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/kit_id.hpp"
#include "kavri/repaint_handle.hpp"
#include "update/endpoints.hpp"
#include "update/prefs.hpp"
#include "update/release/platform.hpp"
#include "update/ui/update_phase.hpp"

namespace kavri {
class KitContext;
}

namespace update {

// Where the dialog's work goes; fixed when the state is created.
struct UpdateDialogSettings {
    UpdateEndpoints endpoints = default_update_endpoints();
    // Unix seconds; the system clock when empty.
    std::function<std::uint64_t()> clock;
    // The installer helper; beside the running executable when none.
    std::optional<std::filesystem::path> installer_helper;
    // The file manager's opener; the desktop's when none.
    std::optional<std::filesystem::path> opener;
};

// Shared by the UI thread and the workers; every field under `mutex`, held
// only to copy or replace fields.
struct UpdateDialogState {
    mutable std::mutex mutex;
    Prefs prefs;  // last known; refreshed from each transaction
    UpdatePhase phase;
    std::string product;
    std::string current_version;
    bool open = false;
    // The feed's platform row: this build's (on Linux row 0).
    PlatformRow platform_index = kBuildPlatformRow;
    UpdateDialogSettings settings;  // set at creation, read without the lock

    std::uint64_t now() const;
};

// The UI-memory entry that holds a context's state, found by its type.
struct UpdateStateEntry {
    static constexpr std::string_view kName = "Website updates";
    std::shared_ptr<UpdateDialogState> state;
};

// The entry's id in the context's UI memory.
inline constexpr kavri::KitId update_state_id() { return kavri::KitId::of(UpdateStateEntry::kName); }
// The dialog's UI-memory id.
inline constexpr kavri::KitId update_dialog_id() { return kavri::KitId::of("quelor.website.update"); }

// [UI thread] The context's state; null before the first show_update_dialog.
std::shared_ptr<UpdateDialogState> find_update_state(const kavri::KitContext& context);

// [UI thread] One frame of the dialog in `context` (root viewport only):
// creates the state on the first call (loading the preferences with
// `settings`), starts a due automatic check, and while the dialog is open
// draws it and applies its requests.
void show_update_dialog(kavri::KitContext& context, std::string_view product, std::string_view current_version,
                        const UpdateDialogSettings& settings = {});

// [UI thread] Marks a check as started (phase Checking, last_check = now in
// memory) and starts the check worker.
void start_update_check(const std::shared_ptr<UpdateDialogState>& state, const kavri::RepaintHandle& repaint,
                        bool automatic);

// [any-thread] A worker's last step: stores `outcome` as the phase (an error
// text as Failed), opens the dialog for a release that an automatic check
// found while automatic checks are still on, clears a pending release after
// an up-to-date check, and asks for a frame.
void publish_update_outcome(UpdateDialogState& state, const kavri::RepaintHandle& repaint, WorkerOutcome outcome,
                            bool automatic);

// [UI thread] The workers, each on a detached thread of its own. A thread
// that cannot be started sets Failed with the system's text.
void run_check_worker(std::shared_ptr<UpdateDialogState> state, kavri::RepaintHandle repaint, bool automatic);
void run_download_worker(std::shared_ptr<UpdateDialogState> state, kavri::RepaintHandle repaint, Download release);
void run_install_worker(std::shared_ptr<UpdateDialogState> state, kavri::RepaintHandle repaint, Download release,
                        std::filesystem::path installer);

}  // namespace update
