#include <gtest/gtest.h>

#include "engine/plugins/track_insert_ops.hpp"
#include "plugin_host_fixture.hpp"
#include "vst3host/base64.hpp"

namespace engine_test {
namespace {

// The encoder takes unsigned bytes, and the explicit size lets zero bytes through, which the
// program states contain.
std::string base64_of(std::string_view bytes) {
    return vst3host::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The fixture's program i as state: "PR" and i in two little-endian bytes.
std::string program_state(std::uint8_t i) { return base64_of(std::string("PR") + char(i) + '\0'); }

// The fields are filled by position, so the order has to follow VocalPluginSlot. The rows differ
// only in preset name, user flag and state.
engine::VocalPluginSlot slot_of(std::optional<std::string> preset, bool is_user, std::optional<std::string> state) {
    return engine::VocalPluginSlot{"sorvint",         std::nullopt, "Fixture Gain",  false,
                                   std::move(preset), is_user,      std::move(state)};
}

struct Case {
    const char* name;
    engine::VocalPluginSlot slot;
    // Empty means that the load had nothing to report, not that it failed; a failure is the error
    // of the load itself.
    std::optional<std::string> notice;
    std::optional<std::string> current_preset;
    bool preset_is_user;
    std::optional<std::string> state;  // the plug-in's state after the load, Base64
};

// A usable state wins over the factory preset's own data while the preset name is kept. A refused
// state or a missing preset falls back to program 0 with a notice, and a missing user preset
// discards even a valid state. Text that is not Base64 counts as no state, so the preset is
// applied without a notice.
TEST(SavedSlot, LoadsHonourTheSlotOrSayWhatWasNot) {
    const engine::EditingSession session = two_track_session();
    engine::TrackFxHost host = host_with_companion(companion_fixture("CompanionFixture"), project_of(session));
    const engine::TrackId track = track_at(session, 0);
    ASSERT_TRUE(engine::load_companion_into_track(host, track, std::nullopt).has_value());
    // Taken from a load without a slot, this is what the last row expects again after the rows
    // before it have changed presets and states on the same track.
    const std::optional<std::string> initial = engine::build_plugin_slot(host, track)->state_b64;
    ASSERT_TRUE(initial.has_value()) << "the plug-in starts with a state of its own";
    const Case cases[] = {
        {"user preset matching only in letter case", slot_of("preset 1", true, std::nullopt), std::nullopt, "Preset 1",
         true, program_state(1)},
        {"state the plug-in refuses", slot_of("Preset 3", false, base64_of("Xrefused")),
         std::string("Saved Sorvint state was invalid \u2014 loaded default."), "Preset 0", false, program_state(0)},
        {"state and a factory preset name", slot_of("Preset 3", false, base64_of("saved")), std::nullopt, "Preset 3",
         false, base64_of("saved")},
        {"missing user preset", slot_of("Gone", true, base64_of("saved")),
         "Custom Sorvint preset \u201CGone\u201D unavailable \u2014 loaded default.", "Preset 0", false,
         program_state(0)},
        {"missing factory preset", slot_of("Gone", false, std::nullopt),
         "Sorvint preset \u201CGone\u201D unavailable \u2014 loaded default.", "Preset 0", false, program_state(0)},
        {"invalid Base64 is ignored", slot_of("Preset 2", false, "not base64!"), std::nullopt, "Preset 2", false,
         program_state(2)},
        {"no slot fields: nothing selected", slot_of(std::nullopt, false, std::nullopt), std::nullopt, "Preset 0",
         false, initial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = engine::load_companion_into_track(host, track, c.slot);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_EQ(*loaded, c.notice);
        const auto slot = engine::build_plugin_slot(host, track);
        ASSERT_TRUE(slot.has_value());
        EXPECT_EQ(slot->preset_name, c.current_preset);
        EXPECT_EQ(slot->preset_is_user, c.preset_is_user);
        EXPECT_EQ(slot->state_b64, c.state);
        // The notice is handed to the caller of the load; it must not stay behind as the track's
        // note.
        EXPECT_FALSE(engine::list_track_inserts(host).inserts.at(track).note.has_value());
    }
}

TEST(SavedSlot, ADetachedTrackIsNotAttachedAgainAndThePollSaysWhenInsertsWereAdded) {
    engine::EditingSession session = two_track_session();
    const engine::TrackId lead = track_at(session, 0);
    const engine::TrackId doubled = track_at(session, 1);
    ProgramFolder program(companion_fixture("CompanionFixture"));
    engine::TrackFxHost host = engine::new_track_fx_host(false, program.program(), {});
    // Discovery attaches inserts for slots saved in the project, and neither track has one at this
    // point, so the poll reports nothing added.
    EXPECT_FALSE(finish_discovery(host, project_of(session))) << "no saved slots yet";

    engine::EditBatch batch;
    batch.expected_revision = session.revision;
    for (engine::TrackId track : {lead, doubled}) {
        batch.edits.emplace_back(engine::edit::SetTrackVocalPlugin{slot_of("Preset 2", false, std::nullopt), track});
    }
    ASSERT_TRUE(engine::apply_edit_batch(session, std::move(batch)).has_value());
    // The lead has a slot but no insert yet. Removing still marks the track as detached, and that
    // mark makes the next discovery pass over it.
    engine::remove_track_insert(host, lead);  // the user detached the lead

    engine::rescan_companion(host);
    EXPECT_TRUE(finish_discovery(host, project_of(session))) << "the double got its insert";
    EXPECT_FALSE(engine::clone_track_insert(*host.registry, lead).has_value()) << "detached stays detached";
    EXPECT_TRUE(engine::clone_track_insert(*host.registry, doubled).has_value());

    engine::rescan_companion(host);
    EXPECT_FALSE(finish_discovery(host, project_of(session))) << "nothing new to attach";

    ASSERT_TRUE(engine::load_companion_into_track(host, lead, std::nullopt).has_value());
    EXPECT_FALSE(host.detached.contains(lead)) << "a load clears the mark";

    // Detaches the lead once more, so that the reset has a mark to forget.
    engine::remove_track_insert(host, lead);
    engine::reset_track_inserts(host, project_of(session));
    EXPECT_TRUE(host.detached.empty()) << "a project switch forgets the marks";
    EXPECT_EQ(engine::list_track_inserts(host).inserts.size(), 2u) << "both saved slots attached again";
}

TEST(SavedSlot, AttachingWithoutCompanionLeavesTheTextAsTheTracksNote) {
    const engine::EditingSession session = two_track_session();
    engine::TrackFxHost host = host_with_companion(companion_fixture("CompanionFixture"), project_of(session));
    // An empty outcome takes the companion away again, as when discovery finds none.
    engine::apply_discovery_outcome(host, {});
    const engine::TrackId track = track_at(session, 0);
    auto loaded = engine::load_companion_into_track(host, track, std::nullopt);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "Sorvint could not be loaded from the Melvane installation.");
    EXPECT_EQ(host.notes.at(track), engine::kCompanionUnavailableText);
}

}  // namespace
}  // namespace engine_test
