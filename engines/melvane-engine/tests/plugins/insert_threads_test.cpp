// The registry shared by a render-like job thread and the UI thread: the job
// clones inserts and runs blocks through them under the processor's lock
// while the UI thread attaches, removes, polls and lists.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/plugins/insert_registries.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "plugin_host_fixture.hpp"
#include "vst3host/runtime/block_processing.hpp"

namespace engine_test {
namespace {

// The job thread never assumes that an insert is still there, because the UI thread may remove it
// between any two calls. The test passes when nothing deadlocks or crashes and at least one block
// was processed.
TEST(InsertRegistryThreads, AJobCloningAndProcessingWhileTheUiEditsTheRegistry) {
    const engine::EditingSession session = two_track_session();
    const engine::TrackId lead = track_at(session, 0);
    const engine::TrackId doubled = track_at(session, 1);
    engine::TrackFxHost host = host_with_companion(companion_fixture("CompanionFixture"), project_of(session));
    ASSERT_TRUE(engine::load_companion_into_track(host, lead, std::nullopt).has_value());
    // The job gets its own shared reference to the registry and never touches the host, which
    // stays with the UI thread.
    std::shared_ptr<engine::FxRegistry> registry = engine::clone_fx_registry(host);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread job([&] {
        std::vector<float> left(256, 0.25f);
        std::vector<float> right(256, -0.25f);
        while (!stop.load()) {
            for (engine::TrackId track : {lead, doubled}) {
                if (!engine::is_track_insert_enabled(*registry, track)) continue;
                // The insert can vanish after the check above, so an empty clone is expected here
                // and simply skipped.
                auto cloned = engine::clone_track_insert(*registry, track);
                if (!cloned) continue;
                // The clone keeps the plug-in alive even if the UI removes it now, and the lock
                // keeps other users out during the block.
                auto processor = vst3host::lock_insert_processor(cloned->insert);
                if (!processor) continue;
                if (vst3host::process_stereo_block(**processor, left, right, {}, {}, {})) ++blocks;
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Even rounds use doubled and odd rounds lead, and every third round sets bypass: round 3,
        // for example, bypasses lead. Each round ends with a removal, so the registry keeps
        // changing between empty and filled.
        const engine::TrackId track = round % 2 == 0 ? doubled : lead;
        (void)engine::load_companion_into_track(host, track, std::nullopt);
        (void)engine::collect_changed_insert_states(host);
        (void)engine::list_track_inserts(host);
        engine::set_insert_bypass(host, track, round % 3 == 0);
        (void)engine::build_plugin_slot(host, track);
        engine::remove_track_insert(host, track);
    }
    // The rounds leave no insert behind, so one is loaded again to be sure that the job finds
    // something to process before the deadline.
    ASSERT_TRUE(engine::load_companion_into_track(host, lead, std::nullopt).has_value());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (blocks.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    stop = true;
    job.join();
    EXPECT_GT(blocks.load(), 0);
}

// Two threads use the plug-in in different ways, one through the live playback registry and one
// through a captured copy, while this thread opens and closes the editor and changes presets.
TEST(InsertRegistryThreads, ARenderAndAnExportWhileTheUiOpensTheEditorAndSelectsPresets) {
    const engine::EditingSession session = two_track_session();
    const engine::TrackId lead = track_at(session, 0);
    engine::TrackFxHost host = host_with_companion(companion_fixture("CompanionFixture"), project_of(session));
    ASSERT_TRUE(engine::load_companion_into_track(host, lead, std::nullopt).has_value());
    const std::shared_ptr<engine::InsertRegistry> playback = engine::playback_insert_registry(host);
    auto frozen = engine::capture_export_inserts(host, std::vector{lead});
    ASSERT_TRUE(frozen.has_value()) << frozen.error();

    pcm::AudioBuffer take;
    take.layout = pcm::ChannelLayout::stereo();
    take.sample_rate = 44100;
    // Interleaved stereo: 2 channels of 2048 frames make 4096 samples. Both threads read this
    // buffer, and it is not changed after they start.
    take.samples.assign(2 * 2048, 0.25f);
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0};
    std::atomic<int> exports{0};
    std::thread render([&] {
        while (!stop.load()) renders += playback->run_offline_insert_chain(lead, take).has_value();
    });
    std::thread exporting([&] {
        while (!stop.load()) {
            auto exported = (*frozen)->export_through_insert(lead, take);
            // Counts only when the call succeeded and also returned audio; a success with an empty
            // result adds nothing.
            exports += exported.has_value() && exported->has_value();
        }
    });
    // Ten rounds over round % 5 select each of the presets 0 to 4 twice.
    for (int round = 0; round < 10; ++round) {
        (void)engine::open_insert_editor(host, lead, "Lead", 1.0f);
        (void)engine::select_track_preset(host, lead, static_cast<std::uint64_t>(round % 5));
        (void)engine::collect_changed_insert_states(host);
        engine::close_insert_editor(host, lead);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for both counters, since the rounds above may finish before either thread has
    // completed a pass.
    while ((renders.load() == 0 || exports.load() == 0) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    stop = true;
    render.join();
    exporting.join();
    EXPECT_GT(renders.load(), 0);
    EXPECT_GT(exports.load(), 0);
}

}  // namespace
}  // namespace engine_test
