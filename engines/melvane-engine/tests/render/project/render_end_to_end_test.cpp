// The sung take linked into a session, analysed with YIN and rendered through
// the engine object: the plain render is the take itself, panned to the
// centre; a manual shift of one note moves that note alone; the render is
// the same on any worker count and a second render comes from the caches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/session_take.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "engine/render/project_render.hpp"
#include "pitch/analysis/yin_detector.hpp"
#include "render/fixtures/stem_fixtures.hpp"

namespace engine {
namespace {

using engine_test::kTakeFrames;
using engine_test::kTakeNotes;
using engine_test::kTakeNoteSeconds;
using engine_test::kTakeRate;
using engine_test::SessionTake;

// Drives whole project renders over a real session. The fixture analyses the linked take before
// each test; tests commit edits to the session, and every render takes a new snapshot, so it sees
// the edits committed up to then. Mixes are compared with the source samples, with each other or
// by measured pitch, and cache counters tell reuse from new work. Order matters: a plain reference
// mix has to be rendered before the edit is committed, and tests of worker counts build engines of
// their own so that the fixture's caches do not answer for them.
class RenderEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine_test::sung_take()) GTEST_SKIP() << "the sung take could not be made";
        take.emplace();
        ASSERT_TRUE(take->ready());
        engine = take->engine();
        ASSERT_NE(engine, nullptr);
        // The analysis ends up in the session, from where later snapshots carry it to the renders
        // and to the tests that look up notes.
        const auto analysed = analyze_asset(*engine, *take->session, take->asset().id, concurrency::new_cancel_token());
        ASSERT_TRUE(analysed) << analysed.error().message();
        ASSERT_EQ(analysed->detector, pitch::PitchDetectorKind::Yin);
        const auto samples = engine_test::sox_float_samples(engine_test::sung_take()->wav);
        ASSERT_TRUE(samples);
        samples_ = *samples;
    }

    SessionSnapshot snapshot() const { return snapshot_project_session(*take->session); }

    // The engine is a parameter so that one session can be rendered through engines with different
    // worker counts.
    std::expected<RenderOutput, EngineFault> render(const EngineService& with, const RenderRequest& request = {}) {
        return render_project(with, snapshot(), request, std::nullopt, std::nullopt, concurrency::new_cancel_token());
    }

    // Empty until SetUp has made sure that the sung take exists.
    std::optional<SessionTake> take;
    std::shared_ptr<const EngineService> engine;
    std::vector<float> samples_;  // the take as sox decodes it
};

// The median YIN estimate in Hz of the left channel over [from, to) frames.
double median_pitch_hz(const pcm::AudioBuffer& mix, std::uint64_t from, std::uint64_t to) {
    constexpr std::size_t kWindow = 2048;
    pitch::YinScratch scratch;
    // An EXPECT, because the fatal ASSERT macros return without a value and cannot be used in a
    // function that returns a double.
    EXPECT_TRUE(scratch.prepare(kWindow));
    std::vector<double> estimates;
    std::vector<float> window(kWindow);
    // Windows overlap, moving on by 512 frames, and only whole windows are used: 4096 frames give
    // starts at 0, 512, 1024, 1536 and 2048, so five estimates. A span shorter than one window
    // gives none.
    for (std::uint64_t start = from; start + kWindow <= to; start += 512) {
        // The mix is interleaved stereo, so the left sample of frame n sits at index 2 * n.
        for (std::size_t i = 0; i < kWindow; ++i) window[i] = mix.samples[2 * (start + i)];
        const auto estimate = pitch::estimate_yin_frame(window, mix.sample_rate, kAssetAnalysisThresholds, scratch);
        // Skips both a failed estimate and a window in which no pitch was found, so neither pulls
        // the median down.
        if (estimate && *estimate) estimates.push_back(**estimate);
    }
    // Zero stands for no pitch at all. Callers must rule it out before taking a ratio or a
    // logarithm.
    if (estimates.empty()) return 0.0;
    // Only the middle element has to be in its sorted place, so a full sort is not needed. For an
    // even count this is the upper of the two middle values: of four estimates, the third
    // smallest.
    std::ranges::nth_element(estimates, estimates.begin() + estimates.size() / 2);
    return estimates[estimates.size() / 2];
}

TEST_F(RenderEndToEnd, TheWholeTargetIsTheTakePannedToTheCentre) {
    const SessionSnapshot shot = snapshot();
    double take_peak = 0.0;
    for (float s : samples_) take_peak = std::max(take_peak, static_cast<double>(std::abs(s)));
    const double centre = 1.0 / std::sqrt(2.0);  // the pan law of a centred mono stem
    // The session has no note edits yet, so the corrected render has nothing to change and must
    // equal the uncorrected one.
    for (const bool corrected : {true, false}) {
        SCOPED_TRACE(corrected ? "corrected" : "uncorrected");
        RenderRequest request;
        request.corrected = corrected;
        const auto out = render(*engine, request);
        ASSERT_TRUE(out) << out.error().message();
        ASSERT_EQ(out->mix->layout, pcm::ChannelLayout::stereo());
        EXPECT_EQ(out->mix->sample_rate, kTakeRate);
        ASSERT_EQ(out->mix->frame_count(), kTakeFrames);
        ASSERT_EQ(samples_.size(), kTakeFrames);
        std::uint64_t off = 0;
        for (std::uint64_t i = 0; i < kTakeFrames; ++i) {
            const float left = out->mix->samples[2 * i];
            const float right = out->mix->samples[2 * i + 1];
            // The channels must be identical, while the level may differ by rounding: a sample of
            // 0.5 should come out near 0.3536 on both sides. Deviating frames are counted so that
            // a broken render reports one failure instead of one per frame.
            if (left != right || std::abs(left - samples_[i] * centre) > 1e-6) ++off;
        }
        EXPECT_EQ(off, 0u);
        EXPECT_EQ(out->project_id, shot.project->id);
        EXPECT_EQ(out->revision, shot.revision);
        EXPECT_EQ(out->start, 0u);
        EXPECT_EQ(out->end, kTakeFrames);
        EXPECT_EQ(out->gain, 1.0);
        EXPECT_NEAR(out->peak, take_peak * centre, 1e-6);
        EXPECT_EQ(out->clipped_samples, 0u);
        EXPECT_EQ(out->quality, shot.project->render_settings.quality);
    }
}

TEST_F(RenderEndToEnd, AManualShiftOfTheSecondNoteMovesThatNoteAlone) {
    // Rendered before the edit is committed; a later render would already contain the shift.
    const auto plain = render(*engine);
    ASSERT_TRUE(plain) << plain.error().message();

    const SessionSnapshot before = snapshot();
    // This reference and `second` below point into the analysis held by `before`, so that snapshot
    // has to live until the end of the test.
    const AnalysisResult& analysis = *before.analyses.at(take->asset().id);
    ASSERT_EQ(analysis.notes.notes.size(), kTakeNotes.size());
    const pitch::Note& second = analysis.notes.notes[1];
    pitch::NoteEdit edit;
    edit.id = second.id;
    edit.manual_cents = 200.0f;
    const auto committed =
        apply_edit_batch(*take->session, {std::nullopt, {edit::SetNoteEdit{edit, take->clip_id}}, std::nullopt});
    ASSERT_TRUE(committed) << committed.error().message();

    const auto shifted = render(*engine);
    ASSERT_TRUE(shifted) << shifted.error().message();
    ASSERT_EQ(shifted->mix->frame_count(), plain->mix->frame_count());
    // The single committed batch raises the revision by exactly one.
    EXPECT_EQ(shifted->revision, plain->revision + 1);

    for (std::size_t n = 0; n < kTakeNotes.size(); ++n) {
        SCOPED_TRACE(n);
        // The middle 60% of the sung note.
        const double start = kTakeNotes[n].start_seconds + 0.2 * kTakeNoteSeconds;
        const double end = kTakeNotes[n].start_seconds + 0.8 * kTakeNoteSeconds;
        const auto from = static_cast<std::uint64_t>(start * kTakeRate);
        const auto to = static_cast<std::uint64_t>(end * kTakeRate);
        const double plain_hz = median_pitch_hz(*plain->mix, from, to);
        const double shifted_hz = median_pitch_hz(*shifted->mix, from, to);
        ASSERT_GT(plain_hz, 0.0);
        ASSERT_GT(shifted_hz, 0.0);
        // The interval in cents: from 440 Hz to 493.88 Hz the ratio is about 1.1225, which gives
        // 200.
        const double cents = 1200.0 * std::log2(shifted_hz / plain_hz);
        if (n == 1) {
            EXPECT_NEAR(cents, 200.0, 10.0);
        } else {
            EXPECT_NEAR(cents, 0.0, 5.0);
        }
    }

    // Farther than 50 ms from the second note nothing changed.
    const double note_rate = analysis.notes.rate;
    const auto margin = static_cast<std::uint64_t>(0.05 * kTakeRate);
    // Note positions count in the analysis rate and are converted to audio frames through seconds.
    // At 100 positions per second, position 300 is 3 s, or frame 132300 at 44100 Hz. The start is
    // rounded down and the end up, so the excluded span never falls short of the note.
    const auto note_start = static_cast<std::uint64_t>(static_cast<double>(second.range.start) / note_rate * kTakeRate);
    const auto note_end =
        static_cast<std::uint64_t>(std::ceil(static_cast<double>(second.range.end) / note_rate * kTakeRate));
    std::uint64_t changed = 0;
    for (std::uint64_t i = 0; i < kTakeFrames; ++i) {
        // The margin is added to i rather than subtracted from note_start, because these are
        // unsigned numbers and a note starting within the first 50 ms would wrap around to a huge
        // value.
        if (i + margin >= note_start && i < note_end + margin) continue;
        // Exact comparison on both channels: away from the edited note the two renders must agree
        // bit for bit in value, not just closely.
        if (shifted->mix->samples[2 * i] != plain->mix->samples[2 * i] ||
            shifted->mix->samples[2 * i + 1] != plain->mix->samples[2 * i + 1]) {
            ++changed;
        }
    }
    EXPECT_EQ(changed, 0u);
}

TEST_F(RenderEndToEnd, TheSameOnAnyWorkerCountAndFromTheCacheTheSecondTime) {
    // A shifted note, so that the lead is synthesised and not the take itself.
    const SessionSnapshot before = snapshot();
    const AnalysisResult& analysis = *before.analyses.at(take->asset().id);
    ASSERT_FALSE(analysis.notes.notes.empty());
    pitch::NoteEdit edit;
    edit.id = analysis.notes.notes.front().id;
    edit.manual_cents = -150.0f;
    ASSERT_TRUE(
        apply_edit_batch(*take->session, {std::nullopt, {edit::SetNoteEdit{edit, take->clip_id}}, std::nullopt}));

    // Two engines with separate caches, so the six-worker render has to compute its mix and cannot
    // pick up the result of the single worker.
    const auto one = build_engine(take->config, default_asset_importer(), 1);
    const auto six = build_engine(take->config, default_asset_importer(), 6);
    ASSERT_TRUE(one && six);
    const auto serial = render(**one);
    const auto parallel = render(**six);
    ASSERT_TRUE(serial) << serial.error().message();
    ASSERT_TRUE(parallel) << parallel.error().message();
    // Compares the contents of the two mixes, as they come from different engines and cannot be
    // the same object.
    EXPECT_EQ(*serial->mix, *parallel->mix);

    // Read after the first render on this engine, so the differences describe the repeated one
    // alone.
    const CacheStats first = (*six)->caches().rendered_audio.stats();
    const auto again = render(**six);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->mix, parallel->mix);  // the held mix itself, not mixed again
    const CacheStats second = (*six)->caches().rendered_audio.stats();
    EXPECT_EQ(second.stored, first.stored);  // nothing rendered anew
    EXPECT_GT(second.hits, first.hits);
}

TEST_F(RenderEndToEnd, ATokenSetBeforeTheCallLeavesEveryCacheAsItWas) {
    const auto token = concurrency::new_cancel_token();
    token.cancel();
    // Calls render_project directly, because the fixture's helper always supplies a new token that
    // is not set.
    const auto out = render_project(*engine, snapshot(), {}, std::nullopt, std::nullopt, token);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "operation cancelled");
    // The expected value is plain zero and not a difference: the analysis in SetUp leaves both of
    // these caches empty.
    EXPECT_EQ(engine->caches().rendered_audio.stats().entries, 0u);
    EXPECT_EQ(engine->caches().prepared_sources.stats().entries, 0u);
}

TEST_F(RenderEndToEnd, TheJobEntriesAndTheTracksInsert) {
    using Insert = testing::TestInsertRegistry::Insert;
    const auto token = concurrency::new_cancel_token();
    const auto plain = render(*engine);
    ASSERT_TRUE(plain) << plain.error().message();

    // The preview entry: a registry gives the playback pass, whose identity
    // insert on the one track changes no bit.
    auto registry = std::make_shared<testing::TestInsertRegistry>();
    registry->inserts = {{take->track_id, Insert::Identity}};
    const auto preview = render_project_with_progress(*engine, snapshot(), {}, registry, token);
    ASSERT_TRUE(preview) << preview.error().message();
    // Exactly one recorded call for the one track: the identity insert really was asked for, so
    // the equal mix is not due to the registry being ignored.
    EXPECT_EQ(registry->offline_calls, std::vector<TrackId>{take->track_id});
    EXPECT_EQ(*preview->mix, *plain->mix);
    // Without a registry the same entry point must still render, and to the same mix.
    const auto without = render_project_with_progress(*engine, snapshot(), {}, nullptr, token);
    ASSERT_TRUE(without) << without.error().message();
    EXPECT_EQ(*without->mix, *plain->mix);

    // The uncorrected take of the job entry.
    RenderRequest dry;
    dry.corrected = false;
    const auto job = render_project_job(dry, snapshot(), *engine, token);
    const auto direct = render(*engine, dry);
    ASSERT_TRUE(job) << job.error().message();
    ASSERT_TRUE(direct) << direct.error().message();
    EXPECT_EQ(*job->mix, *direct->mix);

    // An export whose insert cannot be prepared ends the render.
    registry->inserts = {{take->track_id, Insert::FailingExport}};
    const auto exported =
        render_project(*engine, snapshot(), {}, std::nullopt, InsertPass::for_export(registry), token);
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().message(), "Could not prepare track vocal insert for export (no snapshot)");
}

TEST_F(RenderEndToEnd, AHarmonyVoiceSoundsOnlyInACorrectedRenderWithHarmonies) {
    // The reference without the voice, rendered before the voice is added to the session.
    const auto plain = render(*engine);
    ASSERT_TRUE(plain) << plain.error().message();

    pitch::VoiceSpec voice;
    voice.id = 7;
    voice.asset = take->asset().id.uuid;
    voice.mode.value = pitch::VoiceMode::Fixed{4};  // a major third above the lead
    voice.settings.seed = 11;
    ASSERT_TRUE(
        apply_edit_batch(*take->session, {std::nullopt, {edit::SetVoices{{voice}, take->clip_id}}, std::nullopt}));

    RenderRequest lead_only;
    lead_only.lead_only = true;
    RenderRequest uncorrected;
    uncorrected.corrected = false;
    // Both requests leave the voice out although the session now contains it. The uncorrected one
    // can be held against the plain mix too, since no note of the lead was edited.
    for (const RenderRequest& request : {lead_only, uncorrected}) {
        const auto out = render(*engine, request);
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ(*out->mix, *plain->mix);
    }

    const auto one = build_engine(take->config, default_asset_importer(), 1);
    const auto six = build_engine(take->config, default_asset_importer(), 6);
    ASSERT_TRUE(one && six);
    const auto serial = render(**one);
    const auto parallel = render(**six);
    ASSERT_TRUE(serial) << serial.error().message();
    ASSERT_TRUE(parallel) << parallel.error().message();
    // Shows that the voice is audible at all. Without this check, the equality below would also
    // hold if both engines dropped it.
    EXPECT_NE(*parallel->mix, *plain->mix);
    EXPECT_EQ(*serial->mix, *parallel->mix);

    // All of it cached now: the second render runs on this thread from the caches.
    const CacheStats first = (*six)->caches().rendered_audio.stats();
    const auto again = render(**six);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again->mix, *parallel->mix);
    const CacheStats second = (*six)->caches().rendered_audio.stats();
    EXPECT_EQ(second.stored, first.stored);
    EXPECT_GE(second.hits, first.hits + 2);  // the lead and the voice span
}

}  // namespace
}  // namespace engine
