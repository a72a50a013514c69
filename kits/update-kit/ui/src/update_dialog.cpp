// The dialog's controller. Sections: the state and its entry; publishing
// outcomes; the three workers; the per-frame entry and its actions.
#include "update/ui/update_dialog.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "kavri/kit_context.hpp"
#include "update/handover.hpp"
#include "update/release/download.hpp"
#include "update/ui/dialog_texts.hpp"
#include "update/ui/reveal_installer.hpp"
#include "update/ui/update_sheet.hpp"

namespace update {

// ---- the state and its entry

std::uint64_t UpdateDialogState::now() const { return settings.clock ? settings.clock() : unix_time_now(); }

// Null until show_update_dialog has run once in this context. The returned shared_ptr keeps the
// state alive for the caller.
std::shared_ptr<UpdateDialogState> find_update_state(const kavri::KitContext& context) {
    const auto entry = kavri::read_ui_state<UpdateStateEntry>(context, update_state_id());
    return entry ? entry->state : nullptr;
}

namespace {

// Builds the state from the stored preferences. The starting phase is Failed if they cannot be
// loaded, Incomplete if an update is still marked pending, and Idle otherwise.
std::shared_ptr<UpdateDialogState> create_state(std::string_view product, std::string_view current_version,
                                                const UpdateDialogSettings& settings) {
    auto state = std::make_shared<UpdateDialogState>();
    state->product = std::string(product);
    state->current_version = std::string(current_version);
    state->settings = settings;
    auto loaded = load_update_prefs(product, current_version);
    if (!loaded) {
        // With automatic off, the per-frame entry starts no check on its own, so the load error
        // stays visible until the user acts.
        state->prefs = Prefs{false, 0, std::nullopt};
        state->phase = phase::Failed{loaded.error().message()};
    } else {
        // A confirmed update no longer needs its installer, so the saved file is removed.
        if (loaded->confirmed) delete_saved_installer(product, *loaded->confirmed);
        state->prefs = loaded->prefs;
        state->phase = loaded->prefs.pending ? UpdatePhase{phase::Incomplete{}} : UpdatePhase{phase::Idle{}};
    }
    // Only an unfinished update opens the dialog at startup; a failed load waits until the user
    // opens it.
    state->open = std::holds_alternative<phase::Incomplete>(state->phase);
    return state;
}

// Takes the mutex itself, so callers must not be holding it.
void set_phase(UpdateDialogState& state, UpdatePhase phase) {
    const std::scoped_lock lock(state.mutex);
    state.phase = std::move(phase);
}

// Starts `body` on a detached thread; a thread that cannot start sets Failed.
template <class Body>
void start_worker(const std::shared_ptr<UpdateDialogState>& state, const kavri::RepaintHandle& repaint, Body body) {
    // The body owns copies of the shared_ptr and the repaint handle, which is what lets the thread
    // run detached after the caller has returned.
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
        set_phase(*state, phase::Failed{e.code().message()});
        repaint.request();
    }
}

}  // namespace

// ---- publishing outcomes

void publish_update_outcome(UpdateDialogState& state, const kavri::RepaintHandle& repaint, WorkerOutcome outcome,
                            bool automatic) {
    // A feed with nothing newer means a pending mark is out of date. It is cleared with the mutex
    // released, and if clearing fails the preferences in memory stay as they were.
    std::optional<Prefs> cleared;
    if (outcome && std::holds_alternative<phase::UpToDate>(*outcome)) {
        std::optional<std::string> pending;
        {
            const std::scoped_lock lock(state.mutex);
            pending = state.prefs.pending;
        }
        if (pending) {
            if (auto prefs = clear_pending_update(state.product, *pending)) cleared = *prefs;
        }
    }
    {
        // Preferences, open flag and phase change under one lock, so a frame's snapshot cannot
        // show half of an outcome.
        const std::scoped_lock lock(state.mutex);
        if (cleared) state.prefs = *cleared;
        // Only an automatic check that finds a release opens the dialog by itself, and only if
        // automatic checks are still on by now. This test has to come before the outcome is moved
        // from below.
        if (automatic && state.prefs.automatic && outcome && std::holds_alternative<phase::Available>(*outcome)) {
            state.open = true;
        }
        state.phase = outcome ? std::move(*outcome) : UpdatePhase{phase::Failed{std::move(outcome.error())}};
    }
    repaint.request();
}

// ---- the workers

void run_check_worker(std::shared_ptr<UpdateDialogState> state, kavri::RepaintHandle repaint, bool automatic) {
    std::string product;
    std::string version;
    PlatformRow row{};
    {
        // The inputs are copied before the thread starts, so the worker needs no lock to read
        // them.
        const std::scoped_lock lock(state->mutex);
        product = state->product;
        version = state->current_version;
        row = state->platform_index;
    }
    start_worker(state, repaint, [state, repaint, automatic, product, version, row] {
        const auto outcome = [&]() -> WorkerOutcome {
            // The claim decides whether this check may go ahead and returns the current
            // preferences, which replace the copy in memory even when the check is refused.
            auto claim = detail::claim_update_check_at(product, automatic, state->now());
            if (!claim) return std::unexpected(claim.error().message());
            {
                const std::scoped_lock lock(state->mutex);
                state->prefs = claim->prefs;
            }
            // A refused claim is not an error: the phase returns to Idle without fetching the
            // feed.
            if (!claim->allowed) return phase::Idle{};
            auto found = fetch_release_feed(product, version, row, state->settings.endpoints);
            if (!found) return std::unexpected(found.error().message());
            // The fetch has two layers: an error becomes Failed, and a success without a release
            // means up to date.
            if (!*found) return phase::UpToDate{};
            return phase::Available{std::move(**found)};
        }();
        publish_update_outcome(*state, repaint, outcome, automatic);
    });
}

namespace {

// Download progress into the state: phase Downloading and a frame.
class StateProgress final : public ProgressSink {
public:
    // Stores references only. That works because the sink is a local of the download worker's
    // body, which owns the state pointer and the repaint handle until it ends.
    StateProgress(UpdateDialogState& state, const kavri::RepaintHandle& repaint) : state_(state), repaint_(repaint) {}
    void publish(std::uint64_t received, std::uint64_t total) override {
        set_phase(state_, phase::Downloading{received, total});
        repaint_.request();
    }

private:
    UpdateDialogState& state_;
    const kavri::RepaintHandle& repaint_;
};

}  // namespace

// Ends in Ready with the saved path, or in Failed with the message. The caller sets Downloading
// first, so no frame offers a second download while the thread starts.
void run_download_worker(std::shared_ptr<UpdateDialogState> state, kavri::RepaintHandle repaint, Download release) {
    start_worker(state, repaint, [state, repaint, release = std::move(release)] {
        StateProgress sink(*state, repaint);
        DownloadProgress progress{sink, release.size, std::chrono::steady_clock::now()};
        auto saved = download_update(release, state->product, progress, state->settings.endpoints);
        WorkerOutcome outcome = saved ? WorkerOutcome(phase::Ready{release, *saved, std::nullopt})
                                      : WorkerOutcome(std::unexpected(saved.error().message()));
        publish_update_outcome(*state, repaint, std::move(outcome), false);
    });
}

// Ends in Launched, or back in Ready with an error text, so that the downloaded installer can be
// tried again without another download.
void run_install_worker(std::shared_ptr<UpdateDialogState> state, kavri::RepaintHandle repaint, Download release,
                        std::filesystem::path installer) {
    start_worker(state, repaint, [state, repaint, release = std::move(release), installer = std::move(installer)] {
        const std::string& product = state->product;
        std::expected<void, Error> step;
        // The pending mark is written before the launch. If the app ends during installation, the
        // next start can then find the mark and report Incomplete. If it cannot be written,
        // nothing is launched.
        if (auto recorded = set_pending_update(product, release.version); !recorded) {
            step = std::unexpected(recorded.error());
        } else if (const auto& helper = state->settings.installer_helper) {
            if (auto started = detail::launch_installer_with(*helper, installer, release); !started) {
                step = std::unexpected(started.error());
            }
        } else {
            step = launch_installer(installer, release);
        }
        WorkerOutcome outcome = phase::Launched{};
        // Takes the mark back after a failed step, or the next start would report an unfinished
        // update that never began.
        if (!step) {
            (void)clear_pending_update(product, release.version);
            outcome = phase::Ready{release, installer, step.error().message()};
        }
        publish_update_outcome(*state, repaint, std::move(outcome), false);
    });
}

// Callers must not hold the mutex. Checking is set before the worker starts, so the next frame
// sees a running check and does not begin another.
void start_update_check(const std::shared_ptr<UpdateDialogState>& state, const kavri::RepaintHandle& repaint,
                        bool automatic) {
    {
        const std::scoped_lock lock(state->mutex);
        state->phase = phase::Checking{};
        // Recorded here as well as through the claim: if the claim fails, the phase becomes Failed
        // with the old preferences, and without this time an automatic check would start again on
        // the next frame.
        state->prefs.last_check = state->now();
    }
    run_check_worker(state, repaint, automatic);
}

// ---- the per-frame entry

namespace {

// Launched does not count, since its worker has already finished.
bool worker_running(const UpdatePhase& phase) {
    return std::holds_alternative<phase::Checking>(phase) || std::holds_alternative<phase::Downloading>(phase) ||
           std::holds_alternative<phase::Preparing>(phase);
}

// Runs after the sheet is drawn, with the mutex free. The action is held by value, so its release
// and path can be moved into a worker.
void apply_action(const std::shared_ptr<UpdateDialogState>& state, const kavri::RepaintHandle& repaint,
                  const UpdatePhase& frame_phase, DialogAction action) {
    std::visit(
        [&]<class A>(A& a) {
            if constexpr (std::is_same_v<A, action::Check>) {
                start_update_check(state, repaint, false);
            } else if constexpr (std::is_same_v<A, action::StartDownload>) {
                // The size is read here, before the release is moved into the worker on the next
                // line.
                set_phase(*state, phase::Downloading{0, a.release.size});
                run_download_worker(state, repaint, std::move(a.release));
            } else if constexpr (std::is_same_v<A, action::StartInstall>) {
                set_phase(*state, phase::Preparing{});
                run_install_worker(state, repaint, std::move(a.release), std::move(a.installer));
            } else if constexpr (std::is_same_v<A, action::RevealInstaller>) {
                const auto& opener = state->settings.opener;
                const auto shown = opener ? detail::reveal_downloaded_installer_with(*opener, a.installer)
                                          : reveal_downloaded_installer(a.installer);
                // The error is attached to the Ready phase this frame was drawn from, so release
                // and installer stay on offer beside the message. A successful reveal changes
                // nothing.
                if (const auto* ready = std::get_if<phase::Ready>(&frame_phase); !shown && ready) {
                    set_phase(*state, phase::Ready{ready->release, ready->installer, shown.error().message()});
                }
            } else if constexpr (std::is_same_v<A, action::SetAutomatic>) {
                // Stores the setting before taking the lock; memory changes only if that
                // succeeded, so on failure the switch goes back to its old position.
                auto prefs = set_automatic_checks(state->product, a.enabled);
                const std::scoped_lock lock(state->mutex);
                if (prefs) {
                    state->prefs = *prefs;
                } else if (!worker_running(state->phase)) {
                    // While a worker runs, Failed would hide its work and offer a second one.
                    state->phase = phase::Failed{prefs.error().message()};
                }
            }
        },
        action);
}

// Closing does not stop a worker: phases other than Incomplete stay as they are, and a download
// goes on in the background.
void close_dialog(UpdateDialogState& state) {
    std::optional<std::string> pending;
    {
        const std::scoped_lock lock(state.mutex);
        state.open = false;
        if (!std::holds_alternative<phase::Incomplete>(state.phase)) return;
        // Closing acknowledges the unfinished update. The phase and the pending mark in memory
        // change under the lock, and the stored mark is cleared after it is released.
        state.phase = phase::Idle{};
        pending = std::exchange(state.prefs.pending, std::nullopt);
    }
    if (!pending) return;
    if (auto prefs = clear_pending_update(state.product, *pending)) {
        const std::scoped_lock lock(state.mutex);
        state.prefs = *prefs;
    }
}

}  // namespace

// Must be called each frame, even with the dialog closed, because automatic checks are started
// here. Product, version and settings enter the state on the first call only; later calls use
// current_version just for drawing.
void show_update_dialog(kavri::KitContext& context, std::string_view product, std::string_view current_version,
                        const UpdateDialogSettings& settings) {
    std::shared_ptr<UpdateDialogState> state = find_update_state(context);
    if (!state) {
        kavri::write_ui_state(context, update_state_id(),
                              UpdateStateEntry{create_state(product, current_version, settings)});
        state = find_update_state(context);
    }
    const kavri::RepaintHandle repaint(context);

    UpdatePhase frame_phase;
    bool automatic = false;
    std::uint64_t last_check = 0;
    bool open = false;
    const std::uint64_t now = state->now();
    {
        // One short lock copies what the frame needs, so drawing runs without the mutex and sees
        // consistent values while workers publish.
        const std::scoped_lock lock(state->mutex);
        frame_phase = state->phase;
        automatic = state->prefs.automatic;
        last_check = state->prefs.last_check;
        open = state->open;
    }
    // Time left until the next automatic check. If the last one was 600 ago, that is
    // kCheckInterval - 600. A clock set back, say now 900 and last check 1000, gives 0; testing
    // this first also keeps the unsigned subtraction from wrapping.
    const std::uint64_t wait = now < last_check || now - last_check >= kCheckInterval
                                   ? 0
                                   : kCheckInterval - (now - last_check);
    // Only phases with nothing to lose allow an automatic check. Available, Ready, Launched and
    // Incomplete would be overwritten by Checking, and the other three have a worker running.
    if (automatic && (std::holds_alternative<phase::Idle>(frame_phase) ||
                      std::holds_alternative<phase::UpToDate>(frame_phase) ||
                      std::holds_alternative<phase::Failed>(frame_phase))) {
        if (wait == 0) {
            start_update_check(state, repaint, true);
            return;
        }
        // An idle interface may draw no frames, so a wake-up is requested for the moment the check
        // falls due.
        context.request_repaint_after(static_cast<double>(wait));
    }
    if (!open) return;

    DialogFrame frame = show_update_sheet(context, update_dialog_id(), current_version, automatic, frame_phase,
                                          update_dialog_texts(context));
    // Actions run in the order the sheet recorded them, and before closing.
    for (DialogAction& a : frame.actions) apply_action(state, repaint, frame_phase, std::move(a));
    if (frame.closed) close_dialog(*state);
}

}  // namespace update
