// Renders of the sung take's corrected project through the lead ranges and
// voice spans.
//   1. Worker counts and warm renders
//   2. Edits: page-wise updates, incremental against fresh
//   3. Cancellation and a busy pool
//   4. Stem placement and voice origins

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/render/clip_range.hpp"
#include "engine/render/lead_profile.hpp"
#include "engine/render/render_blocks_parallel.hpp"
#include "engine/render/voice_origin.hpp"
#include "pitch/synthesis/synthesis_method.hpp"
#include "render/fixtures/project_render_fixtures.hpp"

namespace engine {
namespace {

using testing::add_note_gain;
using testing::corrected_project;
using testing::ProjectRender;
using testing::RenderedStems;
using testing::retune_note;
using testing::the_clip;

// Checks that a corrected vocal project renders to the same stems whatever the worker count, cache
// state or edit history, and that cancelled, invalid or throwing renders end in an error. The
// usual path is to build a project from the shared take, edit a copy, render it through an engine
// and compare whole stems or differences of cache counters. An engine's caches outlive a single
// render, so counters are read right before and after the step under test, and a second engine
// gives the uncached reference. This helper returns an empty result if the render's inputs could
// not be made ready.
std::optional<RenderedStems> render_once(const testing::VoiceTake& take, const EngineService& engine,
                                         const Project& project) {
    const ProjectRender render(take, engine, project);
    if (!render.ready) return std::nullopt;
    return render.bytes(engine);
}

TEST(ProjectRender, OneTwoAndSixWorkersGiveTheSameStems) {
    // The macro brings `take` into scope, which the lines below dereference.
    VOICE_TAKE();
    const Project project = corrected_project(*take);
    std::optional<RenderedStems> first;
    for (const std::uint64_t workers : {1u, 2u, 6u}) {
        SCOPED_TRACE(workers);
        // The engine is requested inside the loop so that a later worker count has to compute its
        // stems and does not get them from an earlier pass.
        const auto engine = testing::engine_reporting(workers);
        ASSERT_NE(engine, nullptr);
        const auto stems = render_once(*take, *engine, project);
        ASSERT_TRUE(stems);
        ASSERT_EQ(stems->leads.size(), 1u);
        ASSERT_EQ(stems->voices.size(), 2u);
        for (const auto* list : {&stems->leads, &stems->voices}) {
            for (const testing::StemBytes& stem : *list) {
                // Silent stems would also be equal for every worker count, so each stem must hold
                // at least one nonzero sample before the comparison means anything.
                EXPECT_TRUE(std::any_of(stem.samples.begin(), stem.samples.end(), [](float x) { return x != 0.0f; }));
            }
        }
        // The loose voice sounds 441 frames late; the lead starts with the clip.
        EXPECT_EQ(stems->leads[0].offset, 0);
        EXPECT_EQ(stems->voices[1].offset, 441);
        if (!first) {
            first = stems;
        } else {
            // Exact equality without a tolerance: the way work is divided among workers may not
            // change the result at all.
            EXPECT_TRUE(*stems == *first);
        }
    }
}

TEST(ProjectRender, ASecondRenderOfTheSameProjectIsAllHits) {
    VOICE_TAKE();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const Project project = corrected_project(*take);
    const auto cold = render_once(*take, *engine, project);
    ASSERT_TRUE(cold);
    // Read after the cold render, so the differences below belong to the warm render alone.
    const auto before = testing::cache_counts(*engine);
    const auto warm = render_once(*take, *engine, project);
    ASSERT_TRUE(warm);
    EXPECT_TRUE(*warm == *cold);
    const auto after = testing::cache_counts(*engine);
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(testing::kCacheNames[i]);
        // Lookups minus hits is the number of misses. If a cache stood at 10 lookups and 7 hits
        // and the warm render adds 3 lookups that all hit, both sides are 3; a single miss would
        // make the left side 4.
        EXPECT_EQ(after[i].lookups - after[i].hits, before[i].lookups - before[i].hits) << "a miss";
        EXPECT_EQ(after[i].stored, before[i].stored) << "something was computed again";
    }
    // The lead and both voices were answered by the rendered-audio cache.
    EXPECT_EQ(after[0].hits - before[0].hits, 3u);
}

// Retunes one lead note by `cents`.
TEST(ProjectRender, AOneNoteEditRebuildsOnlyThePagesItTouches) {
    VOICE_TAKE();
    const auto& notes = take->analysis->notes.notes;
    // The test indexes notes[3], so a take with fewer than four notes must stop here.
    ASSERT_GE(notes.size(), 4u);
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const Project project = corrected_project(*take);
    // Leaves the unedited project's lead data in this engine's caches. The edited render below is
    // expected to start from it; on an engine without it there would be nothing to update page by
    // page.
    ASSERT_TRUE(render_once(*take, *engine, project));

    Project edited = project;
    retune_note(edited, notes[3], 0.97f);
    const ProjectRender render(*take, *engine, edited);
    ASSERT_TRUE(render.ready);
    const auto token = concurrency::new_cancel_token();
    // The steps of a lead render are called one by one here instead of through render.run, because
    // the window statistics are only handed out by render_clip_lead.
    auto plan = apply_gain_edits(render.contexts[0], token);
    ASSERT_TRUE(plan) << plan.error().message();
    // The pitch digest is used twice, for rendering the window and for building the key that finds
    // the stored profile afterwards, so both must come from the same analysis.
    auto digests = memoize_content_digests(engine->caches(), take->analysis);
    ASSERT_TRUE(digests);
    LeadWindowStats stats;
    // The window reaches from frame 0 to the end of the time map. Pages missing from the
    // statistics were therefore reused, not left outside the requested window.
    const auto window = render_clip_lead(*plan, 0, resample::time_map_render_end(plan->context.clip.time_map),
                                         take->asset, digests->pitch, *engine, token, &stats);
    ASSERT_TRUE(window) << window.error().message();
    EXPECT_FALSE(stats.full_profile);
    ASSERT_FALSE(stats.rendered.empty());

    // Built from the edited clip's id, the asset fingerprint, the pitch digest, and the plan's
    // engine and quality. If the render stored its profile under other parts, the lookup below
    // would give null and the test would stop.
    const auto entry_key = digest_lead_attacks_key(the_clip(edited).id, take->asset.fingerprint, digests->pitch,
                                                   plan->context.engine, plan->context.quality);
    ASSERT_TRUE(entry_key);
    const auto entry = engine->caches().lead_attacks.get(*entry_key);
    ASSERT_NE(entry, nullptr);
    // The page size is read from the stored profile, so the test keeps working if that size
    // changes.
    const std::uint64_t page = entry->profile.page_frames;
    const std::uint64_t all_pages = entry->profile.pages.size();
    std::uint64_t rendered_pages = 0;
    bool covers_note = false;
    for (const pcm::FrameRange& r : stats.rendered) {
        EXPECT_EQ(r.start % page, 0u);
        // Rounds up, since a range may stop inside its last page: with pages of 100 frames, a
        // range from 0 to 250 counts as (250 + 99) / 100 = 3 pages.
        rendered_pages += (r.end - r.start + page - 1) / page;
        covers_note = covers_note || (r.start <= notes[3].range.start && notes[3].range.start < r.end);
    }
    EXPECT_TRUE(covers_note);
    // The synthesis ran only over the rebuilt pages, and those are few.
    EXPECT_EQ(rendered_pages, stats.rebuilt_pages);
    EXPECT_GT(stats.rebuilt_pages, 0u);
    // Doubling instead of halving avoids integer rounding and demands strictly less than half: 10
    // of 21 pages pass, 10 of 20 do not.
    EXPECT_LT(stats.rebuilt_pages * 2, all_pages) << stats.rebuilt_pages << " of " << all_pages << " pages";
}

TEST(ProjectRender, AnIncrementalRenderEqualsAFreshOne) {
    VOICE_TAKE();
    const auto& notes = take->analysis->notes.notes;
    ASSERT_GE(notes.size(), 4u);
    const Project base = corrected_project(*take);
    const auto warm = testing::engine_reporting(2);
    ASSERT_NE(warm, nullptr);
    // Fills the warm engine with the base project, the state from which each incremental render
    // starts.
    ASSERT_TRUE(render_once(*take, *warm, base));

    const struct Case {
        const char* name;
        // Each edit changes the project it is given and captures the take and its notes by
        // reference, so the cases must run while both are in scope.
        std::function<void(Project&)> edit;
    } cases[] = {
        {"one note's pitch", [&](Project& p) { retune_note(p, notes[3], 1.02f); }},
        {"one note's gain", [&](Project& p) { add_note_gain(p, notes[1], -4.0f); }},
        {"one note's formant",
         [&](Project& p) {
             the_clip(p).note_formants = {{notes[2].id, {-2.0f, 0.5f, 0.0f}}};
         }},
        {"a selection edit", [&](Project& p) { the_clip(p).selections[0].parameters.vibrato_depth_cents = 30.0f; }},
        {"one voice note",
         [&](Project& p) {
             pitch::NoteSequence own = take->analysis->notes;
             // Changes a copy of the analysed notes. The take's own analysis is shared by the
             // other cases and has to stay as it was.
             own.notes[3].center *= 1.06f;
             the_clip(p).notes = own;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case edits its own copy of the base, so edits do not add up from one case to the
        // next.
        Project edited = base;
        c.edit(edited);
        const auto incremental = render_once(*take, *warm, edited);
        // A new engine for each case, so that the reference owes nothing to the base or to earlier
        // edits.
        const auto fresh_engine = testing::engine_reporting(2);
        ASSERT_NE(fresh_engine, nullptr);
        const auto fresh = render_once(*take, *fresh_engine, edited);
        ASSERT_TRUE(incremental && fresh);
        // The loops below run over the fresh lists and index the incremental ones, so unequal
        // sizes must stop the test first.
        ASSERT_EQ(incremental->leads.size(), fresh->leads.size());
        ASSERT_EQ(incremental->voices.size(), fresh->voices.size());
        for (std::size_t i = 0; i < fresh->leads.size(); ++i) {
            EXPECT_TRUE(incremental->leads[i] == fresh->leads[i]) << "lead " << i;
        }
        for (std::size_t i = 0; i < fresh->voices.size(); ++i) {
            EXPECT_TRUE(incremental->voices[i] == fresh->voices[i]) << "voice " << i;
        }
        // Back to the base so that every case starts from the same profiles.
        ASSERT_TRUE(render_once(*take, *warm, base));
    }
}

TEST(ProjectRender, PageAlignedLeadRangesEqualTheWholeTakesFrames) {
    VOICE_TAKE();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const ProjectRender render(*take, *engine, corrected_project(*take));
    ASSERT_TRUE(render.ready);
    const auto token = concurrency::new_cancel_token();
    auto plan = apply_gain_edits(render.contexts[0], token);
    ASSERT_TRUE(plan) << plan.error().message();
    // The plan must carry pitch, formant and gain edits. Without one of them the comparison would
    // say nothing about how that stage behaves at the edges of a range.
    ASSERT_TRUE(plan->pitch && plan->formant && !plan->gain_segments.empty());
    const std::uint64_t frames = take->frames();
    // The whole take prepared in one piece is the reference that each partial range is cut from.
    auto whole = prepare_clip_source(*plan, *engine, take->asset, {0, frames}, token);
    ASSERT_TRUE(whole) << whole.error().message();
    ASSERT_EQ((*whole)->frame_count(), frames);

    // The integer division gives whole frames per millisecond: at 44100 Hz that is 44, so a page
    // has 256 * 44 = 11264 frames. The lower bound of 1 keeps the page size from becoming zero at
    // rates under 1000 Hz, which would break the division below.
    const std::uint64_t page = 256 * std::max<std::uint64_t>(take->decoded->sample_rate / 1000, 1);
    const std::uint64_t pages = (frames + page - 1) / page;
    // The fixed seed draws the same six ranges on every run, so a failure can be repeated.
    std::mt19937_64 random(43);
    for (int i = 0; i < 6; ++i) {
        const std::uint64_t a = random() % pages;
        // The end lies one to six pages past the start and is held to the page count. With 20
        // pages and a = 18, b is 19 or 20, so a range is never empty.
        const std::uint64_t b = std::min(pages, a + 1 + random() % 6);
        // The start is always on a page boundary; the end is too, unless the last page is cut
        // short by the end of the take.
        const pcm::FrameRange range{a * page, std::min(frames, b * page)};
        SCOPED_TRACE(::testing::Message() << "[" << range.start << ", " << range.end << ")");
        auto part = prepare_clip_source(*plan, *engine, take->asset, range, token);
        ASSERT_TRUE(part) << part.error().message();
        auto expected = pcm::slice_buffer_frames(**whole, range.start, range.end);
        ASSERT_TRUE(expected);
        // Samples must match exactly, so a range may not depend on where the render happened to
        // begin.
        EXPECT_TRUE((*part)->samples == expected->samples);
    }
}

// The natural method, setting a token each time a synthesis has finished.
class CancellingMethod final : public pitch::SynthesisMethod {
public:
    explicit CancellingMethod(concurrency::CancelToken token) : token_(std::move(token)) {}
    // Passes on the inner method's description, so the wrapper presents itself as the method it
    // wraps.
    const pitch::SynthesisMethodInfo& describe() const override { return inner_->describe(); }
    std::expected<pitch::SynthesisOutput, pitch::SynthesisError> render_prepared_selection(
        const pitch::SynthesisRequest& request, const concurrency::CancelToken& token) const override {
        auto out = inner_->render_prepared_selection(request, token);
        // Cancels only after the inner synthesis has returned. The render then holds a finished,
        // valid output when it meets the cancellation, which is the moment at which it could
        // wrongly store something.
        token_.cancel();
        return out;
    }
    std::expected<pitch::SynthesisOutput, pitch::SynthesisError> render_with_method(
        const pitch::PreparedSource& prepared, const pitch::PitchCurve& target,
        std::optional<pitch::FrameRange> selection, std::uint32_t output_rate,
        const concurrency::CancelToken& token) const override {
        auto out = inner_->render_with_method(prepared, target, selection, output_rate, token);
        // The second entry point cancels in the same way, so the test does not depend on which of
        // the two a render calls.
        token_.cancel();
        return out;
    }

private:
    concurrency::CancelToken token_;
    std::shared_ptr<const pitch::SynthesisMethod> inner_ = pitch::td_psola_method();
};

TEST(ProjectRender, ACancelledRenderStoresNothingAndTheNextOneIsWhole) {
    VOICE_TAKE();
    const Project project = corrected_project(*take);
    const auto fresh_engine = testing::engine_reporting(2);
    ASSERT_NE(fresh_engine, nullptr);
    // The reference comes from an engine that has seen no cancelled render.
    const auto never = render_once(*take, *fresh_engine, project);
    ASSERT_TRUE(never);
    // Voice planning may finish beside a lead that is cancelled later, so the
    // halves run one after the other here.
    const struct Case {
        const char* name;
        std::uint64_t workers;
        bool serial;
    } cases[] = {{"one worker", 1, false}, {"two workers, asked for serial", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = testing::engine_reporting(c.workers);
        ASSERT_NE(engine, nullptr);
        // The take's prepared source is all a render may find beforehand.
        ASSERT_TRUE(prepare_clip_source_cached(*engine, take->decoded, take->asset, take->analysis, std::nullopt,
                                               concurrency::new_cancel_token()));
        // Each case needs its own token, since the previous case's token has already been
        // cancelled.
        const auto token = concurrency::new_cancel_token();
        // Taken after the source was prepared, so that what this preparation stored is not counted
        // against the cancelled render.
        const auto before = testing::cache_counts(*engine);
        {
            // The method and the run below get the same token: the first finished synthesis
            // cancels the very render it belongs to.
            const ProjectRender render(*take, *engine, project, std::make_shared<CancellingMethod>(token));
            ASSERT_TRUE(render.ready);
            const auto cancelled = render.run(*engine, token, c.serial);
            ASSERT_FALSE(cancelled);
            EXPECT_EQ(cancelled.error().message(), "operation cancelled");
        }
        const auto after = testing::cache_counts(*engine);
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(testing::kCacheNames[i]);
            // Checked for every cache, so an unfinished result may not slip into any of them.
            EXPECT_EQ(after[i].stored, before[i].stored);
        }
        // Same engine, but without the cancelling method and with a token that is not set.
        // Anything incomplete left in the caches would show up as a difference from the reference.
        const auto next = render_once(*take, *engine, project);
        ASSERT_TRUE(next);
        EXPECT_TRUE(*next == *never);
    }
}

TEST(ProjectRender, WithABusyPoolClipRangesComeFirstAndAFailureStopsBeforeAnyVoice) {
    VOICE_TAKE();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    ProjectRender render(*take, *engine, corrected_project(*take));
    ASSERT_TRUE(render.ready);
    // The same clip twice over overlapping ranges.
    render.ranges.clips.push_back(render.ranges.clips.front());
    // Holds the render pool until the end of the test, so both runs below find it occupied.
    const RenderContext busy = parallel_render_context(engine->render_pool());
    ASSERT_EQ(busy.kind(), RenderContext::Kind::Locked);
    const auto before = engine->caches().voice_inputs.stats();
    const auto failed = render.run(*engine, concurrency::new_cancel_token());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "invalid input: overlapping clip range");
    // Unchanged lookups show that the voice half never got as far as asking for its inputs.
    EXPECT_EQ(engine->caches().voice_inputs.stats().lookups, before.lookups) << "a voice span was started";

    // Without the failing range the busy pool still renders everything, serially.
    render.ranges.clips.pop_back();
    const auto serial = render.run(*engine, concurrency::new_cancel_token());
    ASSERT_TRUE(serial) << serial.error().message();
    EXPECT_EQ(serial->leads.size(), 1u);
    EXPECT_EQ(serial->voices.size(), 2u);
}

TEST(ProjectRender, ACancelledTokenEndsTheRenderBeforeAnything) {
    VOICE_TAKE();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const ProjectRender render(*take, *engine, corrected_project(*take));
    ASSERT_TRUE(render.ready);
    const auto token = concurrency::new_cancel_token();
    // Set before the run begins, unlike the test above, where cancellation arrives in the middle
    // of the work.
    token.cancel();
    const auto before = testing::cache_counts(*engine);
    const auto result = render.run(*engine, token, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "operation cancelled");
    // Even the lookup in the rendered-audio cache must not happen, so the token has to be checked
    // before the cache is asked.
    EXPECT_EQ(testing::cache_counts(*engine)[0].lookups, before[0].lookups);
}

TEST(ProjectRender, ALeadStemCoversTheClipsPartOfTheRenderRange) {
    VOICE_TAKE();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    Project project = corrected_project(*take);
    the_clip(project).position = 1000;
    // Built after the clip was moved, because the placement read below is expected to contain the
    // new position.
    ProjectRender render(*take, *engine, project);
    ASSERT_TRUE(render.ready);
    const pcm::FrameRange placement = render.ranges.clips[0].placement;
    ASSERT_EQ(placement.start, 1000u);
    // A stem covers the overlap of the clip's placement and the render range. Cut at both ends, a
    // clip starting at 1000 and a range of 5000 to 20000 overlap from 5000, giving 15000 frames,
    // provided the clip reaches that far. Ranges are half-open, so one ending at 1000 or starting
    // at the clip's end shares no frame and yields no stem.
    const struct Case {
        const char* name;
        pcm::FrameRange range;
        bool stem;
        std::int64_t offset;
        std::uint64_t frames;
    } cases[] = {
        {"the whole clip", {0, placement.end + 500}, true, 1000, placement.end - placement.start},
        {"cut at both ends", {5000, 20000}, true, 5000, 15000},
        {"before the clip", {0, 1000}, false, 0, 0},
        {"after the clip", {placement.end, placement.end + 10}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the render range changes between cases; the prepared clip ranges are reused.
        render.ranges.range = c.range;
        // A new counter for each case, so the total below covers this case's stem alone.
        RetainedPcm retained(engine->config().pcm_import_limit_bytes);
        const auto stems = render_clip_ranges(render.ranges, retained, concurrency::new_cancel_token());
        ASSERT_TRUE(stems) << stems.error().message();
        ASSERT_EQ(stems->size(), c.stem ? 1u : 0u);
        // The total is in bytes at 4 bytes per float sample: 15000 samples count as 60000. Without
        // a stem nothing may be counted.
        EXPECT_EQ(retained.total(), c.stem ? (*stems)[0].stem.audio->samples.size() * 4 : 0u);
        if (!c.stem) continue;
        EXPECT_EQ((*stems)[0].target, 0u);
        EXPECT_EQ((*stems)[0].stem.offset_frames, c.offset);
        EXPECT_EQ((*stems)[0].stem.audio->frame_count(), c.frames);
    }
}

TEST(ProjectRender, AVoiceNoteEditUpdatesEachVoiceOriginInPlace) {
    VOICE_TAKE();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const Project base = corrected_project(*take);
    ASSERT_TRUE(render_once(*take, *engine, base));
    const CacheStats before = engine->caches().voice_origins.stats();
    // One origin for each of the two voices; the differences below build on this.
    ASSERT_EQ(before.stored, 2u);

    Project edited = base;
    pitch::NoteSequence own = take->analysis->notes;
    ASSERT_GE(own.notes.size(), 4u);
    own.notes[3].center *= 1.06f;
    the_clip(edited).notes = own;
    ASSERT_TRUE(render_once(*take, *engine, edited));
    const CacheStats after = engine->caches().voice_origins.stats();
    // Each voice found its earlier origin (so only its changed pages were
    // derived again) and replaced it under the same key.
    EXPECT_EQ(after.hits - before.hits, 2u);
    EXPECT_EQ(after.stored - before.stored, 2u);
    // The stored count keeps growing, here from 2 to 4, while the entries stay at 2. A changed key
    // would have left the old origins beside the new ones and given 4 entries.
    EXPECT_EQ(after.entries, 2u);
}

// A method whose every synthesis throws.
class ThrowingMethod final : public pitch::SynthesisMethod {
public:
    // Describing the method does not throw, so the failure comes from the synthesis itself.
    const pitch::SynthesisMethodInfo& describe() const override { return inner_->describe(); }
    std::expected<pitch::SynthesisOutput, pitch::SynthesisError> render_prepared_selection(
        const pitch::SynthesisRequest&, const concurrency::CancelToken&) const override {
        // Throws instead of returning an error value, to exercise the path where an exception
        // leaves the worker's code.
        throw std::runtime_error("synthesis broke");
    }
    std::expected<pitch::SynthesisOutput, pitch::SynthesisError> render_with_method(
        const pitch::PreparedSource&, const pitch::PitchCurve&, std::optional<pitch::FrameRange>, std::uint32_t,
        const concurrency::CancelToken&) const override {
        throw std::runtime_error("synthesis broke");
    }

private:
    std::shared_ptr<const pitch::SynthesisMethod> inner_ = pitch::td_psola_method();
};

TEST(ProjectRender, AThrowingHalfIsAWorkerFailure) {
    VOICE_TAKE();
    const Project project = corrected_project(*take);
    // The exception must become the same returned error whether the halves run in the pool or one
    // after the other on request.
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "in the pool");
        const auto engine = testing::engine_reporting(2);
        ASSERT_NE(engine, nullptr);
        const ProjectRender render(*take, *engine, project, std::make_shared<ThrowingMethod>());
        ASSERT_TRUE(render.ready);
        const auto failed = render.run(*engine, concurrency::new_cancel_token(), serial);
        ASSERT_FALSE(failed);
        // The message is the general one for workers; the text of the thrown exception does not
        // appear in it.
        EXPECT_EQ(failed.error().message(), "audio rendering worker failed");
    }
}

}  // namespace
}  // namespace engine
