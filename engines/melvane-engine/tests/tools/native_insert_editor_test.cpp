// A track insert whose plug-in offers only a native (X11) editor, under a
// virtual X server: the editor opens in a window of its own, is not polled
// for state changes and closes with its window.

#include <gtest/gtest.h>

#include "engine/plugins/track_fx_command.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "plugins/plugin_host_fixture.hpp"

namespace engine_test {
namespace {

TEST(NativeInsertEditor, OpensInItsOwnWindowAndIsNeitherListedNorPolled) {
    engine::EditingSession session = two_track_session();
    const engine::TrackId track = track_at(session, 0);
    engine::TrackFxHost host = host_with_companion(companion_fixture("CompanionX11"), project_of(session));

    const engine::TrackFxOutcome outcome =
        engine::run_track_fx_command(host, session, engine::track_fx::OpenRack{track}, 1.0f);
    EXPECT_EQ(outcome.message, std::nullopt);
    EXPECT_TRUE(outcome.changed) << "a new insert";
    const auto editor = engine::embedded_editor_of_track(host, track);
    ASSERT_TRUE(editor.has_value()) << "open";
    EXPECT_FALSE(editor->has_value()) << "native: no embedded handle";
    EXPECT_TRUE(engine::list_open_editor_tracks(host).empty());
    EXPECT_TRUE(engine::list_track_inserts(host).inserts.at(track).editor_open);
    host.last_states.clear();
    EXPECT_TRUE(engine::collect_changed_insert_states(host).empty()) << "native editors are not polled";

    const auto again = engine::open_insert_editor(host, track, "Lead", 1.0f);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->has_value());
    EXPECT_EQ(host.editors.size(), 1u) << "the open window is kept, not doubled";

    const auto& native = std::get<vst3host::NativeEditorHandle>(host.editors.at(track));
    const std::shared_ptr<std::atomic<bool>> window_open = native.window_open;
    engine::close_track_editor(host, track);
    EXPECT_FALSE(window_open->load()) << "the window thread has ended";
    EXPECT_FALSE(engine::embedded_editor_of_track(host, track).has_value());
    EXPECT_FALSE(engine::prune_closed_insert_editors(host));
}

}  // namespace
}  // namespace engine_test
