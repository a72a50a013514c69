/*
 * Puts the engine's track effect host behind the PluginHostLink interface, so that the application
 * state works with the link and not with the engine functions. The link holds the host and
 * forwards the calls to it, adding no state of its own. One factory wraps a host that already
 * exists, the other makes the host first and then uses the same wrapping. Apart from the link,
 * companion_insert condenses the engine's view of the inserts into the data for one track.
 */
#include "app/state/plugins/plugin_host_link.hpp"

#include <utility>

#include "engine/plugins/companion_discovery.hpp"
#include "engine/plugins/insert_registries.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "platform/environment.hpp"

namespace app {

namespace {

class TrackFxHostLink final : public PluginHostLink {
public:
    explicit TrackFxHostLink(engine::TrackFxHost host) : host_(std::move(host)) {}
    // A sync resets the inserts from the project rather than applying single changes.
    void sync_track_inserts(const engine::Project& project) override { engine::reset_track_inserts(host_, project); }
    engine::TrackFxOutcome run_track_fx(engine::EditingSession& session, const engine::TrackFxCommand& command,
                                        float content_scale) override {
        return engine::run_track_fx_command(host_, session, command, content_scale);
    }
    bool is_scan_running() const override { return engine::is_plugin_scan_running(host_); }
    std::shared_ptr<engine::InsertRegistry> render_inserts() override {
        return engine::playback_insert_registry(host_);
    }
    std::expected<std::shared_ptr<engine::InsertRegistry>, std::string> export_inserts(
        std::span<const engine::TrackId> tracks) override {
        return engine::capture_export_inserts(host_, tracks);
    }
    // Writes the slots of tracks with an open editor into the session; tracks without one are
    // passed over.
    void store_open_editor_states(engine::EditingSession& session) override {
        for (const auto& [track, editor] : engine::list_open_editor_tracks(host_))
            engine::store_track_plugin_slot(host_, session, track);
    }
    void shutdown() override { engine::shutdown_track_fx_host(host_); }
    bool poll(const engine::Project& project) override { return engine::poll_companion_discovery(host_, project); }
    std::vector<std::pair<engine::TrackId, engine::EmbeddedEditorHandle>> open_editors() const override {
        return engine::list_open_editor_tracks(host_);
    }
    engine::TrackInsertsView inserts() const override { return engine::list_track_inserts(host_); }
    void set_bypass(engine::TrackId track, bool bypassed) override { engine::set_insert_bypass(host_, track, bypassed); }
    void close_editor(engine::TrackId track) override { engine::close_insert_editor(host_, track); }
    void refresh_presets(engine::TrackId track) override { engine::refresh_insert_presets(host_, track); }
    void store_slot(engine::EditingSession& session, engine::TrackId track) override {
        engine::store_track_plugin_slot(host_, session, track);
    }
    // show_companion_windows refreshes the presets of the tracks returned here.
    std::vector<engine::TrackId> changed_editor_tracks() override {
        return engine::collect_changed_insert_states(host_);
    }

private:
    engine::TrackFxHost host_;
};

}  // namespace

CompanionInsert companion_insert(const engine::TrackInsertsView& inserts, engine::TrackId track) {
    CompanionInsert companion;
    companion.track = track;
    companion.available = inserts.companion_available;
    companion.scanning = inserts.discovery_running;
    const auto entry = inserts.inserts.find(track);
    // An insert that is listed but not loaded is treated like a missing one from here on.
    const bool loaded = entry != inserts.inserts.end() && entry->second.loaded;
    // The insert's own presets win if it is loaded and has some, otherwise the shared list is
    // used. A loaded insert with no presets and a shared list of five gives five names.
    const std::vector<vst3host::PluginPresetInfo>& presets =
        loaded && !entry->second.presets.empty() ? entry->second.presets : inserts.presets;
    for (const vst3host::PluginPresetInfo& preset : presets) companion.presets.push_back(preset.name);
    // Availability, scan state and preset names are set by now, so a track without a loaded insert
    // still reports them; the other fields keep their defaults.
    if (!loaded) return companion;
    const engine::TrackInsertView& insert = entry->second;
    companion.loaded = true;
    companion.plugin_name = insert.plugin_name;
    companion.current_preset = insert.current_preset;
    companion.preset_modified = insert.preset_modified;
    companion.bypassed = insert.bypassed;
    companion.editor_open = insert.editor_open;
    return companion;
}

// The host is moved into the link, which keeps it until the link is destroyed.
std::unique_ptr<PluginHostLink> track_fx_host_link(engine::TrackFxHost host) {
    return std::make_unique<TrackFxHostLink>(std::move(host));
}

std::unique_ptr<PluginHostLink> create_plugin_host(engine::RedrawHook redraw) {
    return track_fx_host_link(engine::new_track_fx_host(false, platform::executable_path(), std::move(redraw)));
}

}  // namespace app
