#pragma once
// The model behind one open editor. Each frame it follows the host's
// language and theme, polls a finished file dialog, takes the host side's
// snapshot, lets the views queue actions and then executes them: single
// values as VST3 edit gestures, whole racks (chain edits, voices, A/B,
// resets) published at once, wholesale changes followed by a perform edit
// of every parameter. Used only on the editor's thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_dialog.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/plugin/state/editor_app.hpp"
#include "sorvint/plugin/state/editor_host.hpp"
#include "sorvint/state/editor/edit_gesture.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/state/editor/host_sync.hpp"
#include "sorvint/state/editor/status_line.hpp"
#include "sorvint/state/editor/voice_bank.hpp"
#include "sorvint/state/settings.hpp"
#include "sorvint/state/theme_choice.hpp"

namespace sorvint {

// Audio runs while the meters changed within this time (seconds): the live
// screens, the LEDs and the chain's pulse move only then, so an editor whose
// host plays nothing draws nothing.
inline constexpr double kSignalHoldSeconds = 0.5;

// What the per-frame update hands the views besides the snapshot.
struct ShellHostContext {
    CurrentVoice current;
    std::span<const StoredVoice> voices;
    std::span<const UnreadableVoice> unreadable;  // user voices whose files do not read
    std::string_view preset_folder_text;          // empty without a data folder
    StatusLine status_line;
    std::string_view format_name;              // "VST3"
    std::optional<ThemeChoice> applied_theme;  // none before the first frame applied one
    bool slot_b_active = false;
    bool signal_moving = false;  // audio moved the meters lately
};

// The editor's views for one frame: they read the snapshot and the host
// context, keep their own state in `view` and return what they queued.
using EditorViews = EditorActionList (*)(kavri::KitContext& kit, const EditorSnapshot& snapshot, EditorViewState& view,
                                         const ShellHostContext& host);

class EditorState final : public EditorApp {
public:
    // `host` outlives the state; `dialogs` runs the import and export dialogs;
    // `views` draws each frame.
    EditorState(EditorHost& host, const EditorHostTable& table, std::shared_ptr<platform::FileDialogRunner> dialogs,
                EditorViews views);

    // Host language and theme sync.
    void before_frame(kavri::KitContext& kit) override;
    // Sync again, adopt the host side's voice and a refused-state notice, poll
    // the file dialog, take the snapshot and latency, let the views queue into
    // `actions`, execute the list in order, then share a changed voice.
    void update(kavri::KitContext& kit) override;
    // Ends an open drag.
    void on_close() override;
    // The snapshot or the latency differ from the last frame's, or a file
    // dialog is pending.
    bool needs_redraw() override;

    EditorHost& host;
    const EditorHostTable& table;
    EditorViews views;
    VoiceBankState bank;
    EditorViewState view;
    StatusLine status_line;
    std::optional<rack::RackState> held_rack;  // the A/B slot that is not live; none before the first frame
    bool active_slot = false;                  // false: A, true: B
    std::optional<EditorSnapshot> last_snapshot;  // its meters at rest once no block renews them
    MeterWatch meter_watch;
    std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;  // tests replace it
    // The frame-clock time at which a frame last found the meters changed.
    std::optional<double> meters_moved_at;
    CurrentVoice current_record;  // the current voice as this frame's views show it
    // The rack's voice as last taken from or given to the host side, by the
    // slot's generation; the editor adopts a newer one before each frame.
    std::uint32_t voice_generation = 0;
    std::optional<StoredVoice> shared_voice;
    std::optional<rack::RackState> shared_source;
    HostSyncState sync;
    GestureState gesture;
    EditorActionList actions;  // this frame's queue
};

// The status line after the host restored a state the plug-in refused.
inline constexpr std::string_view kRefusedStateNotice = "The saved rack could not be read; the default rack is loaded.";

// Through the host table: begin, perform (stores the value for the audio
// thread, then notifies) or end; nothing for EndOfList.
void send_edit_gesture(EditorState& state, const EditGesture& gesture);
// Sends a list up to its first EndOfList.
void send_edit_gestures(EditorState& state, const GestureList& gestures);

// A one-shot edit of every host parameter to its value in `rack`, in id order.
void emit_parameter_gestures(EditorState& state, const rack::RackState& rack);

}  // namespace sorvint
