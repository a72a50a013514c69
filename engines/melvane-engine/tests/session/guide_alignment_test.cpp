// Reference guide alignment with a test aligner: when a time map is built,
// what the aligner receives, cancellation, and faults passed through.

#include "engine/session/guide_alignment.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pitch/alignment/timing_warp.hpp"
#include "session/session_fixtures.hpp"

namespace engine {
namespace {

using namespace engine::testing;
using pitch::MatchStatus;

// Runs align_reference_guide with a canned aligner in place of a real one and checks what comes
// back. The builders make a config, a saved alignment with a chosen status for each note, a
// reference holding the config, and an aligner that returns the alignment unchanged. The tests
// pass these in with a session snapshot, compare a built time map with
// pitch::whole_alignment_time_map on the same alignment, and compare errors by their exact
// message.
pitch::AlignmentConfig config_of(pitch::ReferenceMode mode, float timing_strength) {
    pitch::AlignmentConfig config;
    config.mode = mode;
    config.timing_strength = timing_strength;
    return config;
}

// The take's three notes, each matched by `statuses` to a guide note sung
// 1600 frames later; a non-matched status carries no guide note.
pitch::SavedAlignment alignment_of(const pitch::AlignmentConfig& config, std::vector<MatchStatus> statuses,
                                   std::uint64_t source_frames = 51200) {
    const pitch::NoteSequence notes = take_notes();
    pitch::SavedAlignment alignment;
    alignment.source_rate = notes.rate;
    alignment.source_frames = source_frames;
    alignment.reference_rate = notes.rate;
    alignment.reference_frames = 51200;
    alignment.config = config;
    // The statuses set how many matches there are: an empty list gives an alignment without
    // matches. There must be no more statuses than take notes, because notes.notes[i] is read
    // without a bounds check.
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        pitch::ReferenceMatch match;
        match.recording = pitch::melody_observation(notes.notes[i]);
        match.status = statuses[i];
        // LowConfidence gets a guide note just as Matched and Manual do, so a case using it shows
        // that the status, not the mere presence of a guide note, decides whether timing is
        // driven.
        if (statuses[i] == MatchStatus::Matched || statuses[i] == MatchStatus::Manual ||
            statuses[i] == MatchStatus::LowConfidence) {
            const pcm::FrameRange span = notes.notes[i].range;
            // Both ends move by the same 1600 frames, so the guide note keeps the sung length; ids
            // run from 10 upwards by index.
            match.reference = pitch::MelodyObservation{{i + 10}, {span.start + 1600, span.end + 1600}, 220.0f, 1.0f};
            match.confidence = statuses[i] == MatchStatus::LowConfidence ? 0.3f : 0.9f;
        }
        alignment.matches.push_back(match);
    }
    return alignment;
}

ReferenceTrack reference_with(const pitch::AlignmentConfig& config) {
    return ReferenceTrack{{ReferenceSource::Vocal{kOtherTake}}, config, {}};
}

GuideAligner returning(pitch::SavedAlignment alignment) {
    // The alignment is captured by value, so the aligner stays usable after the argument is gone
    // and gives an equal copy on each call. It ignores its arguments, the cancel token included.
    return [alignment](const SessionSnapshot&, ClipId, const ReferenceTrack&,
                       const concurrency::CancelToken&) -> std::expected<pitch::SavedAlignment, EngineFault> {
        return alignment;
    };
}

// A map is expected only when four conditions hold together: PitchAndDuration mode, a timing
// strength above 0, at least one Matched or Manual note, and a nonzero frame count. Each false
// case breaks one of them, so a failure points at the condition concerned.
TEST(GuideAlignment, BuildsATimeMapOnlyWhenTheReferenceDrivesTiming) {
    using Mode = pitch::ReferenceMode;
    constexpr MatchStatus kMatched = MatchStatus::Matched, kManual = MatchStatus::Manual,
                          kUnmatched = MatchStatus::Unmatched, kLow = MatchStatus::LowConfidence,
                          kSkip = MatchStatus::ManualSkip;
    struct Case {
        const char* name;
        pitch::AlignmentConfig config;
        std::vector<MatchStatus> statuses;
        std::uint64_t source_frames;
        bool time_map;
    };
    const Case cases[] = {
        {"pitch and duration, matched",
         config_of(Mode::PitchAndDuration, 1.0f),
         {kMatched, kUnmatched, kMatched},
         51200,
         true},
        {"pitch and duration, one manual match",
         config_of(Mode::PitchAndDuration, 0.5f),
         {kSkip, kManual, kLow},
         51200,
         true},
        {"pitch only at full timing strength",
         config_of(Mode::PitchOnly, 1.0f),
         {kMatched, kMatched, kMatched},
         51200,
         false},
        {"timing strength 0", config_of(Mode::PitchAndDuration, 0.0f), {kMatched, kMatched, kMatched}, 51200, false},
        {"no match that drives timing",
         config_of(Mode::PitchAndDuration, 1.0f),
         {kUnmatched, kLow, kSkip},
         51200,
         false},
        {"no notes at all", config_of(Mode::PitchAndDuration, 1.0f), {}, 51200, false},
        {"a warp over zero frames", config_of(Mode::PitchAndDuration, 1.0f), {kMatched, kMatched, kMatched}, 0, false},
    };
    const EditingSession session = open_session();
    const SessionSnapshot snapshot = snapshot_project_session(session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same config goes into the alignment and the reference, so these cases don't tell
        // which of the two the timing decision reads.
        const pitch::SavedAlignment alignment = alignment_of(c.config, c.statuses, c.source_frames);
        const auto result = align_reference_guide(snapshot, kClip, reference_with(c.config),
                                                  concurrency::new_cancel_token(), returning(alignment));
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->alignment, alignment);
        // Asserted rather than expected because the next step dereferences the map, which must not
        // happen on an empty optional.
        ASSERT_EQ(result->time_map.has_value(), c.time_map);
        if (c.time_map) {
            EXPECT_EQ(*result->time_map, pitch::whole_alignment_time_map(alignment).value());
        }
    }
}

TEST(GuideAlignment, CarriesTheSnapshotsIdentityAndTheReference) {
    EditingSession session = open_session();
    // Applied before the snapshot is taken, so that the snapshot holds the edited state and the
    // result must report revision 1.
    ASSERT_TRUE(apply_edit_batch(session, gain_batch(-1.0f)));
    const SessionSnapshot snapshot = snapshot_project_session(session);
    const ReferenceTrack reference = reference_with(config_of(pitch::ReferenceMode::PitchOnly, 1.0f));
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    const pitch::SavedAlignment alignment = alignment_of(reference.settings, {MatchStatus::Matched});

    int calls = 0;
    // Captures by reference so that the call count and the comparisons use this test's own
    // objects. The checks inside are EXPECT, since a fatal ASSERT needs a function returning void
    // and this lambda returns a value.
    const GuideAligner aligner =
        [&](const SessionSnapshot& s, ClipId clip, const ReferenceTrack& r,
            const concurrency::CancelToken&) -> std::expected<pitch::SavedAlignment, EngineFault> {
        ++calls;
        EXPECT_EQ(s.project, snapshot.project);
        EXPECT_EQ(s.revision, snapshot.revision);
        EXPECT_EQ(clip, kClip);
        EXPECT_EQ(r, reference);
        return alignment;
    };
    const auto result = align_reference_guide(snapshot, kClip, reference, token, aligner);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result->session_id, session.session_id);
    EXPECT_EQ(result->revision, 1u);
    EXPECT_EQ(result->clip_id, kClip);
    EXPECT_EQ(result->reference, reference);
}

TEST(GuideAlignment, FailuresAndCancellation) {
    const pitch::AlignmentConfig timed = config_of(pitch::ReferenceMode::PitchAndDuration, 1.0f);
    pitch::SavedAlignment no_rate = alignment_of(timed, {MatchStatus::Matched});
    // A zero reference rate makes whole_alignment_time_map fail. The table below calls error() on
    // that failure for its expected text, so this alignment must stay one that cannot be warped.
    no_rate.reference_rate = 0;
    struct Case {
        const char* name;
        GuideAligner aligner;
        // The full text from message(), prefix included, as in "invalid input: analyze the lead
        // before aligning a guide".
        std::string message;
    };
    const Case cases[] = {
        {"the aligner's fault",
         [](const SessionSnapshot&, ClipId, const ReferenceTrack&,
            const concurrency::CancelToken&) -> std::expected<pitch::SavedAlignment, EngineFault> {
             return std::unexpected(EngineFault::invalid_input("analyze the lead before aligning a guide"));
         },
         "invalid input: analyze the lead before aligning a guide"},
        {"a timing warp that cannot be built", returning(no_rate),
         pitch::whole_alignment_time_map(no_rate).error().message()},
        {"cancelled while aligning, though the alignment completed",
         [=](const SessionSnapshot&, ClipId, const ReferenceTrack&,
             const concurrency::CancelToken& token) -> std::expected<pitch::SavedAlignment, EngineFault> {
             // Cancels and then still returns a good alignment, so the case passes only if the
             // token is looked at again after the aligner returns.
             token.cancel();
             return alignment_of(timed, {MatchStatus::Matched});
         },
         EngineFault::cancelled().message()},
    };
    const EditingSession session = open_session();
    const SessionSnapshot snapshot = snapshot_project_session(session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            align_reference_guide(snapshot, kClip, reference_with(timed), concurrency::new_cancel_token(), c.aligner);
        // Stops before error() is read, which is undefined on an expected that holds a value.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
    }
    // Runs the warp failure again to check the kind of fault, which the message comparison above
    // does not show: it has to be the Alignment alternative.
    const auto warp = align_reference_guide(snapshot, kClip, reference_with(timed), concurrency::new_cancel_token(),
                                            returning(no_rate));
    ASSERT_FALSE(warp);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Alignment>(warp.error().value));
}

}  // namespace
}  // namespace engine
