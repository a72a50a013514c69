/*
 * Turns one track FX command into calls on the host and brings the project into line with the
 * result. std::visit picks the Dispatch overload for the command. The overloads that change an
 * insert do so first and store the slot afterwards, because the slot is read back from the
 * registry. The outcome's flag says whether the command counts as a change, and its message
 * carries an error or a notice.
 */
#include "engine/plugins/track_fx_command.hpp"

#include <utility>

#include "engine/model/project_lookup.hpp"
#include "engine/plugins/companion_discovery.hpp"
#include "engine/plugins/track_insert_ops.hpp"

namespace engine {

std::string track_name_or_default(const EditingSession& session, TrackId track) {
    if (const Track* found = find_track(*session.state->project, track)) return found->name;
    return std::string(kDefaultTrackName);
}

namespace {

TrackFxOutcome unchanged(std::optional<std::string> message = std::nullopt) { return {false, std::move(message)}; }
TrackFxOutcome changed(std::optional<std::string> message = std::nullopt) { return {true, std::move(message)}; }

std::optional<std::string> error_of(const OpenEditorResult& opened) {
    if (opened) return std::nullopt;
    // Success gives no message, whether or not an embedded handle came with it.
    return opened.error();
}

// Made for a single visit; it only borrows the host and the session.
struct Dispatch {
    TrackFxHost& host;
    EditingSession& session;
    float content_scale;

    OpenEditorResult open(TrackId track) {
        return open_insert_editor(host, track, track_name_or_default(session, track), content_scale);
    }

    TrackFxOutcome operator()(const track_fx::AddPluginFx& c) {
        auto loaded = load_companion_into_track(host, c.track, std::nullopt);
        if (!loaded) return unchanged(std::move(loaded.error()));
        store_track_plugin_slot(host, session, c.track);
        // The insert is already loaded and stored here, so a failed editor is reported as a
        // message on a change.
        if (auto failed = error_of(open(c.track))) return changed(std::move(failed));
        // A successful load may still carry a notice, such as a missing preset.
        return changed(std::move(*loaded));
    }
    TrackFxOutcome operator()(const track_fx::Remove& c) {
        remove_track_insert(host, c.track);
        EditBatch batch;
        // The batch names the revision it was built on, and the empty optional clears the track's
        // slot.
        batch.expected_revision = session.revision;
        batch.edits.emplace_back(edit::SetTrackVocalPlugin{std::nullopt, c.track});
        (void)apply_edit_batch(session, std::move(batch));
        return changed();
    }
    TrackFxOutcome operator()(const track_fx::SetBypass& c) {
        set_insert_bypass(host, c.track, c.bypassed);
        store_track_plugin_slot(host, session, c.track);
        return changed();
    }
    TrackFxOutcome operator()(const track_fx::OpenEditor& c) { return unchanged(error_of(open(c.track))); }
    TrackFxOutcome operator()(const track_fx::OpenRack& c) {
        // Asked before the call below, which may itself load an insert; afterwards the two cases
        // could not be told apart.
        const bool had_insert = clone_track_insert(*host.registry, c.track).has_value();
        auto opened = attach_and_open_editor(host, c.track, track_name_or_default(session, c.track), content_scale);
        if (!opened) return unchanged(std::move(opened.error()));
        if (had_insert) return unchanged();
        // A new insert is in the project and the render from now on.
        store_track_plugin_slot(host, session, c.track);
        return changed();
    }
    TrackFxOutcome operator()(const track_fx::CloseRack& c) {
        // The editor closes first, so the presets and the stored state are read after its last
        // change.
        close_insert_editor(host, c.track);
        refresh_insert_presets(host, c.track);
        store_track_plugin_slot(host, session, c.track);
        return changed();
    }
    TrackFxOutcome operator()(const track_fx::SelectPreset& c) {
        auto selected = select_track_preset(host, c.track, c.preset_index);
        if (!selected) return unchanged(std::move(selected.error()));
        store_track_plugin_slot(host, session, c.track);
        return changed();
    }
    TrackFxOutcome operator()(const track_fx::RefreshPresets& c) {
        refresh_insert_presets(host, c.track);
        refresh_global_presets(host);
        // Preset lists belong to the host and not to the project, so nothing counts as changed.
        return unchanged();
    }
    TrackFxOutcome operator()(const track_fx::Rescan&) {
        rescan_companion(host);
        return unchanged();
    }
};

}  // namespace

TrackFxOutcome run_track_fx_command(TrackFxHost& host, EditingSession& session, const TrackFxCommand& command,
                                    float content_scale) {
    // A new command type needs its own overload in Dispatch, or this does not compile.
    return std::visit(Dispatch{host, session, content_scale}, command);
}

}  // namespace engine
