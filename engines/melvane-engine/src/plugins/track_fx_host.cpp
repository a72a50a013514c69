/*
 * Builds, reads and tears down the host state that the rest of the plug-in code works on. Inserts
 * sit in a locked registry shared with renders, while editors, notes and state texts are maps by
 * track that are used without a lock, so calls on a host belong on one thread. Each frame can
 * prune closed editors and collect changed states from the open ones. Teardown closes the editors
 * before it drops the inserts they show.
 */
#include "engine/plugins/track_fx_host.hpp"

#include <utility>

#include "engine/plugins/companion_discovery.hpp"
#include "engine/plugins/track_insert_ops.hpp"

namespace engine {

DiscoveryWorker::DiscoveryWorker(concurrency::Receiver<DiscoveryOutcome> receiver, std::thread worker,
                                 concurrency::CancelToken token)
    : outcome(std::move(receiver)), thread(std::move(worker)), cancel(std::move(token)) {}

DiscoveryWorker::~DiscoveryWorker() {
    // A moved-from worker has no thread left to stop.
    if (!thread.joinable()) return;
    // Cancelled before the join, which would otherwise wait for the complete search. Without the
    // join, destroying a running std::thread would end the program.
    cancel.cancel();
    thread.join();
}

TrackFxHost new_track_fx_host(bool scan_system_folders, std::optional<std::filesystem::path> application_path,
                              RedrawHook redraw) {
    TrackFxHost host;
    host.probe_options.application_path = std::move(application_path);
    host.registry = std::make_shared<FxRegistry>();
    host.redraw = std::move(redraw);
    host.modules = vst3host::new_module_cache();
    host.scan_system_folders = scan_system_folders;
    host.discovery_job = discover_companion_plugin;
    // Comes last because the search reads the job, the redraw hook, the module cache and the probe
    // options set above. Without an application path the whole search happens inside this call.
    rescan_companion(host);
    return host;
}

std::shared_ptr<FxRegistry> clone_fx_registry(const TrackFxHost& host) { return host.registry; }

bool is_track_insert_enabled(FxRegistry& registry, TrackId track) {
    auto entries = registry.lock();
    if (entries.poisoned()) return false;
    const auto found = entries->find(track);
    // Relaxed order is enough: the flag stands alone and publishes no other data.
    return found != entries->end() && !found->second.bypassed->load(std::memory_order_relaxed);
}

void set_insert_bypass(TrackFxHost& host, TrackId track, bool bypassed) {
    auto entries = host.registry->lock();
    if (entries.poisoned()) return;
    if (auto found = entries->find(track); found != entries->end()) {
        // The flag is shared with renders that copied their handles earlier, so one still waiting
        // for its rate lock sees the new value.
        found->second.bypassed->store(bypassed, std::memory_order_relaxed);
    }
}

// Returns bypassed inserts too, unlike active_insert_of_track.
std::optional<ClonedInsert> clone_track_insert(FxRegistry& registry, TrackId track) {
    auto entries = registry.lock();
    if (entries.poisoned()) return std::nullopt;
    const auto found = entries->find(track);
    if (found == entries->end()) return std::nullopt;
    return ClonedInsert{found->second.class_record, found->second.insert};
}

// Takes the map from a caller that already holds the registry lock, so several tracks can be
// looked up under one hold.
std::optional<ClonedInsert> active_insert_of_track(const std::map<TrackId, TrackInsertEntry>& entries, TrackId track) {
    const auto found = entries.find(track);
    if (found == entries.end() || found->second.bypassed->load(std::memory_order_relaxed)) return std::nullopt;
    return ClonedInsert{found->second.class_record, found->second.insert};
}

TrackInsertsView list_track_inserts(const TrackFxHost& host) {
    TrackInsertsView view;
    {
        auto entries = host.registry->lock();
        // A poisoned registry gives no rows, but the fields below are still filled.
        if (!entries.poisoned()) {
            for (const auto& [track, entry] : *entries) {
                TrackInsertView row;
                row.bypassed = entry.bypassed->load(std::memory_order_relaxed);
                const auto editor = host.editors.find(track);
                row.editor_open = editor != host.editors.end() && is_insert_editor_open(editor->second);
                row.current_preset = entry.current_preset;
                const auto last = host.last_states.find(track);
                const auto chosen = host.preset_states.find(track);
                // Modified needs a current preset, a last seen state and a recorded preset state
                // that differs from it. Right after a preset is chosen the recorded one is empty,
                // so the row shows unmodified until a state is captured.
                row.preset_modified = entry.current_preset && last != host.last_states.end() &&
                                      chosen != host.preset_states.end() && chosen->second &&
                                      last->second != *chosen->second;
                row.presets = entry.presets;
                row.plugin_name = entry.class_record.name;
                if (const auto note = host.notes.find(track); note != host.notes.end()) row.note = note->second;
                view.inserts.emplace(track, std::move(row));
            }
        }
    }
    view.scan_system_folders = host.scan_system_folders;
    view.discovery_running = is_discovery_running(host);
    view.discovery_status = host.discovery_status;
    view.companion_available = host.companion.has_value();
    view.presets = host.presets;
    return view;
}

bool is_insert_editor_open(const InsertEditor& editor) {
    if (const auto* embedded = std::get_if<EmbeddedEditorHandle>(&editor)) {
        // A null handle counts as closed, as does a native editor without its window flag.
        return *embedded && vst3host::is_embedded_editor_attached(**embedded);
    }
    const auto& native = std::get<vst3host::NativeEditorHandle>(editor);
    return native.window_open && native.window_open->load();
}

std::vector<std::pair<TrackId, EmbeddedEditorHandle>> list_open_editor_tracks(const TrackFxHost& host) {
    std::vector<std::pair<TrackId, EmbeddedEditorHandle>> open;
    for (const auto& [track, editor] : host.editors) {
        const auto* embedded = std::get_if<EmbeddedEditorHandle>(&editor);
        // Native editors are left out, so collect_changed_insert_states watches embedded ones
        // only.
        if (embedded && is_insert_editor_open(editor)) open.emplace_back(track, *embedded);
    }
    return open;
}

// Three answers: no value when nothing is open, an empty handle for an open native editor, and the
// handle itself for an embedded one.
std::optional<OpenEditorKind> embedded_editor_of_track(const TrackFxHost& host, TrackId track) {
    const auto found = host.editors.find(track);
    if (found == host.editors.end() || !is_insert_editor_open(found->second)) return std::nullopt;
    if (const auto* embedded = std::get_if<EmbeddedEditorHandle>(&found->second)) return OpenEditorKind(*embedded);
    return OpenEditorKind();
}

namespace {

void close_editor(InsertEditor& editor) {
    if (auto* embedded = std::get_if<EmbeddedEditorHandle>(&editor)) {
        if (*embedded) vst3host::close_embedded_editor(**embedded);
        return;
    }
    vst3host::close_native_editor(std::get<vst3host::NativeEditorHandle>(editor));
}

}  // namespace

void close_track_editor(TrackFxHost& host, TrackId track) {
    // Taken out of the map before closing, so the map no longer lists the editor while it shuts
    // down.
    auto node = host.editors.extract(track);
    if (node.empty()) return;
    close_editor(node.mapped());
}

// Every pass removes the first entry, whatever state its editor is in, so the loop ends.
void close_all_editors(TrackFxHost& host) {
    while (!host.editors.empty()) close_track_editor(host, host.editors.begin()->first);
}

bool prune_closed_insert_editors(TrackFxHost& host) {
    // Gathered first, because closing erases from the map that the loop walks.
    std::vector<TrackId> closed;
    for (const auto& [track, editor] : host.editors) {
        if (!is_insert_editor_open(editor)) closed.push_back(track);
    }
    for (const TrackId& track : closed) close_track_editor(host, track);
    return !closed.empty();
}

std::vector<TrackId> collect_changed_insert_states(TrackFxHost& host) {
    std::vector<TrackId> changed;
    for (const auto& [track, editor] : list_open_editor_tracks(host)) {
        std::optional<std::string> text;
        {
            auto entries = host.registry->lock();
            if (entries.poisoned()) continue;
            const auto found = entries->find(track);
            if (found == entries->end()) continue;
            // A render holds the processor for a whole offline pass: skip it
            // this frame rather than freeze the UI behind it.
            auto stored = vst3host::try_capture_insert_state(found->second.insert);
            // Covers a busy processor, a failed capture and an empty state. The track is simply
            // looked at again on the next call.
            if (!stored || !*stored || (*stored)->component_state.empty()) continue;
            text = std::move((*stored)->component_state);
        }
        // The first state captured after a preset was chosen becomes that preset's reference. It
        // is copied because the text moves into the last state below.
        if (auto& chosen = host.preset_states[track]; !chosen) chosen = *text;
        auto& last = host.last_states[track];
        // A track seen for the first time has an empty text here, which cannot equal the captured
        // one, so it is reported as changed.
        if (last == *text) continue;
        last = std::move(*text);
        changed.push_back(track);
    }
    return changed;
}

bool is_discovery_running(const TrackFxHost& host) { return host.discovery.has_value(); }

void clear_track_inserts(TrackFxHost& host) {
    close_all_editors(host);
    // The entries are swapped out and destroyed after the lock is released, so plug-in teardown
    // does not run under it.
    std::map<TrackId, TrackInsertEntry> taken;
    {
        auto entries = host.registry->lock();
        taken.swap(*entries);
    }
    taken.clear();
    host.notes.clear();
    host.detached.clear();
    host.last_states.clear();
    host.preset_states.clear();
}

void shutdown_track_fx_host(TrackFxHost& host) {
    // The worker is cancelled and joined before the inserts go.
    host.discovery.reset();
    clear_track_inserts(host);
}

void reset_track_inserts(TrackFxHost& host, const Project& project) {
    // This also empties host.detached, so a track whose insert was removed gets it back if the
    // given project still has a slot for it. With no companion known yet, the attaching is left to
    // the discovery poll.
    clear_track_inserts(host);
    attach_saved_inserts(host, project);
}

}  // namespace engine
