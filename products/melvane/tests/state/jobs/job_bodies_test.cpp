/*
 * Runs the bodies of the background jobs against a real engine and checks what they post. Apart
 * from one test that starts jobs on their threads, a test calls a body directly with a context
 * from a BodyHub, then takes the posted messages out of the hub and reads the progress it
 * gathered. Sessions come from a generated take that goes through the import, so a test that needs
 * one is skipped when sox cannot make it. A cancelled body must post nothing, except for the
 * exports, which report the cancellation as their error.
 */
#include "app/state/jobs/job_bodies.hpp"

#include "app/state/analysis/take_session.hpp"
#include "state/jobs/take_fixtures.hpp"

#include "engine/edits/edit_op.hpp"
#include "engine/model/project_creation.hpp"
#include "harmony/scale_targets.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::BodyHub;
using testing::TestFolder;
using testing::only_result;

// Counts what an analysis or an import reports.
struct CountingSink final : codec::JobProgressSink {
    // Keeps each post in order, so a test can check the phases as well as see that nothing was
    // posted.
    void post_job_progress(std::uint8_t phase, float fraction) override { posts.emplace_back(phase, fraction); }
    std::vector<std::pair<std::uint8_t, float>> posts;
};

// Stands in for the plug-in host: every track has an enabled insert that
// keeps the dry stems; it counts its calls and can cancel a token.
class CountingInserts final : public engine::InsertRegistry {
public:
    // Answers true for any track, so that a render or an export goes on to call the chain.
    bool is_track_insert_enabled(const engine::TrackId&) override {
        ++enabled_calls;
        return true;
    }
    std::optional<pcm::AudioBuffer> run_offline_insert_chain(const engine::TrackId&, const pcm::AudioBuffer&) override {
        ++offline_calls;
        // Cancels from within the render, a moment that a test could not hit reliably from
        // outside.
        if (cancel_on_run) cancel_on_run->cancel();
        return std::nullopt;
    }
    std::expected<std::optional<pcm::AudioBuffer>, engine::EngineFault> export_through_insert(
        const engine::TrackId&, const pcm::AudioBuffer&) override {
        ++export_calls;
        // Success with nothing inside: the insert did not fail, and it hands back no replacement
        // for the stem.
        return std::nullopt;
    }

    // Atomic, so the counts also hold when a job calls the registry from several threads.
    std::atomic<int> enabled_calls = 0;
    std::atomic<int> offline_calls = 0;
    std::atomic<int> export_calls = 0;
    // Holds a copy of the job's token; cancelling the copy cancels the job.
    std::optional<concurrency::CancelToken> cancel_on_run;
};

// A real engine without runtime and a take imported from a sox take.
class JobBodies : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = testing::make_engine(testing::small_config(folder_.path()));
        // A fatal failure in SetUp keeps the test body from running, so tests can dereference
        // engine_ without a check.
        ASSERT_NE(engine_, nullptr);
    }

    // The take made at `rate` with `channels`, imported; null when sox failed.
    std::shared_ptr<LoadedSession> imported(const std::string& name = "Sung Line", int rate = 44100,
                                            int channels = 1) {
        const auto take = testing::make_sung_take(folder_ / (name + ".wav"), rate, channels);
        if (!take) return nullptr;
        CountingSink sink;
        auto loaded = run_take_import_job(*engine_, *take, concurrency::new_cancel_token(), sink);
        // Not an ASSERT, because that cannot be used in a function that returns a value. A failed
        // import is recorded as a failure here, and the null result then makes IMPORTED leave the
        // test.
        EXPECT_TRUE(loaded) << loaded.error().text;
        return loaded ? std::make_shared<LoadedSession>(*std::move(loaded)) : nullptr;
    }

    TestFolder folder_;
    std::shared_ptr<const engine::EngineService> engine_;
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself. It expands to several statements, so it cannot be the body of an if without braces.
// Without further arguments it uses the defaults of imported().
#define IMPORTED(var, ...)                                        \
    const auto var = imported(__VA_ARGS__);                       \
    if (!var) GTEST_SKIP() << "sox could not make the test take"

TEST_F(JobBodies, AnImportedTakeIsOneAnalysedClipUnderTheScaleOfItsKey) {
    struct Case {
        const char* name;
        int rate;
        int channels;
    };
    // Both cases write the same file name, since the name of the project and the clip is taken
    // from the stem. Rate and channel count are what differ.
    for (const Case& c : {Case{"mono 44100", 44100, 1}, Case{"stereo 48000", 48000, 2}}) {
        SCOPED_TRACE(c.name);
        const auto take = testing::make_sung_take(folder_ / "Sung Line.wav", c.rate, c.channels);
        if (!take) GTEST_SKIP() << "sox could not make the test take";
        CountingSink sink;
        auto loaded = run_take_import_job(*engine_, *take, concurrency::new_cancel_token(), sink);
        ASSERT_TRUE(loaded) << loaded.error().text;

        const engine::Project& project = *loaded->session.state->project;
        EXPECT_EQ(project.name, "Sung Line");
        // The project takes over the rate of the take: 44100 in the first case, 48000 in the
        // second.
        EXPECT_EQ(project.render_settings.sample_rate, static_cast<std::uint32_t>(c.rate));
        ASSERT_EQ(project.tracks.size(), 1u);
        EXPECT_EQ(project.tracks.front().name, "Lead Vocal");
        ASSERT_EQ(project.tracks.front().clips.size(), 1u);
        const engine::Clip& clip = project.tracks.front().clips.front();
        EXPECT_EQ(clip.name, "Sung Line");
        EXPECT_EQ(clip.id, loaded->clip_id);
        EXPECT_EQ(project.tracks.front().id, loaded->track_id);
        EXPECT_EQ(loaded->analysis.detector, DetectorChoice::Yin);
        // The session finds the analysis through the asset of the clip, so an edit of the clip
        // does not need to know about the import result.
        EXPECT_EQ(loaded->session.state->analyses.at(clip.asset), loaded->analysis.analysis);
        // The take has four notes; the bound leaves room for one that is missed or joined to its
        // neighbour.
        EXPECT_GE(loaded->analysis.analysis->notes.notes.size(), 3u);
        // The same length for both cases, so it depends neither on the sample rate nor on the
        // channel count of the take.
        EXPECT_EQ(loaded->overview.levels.front().size(), 420u);
        // One correction entry for each analysed note.
        EXPECT_EQ(loaded->correction.notes.size(), loaded->analysis.analysis->notes.notes.size());
        EXPECT_EQ(loaded->path, *take);
        // The tuning rules follow the key the correction inferred.
        ASSERT_TRUE(project.tuning.rules);
        EXPECT_EQ(*project.tuning.rules,
                  harmony::target_rules_for_scale(choose_clip_scale_target(loaded->correction.key)));
        // Re-based: the import is one clean state without undo.
        EXPECT_FALSE(engine::snapshot_editing_session(loaded->session).dirty);
        EXPECT_FALSE(engine::snapshot_editing_session(loaded->session).can_undo);
        ASSERT_FALSE(sink.posts.empty());
        for (const auto& [phase, fraction] : sink.posts) {
            // Called without a job around it, the import reports only phase 2. Phase 1 is posted
            // by run_import_job before it gets here.
            EXPECT_EQ(phase, 2);
            EXPECT_LE(fraction, 1.0f);
        }
        // Removed so that the next case starts without the take of this one under the same name.
        fs::remove(*take);
    }
}

TEST_F(JobBodies, AStemThatIsNotTextNamesTheProjectVocalTake) {
    // The bytes FF and FE cannot occur in UTF-8. Linux accepts them in a file name, but the stem
    // cannot serve as a project name.
    IMPORTED(loaded, std::string("take-\xff\xfe"));
    EXPECT_EQ(loaded->session.state->project->name, "Vocal Take");
    // The clip is named from the same stem, so it needs the same fallback.
    EXPECT_EQ(loaded->session.state->project->tracks.front().clips.front().name, "Vocal Take");
}

// Only an audio file that fails to decode counts as damaged: a file that is
// no audio, a missing one and a take outside the limits do not.
TEST_F(JobBodies, ATakeThatCannotBeImportedEndsWithTheEnginesMessage) {
    // Just below the lowest accepted rate of 8000 Hz. The file itself is a sound one that decodes,
    // which is why it does not count as damaged.
    const fs::path low_rate = folder_ / "low.wav";
    if (!testing::make_sung_take(low_rate, 7000, 1)) GTEST_SKIP() << "sox could not make the test take";
    const auto whole = testing::make_sung_take(folder_ / "whole.wav", 44100, 1);
    // Fatal rather than a skip: sox has already made one take, so a failure here is no longer a
    // missing tool.
    ASSERT_TRUE(whole);
    // The take cut a third of the way in: its header still declares every frame.
    const fs::path truncated = folder_ / "truncated.wav";
    fs::copy_file(*whole, truncated);
    fs::resize_file(truncated, fs::file_size(truncated) / 3);
    const fs::path text = folder_ / "notes.wav";
    std::ofstream(text) << "not audio at all\n";
    const fs::path empty = folder_ / "empty.wav";
    // Opening the stream is enough to create the file with a length of zero.
    std::ofstream{empty};
    struct Case {
        const char* name;
        fs::path path;
        std::string error;  // a part of the engine's message
        bool damaged;
    };
    // Only the cut take is damaged. It is recognised as audio, and its header promises more frames
    // than the file holds; the other files fail before or apart from that comparison.
    const Case cases[] = {
        {"missing file", folder_ / "absent.wav", "No such file or directory", false},
        {"7000 Hz", low_rate, "decoded sample rate 7000 Hz is outside 8000..=192000 Hz", false},
        {"text as .wav", text, "decode failed", false},
        {"an empty file", empty, "decode failed", false},
        {"a truncated wav", truncated, "decode failed: audio declares", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSink sink;
        auto loaded = run_take_import_job(*engine_, c.path, concurrency::new_cancel_token(), sink);
        ASSERT_FALSE(loaded);
        // Looks for a part of the message, since the rest may differ with the path or the decoder.
        EXPECT_NE(loaded.error().text.find(c.error), std::string::npos) << loaded.error().text;
        EXPECT_EQ(loaded.error().damaged, c.damaged);
        // The failure comes before the analysis, so no progress may have been reported.
        EXPECT_TRUE(sink.posts.empty());

        // The same file once more through the job body, which must pass on the engine's text and
        // the damaged flag unchanged and must not post an overview first.
        BodyHub h(engine_);
        run_import_job(h.context(), c.path);
        const auto message = only_result<AudioImported>(h);
        ASSERT_TRUE(message);
        ASSERT_FALSE(message->result);
        EXPECT_EQ(message->result.error(), loaded.error().text);
        EXPECT_EQ(message->damaged, c.damaged);
        EXPECT_EQ(message->path, c.path);
    }
}

// The take's overview goes out before the analysis, then the session with the same overview.
TEST_F(JobBodies, TheImportJobReportsThenPostsItsSessionUnlessCancelled) {
    const auto take = testing::make_sung_take(folder_ / "take.wav", 44100, 1);
    if (!take) GTEST_SKIP() << "sox could not make the test take";
    BodyHub h(engine_);
    run_import_job(h.context(), *take);
    std::vector<JobMessage> results = h.results();
    // Exactly two messages, in this order. A separate overview is of use only when it comes before
    // the session, which carries the same one.
    ASSERT_EQ(results.size(), 2u);
    const auto* overview = std::get_if<TakeOverviewReady>(&results[0]);
    const auto* message = std::get_if<AudioImported>(&results[1]);
    ASSERT_TRUE(overview && message);
    ASSERT_TRUE(message->result) << message->result.error();
    // The hub's first generation. Taking a context does not begin a new one, whereas
    // start_import_job does.
    EXPECT_EQ(message->generation, 1u);
    EXPECT_EQ(overview->generation, 1u);
    ASSERT_TRUE(overview->overview);
    EXPECT_EQ(*overview->overview, (*message->result)->overview);
    ASSERT_FALSE(h.progress.empty());
    // The job announces itself with phase 1 before any work, and phase 2 then comes from the
    // analysis inside it.
    EXPECT_EQ(h.progress.front().phase, 1);
    EXPECT_EQ(h.progress.front().fraction, 0.1f);
    EXPECT_TRUE(std::ranges::any_of(h.progress, [](const JobProgress& p) { return p.phase == 2; }));

    // Cancelled before the body starts. The results above were already taken out of the hub, so
    // whatever turned up now would come from this run.
    JobContext cancelled = h.context();
    cancelled.token.cancel();
    run_import_job(std::move(cancelled), *take);
    EXPECT_TRUE(h.results().empty());
}

// The project saved at `path` after `edits` on a new session.
void save_new_project(const fs::path& path, std::vector<engine::EditOp> edits) {
    // The ASSERTs leave only this function. A caller whose project was not saved goes on and fails
    // later, at the missing file.
    auto session = engine::create_project_session("Untitled Vocal", 44100);
    ASSERT_TRUE(session) << session.error().message();
    // An empty list is not applied as a batch; the session is then saved as created, without a
    // track.
    if (!edits.empty()) {
        auto applied = engine::apply_edit_batch(*session, {std::nullopt, std::move(edits), std::nullopt});
        ASSERT_TRUE(applied) << applied.error().message();
    }
    auto saved = save_project_to_path(*session, path);
    ASSERT_TRUE(saved) << saved.error().message();
}

// What the open job posts for `path`.
std::optional<ProjectOpened> open_through_job(std::shared_ptr<const engine::EngineService> engine,
                                              const fs::path& path) {
    // A hub of its own for each call, so the one result it expects cannot be mixed with that of an
    // earlier open.
    BodyHub h(std::move(engine));
    run_open_job(h.context(), path);
    return only_result<ProjectOpened>(h);
}

TEST_F(JobBodies, ASavedImportReopensWithItsClipOverviewAndCorrection) {
    IMPORTED(loaded);
    const fs::path bundle = folder_ / "line.melvane";
    ASSERT_TRUE(save_project_to_path(loaded->session, bundle));
    const auto message = open_through_job(engine_, bundle);
    ASSERT_TRUE(message);
    ASSERT_TRUE(message->result) << message->result.error();
    const OpenedSession& opened = **message->result;
    EXPECT_EQ(message->path, bundle);
    // The ids of track and clip are stored in the bundle and come back unchanged.
    EXPECT_EQ(opened.track_id, loaded->track_id);
    EXPECT_EQ(opened.clip_id, loaded->clip_id);
    ASSERT_TRUE(opened.overview);
    // The overview of an opened project is shorter than the import's, 360 entries against 420, so
    // the two cannot be compared as equal.
    EXPECT_EQ(opened.overview->levels.front().size(), 360u);
    ASSERT_TRUE(opened.correction);
    EXPECT_EQ(opened.correction->notes.size(), loaded->correction.notes.size());
    EXPECT_TRUE(opened.asset_recorded);
    // The project is compared by value and must survive saving and opening in full.
    EXPECT_EQ(*opened.snapshot.project, *loaded->session.state->project);
    // Opening makes a new session even for the same project, so a session id does not identify a
    // project.
    EXPECT_NE(opened.session.session_id, loaded->session.session_id);
}

TEST_F(JobBodies, AnUntitledProjectSavedBeforeAnyImportReopensWithAnEmptyStage) {
    const fs::path bundle = folder_ / "untitled.melvane";
    engine::Track track = engine::create_track("Lead Vocal");
    // Read before the track is moved into the edit below.
    const engine::TrackId track_id = track.id;
    // The one track is what makes this project open; without any it would be refused, while a
    // missing clip is allowed.
    save_new_project(bundle, {engine::edit::AddTrack{std::move(track)}});
    const auto message = open_through_job(engine_, bundle);
    ASSERT_TRUE(message);
    ASSERT_TRUE(message->result) << message->result.error();
    const OpenedSession& opened = **message->result;
    EXPECT_EQ(opened.track_id, track_id);
    // Without a clip there is nothing to draw or to correct, so these fields stay empty and the
    // open still succeeds.
    EXPECT_FALSE(opened.clip_id);
    EXPECT_FALSE(opened.overview);
    EXPECT_FALSE(opened.correction);
    EXPECT_FALSE(opened.asset_recorded);
    EXPECT_EQ(opened.snapshot.project->name, "Untitled Vocal");
}

TEST_F(JobBodies, ProjectsThatCannotOpenEndWithTheirMessage) {
    const fs::path empty = folder_ / "empty.melvane";
    // No edits, so the bundle is complete and readable but holds no track. The refusal comes from
    // its content, not from the file.
    save_new_project(empty, {});
    const fs::path truncated = folder_ / "truncated.melvane";
    save_new_project(truncated, {});
    fs::resize_file(truncated, fs::file_size(truncated) / 2);
    // The expected text is taken from opening the file directly, so the test asks that the job
    // pass the message on, whatever its wording. The check for an empty text in the loop keeps two
    // empty messages from counting as a match.
    const auto truncated_error = open_project_file_session(truncated);
    ASSERT_FALSE(truncated_error);
    struct Case {
        const char* name;
        fs::path path;
        std::string error;
    };
    const Case cases[] = {
        {"no tracks", empty, "project has no tracks"},
        {"truncated bundle", truncated, truncated_error.error().message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = open_through_job(engine_, c.path);
        ASSERT_TRUE(message);
        ASSERT_FALSE(message->result);
        EXPECT_EQ(message->result.error(), c.error);
        EXPECT_FALSE(c.error.empty());
    }
}

TEST_F(JobBodies, RendersPostADryAndAFullRenderOnlyWhenRestarting) {
    IMPORTED(loaded);
    const engine::SessionSnapshot snapshot = engine::snapshot_project_session(loaded->session);
    for (bool restart : {true, false}) {
        SCOPED_TRACE(restart ? "restart" : "update");
        BodyHub h(engine_);
        // 77 is an arbitrary stamp that the job has to hand back unchanged. The null registry
        // means a render without inserts.
        run_render_job(h.context(true), {snapshot, restart, 77, nullptr});
        const auto message = only_result<RenderFinished>(h);
        ASSERT_TRUE(message);
        ASSERT_TRUE(message->result) << message->result.error();
        EXPECT_EQ(message->restart, restart);
        EXPECT_EQ(message->session_stamp, 77u);
        const playback::PreviewChannels& full = (*message->result)->preview();
        ASSERT_NE(full.left, nullptr);
        // No playing preview was passed in, so nothing could be reused and the whole length was
        // rendered.
        EXPECT_TRUE((*message->result)->whole());
        EXPECT_EQ(message->snapshot.revision, snapshot.revision);
        EXPECT_GT(full.frame_count(), 0u);
        if (restart) {
            ASSERT_TRUE(message->dry_render);
            // Length, rate and split have to agree, so that one frame index means the same moment
            // in the dry and the full render.
            EXPECT_EQ(message->dry_render->frame_count(), full.frame_count());
            EXPECT_EQ(message->dry_render->sample_rate(), full.sample_rate());
            EXPECT_EQ(message->dry_render->split(), full.split());
        } else {
            // An update leaves the dry render out, so the receiver has to allow for its absence.
            EXPECT_FALSE(message->dry_render);
        }
    }
}

// A render after an edit starts from the preview that plays (on this short
// take the edit reaches past half of it, so all is rendered again) and gives
// the preview of a whole render of the edited session.
TEST_F(JobBodies, ARenderFromThePlayingPreviewGivesTheWholeRendersPreview) {
    IMPORTED(loaded);
    const engine::SessionSnapshot before = engine::snapshot_project_session(loaded->session);
    BodyHub first(engine_);
    // Supplies the preview that the later render starts from; it belongs to the state before the
    // edit.
    run_render_job(first.context(true), {before, true, 1, nullptr});
    const auto playing = only_result<RenderFinished>(first);
    ASSERT_TRUE(playing && playing->result) << (playing ? playing->result.error() : "");

    // The shortest note a little quieter: its own frames and their ramps change.
    const auto& notes = loaded->analysis.analysis->notes.notes;
    // Compares the notes by their length in frames. It needs at least one note, since for an empty
    // list the result could not be dereferenced.
    const auto shortest =
        std::ranges::min_element(notes, {}, [](const pitch::Note& n) { return n.range.end - n.range.start; });
    pitch::NoteEdit edit;
    edit.id = shortest->id;
    edit.gain_db = -3.0f;
    ASSERT_TRUE(engine::apply_edit_batch(
        loaded->session, {std::nullopt, {engine::edit::SetNoteEdit{edit, loaded->clip_id}}, std::nullopt}));
    // Taken after the edit, so its revision differs from the one the playing preview was made
    // from.
    const engine::SessionSnapshot after = engine::snapshot_project_session(loaded->session);
    BodyHub edited(engine_);
    // The last field hands over the playing preview. The comparison render further down leaves it
    // out and so has to start from nothing.
    run_render_job(edited.context(true), {after, false, 2, nullptr, *playing->result});
    const auto updated = only_result<RenderFinished>(edited);
    ASSERT_TRUE(updated && updated->result) << (updated ? updated->result.error() : "");
    const engine::LiveRender& live = **updated->result;
    EXPECT_EQ(live.revision(), after.revision);
    // Shows that the edit led to new frames; otherwise the old preview could have been returned
    // under the new revision.
    ASSERT_FALSE(live.rendered().empty());

    BodyHub whole(engine_);
    run_render_job(whole.context(true), {after, false, 3, nullptr});
    const auto fresh = only_result<RenderFinished>(whole);
    ASSERT_TRUE(fresh && fresh->result);
    ASSERT_EQ(live.preview().split(), (*fresh->result)->preview().split());
    // The samples must be exactly equal, without a tolerance: a render that starts from an older
    // preview may not differ from a fresh one. Only the left channel is compared.
    EXPECT_TRUE(*live.preview().left == *(*fresh->result)->preview().left);
}

TEST_F(JobBodies, TheInsertRegistryReachesTheRenderAndTheDelivery) {
    IMPORTED(loaded);
    const engine::SessionSnapshot snapshot = engine::snapshot_project_session(loaded->session);
    const auto inserts = std::make_shared<CountingInserts>();

    BodyHub h(engine_);
    // A restart, so both a dry and a full render are made with the registry at hand.
    run_render_job(h.context(true), {snapshot, true, 1, inserts});
    const auto rendered = only_result<RenderFinished>(h);
    ASSERT_TRUE(rendered && rendered->result);
    EXPECT_EQ(inserts->offline_calls, 1);  // the full render only; the dry one has no inserts
    EXPECT_EQ(inserts->export_calls, 0);

    engine::ExportRequest wav;
    wav.path = folder_ / "through-insert.wav";
    // A delivery goes through export_through_insert and not through the chain used for previews,
    // so the count of offline calls must still be 1 afterwards.
    run_export_job(h.context(), {snapshot, {wav}, false, inserts});
    const auto exported = only_result<ExportFinished>(h);
    ASSERT_TRUE(exported);
    ASSERT_TRUE(exported->result) << exported->result.error();
    EXPECT_EQ(inserts->export_calls, 1);
    EXPECT_EQ(inserts->offline_calls, 1);
}

TEST_F(JobBodies, ACancelledRenderPostsNothing) {
    IMPORTED(loaded);
    BodyHub h(engine_);
    JobContext context = h.context(true);
    auto inserts = std::make_shared<CountingInserts>();
    // Copied before the context moves into the job.
    inserts->cancel_on_run = context.token;  // cancels inside the full render
    run_render_job(std::move(context), {engine::snapshot_project_session(loaded->session), true, 1, inserts});
    // One call proves that the render had got as far as the insert, so the empty result comes from
    // a cancel midway and not from a job that never began.
    EXPECT_EQ(inserts->offline_calls, 1);
    EXPECT_TRUE(h.results().empty());
}

TEST_F(JobBodies, ReanalysisAndResegmentationPostTheirResultsUnlessCancelled) {
    IMPORTED(loaded);
    const engine::SessionSnapshot snapshot = engine::snapshot_project_session(loaded->session);
    const engine::AssetId asset = snapshot.project->assets.front().id;
    const auto& notes = loaded->analysis.analysis->notes.notes;
    ASSERT_GE(notes.size(), 2u);
    // Spans the first two notes, from the start of one to the end of the other, which is why at
    // least two are required above.
    const pcm::FrameRange range{notes[0].range.start, notes[1].range.end};

    struct Case {
        const char* name;
        std::function<void(JobContext)> run;
        std::function<void(const JobMessage&)> check;
    };
    const Case cases[] = {
        {"re-analysis", [&](JobContext c) { run_reanalyze_job(std::move(c), {snapshot, asset, DetectorChoice::Yin}); },
         [&](const JobMessage& m) {
             // std::get throws when the message is of another type, which fails the test.
             const auto& finished = std::get<ReanalysisFinished>(m);
             EXPECT_EQ(finished.detector, DetectorChoice::Yin);
             ASSERT_TRUE(finished.result) << finished.result.error();
             // The same detector on the same asset has to find exactly the notes of the import.
             EXPECT_EQ((*finished.result)->notes, loaded->analysis.analysis->notes);
         }},
        {"re-segmentation", [&](JobContext c) { run_resegment_job(std::move(c), {snapshot, loaded->clip_id, range}); },
         [&](const JobMessage& m) {
             const auto& finished = std::get<ResegmentFinished>(m);
             ASSERT_TRUE(finished.result) << finished.result.error();
             EXPECT_EQ((*finished.result)->clip_id, loaded->clip_id);
             // The result names the revision it was made from. The session has not been edited
             // since the snapshot, so the attach below is accepted.
             EXPECT_EQ((*finished.result)->revision, snapshot.revision);
             EXPECT_FALSE((*finished.result)->notes.notes.empty());
             // Changes the session but not the snapshot, so the cancelled run that follows still
             // gets the same input.
             auto attached = engine::attach_note_analysis(loaded->session, **finished.result);
             EXPECT_TRUE(attached) << attached.error().message();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyHub h(engine_);
        c.run(h.context());
        // Exactly one message, unlike the import, which posts an overview as well.
        std::vector<JobMessage> results = h.results();
        ASSERT_EQ(results.size(), 1u);
        c.check(results.front());
        EXPECT_TRUE(std::ranges::any_of(h.progress, [](const JobProgress& p) { return p.phase == 2; }));

        JobContext cancelled = h.context();
        cancelled.token.cancel();
        c.run(std::move(cancelled));
        EXPECT_TRUE(h.results().empty());
    }
}

// A MIDI melody of the sox take's four notes, written by mido.
std::optional<fs::path> make_midi_guide(const fs::path& path) {
    // At 500000 microseconds a beat and 480 ticks a beat, one second is 960 ticks. The first note
    // starts at 0.05 s, tick 48, and ends at 0.75 s, tick 720; the second starts at 0.85 s, tick
    // 816. MIDI stores the time since the previous event, so the second start is written as 816 -
    // 720 = 96.
    const std::string script =
        "import mido,sys\n"
        "f=mido.MidiFile(ticks_per_beat=480);t=mido.MidiTrack();f.tracks.append(t)\n"
        "t.append(mido.MetaMessage('set_tempo',tempo=500000))\n"
        "last=0\n"
        "for i,n in enumerate([57,61,64,59]):\n"
        "  on=int((0.05+0.8*i)*960);off=int((0.75+0.8*i)*960)\n"
        "  t.append(mido.Message('note_on',note=n,velocity=90,time=on-last))\n"
        "  t.append(mido.Message('note_off',note=n,velocity=0,time=off-on));last=off\n"
        "f.save(sys.argv[1])\n";
    // The path is passed as an argument and not pasted into the script, so quotes or spaces in it
    // do no harm. A missing python3 or mido gives no value, and the caller skips.
    if (!testing::run_program("/usr/bin/python3", {"-c", script, path.string()})) return std::nullopt;
    return path;
}

TEST_F(JobBodies, TheGuideJobMatchesAMidiGuideAndAnalysesAReferenceTake) {
    IMPORTED(loaded);
    const auto midi = make_midi_guide(folder_ / "guide.mid");
    if (!midi) GTEST_SKIP() << "python3-mido could not write the guide";
    const auto reference = testing::make_sung_take(folder_ / "reference.wav", 48000, 1);
    // Fatal, since sox has already made the imported take.
    ASSERT_TRUE(reference);
    const engine::SessionSnapshot snapshot = engine::snapshot_project_session(loaded->session);

    BodyHub h(engine_);
    // The last two fields are the MIDI guide and the reference take. The three runs here give one,
    // then the other, then neither.
    run_reference_analysis_job(h.context(), {snapshot, loaded->clip_id, *midi, std::nullopt});
    auto matched = only_result<GuideAnalysed>(h);
    ASSERT_TRUE(matched);
    ASSERT_TRUE(matched->result) << matched->result.error();
    ASSERT_TRUE((*matched->result)->match);
    const auto& pairs = (*matched->result)->match->alignment.matches;
    // One matched pair is enough. The test does not demand that each note finds its partner.
    EXPECT_TRUE(std::ranges::any_of(pairs, [](const auto& m) { return m.status == pitch::MatchStatus::Matched; }));
    ASSERT_FALSE(h.progress.empty());
    // Read before the second run, so the first entry belongs to the MIDI guide.
    EXPECT_EQ(h.progress.front().phase, 3);
    EXPECT_EQ(h.progress.front().fraction, 0.25f);

    // The reference is at 48000 Hz while the clip was imported at 44100 Hz; the two rates need not
    // agree.
    run_reference_analysis_job(h.context(), {snapshot, loaded->clip_id, std::nullopt, *reference});
    auto analysed = only_result<GuideAnalysed>(h);
    ASSERT_TRUE(analysed);
    ASSERT_TRUE(analysed->result) << analysed->result.error();
    // A reference take is only analysed here and not matched, so the receiver gets either a match
    // or an analysis.
    EXPECT_FALSE((*analysed->result)->match);
    EXPECT_EQ((*analysed->result)->reference_path, *reference);
    ASSERT_NE((*analysed->result)->reference_analysis, nullptr);
    EXPECT_FALSE((*analysed->result)->reference_analysis->notes.notes.empty());

    run_reference_analysis_job(h.context(), {snapshot, loaded->clip_id, std::nullopt, std::nullopt});
    auto none = only_result<GuideAnalysed>(h);
    ASSERT_TRUE(none);
    ASSERT_FALSE(none->result);
    // Without any guide the job still posts a message, with the reason as its error, instead of
    // ending silently.
    EXPECT_EQ(none->result.error(), "no reference guide configured");
}

TEST_F(JobBodies, ExportsWriteFilesPeersReadAndPostEvenWhenCancelled) {
    IMPORTED(loaded);
    const engine::SessionSnapshot snapshot = engine::snapshot_project_session(loaded->session);
    engine::ExportRequest wav;
    // Other than the 44100 Hz of the take, so the rate read back from the file shows that the
    // export setting was used and not the project's rate.
    wav.settings = codec::ExportSettings{48000, codec::ExportFormat::audio(codec::AudioEncoding::Wav24), {}};
    wav.path = folder_ / "line.wav";
    engine::ExportRequest midi;
    midi.settings = codec::ExportSettings{48000, codec::ExportFormat::midi(), {}};
    midi.path = folder_ / "line.mid";

    BodyHub h(engine_);
    run_export_job(h.context(), {snapshot, {wav, midi}, false, nullptr});
    const auto exported = only_result<ExportFinished>(h);
    ASSERT_TRUE(exported);
    ASSERT_TRUE(exported->result) << exported->result.error();
    // The written paths come back in the order of the requests.
    EXPECT_EQ(*exported->result, (std::vector<fs::path>{wav.path, midi.path}));
    EXPECT_EQ(testing::command_output("soxi -r '" + wav.path.string() + "'"), "48000\n");
    // The take is mono, but the delivery has two channels.
    EXPECT_EQ(testing::command_output("soxi -c '" + wav.path.string() + "'"), "2\n");
    const std::string csv = testing::command_output("midicsv '" + midi.path.string() + "'");
    // midicsv prints this word for a note that starts, so finding it shows that an independent
    // reader sees notes in the file.
    EXPECT_NE(csv.find("Note_on_c"), std::string::npos) << csv;
    ASSERT_FALSE(h.progress.empty());
    for (const JobProgress& p : h.progress) {
        EXPECT_EQ(p.phase, 4);
        EXPECT_LE(p.fraction, 1.0f);
    }
    // The last report has to be the full fraction, even with two files in one job.
    EXPECT_EQ(h.progress.back().fraction, 1.0f);

    struct Case {
        const char* name;
        std::function<void(JobContext)> run;
    };
    // A path that nothing has written yet, so that its absence after the cancelled runs means
    // something.
    engine::ExportRequest later = wav;
    later.path = folder_ / "later.wav";
    const Case cases[] = {
        {"export", [&](JobContext c) { run_export_job(std::move(c), {snapshot, {later}, false, nullptr}); }},
        {"selection export", [&](JobContext c) { run_wav_export_job(std::move(c), {snapshot, later, false}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike the import, render and analysis jobs, a cancelled export still posts its finish
        // message, with the cancellation as the error, and leaves no file at the destination.
        JobContext cancelled = h.context();
        cancelled.token.cancel();
        c.run(std::move(cancelled));
        const auto message = only_result<ExportFinished>(h);
        ASSERT_TRUE(message);
        ASSERT_FALSE(message->result);
        EXPECT_EQ(message->result.error(), "operation cancelled");
        EXPECT_FALSE(fs::exists(later.path));
    }
}

TEST_F(JobBodies, TheSelectionExportWritesItsDestination) {
    IMPORTED(loaded);
    engine::ExportRequest selection;
    // Counted in frames of the 44100 Hz project: 44100 - 4410 = 39690 frames, which become 39690 *
    // 48000 / 44100 = 43200 at the rate of the delivery.
    selection.render.range = std::pair<std::uint64_t, std::uint64_t>{4410, 44100};
    selection.settings = codec::ExportSettings{48000, codec::ExportFormat::audio(codec::AudioEncoding::Wav16), {}};
    selection.path = folder_ / "selection.wav";
    BodyHub h(engine_);
    run_wav_export_job(h.context(), {engine::snapshot_project_session(loaded->session), selection, false});
    const auto message = only_result<ExportFinished>(h);
    ASSERT_TRUE(message);
    ASSERT_TRUE(message->result) << message->result.error();
    EXPECT_EQ(*message->result, std::vector<fs::path>{selection.path});
    // 0.9 s of the render clock delivered at 48000 Hz.
    EXPECT_EQ(testing::command_output("soxi -s '" + selection.path.string() + "'"), "43200\n");
}

TEST_F(JobBodies, StartedJobsRunOnTheirThreadsWithTheirGenerationAndSequence) {
    const auto take = testing::make_sung_take(folder_ / "take.wav", 44100, 1);
    if (!take) GTEST_SKIP() << "sox could not make the test take";
    BodyHub h(engine_);
    // Here the job runs on its own thread, so its messages have to be waited for one at a time
    // with next_result().
    start_import_job(h.hub, *take);
    const auto overview = h.next_result();
    ASSERT_TRUE(overview);
    EXPECT_TRUE(std::holds_alternative<TakeOverviewReady>(*overview)) << "the take's overview comes first";
    auto imported = h.next_result();
    ASSERT_TRUE(imported);
    ASSERT_TRUE(std::holds_alternative<AudioImported>(*imported));
    // A reference into the message, which has to stay alive until the render below has taken its
    // snapshot.
    const auto& loaded = std::get<AudioImported>(*imported);
    EXPECT_EQ(loaded.generation, 2u);  // the import began a new generation
    ASSERT_TRUE(loaded.result) << loaded.result.error();
    // No newer import has begun, so the message is not out of date and may still be applied.
    EXPECT_TRUE(is_current_job_message(h.hub, *imported));

    // Started only after the import has reported, because it renders the session that the import
    // delivered.
    start_render_job(h.hub, {engine::snapshot_project_session((*loaded.result)->session), false, 5, nullptr});
    auto rendered = h.next_result();
    ASSERT_TRUE(rendered);
    ASSERT_TRUE(std::holds_alternative<RenderFinished>(*rendered));
    // Renders are numbered on their own, apart from the generation: this is the first render
    // although the generation is already 2.
    EXPECT_EQ(std::get<RenderFinished>(*rendered).render_sequence, 1u);
    EXPECT_TRUE(is_current_job_message(h.hub, *rendered));
    // Both jobs have reported by now, and the shutdown has to return 0.
    EXPECT_EQ(shutdown_job_hub(h.hub), 0u);
}

TEST_F(JobBodies, TheDemoJobPostsItsSessionUnlessCancelled) {
    BodyHub h(engine_);
    run_demo_job(h.context(), folder_ / "work");
    const auto message = only_result<DemoLoaded>(h);
    ASSERT_TRUE(message);
    ASSERT_TRUE(message->result) << message->result.error();
    EXPECT_EQ((*message->result)->session.state->project->name, "Vuvizavir Vocal Take");
    ASSERT_FALSE(h.progress.empty());
    // The demo job reports phase 0 first, so its progress can be told from the phase 1 with which
    // an import begins.
    EXPECT_EQ(h.progress.front().phase, 0);
    EXPECT_EQ(h.progress.front().fraction, 0.2f);

    JobContext cancelled = h.context();
    cancelled.token.cancel();
    // Uses the folder that the first run has already worked in; even then a cancelled job may not
    // post a session.
    run_demo_job(std::move(cancelled), folder_ / "work");
    EXPECT_TRUE(h.results().empty());
}

}  // namespace
}  // namespace app
