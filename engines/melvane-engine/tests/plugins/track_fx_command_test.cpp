/*
 * Runs track effect commands against a host and a session and checks both sides afterwards: the
 * insert, its editor and the detached marks in the host, and the stored slot and revision in the
 * project. The main test is a table in which each row builds its starting state on a fresh session
 * and host, issues one command and compares the outcome. The two sides can move apart, since an
 * insert may exist without a stored slot and a slot without an insert. The remaining tests follow
 * one slot through two commands and look up track names.
 */
#include "engine/plugins/track_fx_command.hpp"

#include <gtest/gtest.h>

#include "engine/model/project_lookup.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "plugin_host_fixture.hpp"

namespace engine_test {
namespace {

using engine::TrackFxCommand;
namespace fx = engine::track_fx;

enum class Before {
    NoCompanion,      // discovery found nothing
    Bare,             // the companion is known, the track has no insert
    BareWithSlot,     // ... and the project still holds a slot for it
    Inserted,         // the track has an insert, no slot stored
    InsertedAndOpen,  // ... with its editor open
};

struct Case {
    const char* name;
    Before before;
    // A function and not a finished command, because the track's id exists only once the row's
    // session has been made. Lambdas without captures convert to this pointer type.
    TrackFxCommand (*command)(engine::TrackId);
    // Says that something changed, which need not be the project: removing an insert that had no
    // stored slot gives true while the revision stays as it was.
    bool changed;
    std::optional<std::string> message;
    bool slot_in_project;
    bool editor_open;
};

// The address serves only to tell one instance from another. The lock is gone when the function
// returns, so the result must not be dereferenced. Null means that the track has no insert.
const vst3host::HostedProcessor* processor_of(engine::TrackFxHost& host, engine::TrackId track) {
    auto cloned = engine::clone_track_insert(*host.registry, track);
    return cloned ? &*cloned->insert.processor->lock() : nullptr;
}

TEST(TrackFxCommand, EachKindFromEachState) {
    const std::string refused = "state encoding error: unknown factory preset index 99";
    const Case cases[] = {
        {"add without companion", Before::NoCompanion,
         [](engine::TrackId t) -> TrackFxCommand { return fx::AddPluginFx{t}; }, false,
         std::string("Sorvint could not be loaded from the Melvane installation."), false, false},
        {"add to a bare track", Before::Bare, [](engine::TrackId t) -> TrackFxCommand { return fx::AddPluginFx{t}; },
         true, std::nullopt, true, true},
        {"add over an insert", Before::InsertedAndOpen,
         [](engine::TrackId t) -> TrackFxCommand { return fx::AddPluginFx{t}; }, true, std::nullopt, true, true},
        {"remove a bare track's slot", Before::BareWithSlot,
         [](engine::TrackId t) -> TrackFxCommand { return fx::Remove{t}; }, true, std::nullopt, false, false},
        {"remove an insert", Before::InsertedAndOpen, [](engine::TrackId t) -> TrackFxCommand { return fx::Remove{t}; },
         true, std::nullopt, false, false},
        {"bypass", Before::Inserted,
         [](engine::TrackId t) -> TrackFxCommand {
             // The starting state has no slot in the project, so finding one afterwards shows that
             // the bypass stored it.
             return fx::SetBypass{t, true};
         },
         true, std::nullopt, true, false},
        {"open editor without insert", Before::Bare,
         [](engine::TrackId t) -> TrackFxCommand { return fx::OpenEditor{t}; }, false,
         std::string("Attach Sorvint to this track first."), false, false},
        {"open editor", Before::Inserted, [](engine::TrackId t) -> TrackFxCommand { return fx::OpenEditor{t}; }, false,
         std::nullopt, false, true},
        {"open rack on a bare track", Before::Bare, [](engine::TrackId t) -> TrackFxCommand { return fx::OpenRack{t}; },
         true, std::nullopt, true, true},
        {"open rack on an insert", Before::Inserted,
         [](engine::TrackId t) -> TrackFxCommand { return fx::OpenRack{t}; }, false, std::nullopt, false, true},
        {"open rack without companion", Before::NoCompanion,
         [](engine::TrackId t) -> TrackFxCommand { return fx::OpenRack{t}; }, false,
         std::string("Sorvint could not be loaded from the Melvane installation."), false, false},
        {"close rack", Before::InsertedAndOpen, [](engine::TrackId t) -> TrackFxCommand { return fx::CloseRack{t}; },
         true, std::nullopt, true, false},
        {"select a preset", Before::Inserted,
         [](engine::TrackId t) -> TrackFxCommand {
             return fx::SelectPreset{2, t};
         },
         true, std::nullopt, true, false},
        {"select a preset on a bare track", Before::Bare,
         [](engine::TrackId t) -> TrackFxCommand {
             // Selecting on a bare track attaches the insert first. Unlike adding, it leaves the
             // editor closed.
             return fx::SelectPreset{2, t};
         },
         true, std::nullopt, true, false},
        {"select a refused index", Before::Inserted,
         [](engine::TrackId t) -> TrackFxCommand {
             // A refused index leaves the insert loaded and writes no slot, so a failed choice
             // never reaches the project.
             return fx::SelectPreset{99, t};
         },
         false, refused, false, false},
        {"refresh presets", Before::Inserted, [](engine::TrackId t) -> TrackFxCommand { return fx::RefreshPresets{t}; },
         false, std::nullopt, false, false},
        {"rescan", Before::Inserted, [](engine::TrackId) -> TrackFxCommand { return fx::Rescan{}; }, false,
         std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::EditingSession session = two_track_session();
        const engine::TrackId track = track_at(session, 0);
        engine::TrackFxHost host = host_with_companion(companion_fixture("CompanionFixture"), project_of(session));
        // The host is built with a companion in each row; this one takes it away again before the
        // command runs.
        if (c.before == Before::NoCompanion) engine::apply_discovery_outcome(host, {});
        // The slot goes in through an edit of the session alone. The host is not told, so the
        // track stays without an insert.
        if (c.before == Before::BareWithSlot) {
            engine::EditBatch batch;
            batch.expected_revision = session.revision;
            batch.edits.emplace_back(
                engine::edit::SetTrackVocalPlugin{engine::VocalPluginSlot{"sorvint", std::nullopt, "Fixture Gain",
                                                                          false, std::nullopt, false, std::nullopt},
                                                  track});
            ASSERT_TRUE(engine::apply_edit_batch(session, std::move(batch)).has_value());
        }
        // The open state needs both this step and the next, since an editor can only be opened on
        // a loaded insert.
        if (c.before == Before::Inserted || c.before == Before::InsertedAndOpen) {
            ASSERT_TRUE(engine::load_companion_into_track(host, track, std::nullopt).has_value());
        }
        if (c.before == Before::InsertedAndOpen) {
            ASSERT_TRUE(engine::open_insert_editor(host, track, "Lead", 1.0f).has_value());
        }
        // Both values are read after the setup, which may itself load an insert or raise the
        // revision, so the comparisons below see the command's effect alone.
        const vst3host::HostedProcessor* processor_before = processor_of(host, track);
        const std::uint64_t revision_before = session.revision;

        const engine::TrackFxOutcome outcome = engine::run_track_fx_command(host, session, c.command(track), 1.0f);

        EXPECT_EQ(outcome.changed, c.changed);
        EXPECT_EQ(outcome.message, c.message);
        // Looked up after the command, because an edit may have put a new project in the session.
        const engine::Track* stored = engine::find_track(project_of(session), track);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->vocal_plugin.has_value(), c.slot_in_project);
        // The row that starts with a slot is left out: it ends without one because the command
        // edited the project, so its revision does move.
        if (!c.slot_in_project && c.before != Before::BareWithSlot) {
            EXPECT_EQ(session.revision, revision_before) << "the project is unchanged";
        }
        EXPECT_EQ(engine::embedded_editor_of_track(host, track).has_value(), c.editor_open);
        // Calling the function again builds an equal command, which is used here just to ask for
        // its kind.
        if (c.before == Before::InsertedAndOpen && std::holds_alternative<fx::AddPluginFx>(c.command(track))) {
            EXPECT_NE(processor_of(host, track), processor_before) << "a fresh instance replaced the old one";
        }
        // Holds for the bare track too: the mark is set even where there was no insert to take
        // out.
        if (std::holds_alternative<fx::Remove>(c.command(track))) {
            EXPECT_TRUE(host.detached.contains(track));
            EXPECT_FALSE(engine::clone_track_insert(*host.registry, track).has_value());
        }
    }
}

// The first command finds a bare track and attaches the insert; the second stores the slot again.
// The preset name and state must survive that second write next to the new bypass flag.
TEST(TrackFxCommand, StoredSlotsFollowBypassAndPresetSelection) {
    engine::EditingSession session = two_track_session();
    const engine::TrackId track = track_at(session, 1);
    engine::TrackFxHost host = host_with_companion(companion_fixture("CompanionFixture"), project_of(session));
    ASSERT_TRUE(engine::run_track_fx_command(host, session, fx::SelectPreset{3, track}, 1.0f).changed);
    ASSERT_TRUE(engine::run_track_fx_command(host, session, fx::SetBypass{track, true}, 1.0f).changed);
    const engine::Track* stored = engine::find_track(project_of(session), track);
    ASSERT_TRUE(stored && stored->vocal_plugin);
    const engine::VocalPluginSlot& slot = *stored->vocal_plugin;
    EXPECT_EQ(slot.product_id, "sorvint");
    EXPECT_EQ(slot.plugin_name, host.companion->name);
    EXPECT_EQ(slot.plugin_uid, host.companion->uid);
    EXPECT_TRUE(slot.bypassed);
    EXPECT_EQ(slot.preset_name, std::optional<std::string>("Preset 3"));
    EXPECT_FALSE(slot.preset_is_user) << "program 3 has an empty category";
    // Program 3's data is "PR" and 3 as two little-endian bytes.
    EXPECT_EQ(slot.state_b64, std::optional<std::string>("UFIDAA=="));
    // The insert is still in the registry; it counts as not enabled because of the bypass alone.
    EXPECT_FALSE(engine::is_track_insert_enabled(*host.registry, track)) << "bypassed";
}

TEST(TrackFxCommand, TrackNamesComeFromTheSessionWithTheDefaultForAMissingTrack) {
    const engine::EditingSession session = two_track_session();
    EXPECT_EQ(engine::track_name_or_default(session, track_at(session, 1)), "Double");
    // A new id belongs to no track of the session. The default differs from both track names, so
    // it cannot be mistaken for the first track's "Lead".
    EXPECT_EQ(engine::track_name_or_default(session, engine::new_track_id()), "Lead Vocal");
}

}  // namespace
}  // namespace engine_test
