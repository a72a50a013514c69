/*
 * Follows one insert through a whole save and reopen. A preset chosen by command is stored as a
 * slot in the session, the session is written to disk, and a second host attaches the slot from
 * the reopened project. The slot built from the restored plug-in is then compared with the stored
 * one, including its state bytes.
 */
#include <gtest/gtest.h>

#include "engine/model/project_lookup.hpp"
#include "engine/plugins/track_fx_command.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "engine/session/session_file.hpp"
#include "fixtures/scoped_variable.hpp"
#include "plugin_host_fixture.hpp"

namespace engine_test {
namespace {

// Attach the companion, pick a preset, store the slot, save the bundle,
// reopen it in a new host: the same preset name and the same state bytes.
TEST(InsertRoundTrip, ASavedProjectGetsItsInsertBackWithPresetAndState) {
    TempFolder data;
    // Set before either host exists, so both run the plug-in against the same temporary data
    // folder and not the user's own.
    ScopedVariable data_home("SORVINT_DATA_HOME", data.path().c_str());
    ProgramFolder program(sorvint_bundle());
    engine::EditingSession session = two_track_session();
    const engine::TrackId track = track_at(session, 1);

    engine::TrackFxHost host = engine::new_track_fx_host(false, program.program(), {});
    finish_discovery(host, project_of(session));
    ASSERT_TRUE(host.companion.has_value()) << host.discovery_status.value_or("");
    // Index 3 is used below, so at least four presets are needed.
    ASSERT_GT(host.presets.size(), 3u);
    const std::string preset = host.presets[3].name;

    const engine::TrackFxOutcome selected =
        engine::run_track_fx_command(host, session, engine::track_fx::SelectPreset{3, track}, 1.0f);
    ASSERT_TRUE(selected.changed) << selected.message.value_or("");
    const std::optional<engine::VocalPluginSlot> slot = engine::find_track(project_of(session), track)->vocal_plugin;
    ASSERT_TRUE(slot && slot->state_b64);
    EXPECT_EQ(slot->preset_name, std::optional<std::string>(preset));

    TempFolder folder;
    auto saved = engine::save_session_project(session, folder.path() / "round-trip", false);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    // The first host is shut down before the project is reopened, so the state found later can
    // come only from the saved file.
    engine::shutdown_track_fx_host(host);

    auto reopened = engine::reopen_project_session(*saved);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
    EXPECT_EQ(engine::find_track(project_of(*reopened), track)->vocal_plugin, slot);
    engine::TrackFxHost again = engine::new_track_fx_host(false, program.program(), {});
    // True reports that an insert was attached from the project while the discovery result was
    // taken in.
    EXPECT_TRUE(finish_discovery(again, project_of(*reopened))) << "the saved slot attached";
    const engine::TrackInsertsView view = engine::list_track_inserts(again);
    ASSERT_TRUE(view.inserts.contains(track));
    EXPECT_EQ(view.inserts.at(track).current_preset, std::optional<std::string>(preset));
    EXPECT_FALSE(view.inserts.at(track).note.has_value());
    // Builds the slot from the running plug-in, not from the project, so equality shows that the
    // state was really loaded into it.
    const auto restored = engine::build_plugin_slot(again, track);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->state_b64, slot->state_b64) << "the same plug-in state bytes";
    EXPECT_EQ(*restored, *slot);
}

}  // namespace
}  // namespace engine_test
