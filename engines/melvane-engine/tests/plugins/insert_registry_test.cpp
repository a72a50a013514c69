/*
 * Checks the registry that maps tracks to their plug-in inserts, and the editors opened on them.
 * Inserts are loaded through the host, and the snapshot from list_track_inserts, the state poll
 * and the editor handles are then compared with what was done. Editors work asynchronously, so
 * tests that send input or wait for a frame poll up to a deadline. Two tests poison the registry
 * to see that reads come back empty and loads fail with a message.
 */
#include <gtest/gtest.h>

#include <future>

#include "engine/model/project_lookup.hpp"
#include "engine/plugins/embedded_editor_bridge.hpp"
#include "engine/plugins/track_fx_command.hpp"
#include "engine/plugins/track_fx_host.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "plugin_host_fixture.hpp"

namespace engine_test {
namespace {

// Gives each test a fresh two-track session and a host that already has the fixture companion, but
// no insert loaded. Members are initialised in declaration order, so session must stay first: the
// track ids and the host are made from it.
class InsertRegistry : public ::testing::Test {
protected:
    engine::EditingSession session = two_track_session();
    engine::TrackId lead = track_at(session, 0);
    engine::TrackId doubled = track_at(session, 1);
    engine::TrackFxHost host = host_with_companion(companion_fixture("CompanionFixture"), project_of(session));

    // Opens the editor and unwraps both layers of the result: the outer one is an error, the inner
    // one is empty when the editor does not embed. Either case gives a null handle. The checks are
    // non-fatal because gtest's ASSERT macros cannot be used in a function that returns a value,
    // so callers that need the handle assert it themselves.
    engine::EmbeddedEditorHandle open_embedded(engine::TrackId track) {
        auto opened = engine::open_insert_editor(host, track, "Lead", 1.0f);
        EXPECT_TRUE(opened.has_value());
        EXPECT_TRUE(opened.has_value() && opened->has_value()) << "the fixture's editor embeds";
        return opened && *opened ? **opened : nullptr;
    }
};

TEST_F(InsertRegistry, APoisonedSnapshotHasNoInsertsButKeepsPresetsAndFlags) {
    ASSERT_TRUE(engine::load_companion_into_track(host, lead, std::nullopt).has_value());
    host.discovery_status = "status";
    // Only the registry is poisoned. Presets, status and the companion are kept in the host
    // itself, so the snapshot can still report them.
    poison(*host.registry);
    const engine::TrackInsertsView view = engine::list_track_inserts(host);
    EXPECT_TRUE(view.inserts.empty());
    EXPECT_EQ(view.presets.size(), 5u);
    EXPECT_EQ(view.discovery_status, std::optional<std::string>("status"));
    EXPECT_TRUE(view.companion_available);
    EXPECT_FALSE(view.discovery_running);
    // Readers treat a poisoned registry as one without inserts: the track counts as not enabled
    // and there is nothing to clone.
    EXPECT_FALSE(engine::is_track_insert_enabled(*host.registry, lead));
    EXPECT_FALSE(engine::clone_track_insert(*host.registry, lead).has_value());
}

TEST_F(InsertRegistry, TheSnapshotListsEachInsertWithItsFlags) {
    ASSERT_TRUE(engine::load_companion_into_track(host, lead, std::nullopt).has_value());
    ASSERT_TRUE(engine::load_companion_into_track(host, doubled, std::nullopt).has_value());
    engine::set_insert_bypass(host, doubled, true);
    engine::set_insert_bypass(host, engine::new_track_id(), true);  // no entry: nothing
    open_embedded(lead);
    const engine::TrackInsertsView view = engine::list_track_inserts(host);
    ASSERT_EQ(view.inserts.size(), 2u);
    const engine::TrackInsertView& row = view.inserts.at(lead);
    EXPECT_TRUE(row.attached && row.loaded);
    EXPECT_TRUE(row.editor_open);
    EXPECT_FALSE(row.bypassed);
    // Loading without naming a preset still reports one, the first of the fixture's programs.
    EXPECT_EQ(row.current_preset, std::optional<std::string>("Preset 0"));
    EXPECT_EQ(row.plugin_name, host.companion->name);
    EXPECT_TRUE(view.inserts.at(doubled).bypassed);
    EXPECT_FALSE(view.inserts.at(doubled).editor_open);
    EXPECT_TRUE(engine::is_track_insert_enabled(*host.registry, lead));
    // Enabled means present and not bypassed; this insert is loaded but bypassed, so it does not
    // count.
    EXPECT_FALSE(engine::is_track_insert_enabled(*host.registry, doubled));

    // Clearing drops the inserts but not the discovery result, so the companion can be loaded
    // again without a rescan.
    engine::clear_track_inserts(host);
    const engine::TrackInsertsView cleared = engine::list_track_inserts(host);
    EXPECT_TRUE(cleared.inserts.empty());
    EXPECT_TRUE(cleared.companion_available);
    EXPECT_EQ(cleared.presets.size(), 5u);
}

TEST_F(InsertRegistry, ChangedStatesAreReportedOnceAfterTheEditorChangedThem) {
    ASSERT_TRUE(engine::select_track_preset(host, lead, 2).has_value());
    const engine::EmbeddedEditorHandle editor = open_embedded(lead);
    ASSERT_TRUE(editor);
    // Opening an editor must not itself count as a change, or the project would look edited
    // without any user action.
    EXPECT_TRUE(engine::collect_changed_insert_states(host).empty()) << "a freshly opened editor";

    FrameSurfaceInputEvent key{};
    key.kind = VST3_SURFACE_KEY_PRESSED;
    key.code = 'a';
    engine::send_embedded_input(editor, key);
    std::vector<engine::TrackId> changed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The key press is handled asynchronously, so the poll repeats for up to five seconds. It
    // stops at the first non-empty answer, because reporting a change also uses it up.
    while (changed.empty() && std::chrono::steady_clock::now() < deadline) {
        std::uint64_t serial = 0;
        (void)engine::take_embedded_frame(editor, serial);
        changed = engine::collect_changed_insert_states(host);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(changed, std::vector<engine::TrackId>{lead});
    EXPECT_TRUE(engine::collect_changed_insert_states(host).empty()) << "again only after the next change";
}

// The preset's name stays, marked modified once the plug-in's state left the
// one the preset gave; choosing a preset again clears the mark.
TEST_F(InsertRegistry, AStateChangedAfterThePresetMarksItModified) {
    ASSERT_TRUE(engine::select_track_preset(host, lead, 2).has_value());
    const engine::EmbeddedEditorHandle editor = open_embedded(lead);
    ASSERT_TRUE(editor);
    (void)engine::collect_changed_insert_states(host);
    // Takes a new snapshot on every call, since a view fetched earlier would not show later
    // changes.
    const auto modified = [&] { return engine::list_track_inserts(host).inserts.at(lead).preset_modified; };
    EXPECT_FALSE(modified()) << "the preset as chosen";

    FrameSurfaceInputEvent key{};
    key.kind = VST3_SURFACE_KEY_PRESSED;
    key.code = 'a';
    engine::send_embedded_input(editor, key);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is itself the poll that notices the change, so the loop ends on the pass that
    // reports it.
    while (engine::collect_changed_insert_states(host).empty() && std::chrono::steady_clock::now() < deadline) {
        std::uint64_t serial = 0;
        (void)engine::take_embedded_frame(editor, serial);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(modified());
    EXPECT_EQ(engine::list_track_inserts(host).inserts.at(lead).current_preset, std::optional<std::string>("Preset 2"));

    // A different preset from before, so the cleared mark belongs to the new choice and not to a
    // return to the old state.
    ASSERT_TRUE(engine::select_track_preset(host, lead, 1).has_value());
    (void)engine::collect_changed_insert_states(host);
    EXPECT_FALSE(modified()) << "a preset chosen again";
}

TEST_F(InsertRegistry, TheStatePollSkipsABusyInsertWithoutWaiting) {
    ASSERT_TRUE(engine::select_track_preset(host, lead, 2).has_value());
    ASSERT_TRUE(open_embedded(lead));
    host.last_states.clear();  // the next poll would report the track
    // The clone shares its processor with the insert in the registry, so locking it below makes
    // the registered insert busy.
    auto cloned = engine::clone_track_insert(*host.registry, lead);
    ASSERT_TRUE(cloned.has_value());

    std::promise<void> held;
    std::promise<void> release;
    // Stands in for a render in progress: it takes the processor's lock, signals held, and keeps
    // the lock until release is set.
    std::thread render([&] {
        auto guard = cloned->insert.processor->lock();
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // Runs on another thread so that a poll that does wait for the lock shows up as a timeout
    // instead of hanging the test.
    auto poll = std::async(std::launch::async, [&] { return engine::collect_changed_insert_states(host); });
    const bool returned = poll.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Release and join come before the assertion, because leaving the test with a joinable thread
    // would terminate the program.
    release.set_value();
    render.join();
    ASSERT_TRUE(returned) << "the poll waited for the render's lock";
    EXPECT_TRUE(poll.get().empty()) << "the busy insert is left for a later frame";
    // Skipping the busy insert did not record its state, so the change is still reported once the
    // lock is free.
    EXPECT_EQ(engine::collect_changed_insert_states(host), std::vector<engine::TrackId>{lead});
}

TEST_F(InsertRegistry, AClosedEditorIsPrunedAndAKeptHandleAnswersNotAttached) {
    ASSERT_TRUE(engine::load_companion_into_track(host, lead, std::nullopt).has_value());
    engine::EmbeddedEditorHandle kept = open_embedded(lead);
    ASSERT_TRUE(kept);
    const auto second = engine::open_insert_editor(host, lead, "Lead", 1.0f);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, kept) << "an open editor is returned, not duplicated";
    EXPECT_EQ(engine::list_open_editor_tracks(host).size(), 1u);

    std::uint64_t serial = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A frame has to arrive while the editor is open, otherwise the missing frame after closing
    // would prove nothing. serial leaves 0 when the first one is taken.
    while (!engine::take_embedded_frame(kept, serial) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(serial, 0u) << "the editor drew its first frame";

    // Closes the attachment directly and not through the host, so the host's map still holds an
    // entry for it.
    vst3host::close_embedded_editor(*kept);  // the user closed it
    // The snapshot asks the editor itself, so it is already right before the stale entry is
    // pruned.
    EXPECT_FALSE(engine::list_track_inserts(host).inserts.at(lead).editor_open);
    // True means that at least one entry was removed. The second call finds nothing left and
    // returns false.
    EXPECT_TRUE(engine::prune_closed_insert_editors(host));
    EXPECT_FALSE(engine::prune_closed_insert_editors(host));
    EXPECT_TRUE(host.editors.empty());

    EXPECT_FALSE(engine::is_embedded_editor_attached(kept));
    EXPECT_FALSE(engine::take_embedded_frame(kept, serial).has_value());
    FrameSurfaceInputEvent key{};
    key.kind = VST3_SURFACE_KEY_PRESSED;
    key.code = 3;
    // A handle may outlive its editor. Input, resize and focus then have no effect, and the cursor
    // state reads 0.
    engine::send_embedded_input(kept, key);
    engine::resize_embedded_editor(kept, 800, 600, 2.0f);
    engine::focus_embedded_editor(kept, true);
    EXPECT_EQ(engine::embedded_cursor_state(kept), 0u);
}

TEST_F(InsertRegistry, HandlesAndTheMapKeepTheAttachmentAliveUntilAllAreDropped) {
    ASSERT_TRUE(engine::load_companion_into_track(host, lead, std::nullopt).has_value());
    engine::EmbeddedEditorHandle first = open_embedded(lead);
    ASSERT_TRUE(first);
    // Copies the handle out of a temporary list. The list is gone at the end of the statement and
    // does not add to the count below.
    engine::EmbeddedEditorHandle second = engine::list_open_editor_tracks(host).front().second;
    std::weak_ptr<vst3host::EmbeddedEditorAttachment> watch = first;
    // The weak pointer does not count itself, so 3 is the map's entry plus first and second.
    EXPECT_EQ(watch.use_count(), 3) << "the map and two handles";
    first.reset();
    EXPECT_TRUE(engine::is_embedded_editor_attached(second));
    engine::close_track_editor(host, lead);
    EXPECT_FALSE(watch.expired()) << "one handle is left";
    // Closing detaches the editor at once, even though the remaining handle keeps the object
    // alive.
    EXPECT_FALSE(engine::is_embedded_editor_attached(second));
    second.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(InsertRegistry, ALoadIntoAPoisonedRegistryFails) {
    poison(*host.registry);
    auto loaded = engine::load_companion_into_track(host, lead, std::nullopt);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "Vocal plugin registry lock poisoned.");
    // The failed load also leaves a note on the track, so the reason can be shown there.
    EXPECT_EQ(host.notes.at(lead), engine::kRegistryPoisonedText);
    const engine::TrackFxOutcome outcome =
        engine::run_track_fx_command(host, session, engine::track_fx::AddPluginFx{lead}, 1.0f);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(outcome.message, std::optional<std::string>("Vocal plugin registry lock poisoned."));
    // The command failed before it stored a slot, so the project does not claim a plug-in that was
    // never attached.
    EXPECT_FALSE(engine::find_track(project_of(session), lead)->vocal_plugin.has_value());
    auto selected = engine::select_track_preset(host, lead, 0);
    ASSERT_FALSE(selected.has_value());
    EXPECT_EQ(selected.error(), engine::kRegistryPoisonedText);
}

}  // namespace
}  // namespace engine_test
