#pragma once
// What the application asks of its plug-in host service: run a track insert
// command, and follow a new track list after undo or redo. An interface so
// that the state's tests can stand a recording host in its place.
//
// [UI thread]

#include <memory>

#include "engine/model/project.hpp"
#include "engine/plugins/track_fx_command.hpp"
#include "engine/plugins/track_fx_host.hpp"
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
};

// The link over the engine's host, which it owns.
std::unique_ptr<PluginHostLink> track_fx_host_link(engine::TrackFxHost host);

}  // namespace app
