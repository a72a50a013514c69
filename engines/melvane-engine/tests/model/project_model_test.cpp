// New clips, lookups by identifier, fingerprints and record equality.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/model/project_json.hpp"
#include "engine/model/project_lookup.hpp"
#include "model/project_fixtures.hpp"

namespace engine {
namespace {

using testing::uuid;

// An empty asset gets one marker instead of two: start and end would both be (0, 0), and a time
// map refuses a segment that advances in neither coordinate. With 48000 frames the end marker is
// (48000, 48000).
TEST(ProjectJson, CreateClipStartsFromTheIdentityMapOfTheAsset) {
    const struct Case {
        const char* name;
        std::uint64_t frames;
        std::vector<resample::WarpMarker> markers;
    } cases[] = {
        {"empty asset", 0, {{0, 0}}},
        {"one second", 48000, {{0, 0}, {48000, 48000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioAsset asset = testing::lead_asset();
        asset.source_frames = c.frames;
        const Clip clip = create_clip(asset, "Take", 960);
        EXPECT_EQ(clip.time_map.markers(), c.markers);
        EXPECT_EQ(clip.asset, asset.id);
        EXPECT_FALSE(is_nil_id(clip.id));
        // The same arguments give another id, so an id marks one clip and not its content.
        EXPECT_NE(create_clip(asset, "Take", 960).id, clip.id);

        // Both transients "recording", and only the seven keys that are always written.
        const std::string text =
            json::write_string(json::Style::Compact, [&](json::Writer& w) { write_clip(w, clip); }).value();
        // Starts at the name because the id before it differs on each run. The closing brace
        // directly after the last transient key shows that no optional key follows.
        const std::string expected_tail =
            R"(,"name":"Take","position":960,"timeMap":)" +
            json::write_string(json::Style::Compact, [&](json::Writer& w) { write_time_map(w, clip.time_map); })
                .value() +
            R"(,"warpTransients":"recording","voiceWarpTransients":"recording"})";
        EXPECT_TRUE(text.ends_with(expected_tail)) << text;
    }
}

// Two tracks; the second holds a clip with the first track's id as a decoy
// for searches that mix identifier types, and a second clip.
Project lookup_project() {
    Project project = testing::minimal_project();
    Track second;
    second.id = {uuid("7a7a7a7a-0000-4000-8000-000000000002")};
    Clip decoy = create_clip(project.assets[0], "decoy", 0);
    // The same bytes as the first track's id, held in a clip id.
    decoy.id = {project.tracks[0].id.uuid};
    Clip target = create_clip(project.assets[0], "target", 0);
    target.id = {uuid("c0c0c0c0-0000-4000-8000-000000000009")};
    second.clips = {decoy, target};
    project.tracks.push_back(second);
    // The same track id again: the first one wins.
    Track duplicate = second;
    // Only the name differs from the second track, so its clips repeat the same ids as well. A
    // search that kept the last match would return index 2 here.
    duplicate.name = "duplicate";
    project.tracks.push_back(duplicate);
    return project;
}

TEST(ProjectJson, LookupsFindTheFirstMatchInModelOrder) {
    const Project project = lookup_project();
    const TrackId second = project.tracks[1].id;
    const ClipId target{uuid("c0c0c0c0-0000-4000-8000-000000000009")};

    ASSERT_NE(find_track(project, second), nullptr);
    // Compares addresses, so the lookup has to return the element inside the project and not a
    // copy or the equal id at index 2.
    EXPECT_EQ(find_track(project, second), &project.tracks[1]);
    EXPECT_EQ(find_track_index(project, second).value(), 1u);
    // Track 1, clip 1: the decoy takes position 0 in that track. The duplicate track holds the
    // same clip id at (2, 1), which comes later and must not be returned.
    EXPECT_EQ(find_clip_position(project, target).value(), (ClipPosition{1, 1}));
    EXPECT_EQ(find_clip_by_id(project, target), &project.tracks[1].clips[1]);
    EXPECT_EQ(find_clip_position(project, project.tracks[0].clips[0].id).value(), (ClipPosition{0, 0}));
    EXPECT_EQ(find_entry_by_id(project, project.assets[0].id), &project.assets[0]);
}

// A failed search has two forms: the functions returning pointers give null, while those returning
// an index or position give an error whose message names the type and the id.
TEST(ProjectJson, MissingLookupsNameTheDebugForm) {
    const Project project = lookup_project();
    const TrackId no_track{uuid("00000000-0000-4000-8000-0000000000ff")};
    const ClipId no_clip{uuid("00000000-0000-4000-8000-0000000000ee")};

    EXPECT_EQ(find_track(project, no_track), nullptr);
    EXPECT_EQ(find_clip_by_id(project, no_clip), nullptr);
    EXPECT_EQ(find_entry_by_id(project, AssetId{no_clip.uuid}), nullptr);
    const struct Case {
        const char* name;
        std::string message;
        std::string expected;
    } cases[] = {
        {"track", find_track_index(project, no_track).error().message(),
         "project object does not exist: track TrackId(00000000-0000-4000-8000-0000000000ff)"},
        {"clip", find_clip_position(project, no_clip).error().message(),
         "project object does not exist: clip ClipId(00000000-0000-4000-8000-0000000000ee)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message, c.expected);
    }
    // The error also carries its kind as a variant, so a caller can tell a missing object without
    // reading the message.
    EXPECT_TRUE(std::holds_alternative<SessionError::Missing>(find_track_index(project, no_track).error().value));
}

// A fingerprint counts as immutable with a nonzero byte count and a digest of exactly 64
// lower-case hex digits. The replaced first characters keep the length at 64, so those rows fail
// on the character alone.
TEST(ProjectJson, ImmutableFingerprints) {
    const std::string sha(testing::kLeadSha);
    const struct Case {
        const char* name;
        AssetFingerprint fingerprint;
        bool immutable;
    } cases[] = {
        {"lower-case digest", {1, sha}, true},
        {"no bytes", {0, sha}, false},
        {"upper-case digit", {1, "A" + sha.substr(1)}, false},
        {"letter past f", {1, "g" + sha.substr(1)}, false},
        {"63 digits", {1, sha.substr(1)}, false},
        {"65 digits", {1, sha + "0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_immutable_fingerprint(c.fingerprint), c.immutable);
    }
}

TEST(ProjectJson, EqualityIsFieldByField) {
    const Project full = testing::full_project();
    // Two separate builds compare equal only because the fixture overwrites the ids that
    // create_clip makes.
    EXPECT_TRUE(full == testing::full_project());

    const struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(Project&);
        bool equal;
        bool self_equal;  // false once a NaN is held
    } cases[] = {
        {"a NaN gain", [](Project& p) { p.tracks[0].gain_db = std::numeric_limits<float>::quiet_NaN(); }, false, false},
        {"a NaN deep in the analysis of a note",
         [](Project& p) { p.tracks[0].clips[0].notes->notes[0].expression.vibrato->depth_cents = std::nanf(""); },
         false, false},
        {"a note curve point", [](Project& p) { p.tracks[0].clips[0].note_edits[0].curve[1].offset_cents = 1; }, false,
         true},
        {"a voice mode", [](Project& p) { p.tracks[0].clips[0].voices[1].mode.value = pitch::VoiceMode::Fixed{3}; },
         false, true},
        {"the order of the assets", [](Project& p) { std::swap(p.assets[0], p.assets[1]); }, false, true},
        {"the reference's MIDI track",
         [](Project& p) { std::get<ReferenceSource::Midi>(p.tracks[0].clips[0].reference->source.value).track = 0; },
         false, true},
        {"a path spelled with a doubled separator", [](Project& p) { p.assets[0].path = "/takes//lead.wav"; }, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project for each row, so the changes do not add up.
        Project changed = testing::full_project();
        c.change(changed);
        // The doubled separator is the one change that still compares equal: filesystem paths are
        // compared by their elements, not by their spelling.
        EXPECT_EQ(changed == full, c.equal);
        // A NaN is unequal to itself, so a project holding one differs even from itself. A
        // shortcut for identical addresses or a comparison of raw bytes would break this.
        EXPECT_EQ(changed == changed, c.self_equal);
    }
}

}  // namespace
}  // namespace engine
