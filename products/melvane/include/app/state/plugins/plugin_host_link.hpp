#pragma once
// What the application asks of its plug-in host service: run a track insert
// command, and follow a new track list after undo or redo. An interface so
// that the state's tests can stand a recording host in its place.
//
// [UI thread]

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/state/plugins/companion_insert.hpp"
#include "engine/model/project.hpp"
#include "engine/plugins/track_fx_command.hpp"
#include "engine/plugins/track_fx_host.hpp"
#include "engine/render/insert_pass.hpp"
#include "engine/session/editing_session.hpp"

namespace app {

class PluginHostLink {
public:
    virtual ~PluginHostLink() = default;
    // Drops the inserts and attaches those the project's tracks save.
    virtual void sync_track_inserts(const engine::Project& project) = 0;
    // The track FX dispatcher; `content_scale` is the window's pixels per point.
    virtual engine::TrackFxOutcome run_track_fx(engine::EditingSession& session, const engine::TrackFxCommand& command,
                                                float content_scale) = 0;
    // Whether the discovery scan still runs (exports wait for it).
    virtual bool is_scan_running() const = 0;
    // The inserts a render job plays through. [UI thread, shared with the job]
    virtual std::shared_ptr<engine::InsertRegistry> render_inserts() = 0;
    // The inserts of `tracks` frozen for one export job. Errors:
    // capture_export_inserts's texts ("track FX registry unavailable").
    [[nodiscard]] virtual std::expected<std::shared_ptr<engine::InsertRegistry>, std::string> export_inserts(
        std::span<const engine::TrackId> tracks) = 0;
    // Writes the state of every track whose editor is open into the project.
    virtual void store_open_editor_states(engine::EditingSession& session) = 0;
    // Closes the editors and unloads the inserts; the link does nothing more after.
    virtual void shutdown() = 0;
    // Takes a finished discovery and attaches the companion to the project's
    // tracks with saved slots; true when the inserts changed.
    virtual bool poll(const engine::Project& project) = 0;

    // ---- what the companion windows use; a host without editors by default ----
    // Every open embedded editor, in track order.
    virtual std::vector<std::pair<engine::TrackId, engine::EmbeddedEditorHandle>> open_editors() const { return {}; }
    // The insert list: plug-in names, bypass flags, presets.
    virtual engine::TrackInsertsView inserts() const { return {}; }
    virtual void set_bypass(engine::TrackId, bool) {}
    virtual void close_editor(engine::TrackId) {}
    // Re-reads the track's preset list.
    virtual void refresh_presets(engine::TrackId) {}
    // Writes the track's slot (plug-in, preset, state) into the project as one edit.
    virtual void store_slot(engine::EditingSession&, engine::TrackId) {}
    // The tracks whose open editor changed the plug-in's state since the last call.
    virtual std::vector<engine::TrackId> changed_editor_tracks() { return {}; }
};

// The companion control's view of `track` in the insert list: the plug-in
// found or still being scanned for, and the track's insert when it has one
// (its own preset list, else the one discovery offers).
CompanionInsert companion_insert(const engine::TrackInsertsView& inserts, engine::TrackId track);

// The link over the engine's host, which it owns.
std::unique_ptr<PluginHostLink> track_fx_host_link(engine::TrackFxHost host);

// The link over a new host that starts the companion discovery now: probe
// children of the running program (in process when its path is unknown),
// the bundle beside it only; `redraw` wakes the window when discovery ends.
std::unique_ptr<PluginHostLink> create_plugin_host(engine::RedrawHook redraw);

}  // namespace app
