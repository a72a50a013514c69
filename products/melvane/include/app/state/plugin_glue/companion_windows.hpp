#pragma once
// The companion plug-in windows: one hosted window inside the main window per
// open insert editor, titled "<plug-in> · <track>", whose close and bypass
// buttons act on the insert and whose plug-in changes are polled for renders.
//
// [UI thread]

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "app/state/plugins/plugin_host_link.hpp"
#include "engine/model/project.hpp"
#include "engine/session/editing_session.hpp"
#include "kavri/hosted/hosted_editor_handle.hpp"
#include "kavri/hosted/open_hosted_window.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/ui_language.hpp"

namespace app {

// The least time between two polls of the open editors' plug-in changes.
inline constexpr std::chrono::milliseconds kPresetPollInterval{240};
// The plug-in part of a title whose insert is missing from the insert list.
inline constexpr std::string_view kCompanionPluginName = "Sorvint";

// What one track's companion window keeps while its editor is open.
struct CompanionWindowState {
    kavri::OpenHostedWindowState window;
    std::unique_ptr<kavri::HostedEditorHandle> editor;  // over `attachment`
    const void* attachment = nullptr;                   // the editor it was made for
};

struct CompanionWindows {
    std::chrono::steady_clock::time_point last_preset_poll;
    std::map<engine::TrackId, CompanionWindowState> windows;  // made on first show
};

// The window's toolkit id: "melvane-sorvint-modal" combined with the track id.
kavri::KitId companion_window_id(engine::TrackId track);

// How one window is shown: the main window's open_plugin_editor_window, or a
// test's stand-in.
using EditorWindowShow = std::function<kavri::HostedWindowResult(
    kavri::KitContext&, kavri::OpenHostedWindowState&, std::string_view, kavri::HostedWindowOptions,
    kavri::HostedEditorHandle&)>;

// One committed pass at `now`: a window per open editor in track order, then
// the bypass clicks (the insert's bypass inverted, the slot written into the
// session), then the close clicks (editor closed, window state dropped,
// presets re-read, slot written). Without a click, at most every 240 ms, the
// presets of the tracks whose editor changed the plug-in are re-read. True
// when something changed and a render is due. States of editors no longer
// open are dropped.
bool show_companion_windows(kavri::KitContext& context, PluginHostLink& host, CompanionWindows& windows,
                            engine::EditingSession& session, kavri::UiLanguage language,
                            std::chrono::steady_clock::time_point now, const EditorWindowShow& show);

// Drops every window state, then the host drops its inserts and attaches
// those `project`'s tracks save.
void resync_plugin_host(PluginHostLink& host, CompanionWindows& windows, const engine::Project& project);

// Drops every window state, then the host closes its editors and unloads.
void shutdown_plugin_host(PluginHostLink& host, CompanionWindows& windows);

}  // namespace app
