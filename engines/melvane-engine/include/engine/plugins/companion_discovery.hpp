#pragma once
// Finding the companion plug-in: its class among the bundles beside the
// application (plugins/Sorvint.vst3) and, when asked, in the system VST3
// folders, with its preset catalogue. Normally on the worker thread
// "melvane-vst3-scan" through probe children; without an application path in
// process on the calling thread. The per-frame poll installs the outcome and
// attaches the companion to the tracks with saved slots.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/project.hpp"
#include "engine/plugins/track_fx_host.hpp"
#include "sync/cancel_token.hpp"
#include "sync/channel.hpp"
#include "vst3host/host_error.hpp"
#include "vst3host/runtime/hosted_processor.hpp"

namespace engine {

inline constexpr std::string_view kCompanionProductId = "sorvint";
inline constexpr std::string_view kCompanionBundleName = "Sorvint";
inline constexpr std::string_view kCompanionHostName = "Melvane";
inline constexpr double kCompanionSampleRate = 48000.0;
inline constexpr std::size_t kCompanionBlockFrames = 4096;
inline constexpr std::string_view kDiscoveryThreadName = "melvane-vst3-scan";
inline constexpr std::string_view kDiscoveryStoppedText = "The Sorvint discovery worker stopped.";

// [UI-thread] spawn_discovery_worker with the host's flag; a preset list it
// returns at once (in process) is installed.
void rescan_companion(TrackFxHost& host);

// [UI-thread] Without an application path: discovery in process, applied at
// once, its preset list returned. Idle: clears the status text and starts
// the worker (a start failure leaves the slot idle with the status "Could not
// start Sorvint discovery: <system text>"). Running: nothing.
std::optional<std::vector<vst3host::PluginPresetInfo>> spawn_discovery_worker(TrackFxHost& host);

// [worker-thread] The root groups in order (the bundle beside the
// application; the system folders when the flag is set), classes listed by
// probe children; the first class of product "sorvint" whose presets a probe
// child reads wins. A failing preset probe adds "<module path>: <message>".
// Stops with what it has once `cancel` is set.
DiscoveryOutcome discover_companion_plugin(bool scan_system_folders, const CompanionProbeOptions& options,
                                           const concurrency::CancelToken& cancel);

// [worker-thread] The worker's body: names the thread, runs `job`, sends the
// outcome (dropped when nobody listens) and, unless cancelled, calls
// `redraw`. A job that throws sends nothing.
void run_discovery_worker_thread(DiscoveryJob job, bool scan_system_folders, CompanionProbeOptions options,
                                 concurrency::CancelToken cancel, RedrawHook redraw,
                                 concurrency::Sender<DiscoveryOutcome> sender);

// [UI-thread] Takes a finished worker's outcome without waiting and applies
// it; a worker gone without one gives kDiscoveryStoppedText. None while it
// runs or when idle.
std::optional<std::vector<vst3host::PluginPresetInfo>> poll_discovery_worker(TrackFxHost& host);

// [UI-thread] The outcome's class becomes the companion (none clears it); its
// error texts, joined by line feeds, the status (none without errors).
std::vector<vst3host::PluginPresetInfo> apply_discovery_outcome(TrackFxHost& host, DiscoveryOutcome outcome);

// [UI-thread] Makes `presets` the host's current list.
void apply_preset_catalogue(TrackFxHost& host, std::vector<vst3host::PluginPresetInfo> presets);

// [UI-thread, every frame] poll_discovery_worker; with an outcome installs
// its presets and attaches the saved slots of `project`. True only when that
// added inserts.
bool poll_companion_discovery(TrackFxHost& host, const Project& project);

// [UI-thread] Loads the companion into every track of `project` with a saved
// slot that is neither detached nor attached; nothing without a companion.
// Failures become the tracks' notes.
void attach_saved_inserts(TrackFxHost& host, const Project& project);

// [UI-thread] The host's preset list from the first insert's plug-in; without
// inserts a rescan (application path known) or an in-process read of the
// companion's catalogue; errors are dropped.
void refresh_global_presets(TrackFxHost& host);

// [UI-thread] A processor of the companion made and released for its presets.
[[nodiscard]] std::expected<std::vector<vst3host::PluginPresetInfo>, vst3host::Vst3HostError>
read_companion_catalogue_in_process(TrackFxHost& host, const vst3host::ClassRecord& record);

// [UI-thread] The record's module through the host's module cache, and a
// processor of its class for "Melvane" at 48000 Hz with blocks of 4096.
[[nodiscard]] std::expected<vst3host::HostedProcessor, vst3host::Vst3HostError> create_companion_processor(
    TrackFxHost& host, const vst3host::ClassRecord& record);

// The product id the class's bundle identity names.
std::optional<std::string> companion_product_of(const vst3host::ClassRecord& record);

}  // namespace engine
