#pragma once
// The application's plug-in host service: companion discovery's state, the
// per-track inserts in a registry shared with render and export jobs, the
// open editors, per-track notes, the tracks the user detached and the last
// plug-in states seen. TrackFxHost is used on the UI thread only; the
// registry is taken under its own lock by every thread.
//
// Lock order: the registry lock, then an entry's activation-rate cell, then
// the hosted processor's lock. Plug-in instances are never dropped under the
// registry lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/model/project.hpp"
#include "sync/cancel_token.hpp"
#include "sync/channel.hpp"
#include "vst3host/bundle/module_cache.hpp"
#include "vst3host/discovery/plugin_presets.hpp"
#include "vst3host/editor/embedded_editor.hpp"
#include "vst3host/editor/frame_surface.hpp"
#include "vst3host/editor/native_editor.hpp"
#include "vst3host/hosted_insert.hpp"
#include "vst3host/model/class_record.hpp"
#include "vst3host/poisonable_mutex.hpp"

namespace engine {

// Asks the application window for a new frame. [any-thread]
using RedrawHook = vst3host::RedrawWaker;

// One embedded editor, shared by the editor map and the hosted windows; the
// last reference releases the attachment.
using EmbeddedEditorHandle = std::shared_ptr<vst3host::EmbeddedEditorAttachment>;

// A track's insert in the registry. The insert, the track bypass flag and the
// activation-rate cell are shared: a clone keeps them alive after the entry
// is gone.
struct TrackInsertEntry {
    vst3host::ClassRecord class_record;  // as when the insert was created
    vst3host::HostedInsert insert;       // its own bypass flag stays false
    std::vector<vst3host::PluginPresetInfo> presets;
    std::optional<std::string> current_preset;
    bool preset_is_user = false;
    std::shared_ptr<std::atomic<bool>> bypassed;  // the track's; never null
    // The rate the processor was last activated at (48000 at creation).
    std::shared_ptr<vst3host::PoisonableMutex<std::uint32_t>> activation_rate;  // never null
};

// Track id -> entry, ascending by the id's bytes, under a lock that a holder
// leaving by an exception marks poisoned.
using FxRegistry = vst3host::PoisonableMutex<std::map<TrackId, TrackInsertEntry>>;

// An open editor: embedded on the frame surface, or a native window.
using InsertEditor = std::variant<EmbeddedEditorHandle, vst3host::NativeEditorHandle>;

// What discovery found: the companion's class and presets, and the texts of
// what failed on the way.
struct DiscoveryOutcome {
    std::vector<vst3host::PluginPresetInfo> presets;
    std::optional<vst3host::ClassRecord> class_record;
    std::vector<std::string> errors;
};

// A running discovery worker: its channel, thread and cancel flag. Dropping
// it sets the flag and joins the thread: the worker stops within one probe
// wait, its probe child killed and reaped. Its outcome is lost.
struct DiscoveryWorker {
    concurrency::Receiver<DiscoveryOutcome> outcome;
    std::thread thread;
    concurrency::CancelToken cancel;

    DiscoveryWorker(concurrency::Receiver<DiscoveryOutcome> receiver, std::thread worker,
                    concurrency::CancelToken token);
    DiscoveryWorker(DiscoveryWorker&&) noexcept = default;
    DiscoveryWorker& operator=(DiscoveryWorker&&) = delete;
    ~DiscoveryWorker();
};

// The probe program (the application's own executable; none: discovery runs
// in process) and the time-out of each probe child.
struct CompanionProbeOptions {
    std::optional<std::filesystem::path> application_path;
    std::chrono::nanoseconds timeout = std::chrono::seconds(8);
};

// The job a discovery worker runs: discover_companion_plugin unless a test
// puts another in its place.
using DiscoveryJob = std::function<DiscoveryOutcome(bool scan_system_folders, const CompanionProbeOptions& options,
                                                    const concurrency::CancelToken& cancel)>;

// Members are destroyed bottom up: the editors close before the registry
// drops its plug-ins.
struct TrackFxHost {
    std::optional<DiscoveryWorker> discovery;  // none: idle
    CompanionProbeOptions probe_options;
    std::optional<vst3host::ClassRecord> companion;
    std::optional<std::string> discovery_status;
    std::vector<vst3host::PluginPresetInfo> presets;  // offered when a track has no list of its own
    std::shared_ptr<FxRegistry> registry;             // never null
    RedrawHook redraw;
    std::unique_ptr<vst3host::ModuleCache> modules;  // never null
    bool scan_system_folders = false;
    std::map<TrackId, InsertEditor> editors;
    std::map<TrackId, std::string> notes;        // the last load failure of each track
    std::set<TrackId> detached;                  // removed by the user: saved slots do not attach them
    std::map<TrackId, std::string> last_states;  // the last Base64 state seen
    // The state each track's current preset left, to tell an edited one;
    // none (or absent): taken at the next look (the editor opening, or the
    // next poll of open editors).
    std::map<TrackId, std::optional<std::string>> preset_states;
    DiscoveryJob discovery_job;
};

// One track's row of the insert list.
struct TrackInsertView {
    std::vector<vst3host::PluginPresetInfo> presets;
    std::string plugin_name;
    std::optional<std::string> current_preset;
    bool preset_modified = false;  // the state differs from the one the current preset left
    std::optional<std::string> note;
    bool attached = true;  // both attachment flags are set for every listed track
    bool loaded = true;
    bool bypassed = false;
    bool editor_open = false;
};

// What the UI reads every frame.
struct TrackInsertsView {
    std::vector<vst3host::PluginPresetInfo> presets;
    std::optional<std::string> discovery_status;
    std::map<TrackId, TrackInsertView> inserts;  // empty when the registry lock is poisoned
    bool scan_system_folders = false;
    bool discovery_running = false;
    bool companion_available = false;
};

// [UI-thread] A host with discovery idle, an empty registry, a new module
// cache and the 8-second probe time-out, then starts the first discovery
// (rescan_companion). No application path: discovery runs in process, now.
TrackFxHost new_track_fx_host(bool scan_system_folders, std::optional<std::filesystem::path> application_path,
                              RedrawHook redraw);

// [any-thread] Another handle of the registry, for a render or export job.
std::shared_ptr<FxRegistry> clone_fx_registry(const TrackFxHost& host);

// [any-thread] The track has an entry whose track bypass flag is clear; false
// without one or with a poisoned lock.
bool is_track_insert_enabled(FxRegistry& registry, TrackId track);

// [UI-thread] Sets the entry's track bypass flag; nothing without an entry or
// with a poisoned lock.
void set_insert_bypass(TrackFxHost& host, TrackId track, bool bypassed);

// The entry's class record and a clone of its insert.
struct ClonedInsert {
    vst3host::ClassRecord class_record;
    vst3host::HostedInsert insert;
};

// [any-thread] The track's insert cloned under the lock; none without an
// entry or with a poisoned lock.
std::optional<ClonedInsert> clone_track_insert(FxRegistry& registry, TrackId track);

// [job-thread, registry locked] The same clone from the locked map, none also
// when the track bypass flag is set.
std::optional<ClonedInsert> active_insert_of_track(const std::map<TrackId, TrackInsertEntry>& entries, TrackId track);

// [UI-thread] The snapshot of the insert list.
TrackInsertsView list_track_inserts(const TrackFxHost& host);

// [UI-thread] Every embedded editor still open, in track order, each with a
// new handle; native editors are not listed.
std::vector<std::pair<TrackId, EmbeddedEditorHandle>> list_open_editor_tracks(const TrackFxHost& host);

// What embedded_editor_of_track answers for an open editor: a new handle of
// an embedded one, none for a native window.
using OpenEditorKind = std::optional<EmbeddedEditorHandle>;

// [UI-thread] None when the track has no open editor.
std::optional<OpenEditorKind> embedded_editor_of_track(const TrackFxHost& host, TrackId track);

// [UI-thread] Whether the editor's window is open (native) or its view
// attached (embedded).
bool is_insert_editor_open(const InsertEditor& editor);

// [UI-thread] Removes the track's editor and closes it: a native window is
// asked to close and its thread joined; an embedded view is detached.
void close_track_editor(TrackFxHost& host, TrackId track);

// [UI-thread] close_track_editor for every track, in track order.
void close_all_editors(TrackFxHost& host);

// [UI-thread] Drops every editor that is no longer open; true when one was.
bool prune_closed_insert_editors(TrackFxHost& host);

// [UI-thread] The tracks with an open embedded editor whose plug-in state
// differs from the last one seen (which it then becomes), in track order.
// An insert whose processor is busy (a render holds it) is skipped this time
// without waiting; tracks without an entry, with a poisoned lock or whose
// state does not save are skipped too.
std::vector<TrackId> collect_changed_insert_states(TrackFxHost& host);

// [UI-thread] A discovery worker is attached.
bool is_discovery_running(const TrackFxHost& host);
// The application's name for is_discovery_running.
inline bool is_plugin_scan_running(const TrackFxHost& host) { return is_discovery_running(host); }

// [UI-thread] Closes every editor, empties the registry (the entries are
// dropped after the lock is released), the notes, the detached set and the
// last states; discovery's results stay.
void clear_track_inserts(TrackFxHost& host);

// [UI-thread] Drops a running discovery (its outcome is lost), then
// clear_track_inserts.
void shutdown_track_fx_host(TrackFxHost& host);

// [UI-thread] clear_track_inserts, then attach_saved_inserts for `project`.
void reset_track_inserts(TrackFxHost& host, const Project& project);

}  // namespace engine
