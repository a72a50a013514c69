/*
 * Finds the companion plug-in class, reads its preset list and hands both to the host. With an
 * application path the search runs on a worker thread that probes bundles out of process, and
 * poll_companion_discovery picks up its one result later. Without that path the search runs on the
 * calling thread and its presets come back at once. Both ways end in apply_discovery_outcome,
 * which sets the companion and the status text. Once a class is known, attach_saved_inserts loads
 * it into the tracks that have a saved slot.
 */
#include "engine/plugins/companion_discovery.hpp"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/plugins/track_insert_ops.hpp"
#include "platform/environment.hpp"
#include "platform/threads.hpp"
#include "vst3host/bundle/module_cache.hpp"
#include "vst3host/discovery/bundle_scan.hpp"
#include "vst3host/discovery/probe_launcher.hpp"
#include "vst3host/discovery/search_roots.hpp"
#include "vst3host/runtime/program_lists.hpp"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Group 1: the bundle beside the program; group 2 (when asked): the system
// folders.
std::vector<std::vector<fs::path>> root_groups(bool scan_system_folders,
                                               const std::optional<fs::path>& application_path) {
    // Starts with one empty group, so groups[0] exists even when no program path is known.
    std::vector<std::vector<fs::path>> groups(1);
    const std::optional<fs::path> program = application_path ? application_path : platform::executable_path();
    // A bare file name has no parent folder and leaves the first group empty. A program at
    // /opt/app/bin/host gives /opt/app/bin/plugins plus the bundle name.
    if (program && program->has_parent_path()) {
        groups[0].push_back(program->parent_path() / "plugins" / (std::string(kCompanionBundleName) + ".vst3"));
    }
    // A later group of its own: both searches stop at the first usable class, so these folders are
    // scanned only when the first group gave none.
    if (scan_system_folders) groups.push_back(vst3host::vst3_search_roots());
    return groups;
}

bool is_companion(const vst3host::ClassRecord& record) {
    // A record without a product id is an empty optional, which never equals a string, so it is
    // not taken for the companion.
    return companion_product_of(record) == std::string(kCompanionProductId);
}

std::string class_failure(const vst3host::ClassRecord& record, const std::string& message) {
    return record.module_path.string() + ": " + message;
}

void append(std::vector<std::string>& to, std::vector<std::string> texts) {
    for (std::string& text : texts) to.push_back(std::move(text));
}

// Discovery on the calling thread, modules loaded in this process.
DiscoveryOutcome discover_in_process(TrackFxHost& host) {
    DiscoveryOutcome outcome;
    for (const auto& group : root_groups(host.scan_system_folders, std::nullopt)) {
        // Scan errors are kept even when a class is found afterwards, so a companion and a status
        // text can exist together.
        vst3host::ClassScan scan = vst3host::scan_bundles_in_process(group);
        append(outcome.errors, std::move(scan.errors));
        for (const vst3host::ClassRecord& record : scan.classes) {
            if (!is_companion(record)) continue;
            auto presets = read_companion_catalogue_in_process(host, record);
            if (!presets) {
                // A class whose presets cannot be read is noted and passed over, which leaves a
                // later copy the chance to be chosen.
                outcome.errors.push_back(class_failure(record, presets.error().message()));
                continue;
            }
            outcome.presets = std::move(*presets);
            outcome.class_record = record;
            return outcome;
        }
    }
    return outcome;
}

}  // namespace

std::optional<std::string> companion_product_of(const vst3host::ClassRecord& record) { return record.product_id; }

void rescan_companion(TrackFxHost& host) {
    // When a worker is started or still running there are no presets yet, and the host keeps its
    // old list until the poll.
    if (auto presets = spawn_discovery_worker(host)) apply_preset_catalogue(host, std::move(*presets));
}

std::optional<std::vector<vst3host::PluginPresetInfo>> spawn_discovery_worker(TrackFxHost& host) {
    // In this branch the outcome is already applied to the host when the presets are returned.
    if (!host.probe_options.application_path) return apply_discovery_outcome(host, discover_in_process(host));
    // One worker at a time: a rescan during a search starts nothing, and the running search's
    // result is still polled.
    if (host.discovery) return std::nullopt;
    host.discovery_status.reset();
    // One place is enough because the worker sends a single outcome.
    auto [sender, receiver] = concurrency::make_bounded_channel<DiscoveryOutcome>(1);
    concurrency::CancelToken cancel = concurrency::new_cancel_token();
    try {
        // std::thread copies its arguments, so the worker holds no reference to the host, which
        // may be moved while the search runs.
        std::thread worker(run_discovery_worker_thread, host.discovery_job, host.scan_system_folders,
                           host.probe_options, cancel, host.redraw, std::move(sender));
        host.discovery.emplace(std::move(receiver), std::move(worker), std::move(cancel));
    } catch (const std::system_error& error) {
        // Thrown when the thread cannot be started. host.discovery stays empty, so a later rescan
        // can try again.
        host.discovery_status = std::string("Could not start Sorvint discovery: ") + error.what();
    }
    return std::nullopt;
}

DiscoveryOutcome discover_companion_plugin(bool scan_system_folders, const CompanionProbeOptions& options,
                                           const concurrency::CancelToken& cancel) {
    DiscoveryOutcome outcome;
    if (!options.application_path) return outcome;
    const vst3host::ProbeOptions probe{*options.application_path, options.timeout};
    for (const auto& group : root_groups(scan_system_folders, options.application_path)) {
        // Checked between groups and between classes, and the token also goes into the scan and
        // the probe. A cancelled search returns what it has gathered so far.
        if (cancel.is_cancelled()) return outcome;
        vst3host::ClassScan scan = vst3host::scan_bundles_out_of_process(group, cancel, probe);
        append(outcome.errors, std::move(scan.errors));
        for (const vst3host::ClassRecord& record : scan.classes) {
            if (cancel.is_cancelled()) return outcome;
            if (!is_companion(record)) continue;
            auto catalogue = vst3host::probe_plugin_presets(probe, record, kCompanionHostName, kCompanionSampleRate,
                                                            kCompanionBlockFrames, cancel);
            if (!catalogue) {
                outcome.errors.push_back(class_failure(record, catalogue.error().message()));
                continue;
            }
            outcome.presets = std::move(catalogue->presets);
            outcome.class_record = record;
            return outcome;
        }
    }
    return outcome;
}

void run_discovery_worker_thread(DiscoveryJob job, bool scan_system_folders, CompanionProbeOptions options,
                                 concurrency::CancelToken cancel, RedrawHook redraw,
                                 concurrency::Sender<DiscoveryOutcome> sender) {
    (void)platform::set_current_thread_name(kDiscoveryThreadName);
    // An exception that left a thread function would end the whole program.
    try {
        DiscoveryOutcome outcome = job(scan_system_folders, options, cancel);
        (void)sender.try_send(std::move(outcome));
    } catch (...) {
        // Nothing is sent: the poll reports the worker as stopped.
        return;
    }
    // The outcome is queued and the sender closed before the redraw is asked for, so the frame
    // that follows can already pick up the result. A cancelled search asks for no redraw.
    sender.close();
    if (!cancel.is_cancelled() && redraw) redraw();
}

std::optional<std::vector<vst3host::PluginPresetInfo>> poll_discovery_worker(TrackFxHost& host) {
    if (!host.discovery) return std::nullopt;
    // The deadline lies in the past, so the receive does not wait and the poll can run every
    // frame.
    auto received = host.discovery->outcome.recv_before(std::chrono::steady_clock::time_point::min());
    DiscoveryOutcome outcome;
    if (received) {
        outcome = std::move(*received);
    } else if (received.error() == concurrency::RecvError::Disconnected) {
        // A worker that ended without a result becomes an ordinary outcome with one error, which
        // also clears the companion.
        outcome.errors.emplace_back(kDiscoveryStoppedText);
    } else {
        return std::nullopt;
    }
    // Destroying the worker object joins its thread. The thread may still be inside the redraw
    // hook, so that hook must not wait for the polling thread.
    host.discovery.reset();
    return apply_discovery_outcome(host, std::move(outcome));
}

std::vector<vst3host::PluginPresetInfo> apply_discovery_outcome(TrackFxHost& host, DiscoveryOutcome outcome) {
    // An outcome without a class clears the earlier companion; inserts already in the registry
    // stay.
    host.companion = std::move(outcome.class_record);
    if (outcome.errors.empty()) {
        host.discovery_status.reset();
    } else {
        std::string status;
        for (const std::string& text : outcome.errors) {
            // The break goes between texts only: "a" and "b" give "a", a line break, then "b".
            if (!status.empty()) status += '\n';
            status += text;
        }
        host.discovery_status = std::move(status);
    }
    // The move is needed because a member of a parameter is not moved by a plain return.
    return std::move(outcome.presets);
}

void apply_preset_catalogue(TrackFxHost& host, std::vector<vst3host::PluginPresetInfo> presets) {
    host.presets = std::move(presets);
}

namespace {

std::size_t registry_size(TrackFxHost& host) {
    auto entries = host.registry->lock();
    return entries.poisoned() ? 0 : entries->size();
}

}  // namespace

bool poll_companion_discovery(TrackFxHost& host, const Project& project) {
    auto presets = poll_discovery_worker(host);
    // An empty list still means a finished search and goes on; only an empty optional means there
    // is nothing to take.
    if (!presets) return false;
    apply_preset_catalogue(host, std::move(*presets));
    // Attaching skips tracks that already have an entry, so it can only add: going from 2 entries
    // to 3 reports true.
    const std::size_t before = registry_size(host);
    attach_saved_inserts(host, project);
    return registry_size(host) != before;
}

void attach_saved_inserts(TrackFxHost& host, const Project& project) {
    if (!host.companion) return;
    for (const Track& track : project.tracks) {
        // Tracks whose insert was removed are in host.detached, so a later search does not bring
        // the insert back.
        if (!track.vocal_plugin || host.detached.contains(track.id)) continue;
        {
            // The lock covers only this check, because load_companion_into_track locks the
            // registry itself.
            auto entries = host.registry->lock();
            if (entries.poisoned() || entries->contains(track.id)) continue;
        }
        (void)load_companion_into_track(host, track.id, track.vocal_plugin);
    }
}

void refresh_global_presets(TrackFxHost& host) {
    {
        auto entries = host.registry->lock();
        // An attached insert can list its presets directly, so no search is needed, and the first
        // entry stands for the rest.
        if (!entries.poisoned() && !entries->empty()) {
            host.presets = vst3host::list_insert_presets(entries->begin()->second.insert);
            return;
        }
    }
    if (host.probe_options.application_path) {
        rescan_companion(host);
    } else if (host.companion) {
        // A failed read leaves the old preset list in place.
        if (auto presets = read_companion_catalogue_in_process(host, *host.companion)) {
            apply_preset_catalogue(host, std::move(*presets));
        }
    }
}

std::expected<std::vector<vst3host::PluginPresetInfo>, vst3host::Vst3HostError> read_companion_catalogue_in_process(
    TrackFxHost& host, const vst3host::ClassRecord& record) {
    // This processor exists only for the read and is dropped on return.
    auto processor = create_companion_processor(host, record);
    if (!processor) return std::unexpected(std::move(processor.error()));
    vst3host::PluginObjects& plugin = *processor->plugin;
    return vst3host::read_program_lists(plugin.component(), plugin.controller(), vst3host::kInsertProgramLimit);
}

std::expected<vst3host::HostedProcessor, vst3host::Vst3HostError> create_companion_processor(
    TrackFxHost& host, const vst3host::ClassRecord& record) {
    auto module = vst3host::get_or_load_module(*host.modules, record.module_path);
    if (!module) return std::unexpected(std::move(module.error()));
    return vst3host::create_hosted_processor((*module)->shared_module(), record, kCompanionHostName,
                                             kCompanionSampleRate, kCompanionBlockFrames);
}

}  // namespace engine
