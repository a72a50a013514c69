#pragma once
// What the plug-in host tests share: a program folder with the built melvane
// as probe program and a chosen bundle as its plugins/Sorvint.vst3, a session
// with two tracks, hosts whose discovery has finished, and a way to mark a
// lock poisoned the way a failing holder does.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "build_paths.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/plugins/companion_discovery.hpp"
#include "engine/plugins/track_fx_host.hpp"
#include "engine/session/editing_session.hpp"
#include "vst3host/discovery/bundle_scan.hpp"
#include "test_support/temp_folder.hpp"

namespace engine_test {

namespace fs = std::filesystem;

inline fs::path melvane_program() { return build_paths::kMelvaneProgram; }
inline fs::path sorvint_bundle() { return build_paths::kSorvintBundle; }
inline fs::path companion_fixture(std::string_view stem) {
    return fs::path(build_paths::kCompanionFixtureBundleDir) / (std::string(stem) + ".vst3");
}

using test_support::TempFolder;

// <folder>/melvane (a link to the built program) and, when given,
// <folder>/plugins/Sorvint.vst3 linking to `companion`.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::optional<fs::path>& companion = std::nullopt) {
        fs::create_symlink(melvane_program(), program());
        if (companion) {
            fs::create_directories(folder_.path() / "plugins");
            fs::create_directory_symlink(*companion, folder_.path() / "plugins" / "Sorvint.vst3");
        }
    }
    fs::path program() const { return folder_.path() / "melvane"; }

private:
    TempFolder folder_;
};

// Links `bundle` into <home>/.vst3 under `name`.
inline void install_in_home(const fs::path& home, const fs::path& bundle, std::string_view name) {
    fs::create_directories(home / ".vst3");
    fs::create_directory_symlink(bundle, home / ".vst3" / (std::string(name) + ".vst3"));
}

// Polls until the running discovery is applied; the last poll's answer.
inline bool finish_discovery(engine::TrackFxHost& host, const engine::Project& project) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool added = false;
    while (engine::is_plugin_scan_running(host) && std::chrono::steady_clock::now() < deadline) {
        added = engine::poll_companion_discovery(host, project);
        if (engine::is_plugin_scan_running(host)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(engine::is_plugin_scan_running(host)) << "discovery did not finish";
    return added;
}

// A host that found nothing (its probe program has no plugins folder), then
// given the class of `bundle` as its companion, the way discovery installs it.
inline engine::TrackFxHost host_with_companion(const fs::path& bundle, const engine::Project& project) {
    static const ProgramFolder empty_program;
    engine::TrackFxHost host = engine::new_track_fx_host(false, empty_program.program(), {});
    finish_discovery(host, project);
    auto classes = vst3host::inspect_bundle_in_process(bundle);
    EXPECT_TRUE(classes.has_value() && !classes->empty()) << bundle;
    if (classes && !classes->empty()) {
        engine::DiscoveryOutcome outcome;
        outcome.class_record = classes->front();
        engine::apply_discovery_outcome(host, std::move(outcome));
    }
    return host;
}

// A session of a project with the tracks "Lead" and "Double".
inline engine::EditingSession two_track_session() {
    auto project = engine::create_project("Inserts", 48000);
    EXPECT_TRUE(project.has_value());
    project->tracks.clear();
    project->tracks.push_back(engine::create_track("Lead"));
    project->tracks.push_back(engine::create_track("Double"));
    auto session = engine::new_project_session(std::move(*project));
    EXPECT_TRUE(session.has_value());
    return std::move(*session);
}

inline const engine::Project& project_of(const engine::EditingSession& session) { return *session.state->project; }
inline engine::TrackId track_at(const engine::EditingSession& session, std::size_t index) {
    return project_of(session).tracks.at(index).id;
}

// Marks `mutex` poisoned: a holder leaves it by an exception.
template <class Mutex>
void poison(Mutex& mutex) {
    try {
        auto guard = mutex.lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace engine_test
