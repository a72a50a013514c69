// The editor state's frame: sync, poll, snapshot, the views' queue and the
// executor of every action.
//
// Sections: gestures; applying racks; the executor; EditorApp operations.

#include "sorvint/state/editor/editor_state.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "kavri/kit_context.hpp"
#include "rack/domain/parameter/control_mapping.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/state/presets_folder.hpp"

namespace sorvint {

// ---- gestures ----

void send_edit_gesture(EditorState& state, const EditGesture& gesture) {
    switch (gesture.kind) {
        case GestureKind::Begin:
            state.table.begin_edit(state.host, gesture.id);
            break;
        case GestureKind::Perform:
            state.table.perform_edit(state.host, gesture.id, gesture.value);
            break;
        case GestureKind::End:
            state.table.end_edit(state.host, gesture.id);
            break;
        case GestureKind::EndOfList:
            break;
    }
}

void send_edit_gestures(EditorState& state, const GestureList& gestures) {
    for (const EditGesture& gesture : gestures) {
        // Entries after the first EndOfList are unused, so sending stops there.
        if (gesture.kind == GestureKind::EndOfList) return;
        send_edit_gesture(state, gesture);
    }
}

// Sends every addressable parameter, whether or not its value changed. If a drag is open, the
// first gesture for a different parameter ends it, so the user's drag does not survive a
// whole-rack change.
void emit_parameter_gestures(EditorState& state, const rack::RackState& rack) {
    for (const rack::ParamId id : rack::param_index_list()) {
        const rack::ParamAddress address = rack::param_address_decode(id);
        if (address.operation == rack::ParamOperation::None) continue;
        send_edit_gestures(state, one_shot_gesture(state.gesture, address, rack::param_get_normalized(id, rack)));
    }
}

namespace {

// ---- applying racks ----

rack::RackState live_rack(EditorState& state) { return state.table.snapshot(state.host).rack; }

// A loaded voice, an import or a reset: both slots hold it, A is live.
void apply_whole_rack(EditorState& state, const rack::RackState& rack) {
    // Publishing comes first and the parameter edits follow. Those edits may round values, so the
    // bank's source is read back after them, while the held slot keeps the rack exactly as it was
    // passed in.
    state.table.publish_rack(state.host, rack);
    emit_parameter_gestures(state, rack);
    state.held_rack = rack;
    state.active_slot = false;
    // The voice just loaded or imported is compared with the rack as the host
    // side now holds it: the perform edits round its values through 0..1.
    if (state.bank.current_voice) state.bank.current_source = live_rack(state);
}

// An empty result leaves the live rack, the held slot and the active slot as they are.
void apply_if_loaded(EditorState& state, const std::optional<rack::RackState>& rack) {
    if (rack) apply_whole_rack(state, *rack);
}

// A rack the editor changed by itself (a chain edit): published, then each
// parameter it changed goes to the host as a one-shot edit, so the host's
// controls and its saved session agree at once.
void publish_edited_rack(EditorState& state, const rack::RackState& before, const rack::RackState& after) {
    state.table.publish_rack(state.host, after);
    for (const rack::ParamId id : rack::param_index_list()) {
        const float value = rack::param_get_normalized(id, after);
        // Compares normalized values exactly. A change that shows in no parameter value sends no
        // gesture and reaches the host side through the publish above alone.
        if (value == rack::param_get_normalized(id, before)) continue;
        send_edit_gestures(state, one_shot_gesture(state.gesture, rack::param_address_decode(id), value));
    }
}

// A chain or rack edit on a copy of the live rack, published when it changed.
template <class Edit>
void edit_live_rack(EditorState& state, Edit&& edit) {
    // The edit works on a copy and returns whether it changed anything; on false the copy is
    // dropped and nothing is published. The untouched original is kept so that the changed
    // parameters can be found.
    const rack::RackState before = live_rack(state);
    rack::RackState rack = before;
    if (edit(rack)) publish_edited_rack(state, before, rack);
}

const char* slot_letter(bool slot_b) { return slot_b ? "B" : "A"; }

// ---- the executor ----

// Whether the kinds an action carries are kinds of the catalogue.
bool kinds_valid(const EditorAction& action) {
    // The check on a.kind is made at compile time, so a new action with a member of that name is
    // covered without a change here. An action that carries kinds under other names needs its own
    // branch, as SwapModules has.
    return std::visit(
        [](const auto& a) {
            if constexpr (requires { a.kind; }) {
                return rack::is_valid_kind(a.kind);
            } else if constexpr (std::is_same_v<std::decay_t<decltype(a)>, action::SwapModules>) {
                return rack::is_valid_kind(a.a) && rack::is_valid_kind(a.b);
            } else {
                return true;
            }
        },
        action);
}

// Resets the controls through one-shot edits instead of publishing a rack. Specs and default
// values are matched by index, and each plain default is normalized by its own spec. The module's
// on/off switch is a separate parameter and is not touched.
void reset_module(EditorState& state, rack::ModuleKind kind) {
    const rack::ModuleState defaults = rack::module_default_values(kind);
    const auto controls = rack::module_spec_of(kind).controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const rack::ParamAddress address{rack::ParamOperation::ModuleControl, static_cast<std::uint8_t>(kind), i};
        send_edit_gestures(state, one_shot_gesture(state.gesture, address,
                                                   rack::param_spec_normalize(controls[i], defaults.values[i])));
    }
}

// Carries out what an action does beyond its parameter gestures, which execute_actions sends
// before calling it. Handlers for plain parameter edits therefore just return true. The result
// decides whether a repaint is requested, and does not stop the actions that follow. Every action
// type needs an overload, or the std::visit call does not compile.
struct Executor {
    EditorState& state;
    kavri::KitContext& kit;

    // True when the action was carried out (the discarded ones answer false).
    bool operator()(const action::SelectModule& a) {
        state.view.selected_module = a.kind;
        return true;
    }
    bool operator()(const action::SetModuleEnabled&) { return true; }
    bool operator()(const action::ResetModule& a) {
        reset_module(state, a.kind);
        return true;
    }
    bool operator()(const action::ResetChain&) {
        // Nothing is reset yet: this records the question, and ConfirmPending or CancelPending
        // settles it.
        state.view.pending_confirm = ResetRack{};
        return true;
    }
    bool operator()(const action::AddModule& a) {
        // The view changes below happen even when the add reports no change, so adding a module
        // the chain refuses still selects it, opens its drawer and scrolls to it.
        edit_live_rack(state, [&](rack::RackState& r) { return rack::rack_chain_add(r, a.kind); });
        state.view.selected_module = a.kind;
        state.view.drawer_state[rack::kind_index(a.kind)] = DrawerState::Open;
        state.view.scroll_to_module = a.kind;
        return true;
    }
    bool operator()(const action::RemoveModule& a) {
        // Written out instead of using edit_live_rack because the edited copy is needed again
        // below to choose the next selection.
        const rack::RackState before = live_rack(state);
        rack::RackState rack = before;
        if (rack::rack_chain_remove(rack, a.kind)) publish_edited_rack(state, before, rack);
        state.view.drawer_state[rack::kind_index(a.kind)] = DrawerState::FollowEnabled;
        if (state.view.selected_module == a.kind) {
            // Selection falls to the front of what is left: removing the selected module from a
            // chain of three selects the first of the other two, and removing the last one clears
            // the selection.
            const auto remaining = rack::rack_chain_slots(rack);
            state.view.selected_module =
                remaining.empty() ? std::nullopt : std::optional<rack::ModuleKind>(remaining.front());
        }
        return true;
    }
    bool operator()(const action::MoveModule& a) {
        edit_live_rack(state, [&](rack::RackState& r) { return rack::rack_chain_move_to(r, a.kind, a.position); });
        state.view.selected_module = a.kind;
        return true;
    }
    bool operator()(const action::SwapModules& a) {
        edit_live_rack(state, [&](rack::RackState& r) { return rack::rack_chain_swap(r, a.a, a.b); });
        state.view.selected_module = a.a;
        return true;
    }
    bool operator()(const action::SetModuleControl&) { return true; }
    bool operator()(const action::BeginParamEdit&) { return true; }
    bool operator()(const action::EndParamEdit&) { return true; }
    bool operator()(const action::SetMasterLevel&) { return true; }
    bool operator()(const action::SetMasterEnabled&) { return true; }
    bool operator()(const action::SetGuardMode& a) {
        edit_live_rack(state, [&](rack::RackState& r) {
            // Choosing the mode already set reports no change, so no rack is published.
            if (r.guard.mode == a.mode) return false;
            r.guard.mode = a.mode;
            return true;
        });
        return true;
    }
    bool operator()(const action::SetGuardControl&) { return true; }
    bool operator()(const action::ToggleBypass&) { return false; }
    bool operator()(const action::ToggleAbSlot&) {
        const rack::RackState live = live_rack(state);
        // The held rack must be read before it is overwritten on the next line, or the toggle
        // would apply the live rack to itself. With X live in A and Y held for B, one toggle makes
        // Y live and holds X, and a second restores X. With nothing held yet, both slots get the
        // live rack.
        const rack::RackState apply = state.held_rack.value_or(live);
        state.held_rack = live;
        state.active_slot = !state.active_slot;
        state.table.publish_rack(state.host, apply);
        emit_parameter_gestures(state, apply);
        state.status_line = StatusLine{"Comparing Slot {slot}", {{"slot", slot_letter(state.active_slot)}}};
        return true;
    }
    bool operator()(const action::CopyActiveSlot&) {
        // Just the held slot changes, so there is nothing to publish. Until the next edit,
        // toggling the slots switches between equal racks.
        state.held_rack = live_rack(state);
        state.status_line =
            StatusLine{"Copied Slot {from} → Slot {to}",
                       {{"from", slot_letter(state.active_slot)}, {"to", slot_letter(!state.active_slot)}}};
        return true;
    }
    bool operator()(const action::ShowPanel& a) {
        state.view.open_panel = a.panel;
        return true;
    }
    bool operator()(const action::SetSaveDialogOpen& a) {
        state.view.save_dialog_open = a.open;
        state.view.save_error.reset();
        // Set on opening alone; closing the dialog does not withdraw a request already made.
        if (a.open) state.view.save_dialog_requested = true;
        return true;
    }
    bool operator()(const action::OpenSaveDialog&) {
        state.view.save_dialog_open = true;
        state.view.save_error.reset();
        state.view.save_dialog_requested = true;
        return true;
    }
    bool operator()(const action::UpdateCurrentVoice&) {
        update_current_voice(state, live_rack(state));
        return true;
    }
    bool operator()(const action::EditVoiceName& a) {
        state.view.voice_name_input = a.text;
        state.view.save_error.reset();
        return true;
    }
    bool operator()(const action::LoadVoice& a) {
        apply_if_loaded(state, load_voice(state, a.voice));
        return true;
    }
    bool operator()(const action::SaveVoiceAs& a) {
        save_voice_as(state, a.name, live_rack(state));
        return true;
    }
    bool operator()(const action::AskDeleteVoice& a) {
        state.view.pending_confirm = DeleteVoice{a.name};
        return true;
    }
    bool operator()(const action::ImportVoice&) {
        begin_import(state);
        return true;
    }
    bool operator()(const action::ExportVoice&) {
        begin_export(state, live_rack(state));
        return true;
    }
    bool operator()(const action::ConfirmPending&) {
        // The confirmation may hand back a rack, which then replaces both slots; without one the
        // rack stays as it is.
        apply_if_loaded(state, run_pending_confirmation(state, live_rack(state)));
        return true;
    }
    bool operator()(const action::CancelPending&) {
        // The monostate alternative stands for no open question.
        state.view.pending_confirm = std::monostate{};
        return true;
    }
    bool operator()(const action::RequestClose&) { return false; }
    bool operator()(const action::SetAboutOpen& a) {
        state.view.about_open = a.open;
        return true;
    }
    bool operator()(const action::OpenPresetFolder&) {
        // Success leaves the status line unchanged; a failure replaces it with the error's
        // message.
        if (auto opened = open_presets_folder(); !opened) state.status_line = opened.error().message();
        return true;
    }
    bool operator()(const action::Undo&) { return false; }
    bool operator()(const action::Redo&) { return false; }
    bool operator()(const action::SetTheme& a) {
        set_editor_theme(state.sync, kit, a.choice);
        return true;
    }
    // The host owns the plug-in's audio device.
    bool operator()(const action::SetInputDevice&) { return false; }
    bool operator()(const action::SetOutputDevice&) { return false; }
    bool operator()(const action::SetSampleRate&) { return false; }
    bool operator()(const action::SetBufferSize&) { return false; }
    bool operator()(const action::RestartAudio&) { return false; }
};

void execute_actions(EditorState& state, kavri::KitContext& kit) {
    // Takes the queue out before running it, so state.actions is already empty while handlers run
    // and anything queued meanwhile waits for the next call.
    EditorActionList list = std::exchange(state.actions, {});
    for (const EditorAction& action : list) {
        // Must come before the gestures and the executor, which use the kind to build addresses
        // and to index the drawer states.
        if (!kinds_valid(action)) continue;
        // Sent action by action, not gathered up front, so that a save queued after a control
        // change reads a rack that includes the change.
        send_edit_gestures(state, gestures_for_action(state.gesture, action));
        if (std::visit(Executor{state, kit}, action)) kit.request_repaint();
    }
}

// ---- the rack's voice ----

bool same_source(const std::optional<rack::RackState>& a, const std::optional<rack::RackState>& b) {
    // Two empty sources are equal, and one empty against one filled is not. The first test
    // guarantees that both hold a value when they are dereferenced.
    return a.has_value() == b.has_value() && (!a || rack::rack_state_equal(*a, *b));
}

// Records the baseline share_voice compares with. It is called after a voice is taken from the
// host side as well as after one is sent there.
void remember_shared_voice(EditorState& state) {
    state.shared_voice = state.bank.current_voice;
    state.shared_source = state.bank.current_source;
}

// A voice the host side holds that the editor has not seen yet: a restored
// state or a program the host picked.
void adopt_host_voice(EditorState& state) {
    const VoiceSlot slot = state.table.voice(state.host);
    // The generation number tells whether the slot was written since the editor last looked; an
    // equal number leaves the editor's own voice in place.
    if (slot.generation == state.voice_generation) return;
    state.voice_generation = slot.generation;
    if (slot.voice) {
        const std::string_view bank = slot.voice->bank == VoiceBank::User ? kUserBank : kFactoryBank;
        state.bank.current_voice = StoredVoice{slot.voice->name, std::string(bank)};
        state.bank.current_source = slot.voice->source;
    } else {
        clear_current_voice(state.bank);
    }
    // Without this, share_voice would see the adopted voice as an editor change and send it
    // straight back.
    remember_shared_voice(state);
}

// The editor's current voice, when it changed, for the state to save.
void share_voice(EditorState& state) {
    // The source rack counts as well as the name and bank, so updating a voice in place is also
    // shared.
    if (state.bank.current_voice == state.shared_voice && same_source(state.bank.current_source, state.shared_source)) {
        return;
    }
    std::optional<RackVoice> voice;
    // With no current voice the optional stays empty, which clears the voice on the host side.
    if (const auto& current = state.bank.current_voice) {
        voice = RackVoice{current->name, is_user_voice(*current) ? VoiceBank::User : VoiceBank::Factory,
                          state.bank.current_source};
    }
    // Keeps the generation of the editor's own write, so that the next adopt_host_voice does not
    // mistake it for a new host voice.
    state.voice_generation = state.table.set_voice(state.host, std::move(voice));
    remember_shared_voice(state);
}

// Floats as numbers: a NaN meter always differs.
bool same_meters(const EditorSnapshot& a, const EditorSnapshot& b) {
    const auto same_band = [](const rack::BandLevel& x, const rack::BandLevel& y) {
        return x.centre_hz == y.centre_hz && x.cut_db == y.cut_db;
    };
    return a.input_db == b.input_db && a.output_db == b.output_db && a.peak_db == b.peak_db &&
           a.reduction_db == b.reduction_db &&
           std::equal(a.band_levels.begin(), a.band_levels.end(), b.band_levels.begin(), same_band) && a.clip == b.clip;
}

bool same_snapshot(const EditorSnapshot& a, const EditorSnapshot& b) {
    // The meter rate is compared here and not in same_meters, so a change of rate asks for a
    // redraw without counting as a moving signal.
    return a.meter_rate == b.meter_rate && rack::rack_state_equal(a.rack, b.rack) && same_meters(a, b);
}

}  // namespace

// ---- EditorApp operations ----

EditorState::EditorState(EditorHost& host, const EditorHostTable& table,
                         std::shared_ptr<platform::FileDialogRunner> dialogs, EditorViews views)
    : host(host), table(table), views(views), bank(new_voice_bank_state(std::move(dialogs))) {}

void EditorState::before_frame(kavri::KitContext& kit) {
    sync_host_language(sync, kit);
    sync_host_theme(sync, kit);
}

// Runs one frame. Changes from the host side and finished file dialogs are taken in first, so the
// snapshot given to the views includes them. The actions the views return run afterwards, and the
// resulting voice is shared last.
void EditorState::update(kavri::KitContext& kit) {
    before_frame(kit);
    // The default line names a host the editor knows.
    if (const std::string_view name = table.host_name(host); !name.empty() && status_line == kHostedStatus) {
        // Reached while the default line is still showing, so a message from an action or a dialog
        // is not overwritten.
        std::vector<kavri::MessageArg> args{{"host", std::string(name)}};
        status_line = StatusLine(kHostedByStatus, std::move(args));
    }
    adopt_host_voice(*this);
    if (table.take_refused_state(host)) {
        status_line = kRefusedStateNotice;  // shown in the active language, like every status line
    }
    if (auto imported = poll_file_dialogs(*this)) {
        apply_whole_rack(*this, *imported);
        kit.request_repaint();
    }
    EditorSnapshot snapshot = table.snapshot(host);
    // Applied before any comparison, as in needs_redraw, so that both compare snapshots treated
    // the same way.
    rest_idle_meters(snapshot, meter_watch, clock());
    // On the first frame the other slot starts out as the current rack.
    if (!held_rack) held_rack = snapshot.rack;
    current_record = current_voice_record(bank, snapshot.rack);
    // The first frame has no earlier snapshot and so does not count as movement.
    if (last_snapshot && !same_meters(snapshot, *last_snapshot)) meters_moved_at = kit.now();
    // The signal still counts as moving for kSignalHoldSeconds after the last meter change, which
    // bridges short steady stretches.
    const bool signal_moving = meters_moved_at && kit.now() - *meters_moved_at < kSignalHoldSeconds;
    // The snapshot is moved from here on; later code must read last_snapshot.
    last_snapshot = std::move(snapshot);
    view.latency_samples = table.reported_latency(host);
    const ShellHostContext context{current_record,          bank.voices, bank.unreadable,
                                   bank.preset_folder_text, status_line, table.plugin_format(host),
                                   sync.applied_theme,      active_slot, signal_moving};
    for (EditorAction& queued : views(kit, *last_snapshot, view, context)) {
        push_editor_action(actions, std::move(queued));
    }
    // The views have already drawn from the old snapshot, so the effects appear in the next frame,
    // which the executor's repaint request brings about.
    execute_actions(*this, kit);
    // Comes after the actions so that a voice loaded or saved in this frame is shared in the same
    // frame.
    share_voice(*this);
}

// Closes a drag the user left open, so the host gets the End that matches its Begin. Clearing the
// flag makes a second call do nothing.
void EditorState::on_close() {
    if (!gesture.dragging) return;
    gesture.dragging = false;
    table.end_edit(host, gesture.id);
}

bool EditorState::needs_redraw() {
    // Meters that came to rest change the snapshot: one more frame shows them empty.
    EditorSnapshot snapshot = table.snapshot(host);
    rest_idle_meters(snapshot, meter_watch, clock());
    // Before the first update there is no snapshot to compare with, so a frame is due.
    if (!last_snapshot || !same_snapshot(snapshot, *last_snapshot)) return true;
    if (view.latency_samples != table.reported_latency(host)) return true;
    // An active file dialog keeps frames coming, because update is where its result is polled.
    return !std::holds_alternative<std::monostate>(bank.file_dialog);
}

}  // namespace sorvint
