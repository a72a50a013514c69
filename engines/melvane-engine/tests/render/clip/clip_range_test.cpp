// Clip ranges and the stages around them, case by case.
//   1. Range rendering and change ranges
//   2. Scaled PCM, mix positions and retained bytes
//   3. Voice mixes and voice keys
//   4. Range previews of the lead window

#include "engine/render/clip_range.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/render/clip_lead.hpp"
#include "engine/render/lead_profile.hpp"
#include "engine/render/voice_render.hpp"
#include "pitch/synthesis/synthesis_method.hpp"
#include "render/fixtures/project_render_fixtures.hpp"

namespace engine {
namespace {

using testing::corrected_project;
using testing::ProjectRender;
using testing::the_clip;

// Every ordered comparison with NaN is false, so a check such as "difference above a tolerance"
// would take a NaN for no change. The tables below use it to cover that case.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// With no edit to apply, a render of the whole take hands back the decoded buffer itself, without
// a copy. A part of it comes in a buffer of its own, and a range that ends one frame past the take
// is an audio fault.
TEST(ClipRanges, APlanThatChangesNothingHandsBackTheDecodedTake) {
    VOICE_TAKE();
    ClipRenderPlan plan;
    plan.context = testing::voice_context(*take, *take->engine, {});
    plan.source_rate = take->decoded->sample_rate;
    const std::uint64_t frames = take->frames();
    const auto token = concurrency::new_cancel_token();
    // The first range is the output wanted, the second the source frames it is made from. They are
    // equal here because no stage needs context around the output.
    const auto whole = render_clip_range(plan, nullptr, {0, frames}, {0, frames}, token);
    ASSERT_TRUE(whole) << whole.error().message();
    // Comparing pointers, not samples, is what shows that nothing was copied.
    EXPECT_EQ(whole->get(), take->decoded.get());
    const auto part = render_clip_range(plan, nullptr, {100, 600}, {100, 600}, token);
    ASSERT_TRUE(part) << part.error().message();
    EXPECT_NE(part->get(), take->decoded.get());
    // Ranges are half-open: 100 to 600 holds 500 frames, and the part's first sample is the take's
    // sample 100.
    ASSERT_EQ((*part)->frame_count(), 500u);
    EXPECT_EQ((*part)->samples[0], take->decoded->samples[100]);
    const auto past = render_clip_range(plan, nullptr, {0, frames + 1}, {0, frames + 1}, token);
    ASSERT_FALSE(past);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Audio>(past.error().value));
}

// Compares edit lists before and after a change and expects only the frames whose sound may
// differ. Gains have a small tolerance, formant values have none.
TEST(ClipRanges, GainAndFormantListsDifferOnlyWhereTheyChange) {
    const std::vector<GainSegment> base{{100, 200, 0.5f}, {300, 400, 1.5f}};
    // The tolerance lies between the 0.00005 that is ignored and the 0.0002 that is reported. In
    // the moved segment both lists hold 0.5 over 100 to 200, so only the added 200 to 250 has
    // changed.
    const struct GainCase {
        const char* name;
        std::vector<GainSegment> after;
        std::vector<pcm::FrameRange> expected;
    } gains[] = {
        {"equal", base, {}},
        {"0.00005 apart", {{100, 200, 0.50005f}, {300, 400, 1.5f}}, {}},
        {"0.0002 apart", {{100, 200, 0.5002f}, {300, 400, 1.5f}}, {{100, 200}}},
        {"a segment moved", {{100, 250, 0.5f}, {300, 400, 1.5f}}, {{200, 250}}},
        {"a NaN gain", {{100, 200, 0.5f}, {300, 400, kNaN}}, {{300, 400}}},
        {"all gone", {}, {{100, 200}, {300, 400}}},
    };
    for (const GainCase& c : gains) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gain_change_ranges(base, c.after), c.expected);
    }

    const fx::FormantSettings project{1.0f, 0.5f, 0.0f};
    const std::vector<FormantSegment> notes{{1000, 2000, 2.0f, 0.5f, 0.0f}};
    // A preserve value of 0.5000001 differs from 0.5 by about one ten-millionth and still marks
    // its whole segment as changed, far below what the gain comparison would notice.
    const struct FormantCase {
        const char* name;
        std::vector<FormantSegment> after;
        fx::FormantSettings settings;
        std::vector<pcm::FrameRange> expected;
    } formants[] = {
        {"equal", notes, project, {}},
        {"preserve 0.5000001", {{1000, 2000, 2.0f, 0.5000001f, 0.0f}}, project, {{1000, 2000}}},
        {"a NaN envelope shift", {{1000, 2000, 2.0f, 0.5f, kNaN}}, project, {{1000, 2000}}},
        // Outside every segment the project settings hold, but only bounds are compared.
        {"the project shift", notes, {1.5f, 0.5f, 0.0f}, {}},
    };
    for (const FormantCase& c : formants) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formant_change_ranges(notes, project, c.after, c.settings), c.expected);
    }
}

// Corrected attacks need three things at once: a map that really warps, the corrected transient
// mode, and an edit to the lead. The first case has all three, and each later one takes a single
// one away.
TEST(ClipRanges, CorrectedAttacksAreNeededOnlyForAWarpedChangedLead) {
    VOICE_TAKE();
    const std::uint64_t frames = take->frames();
    const struct Case {
        const char* name;
        bool warped;
        WarpTransients transients;
        bool gain;
        bool expected;
    } cases[] = {
        {"warped with a gain edit", true, WarpTransients::Corrected, true, true},
        {"recording transients", true, WarpTransients::Recording, true, false},
        {"an identity map", false, WarpTransients::Corrected, true, false},
        {"nothing changed", true, WarpTransients::Corrected, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipRenderPlan plan;
        // A default time map stands for the identity, so the clip is not stretched and its attacks
        // stay where they are.
        plan.context.clip.time_map = c.warped ? testing::warped_clip(frames) : resample::TimeMap{};
        plan.context.clip.warp_transients = c.transients;
        if (c.gain) plan.gain_segments = {{0, 100, 0.5f}};
        EXPECT_EQ(needs_corrected_attacks(plan), c.expected);
    }
}

// A method counting the source frames it is asked to synthesise.
class CountingMethod final : public pitch::SynthesisMethod {
public:
    // Wraps the real method, so the sound and any errors are those of the inner one and only the
    // counting is added.
    explicit CountingMethod(std::shared_ptr<const pitch::SynthesisMethod> inner) : inner_(std::move(inner)) {}
    const pitch::SynthesisMethodInfo& describe() const override { return inner_->describe(); }
    std::expected<pitch::SynthesisOutput, pitch::SynthesisError> render_prepared_selection(
        const pitch::SynthesisRequest& request, const concurrency::CancelToken& token) const override {
        // The count rises before the call is passed on, so a synthesis that fails is counted as
        // well. Without a selection the whole PCM is synthesised, so its full length is added.
        frames += request.selection ? request.selection->end - request.selection->start : request.pcm.frame_count();
        return inner_->render_prepared_selection(request, token);
    }
    std::expected<pitch::SynthesisOutput, pitch::SynthesisError> render_with_method(
        const pitch::PreparedSource& prepared, const pitch::PitchCurve& target,
        std::optional<pitch::FrameRange> selection, std::uint32_t output_rate,
        const concurrency::CancelToken& token) const override {
        // Both entry points add to one counter. If the inner method calls its own other entry
        // point, that call does not pass through this wrapper, so no frames are counted twice.
        frames += selection ? selection->end - selection->start : prepared.source.pcm->frame_count();
        return inner_->render_with_method(prepared, target, selection, output_rate, token);
    }
    // Mutable because the render methods are const, atomic because blocks may be synthesised on
    // several pool threads at once.
    mutable std::atomic<std::uint64_t> frames = 0;

private:
    std::shared_ptr<const pitch::SynthesisMethod> inner_;
};

// The fixture's corrected project prepared for a render on six workers.
class CorrectedClipRanges : public ::testing::Test {
protected:
    // Builds the state in order: the take, then the engine, then the render that needs both. A
    // skip or a failed assertion here keeps the test body from running, so the tests use all three
    // without checking them again.
    void SetUp() override {
        take = testing::voice_take();
        if (take == nullptr) GTEST_SKIP() << "the sung take could not be made or analysed";
        engine = testing::engine_reporting(6);
        ASSERT_NE(engine, nullptr);
        render.emplace(*take, *engine, corrected_project(*take));
        ASSERT_TRUE(render->ready);
    }

    // Borrowed from the fixtures, not owned; null when no take could be made.
    const testing::VoiceTake* take = nullptr;
    std::shared_ptr<const EngineService> engine;
    // Optional because it can only be built in SetUp, once the take and the engine exist. It is
    // declared after the engine and so destroyed before it.
    std::optional<ProjectRender> render;
    const concurrency::CancelToken token = concurrency::new_cancel_token();
};

// Tells from the number of synthesised source frames how each engine feeds its formant blocks.
// Classic synthesises the lead once and cuts the blocks from the result; natural synthesises for
// each block, so frames in the overlap of two widened spans count more than once.
TEST_F(CorrectedClipRanges, TheClassicEngineRendersTheLeadOnceBeforeItsFormantBlocks) {
    const struct Case {
        const char* name;
        codec::RenderEngine kind;
        bool once;
    } cases[] = {{"classic", codec::RenderEngine::Classic, true}, {"natural", codec::RenderEngine::Natural, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so the engine and method set for one case do not reach the next.
        ClipRenderContext context = render->contexts[0];
        context.engine = c.kind;
        // A new counter for each case, starting at zero around the method that belongs to the
        // engine under test.
        auto counting = std::make_shared<CountingMethod>(synthesis_method_for(c.kind));
        context.method = counting;
        auto plan = apply_gain_edits(context, token);
        ASSERT_TRUE(plan) << plan.error().message();
        // Both stages must be present: without formants there are no blocks, and without pitch
        // there is nothing to synthesise.
        ASSERT_TRUE(plan->formant && plan->pitch);
        const pcm::FrameRange output{0, take->frames()};
        // The formant stage reads beyond the frames it writes, so the source range is worked out
        // from the output range and passed along with it.
        const auto source = formant_context_range(*plan, output);
        ASSERT_TRUE(source);
        const auto lead = render_clip_range(*plan, take->prepared.get(), output, *source, token);
        ASSERT_TRUE(lead) << lead.error().message();
        EXPECT_EQ((*lead)->frame_count(), take->frames());
        // Once: each source frame synthesised once (in ordered blocks);
        // otherwise each formant block synthesises its own widened span.
        if (c.once) {
            // Equality rules out both gaps and overlaps: a frame synthesised twice would push the
            // count above the length of the range.
            EXPECT_EQ(counting->frames.load(), source->end - source->start);
        } else {
            EXPECT_GT(counting->frames.load(), source->end - source->start);
        }
    }
}

// Counts the lead's synthesis once on the render pool and once without a pool. The results must be
// equal, so splitting into blocks may neither drop nor double a frame at a border.
TEST_F(CorrectedClipRanges, SynthesisStatisticsCountedInBlocksEqualOneCount) {
    ClipRenderContext serial = render->contexts[0];
    serial.render_pool = nullptr;
    auto pooled_plan = apply_gain_edits(render->contexts[0], token);
    auto serial_plan = apply_gain_edits(serial, token);
    ASSERT_TRUE(pooled_plan && serial_plan);
    const pcm::FrameRange source{0, take->frames()};
    const auto pooled = count_lead_synthesis(*pooled_plan, take->prepared.get(), source, token);
    const auto one = count_lead_synthesis(*serial_plan, take->prepared.get(), source, token);
    ASSERT_TRUE(pooled && one && *pooled && *one);
    // Without this check two empty counts would pass as equal.
    EXPECT_GT((*one)->edited_frames, 0u);
    EXPECT_EQ(**pooled, **one);
}

// Fixes which fault wins when several apply: first the shape of the buffer, then its samples, then
// the gain. The gain is checked even when there are no samples to scale.
TEST(ClipRanges, ScaledPcmKeepsItsChecksAndOrder) {
    const pcm::AudioBuffer mono3{pcm::ChannelLayout::mono(), {0.25f, -0.5f, 1.0f}, 44100, false};
    // Three samples make one and a half stereo frames, so the same data that is valid as mono is
    // refused here.
    const pcm::AudioBuffer stereo3{pcm::ChannelLayout::stereo(), {0.25f, -0.5f, 1.0f}, 44100, false};
    const pcm::AudioBuffer empty{pcm::ChannelLayout::mono(), {}, 44100, false};
    // Twice 2.0e38 is 4.0e38, above the largest float of about 3.4e38, although sample and gain
    // are finite on their own.
    const pcm::AudioBuffer loud{pcm::ChannelLayout::mono(), {2.0e38f}, 44100, false};
    const pcm::AudioBuffer nonfinite{pcm::ChannelLayout::mono(), {kNaN}, 44100, false};
    const struct Case {
        const char* name;
        const pcm::AudioBuffer* buffer;
        float gain;
        const char* error;  // null: scaled
    } cases[] = {
        {"stereo of 3 samples", &stereo3, 2.0f, "PCM needs a sample rate and complete mono or stereo frames"},
        {"mono of 3 samples", &mono3, 2.0f, nullptr},
        {"NaN gain on an empty buffer", &empty, kNaN, "gain is nonfinite or would overflow the PCM sample"},
        {"a nonfinite sample before a NaN gain", &nonfinite, kNaN, "PCM contains a nonfinite sample"},
        {"overflow", &loud, 2.0f, "gain is nonfinite or would overflow the PCM sample"},
        {"silence", &mono3, 0.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scaled = scale_pcm_gain(*c.buffer, c.gain);
        if (c.error != nullptr) {
            ASSERT_FALSE(scaled);
            EXPECT_TRUE(std::holds_alternative<EngineFault::Audio>(scaled.error().value));
            EXPECT_EQ(scaled.error().message(), c.error);
            continue;
        }
        ASSERT_TRUE(scaled) << scaled.error().message();
        ASSERT_EQ(scaled->samples.size(), c.buffer->samples.size());
        EXPECT_EQ(scaled->layout, c.buffer->layout);
        for (std::size_t i = 0; i < scaled->samples.size(); ++i) {
            // One float product for each sample, compared exactly. With gain 0 the -0.5 becomes
            // -0.0, which still equals 0.0.
            EXPECT_EQ(scaled->samples[i], c.buffer->samples[i] * c.gain);
        }
    }
}

// Checks two limits at their last allowed value and one step beyond: the signed 64-bit range of a
// mix position and the byte budget for decoded audio.
TEST(ClipRanges, MixPositionsAndRetainedBytesHaveTheirLimits) {
    const struct Case {
        // 128 bits wide, so the values one above the largest and one below the smallest 64-bit
        // integer can be written without overflowing.
        __int128 position;
        bool fits;
    } cases[] = {
        {0, true},
        {std::numeric_limits<std::int64_t>::max(), true},
        {static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) + 1, false},
        {std::numeric_limits<std::int64_t>::min(), true},
        {static_cast<__int128>(std::numeric_limits<std::int64_t>::min()) - 1, false},
    };
    for (const Case& c : cases) {
        // The cast is there to make the value printable. It also rounds, so a limit and its
        // neighbour look the same in a trace.
        SCOPED_TRACE(static_cast<double>(c.position));
        const auto signed_position = to_signed_mix_position(c.position);
        ASSERT_EQ(signed_position.has_value(), c.fits);
        if (c.fits) {
            EXPECT_EQ(*signed_position, static_cast<std::int64_t>(c.position));
        } else {
            EXPECT_EQ(signed_position.error().message(), "invalid input: mix position exceeds its signed frame range");
        }
    }

    // The limit is 100 bytes, with 40 already in use. Fifteen mono floats add 60 and reach it
    // exactly, so a single further byte needs 101 and is refused.
    RetainedPcm retained(100, 40);
    const pcm::AudioBuffer fifteen{pcm::ChannelLayout::mono(), std::vector<float>(15), 44100, false};
    EXPECT_TRUE(retained.add_pcm(fifteen));  // 100: at the limit
    const auto over = retained.add(1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "decoded audio needs 101 PCM bytes, configured import limit is 100");
}

// Renders one voice under two track mixes. Gains multiply and pans add; the pan stops at 1, the
// fader at 16, and gain beyond the fader's range goes into the samples.
TEST(VoiceSpans, TheVoiceMixSitsOnTheTrackMix) {
    VOICE_TAKE();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    Project project = corrected_project(*take);
    pitch::VoiceSpec& voice = the_clip(project).voices[1];
    voice.settings.mix.gain = 2.0f;
    voice.settings.mix.pan = 0.8f;
    const ProjectRender render(*take, *engine, project);
    ASSERT_TRUE(render.ready);
    ASSERT_EQ(render.spans.size(), 2u);
    const VoiceSpanJob& job = render.spans[1];
    const auto token = concurrency::new_cancel_token();

    const auto plain = render_clip_window(*engine, *job.context, *job.asset, job.span, {0.5f, 0.0f}, token);
    ASSERT_TRUE(plain) << plain.error().message();
    // The voice's 2.0 times the track's 0.5 gives 1.0, so the samples carry no extra gain and can
    // serve as the reference for the loud window.
    EXPECT_EQ(plain->fader, 1.0f);
    EXPECT_FLOAT_EQ(plain->pan, 0.8f);
    EXPECT_FALSE(plain->mute || plain->solo);

    // +24.08 dB is a gain of about 16; with the voice's 2 the fader passes 16.
    const float track_gain = static_cast<float>(std::pow(10.0, 24.08 / 20.0));
    const auto loud = render_clip_window(*engine, *job.context, *job.asset, job.span, {track_gain, 0.5f}, token);
    ASSERT_TRUE(loud) << loud.error().message();
    EXPECT_EQ(loud->fader, 16.0f);
    // 0.8 from the voice and 0.5 from the track add up to 1.3, which is held at 1.
    EXPECT_EQ(loud->pan, 1.0f);
    ASSERT_EQ(loud->audio->samples.size(), plain->audio->samples.size());
    // The full gain is about 32. The fader takes 16 of it and the remaining factor of about 2 is
    // applied to the audio; 0.0625 is 1 / 16.
    const float scale = 2.0f * track_gain * 0.0625f;
    for (std::size_t i = 0; i < plain->audio->samples.size(); i += 997) {
        EXPECT_EQ(loud->audio->samples[i], plain->audio->samples[i] * scale);
    }
}

// A rendered voice span is stored under what shapes its sound. Offset, gain, pan, mute and solo
// act on the finished span, so changing them must still find it, while fine tuning needs a new
// render.
TEST(VoiceSpans, PlacingOrMixingAVoiceKeepsItsRenderedSpan) {
    VOICE_TAKE();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const Project project = corrected_project(*take);
    const ProjectRender render(*take, *engine, project);
    ASSERT_TRUE(render.ready);
    const VoiceSpanJob& job = render.spans[0];
    const pitch::VoiceSpec& voice = job.span.voice.get();
    const auto probe = [&](const pitch::VoiceSpec& spec) {
        // Gives an empty value when nothing is stored for the voice, which the probe reports as a
        // miss. A fault also counts as a miss but fails the test.
        auto cached = render_voice_cached(engine->caches(), take->asset.fingerprint, *job.context, take->analysis, spec,
                                          job.span.from, job.span.to);
        EXPECT_TRUE(cached) << cached.error().message();
        return cached && *cached;
    };
    // The miss before the run shows that the hit after it comes from the run's own render and was
    // not there from the start.
    EXPECT_FALSE(probe(voice));
    ASSERT_TRUE(render.run(*engine, concurrency::new_cancel_token()));
    EXPECT_TRUE(probe(voice));

    const struct Case {
        const char* name;
        void (*change)(pitch::VoiceSpec&);
        bool kept;
    } cases[] = {
        {"offset", [](pitch::VoiceSpec& v) { v.settings.offset_frames += 1000; }, true},
        {"gain", [](pitch::VoiceSpec& v) { v.settings.mix.gain = 0.2f; }, true},
        {"pan", [](pitch::VoiceSpec& v) { v.settings.mix.pan = 1.0f; }, true},
        {"mute and solo", [](pitch::VoiceSpec& v) { v.settings.mix.mute = v.settings.mix.solo = true; }, true},
        {"fine tuning", [](pitch::VoiceSpec& v) { v.settings.fine_cents = 5.0f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a new copy of the rendered voice, so the edits do not add up.
        pitch::VoiceSpec changed = voice;
        c.change(changed);
        EXPECT_EQ(probe(changed), c.kept);
    }
    ClipRenderContext unanalysed = *job.context;
    // Harmonies need the take's analysis. Without it the window is refused with a message that
    // tells the user what to do first.
    unanalysed.analysis = nullptr;
    const auto refused =
        render_clip_window(*engine, unanalysed, *job.asset, job.span, {}, concurrency::new_cancel_token());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid input: analyze the clip asset before rendering harmonies");
}

// Uses the number of cache lookups to count the voices that derive attacks. A voice does so when
// the clip's map or its own stretches it and its transients are corrected, which gives one, two
// and no lookups in the three cases.
TEST(VoiceSpans, VoiceAttacksAreDerivedOnlyWhereAStretchNeedsThem) {
    VOICE_TAKE();
    const struct Case {
        const char* name;
        bool clip_warped;
        WarpTransients voice_transients;
        std::uint64_t derivations;  // voice-attack lookups: one per voice that derives attacks
    } cases[] = {
        {"identity maps", false, WarpTransients::Corrected, 1},  // only the loose voice has a map of its own
        {"a warped clip", true, WarpTransients::Corrected, 2},
        {"recording transients", true, WarpTransients::Recording, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case brings empty caches, so the lookup count starts at zero.
        const auto engine = testing::engine_reporting(2);
        ASSERT_NE(engine, nullptr);
        Project project = corrected_project(*take);
        // Two points that map the start and the end of the take to themselves make an identity
        // map, so the clip no longer stretches its voices.
        if (!c.clip_warped) the_clip(project).time_map = testing::warp_of({{0, 0}, {take->frames(), take->frames()}});
        the_clip(project).voice_warp_transients = c.voice_transients;
        const ProjectRender render(*take, *engine, project);
        ASSERT_TRUE(render.ready);
        ASSERT_TRUE(render.run(*engine, concurrency::new_cancel_token()));
        EXPECT_EQ(engine->caches().voice_attacks.stats().lookups, c.derivations);
    }
}

// A range preview may use a lead profile stored before a gain edit, provided the edit starts no
// earlier than the frame where the window's pages stop consulting attacks. One frame earlier and a
// new profile must be made.
TEST(LeadWindows, ARangePreviewReusesTheStoredProfileOnlyBeforeTheFirstChange) {
    VOICE_TAKE();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    // Without formants the changed ranges are not widened.
    Project project = corrected_project(*take);
    the_clip(project).note_formants.clear();
    const ProjectRender render(*take, *engine, project);
    ASSERT_TRUE(render.ready);
    ASSERT_TRUE(render.run(*engine, concurrency::new_cancel_token()));
    ClipRenderContext context = render.contexts[0];
    context.range_preview = true;
    const auto token = concurrency::new_cancel_token();
    auto plan = apply_gain_edits(context, token);
    ASSERT_TRUE(plan) << plan.error().message();
    auto digests = memoize_content_digests(engine->caches(), take->analysis);
    ASSERT_TRUE(digests);
    // The key holds the clip, take, pitch, engine and quality but no gains. A profile made with
    // other gain segments is therefore found under the same key, and its own list has to tell what
    // changed.
    const auto key = digest_lead_attacks_key(context.clip.id, take->asset.fingerprint, digests->pitch, context.engine,
                                             context.quality);
    ASSERT_TRUE(key);
    const auto stored = engine->caches().lead_attacks.get(*key);
    // The full run above must have left a profile here; the cases below are altered copies of it.
    ASSERT_NE(stored, nullptr);

    const auto preview = [&](LeadWindowStats& stats) {
        // Over the stretched second note, where the pages consult attacks.
        const pitch::FrameRange second = take->analysis->notes.notes[1].range;
        return render_clip_lead(*plan, second.start, second.end, take->asset, digests->pitch, *engine, token, &stats);
    };
    LeadWindowStats unchanged;
    const auto first = preview(unchanged);
    ASSERT_TRUE(first && first->pages) << (first ? "" : first.error().message());
    // The flag is set even when the gain lists agree, so it tells that the stored profile was
    // used, not that it was out of date.
    EXPECT_TRUE(unchanged.reused_stale);
    const std::uint64_t extent = first->pages->transient_extent;
    // Keeps the second case's extent - 1 above zero; the next check leaves room before the end of
    // the take for the 100-frame edit.
    ASSERT_GT(extent, 1u);
    ASSERT_LT(extent + 200, take->frames());

    const struct Case {
        const char* name;
        std::uint64_t edit_start;
        bool reused;
    } cases[] = {{"an edit where the pages stop looking", extent, true},
                 {"an edit one frame earlier", extent - 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored profile as if it had been made with one more gain segment.
        LeadProfile older = *stored;
        // The plan lacks this segment, so comparing the two gain lists finds the first change
        // exactly at edit_start.
        older.gain_segments.push_back({c.edit_start, c.edit_start + 100, 0.25f});
        // The new segment was appended at the end, so the list is put back in order of start.
        std::stable_sort(older.gain_segments.begin(), older.gain_segments.end(),
                         [](const GainSegment& a, const GainSegment& b) { return a.start < b.start; });
        // Replaces the entry under the same key, so the next preview finds this older profile.
        engine->caches().lead_attacks.put(*key, std::make_shared<const LeadProfile>(older), lead_profile_cost(older));
        // Read after the put above, so the difference below counts only what the preview itself
        // stores.
        const auto stored_before = engine->caches().lead_attacks.stats().stored;
        LeadWindowStats stats;
        const auto window = preview(stats);
        ASSERT_TRUE(window) << window.error().message();
        EXPECT_EQ(stats.reused_stale, c.reused);
        // Reuse stores nothing and renders no range of the lead. Otherwise one new profile is
        // stored and the rendered ranges are reported.
        EXPECT_EQ(engine->caches().lead_attacks.stats().stored - stored_before, c.reused ? 0u : 1u);
        EXPECT_EQ(stats.rendered.empty(), c.reused);
    }
}

}  // namespace
}  // namespace engine
