/*
 * Exercises how a host finds its companion plug-in. Creating the host or calling rescan_companion
 * starts a discovery worker, finish_discovery waits for the outcome and installs it, and only then
 * do the tests read companion, presets and discovery_status. The folders given to the host, the
 * system-folder flag and a redirected HOME decide which bundles can be found. Some tests swap
 * discovery_job for a lambda, which has to happen before the rescan that is meant to run it, to
 * make the worker throw, block or wait for cancellation.
 */
#include "build_paths.hpp"
#include "engine/plugins/companion_discovery.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <stdexcept>

#include <signal.h>

#include "fixtures/scoped_variable.hpp"
#include "platform/threads.hpp"
#include "plugin_host_fixture.hpp"

namespace engine_test {
namespace {

using engine::TrackFxHost;

TEST(CompanionDiscovery, TheFirstPollAfterTheWorkerInstallsTheCompanionAndItsPresets) {
    TempFolder home;
    // HOME points at an empty folder, so a companion installed for the user running the tests
    // cannot be picked up.
    ScopedVariable home_variable("HOME", home.path().c_str());
    ProgramFolder program(sorvint_bundle());
    // Atomic because the redraw callback runs on the worker while this thread reads the count. It
    // is declared before the host, so it outlives the callback that refers to it.
    std::atomic<int> redraws{0};
    const engine::EditingSession session = two_track_session();
    TrackFxHost host = engine::new_track_fx_host(false, program.program(), [&] { ++redraws; });
    EXPECT_TRUE(engine::is_plugin_scan_running(host)) << "running from the rescan on";
    // Holds however far the worker has got, because its outcome becomes visible only through the
    // poll below.
    EXPECT_FALSE(engine::list_track_inserts(host).companion_available);

    EXPECT_FALSE(finish_discovery(host, project_of(session))) << "no saved slots, no inserts";
    EXPECT_FALSE(engine::is_plugin_scan_running(host));
    ASSERT_TRUE(host.companion.has_value());
    EXPECT_EQ(engine::companion_product_of(*host.companion), "sorvint");
    EXPECT_EQ(host.companion->name, "Sorvint");
    // The streamed dereference is evaluated only when the expectation fails, and then the optional
    // does hold a value.
    EXPECT_FALSE(host.discovery_status.has_value()) << *host.discovery_status;
    const engine::TrackInsertsView view = engine::list_track_inserts(host);
    EXPECT_TRUE(view.companion_available);
    EXPECT_FALSE(view.discovery_running);
    // Fatal, because front() on an empty list below would be undefined.
    ASSERT_FALSE(view.presets.empty()) << "the companion's factory presets";
    EXPECT_EQ(view.presets.front().index, 0u);
    EXPECT_GE(redraws.load(), 1) << "the worker asks for a frame when it is done";
}

TEST(CompanionDiscovery, TheBundleBesideTheApplicationWinsOverASystemCopy) {
    TempFolder home;
    ScopedVariable home_variable("HOME", home.path().c_str());
    // Both places now hold a companion and the flag passed below is true, so the order of the
    // search decides which one is installed.
    install_in_home(home.path(), sorvint_bundle(), "Sorvint");
    ProgramFolder program(companion_fixture("CompanionFixture"));
    const engine::EditingSession session = two_track_session();
    TrackFxHost host = engine::new_track_fx_host(true, program.program(), {});
    finish_discovery(host, project_of(session));
    ASSERT_TRUE(host.companion.has_value());
    // canonical resolves symbolic links, so a bundle reached through a link compares equal to the
    // place it was built in.
    EXPECT_EQ(fs::canonical(host.companion->bundle_path), fs::canonical(companion_fixture("CompanionFixture")));
    // Fatal, so that index 2 below is known to exist.
    ASSERT_EQ(host.presets.size(), 5u) << "the fixture's five programs";
    EXPECT_EQ(host.presets[2].name, "Preset 2");
}

TEST(CompanionDiscovery, SystemFoldersAreReadOnlyWithTheFlag) {
    TempFolder home;
    ScopedVariable home_variable("HOME", home.path().c_str());
    install_in_home(home.path(), sorvint_bundle(), "Sorvint");
    ProgramFolder program;  // nothing beside it
    const engine::EditingSession session = two_track_session();

    // The two hosts share the same HOME and program folder. Only the flag differs, so it alone
    // explains the different results.
    TrackFxHost without = engine::new_track_fx_host(false, program.program(), {});
    finish_discovery(without, project_of(session));
    EXPECT_FALSE(without.companion.has_value()) << "~/.vst3 was searched";
    // Finding nothing is an ordinary result and leaves no status text.
    EXPECT_FALSE(without.discovery_status.has_value());

    TrackFxHost with = engine::new_track_fx_host(true, program.program(), {});
    finish_discovery(with, project_of(session));
    ASSERT_TRUE(with.companion.has_value());
    EXPECT_EQ(fs::canonical(with.companion->bundle_path), fs::canonical(sorvint_bundle()));
}

TEST(CompanionDiscovery, AClassOfAnotherProductIsSkippedSilently) {
    TempFolder home;
    ScopedVariable home_variable("HOME", home.path().c_str());
    // A bundle named like the companion whose identity names another product.
    ProgramFolder program(fs::path(build_paths::kCompanionFixtureBundleDir).parent_path() / "bundles" / "FixtureGain.vst3");
    const engine::EditingSession session = two_track_session();
    TrackFxHost host = engine::new_track_fx_host(false, program.program(), {});
    finish_discovery(host, project_of(session));
    EXPECT_FALSE(host.companion.has_value());
    // Another product's class is passed over without a status, unlike a class whose probe fails,
    // which leaves its module path there.
    EXPECT_FALSE(host.discovery_status.has_value()) << *host.discovery_status;
    EXPECT_TRUE(host.presets.empty());
}

TEST(CompanionDiscovery, AFailingPresetProbeNamesTheModuleAndTheNextClassIsTried) {
    TempFolder home;
    ScopedVariable home_variable("HOME", home.path().c_str());
    // The good copy in HOME is the next candidate after the crashing one beside the program. It is
    // reachable only because the host below is created with the flag set.
    install_in_home(home.path(), sorvint_bundle(), "Sorvint");
    ProgramFolder program(companion_fixture("CompanionCrashes"));
    const engine::EditingSession session = two_track_session();
    TrackFxHost host = engine::new_track_fx_host(true, program.program(), {});
    finish_discovery(host, project_of(session));
    ASSERT_TRUE(host.companion.has_value());
    EXPECT_EQ(fs::canonical(host.companion->bundle_path), fs::canonical(sorvint_bundle()));
    // The failure stays on record even though a later class was installed.
    ASSERT_TRUE(host.discovery_status.has_value());
    // "<module path>: <message>" of the class whose preset probe crashed.
    const std::string& status = *host.discovery_status;
    // A leading slash shows that the status starts with the absolute module path, not with a bare
    // file name.
    EXPECT_EQ(status.front(), '/') << status;
    EXPECT_NE(status.find("/Contents/x86_64-linux/CompanionCrashes.so: "), std::string::npos) << status;
    EXPECT_FALSE(host.presets.empty());
}

TEST(CompanionDiscovery, AWorkerThatThrowsIsReportedAsStopped) {
    // HOME can stay as it is here, since a false flag keeps the folders under it out of the
    // search.
    ProgramFolder program(companion_fixture("CompanionFixture"));
    const engine::EditingSession session = two_track_session();
    TrackFxHost host = engine::new_track_fx_host(false, program.program(), {});
    finish_discovery(host, project_of(session));
    // A companion has to be present first; otherwise its absence at the end would prove nothing
    // about the failed rescan.
    ASSERT_TRUE(host.companion.has_value());

    host.discovery_job = [](bool, const engine::CompanionProbeOptions&,
                            const concurrency::CancelToken&) -> engine::DiscoveryOutcome {
        // Thrown on the worker thread. The text does not reach the user: the status checked below
        // is a fixed sentence without it.
        throw std::runtime_error("worker fails");
    };
    engine::rescan_companion(host);
    finish_discovery(host, project_of(session));
    EXPECT_EQ(host.discovery_status, std::optional<std::string>("The Sorvint discovery worker stopped."));
    EXPECT_FALSE(host.companion.has_value()) << "the companion becomes unavailable";
}

TEST(CompanionDiscovery, ASecondRescanWhileOneRunsDoesNothing) {
    ProgramFolder program(companion_fixture("CompanionFixture"));
    const engine::EditingSession session = two_track_session();
    // Counts only the runs of the lambda below. The discovery that prepares the host uses the job
    // the host came with.
    std::atomic<int> runs{0};
    TrackFxHost host = engine::new_track_fx_host(false, program.program(), {});
    finish_discovery(host, project_of(session));

    std::atomic<bool> release{false};
    std::string thread_name;
    // The job spins until release is set, which keeps the worker running for as long as the second
    // rescan needs to find it busy.
    host.discovery_job = [&](bool, const engine::CompanionProbeOptions&, const concurrency::CancelToken&) {
        thread_name = platform::current_thread_name().value_or("");
        ++runs;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return engine::DiscoveryOutcome{};
    };
    engine::rescan_companion(host);
    ASSERT_TRUE(engine::is_plugin_scan_running(host));
    // A marker the second rescan must leave in place, which shows that the call returned without
    // starting over.
    host.discovery_status = "kept";
    engine::rescan_companion(host);
    EXPECT_EQ(host.discovery_status, std::optional<std::string>("kept")) << "a running worker is left alone";
    release = true;
    finish_discovery(host, project_of(session));
    EXPECT_EQ(runs.load(), 1);
    // The full name has 17 characters. Linux keeps 15 and a terminating zero, so the final "an" is
    // cut off.
    EXPECT_EQ(thread_name, "melvane-vst3-sc") << "\"melvane-vst3-scan\" in the 15 bytes the OS keeps";
}

// There is no finish_discovery call here: without a program path the outcome is already installed
// when new_track_fx_host returns. The system flag is false, so the companion has to lie beside the
// test executable itself.
TEST(CompanionDiscovery, WithoutAnApplicationPathDiscoveryRunsInProcessBesideTheRunningProgram) {
    const engine::EditingSession session = two_track_session();
    TrackFxHost host = engine::new_track_fx_host(false, std::nullopt, {});
    EXPECT_FALSE(engine::is_plugin_scan_running(host)) << "done before the constructor returns";
    ASSERT_TRUE(host.companion.has_value()) << host.discovery_status.value_or("");
    EXPECT_EQ(host.companion->name, "Sorvint");
    EXPECT_FALSE(host.presets.empty());
}

TEST(CompanionDiscovery, ShutdownDropsARunningWorkerAtOnce) {
    ProgramFolder program(companion_fixture("CompanionFixture"));
    const engine::EditingSession session = two_track_session();
    TrackFxHost host = engine::new_track_fx_host(false, program.program(), {});
    finish_discovery(host, project_of(session));
    std::atomic<bool> saw_cancel{false};
    // This job can end only through its cancel token, so a shutdown that joined without cancelling
    // first would hang here.
    host.discovery_job = [&](bool, const engine::CompanionProbeOptions&, const concurrency::CancelToken& cancel) {
        while (!cancel.is_cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        saw_cancel = true;
        return engine::DiscoveryOutcome{};
    };
    engine::rescan_companion(host);
    engine::shutdown_track_fx_host(host);
    EXPECT_FALSE(engine::is_plugin_scan_running(host));
    // Read straight after the shutdown with no further waiting, so it is true only if the shutdown
    // waited for the job to end.
    EXPECT_TRUE(saw_cancel.load()) << "the worker has stopped and been joined";
}

TEST(CompanionDiscovery, ShutdownWhileAProbeChildRunsKillsAndReapsIt) {
    // A probe program that never answers: it writes its pid and sleeps.
    TempFolder folder;
    const fs::path pid_file = folder.path() / "probe.pid";
    const fs::path program = folder.path() / "melvane";
    // exec replaces the shell with sleep under the same process id, so the id in the file is that
    // of the process to be killed. The temporary stream closes at the end of the statement, which
    // matters because Linux refuses to execute a file still open for writing.
    std::ofstream(program) << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nexec sleep 60\n";
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directories(folder.path() / "plugins");
    // The worker needs a candidate bundle before it starts a probe, so one is linked into the
    // plugins folder beside the script.
    fs::create_directory_symlink(companion_fixture("CompanionFixture"), folder.path() / "plugins" / "Sorvint.vst3");

    TrackFxHost host = engine::new_track_fx_host(false, program, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t pid = 0;
    while (pid == 0 && std::chrono::steady_clock::now() < deadline) {
        // A file that is missing or still empty leaves pid at 0, and the loop tries again until
        // the deadline.
        std::ifstream(pid_file) >> pid;
        if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(pid, 0) << "the probe child never started";
    const auto begun = std::chrono::steady_clock::now();
    engine::shutdown_track_fx_host(host);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5)) << "not the 8-second probe wait";
    // Signal 0 delivers nothing and only checks that the process exists. A killed child that
    // nobody waited for would still be found, so failure with ESRCH proves that it was reaped as
    // well.
    EXPECT_EQ(::kill(pid, 0), -1) << "the probe child is neither running nor left a zombie";
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace engine_test
