/*
 * Shows a window for each open plugin editor and turns what the user does there into host calls. A
 * pass first drops the state of tracks whose editor is gone, then draws the open ones while noting
 * bypass and close requests, and carries these out after the drawing. When there are none, it asks
 * the host at an interval which editors changed and refreshes their presets. The returned flag
 * tells the caller that one of these host updates took place. Resync and shutdown clear the window
 * states before they call the host.
 */
#include "app/state/plugin_glue/companion_windows.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/state/plugin_glue/hosted_editor.hpp"
#include "app/state/plugins/plugin_host_link.hpp"
#include "engine/plugins/track_fx_command.hpp"

namespace app {

namespace {

// Packs eight uuid bytes with the first one highest, so bytes ending in 01 02 give a value ending
// in 0x0102. The offsets 0 and 8 together cover sixteen bytes.
std::uint64_t id_half(const engine::TrackId& track, std::size_t first) {
    std::uint64_t half = 0;
    for (std::size_t i = 0; i < 8; ++i) half = (half << 8) | track.uuid.bytes[first + i];
    return half;
}

// The window state of `track`, made anew when the editor is another one than
// the state was made for.
CompanionWindowState& window_for(CompanionWindows& windows, engine::TrackId track,
                                 const engine::EmbeddedEditorHandle& editor) {
    // A track seen for the first time gets an empty state here; it has no editor, so the test
    // below fills it.
    CompanionWindowState& state = windows.windows[track];
    if (state.attachment != editor.get() || !state.editor) {
        state = CompanionWindowState{};
        state.editor = hosted_editor_window(editor);
        state.attachment = editor.get();
    }
    return state;
}

}  // namespace

kavri::KitId companion_window_id(engine::TrackId track) {
    // Both halves go into the id, so tracks that share one half still feed different values into
    // it.
    return kavri::KitId::of("melvane-sorvint-modal").with(id_half(track, 0)).with(id_half(track, 8));
}

bool show_companion_windows(kavri::KitContext& context, PluginHostLink& host, CompanionWindows& windows,
                            engine::EditingSession& session, kavri::UiLanguage language,
                            std::chrono::steady_clock::time_point now, const EditorWindowShow& show) {
    const std::vector<std::pair<engine::TrackId, engine::EmbeddedEditorHandle>> open = host.open_editors();
    // Runs before the early return, so that closing the last editor also drops its state.
    std::erase_if(windows.windows, [&](const auto& entry) {
        return std::none_of(open.begin(), open.end(), [&](const auto& o) { return o.first == entry.first; });
    });
    if (open.empty()) return false;

    const engine::TrackInsertsView inserts = host.inserts();
    std::vector<std::pair<engine::TrackId, bool>> toggles;  // track, new bypass flag
    std::vector<engine::TrackId> closes;
    for (const auto& [track, editor] : open) {
        const auto insert = inserts.inserts.find(track);
        const bool listed = insert != inserts.inserts.end();
        const bool bypassed = listed && insert->second.bypassed;
        const std::string title = (listed ? insert->second.plugin_name : std::string(kCompanionPluginName)) +
                                  " \u00b7 " + engine::track_name_or_default(session, track);
        CompanionWindowState& state = window_for(windows, track, editor);
        // hosted_editor_window gives null for an empty handle, and such a track draws nothing.
        if (!state.editor) continue;
        kavri::HostedWindowOptions flags;
        flags.id = companion_window_id(track);
        flags.bypass = bypassed ? kavri::kBypassBypassed : kavri::kBypassActive;
        flags.language = language;
        const kavri::HostedWindowResult result =
            show(context, state.window, title, std::move(flags), *state.editor);
        // The request holds the opposite of the flag just drawn; an unlisted track counts as not
        // bypassed and so asks for true.
        if (result.bypass_toggled) toggles.emplace_back(track, !bypassed);
        if (result.closed) closes.push_back(track);
    }

    for (const auto& [track, bypass] : toggles) {
        host.set_bypass(track, bypass);
        host.store_slot(session, track);
    }
    // Closes come after toggles: a track with both requests gets its new bypass flag first and is
    // stored again after the preset refresh.
    for (const engine::TrackId& track : closes) {
        host.close_editor(track);
        windows.windows.erase(track);
        host.refresh_presets(track);
        host.store_slot(session, track);
    }
    if (!toggles.empty() || !closes.empty()) return true;

    // A pass with requests has already returned and left the poll time alone, so a due poll just
    // waits for the next quiet pass.
    if (now - windows.last_preset_poll < kPresetPollInterval) return false;
    windows.last_preset_poll = now;
    const std::vector<engine::TrackId> changed = host.changed_editor_tracks();
    for (const engine::TrackId& track : changed) host.refresh_presets(track);
    return !changed.empty();
}

void resync_plugin_host(PluginHostLink& host, CompanionWindows& windows, const engine::Project& project) {
    windows.windows.clear();
    host.sync_track_inserts(project);
}

void shutdown_plugin_host(PluginHostLink& host, CompanionWindows& windows) {
    windows.windows.clear();
    host.shutdown();
}

}  // namespace app
