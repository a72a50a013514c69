// The steps of a project render around its lead and voice step, with a step
// that places each clip's decoded take on the render clock in its place.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/project_render.hpp"
#include "engine/service/engine_service.hpp"
#include "render/fixtures/tone_project.hpp"
#include "render/fixtures/render_fixtures.hpp"
#include "render/fixtures/stem_fixtures.hpp"

namespace engine {
namespace {

using testing::engine_reporting;
using testing::TestInsertRegistry;
using testing::ToneProject;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kToneFrames = 4800;

// What the lead and voice step was handed.
struct SeenClip {
    ClipId clip;
    // Kept only to compare addresses. It does not own the buffer, so it must not be dereferenced
    // after the render.
    const pcm::AudioBuffer* decoded;
    std::string method;
    float gain;
    float pan;
    std::size_t spans;
};

// Stands in for the lead and voice step: it records its input and returns each take unprocessed,
// so levels in the mix follow directly from the tone amplitudes.
struct TakeStep {
    std::vector<SeenClip> seen;
    int calls = 0;

    // The returned function captures this, so the TakeStep must outlive the render that uses it.
    detail::ClipStemRender step() {
        return [this](const EngineService&, std::span<const PreparedClip> clips, pcm::FrameRange, RetainedPcm&,
                      const concurrency::CancelToken&) -> std::expected<std::vector<TrackStem>, EngineFault> {
            ++calls;
            std::vector<TrackStem> stems;
            for (const PreparedClip& c : clips) {
                seen.push_back({c.target.clip.get().id, c.context.decoded.get(),
                                std::string(c.context.method->describe().name), c.gain, c.pan, c.spans.size()});
                // The stem shares the decoded buffer and does not resample it, which works because
                // the tones are made at the project's rate. Gain and pan are passed along with the
                // stem and not applied to the samples here.
                stems.push_back(
                    {c.target.track.get().id,
                     {c.context.decoded, static_cast<std::int64_t>(c.target.placement.start), c.gain, c.pan}});
            }
            return stems;
        };
    }
};

class ProjectRenderSteps : public ::testing::Test {
public:
    ProjectRenderSteps() {
        // The order of these calls fixes the asset indices used below: 0 is the loud tone and 1
        // the quiet one, the reverse of their order on the timeline.
        loud = project.add_tone(kRate, kToneFrames, 440.0, 0.8).id;
        quiet = project.add_tone(kRate, kToneFrames, 330.0, 0.1).id;
        Track& track = project.add_track("Lead");
        track_id = track.id;
        // The quiet tone at 0, the loud one right after it.
        track.clips.push_back(create_clip(project.project.assets[1], "Quiet", 0));
        track.clips.push_back(create_clip(project.project.assets[0], "Loud", kToneFrames));
    }

    std::expected<RenderOutput, EngineFault> render(const RenderRequest& request,
                                                    std::optional<pcm::FrameRange> metering = std::nullopt,
                                                    const std::optional<InsertPass>& pass = std::nullopt) {
        // Takes a new snapshot and a new step function on each call, so changes that a test makes
        // to the project, engine, token or step between renders take effect.
        return detail::render_project_with(*engine, project.snapshot(), request, metering, pass, token, step.step());
    }

    ToneProject project{kRate};
    AssetId loud, quiet;
    TrackId track_id;
    std::shared_ptr<const EngineService> engine = engine_reporting(2);
    concurrency::CancelToken token = concurrency::new_cancel_token();
    TakeStep step;
};

TEST_F(ProjectRenderSteps, TheOutputCarriesTheSnapshotTheRangeAndTheMeasure) {
    project.project.render_settings.quality = codec::RenderQuality::Final;
    struct Case {
        const char* name;
        // Without a value the project's quality applies; with one, the request wins over the
        // project's Final.
        std::optional<codec::RenderQuality> quality;
        codec::RenderQuality expected;
    };
    for (const Case& c :
         {Case{"the project's quality", std::nullopt, codec::RenderQuality::Final},
          Case{"the request's quality", codec::RenderQuality::Preview, codec::RenderQuality::Preview}}) {
        SCOPED_TRACE(c.name);
        RenderRequest request;
        request.quality = c.quality;
        const auto out = render(request);
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ(out->project_id, project.project.id);
        EXPECT_EQ(out->revision, 7u);
        EXPECT_EQ(out->start, 0u);
        // Two tones of 4800 frames back to back, so the default range ends at 9600.
        EXPECT_EQ(out->end, 2u * kToneFrames);
        EXPECT_EQ(out->quality, c.expected);
        EXPECT_EQ(out->gain, 1.0);
        EXPECT_EQ(out->mix->layout, pcm::ChannelLayout::stereo());
        EXPECT_EQ(out->mix->frame_count(), 2u * kToneFrames);
        // A centred mono stem at unity: 0.8 / sqrt(2) per channel.
        EXPECT_NEAR(out->peak, 0.8 / std::sqrt(2.0), 1e-3);
        EXPECT_EQ(out->clipped_samples, 0u);
    }
}

TEST_F(ProjectRenderSteps, TheTracksGainAndPanReachTheStep) {
    project.project.tracks[0].gain_db = 6.0f;
    project.project.tracks[0].pan = -0.5f;
    const auto out = render({});
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_EQ(step.seen.size(), 2u);
    // An exact float comparison: 6 dB must become 10^(6/20), about 1.995, with the same
    // single-precision result as here.
    EXPECT_EQ(step.seen[0].gain, std::pow(10.0f, 6.0f / 20.0f));
    EXPECT_EQ(step.seen[0].pan, -0.5f);
}

TEST_F(ProjectRenderSteps, MeteringADifferentRangeMeasuresThatRange) {
    const auto out = render({}, pcm::FrameRange{0, kToneFrames});
    ASSERT_TRUE(out) << out.error().message();
    // The first 4800 frames hold only the quiet tone, which peaks near 0.071 per channel;
    // measuring the whole mix would give about 0.566 from the loud one.
    EXPECT_NEAR(out->peak, 0.1 / std::sqrt(2.0), 1e-3);
    EXPECT_EQ(out->mix->frame_count(), 2u * kToneFrames);  // the mix still covers the render range
}

TEST_F(ProjectRenderSteps, EdgeCases) {
    struct Case {
        const char* name;
        // May be empty, in which case the fixture is used as it stands.
        std::function<void(ProjectRenderSteps&)> arrange;
        RenderRequest request;
        std::optional<pcm::FrameRange> metering;
        std::string error;  // empty: succeeds
        // The output is null when the render was refused, so checks of error cases must look only
        // at the fixture.
        std::function<void(ProjectRenderSteps&, const RenderOutput*)> check;
    };
    const RenderRequest whole;
    RenderRequest second_tone;
    second_tone.range = {{kToneFrames, 2 * kToneFrames}};
    RenderRequest head;
    // Ten frames keep the output tiny while the clip beneath still needs its whole take decoded.
    head.range = {{0, 10}};
    const Case cases[] = {
        {"metering equal to the render range",
         {},
         second_tone,
         pcm::FrameRange{kToneFrames, 2 * kToneFrames},
         "",
         [](ProjectRenderSteps&, const RenderOutput* out) { EXPECT_NEAR(out->peak, 0.8 / std::sqrt(2.0), 1e-3); }},
        {"metering one frame early",
         {},
         second_tone,
         pcm::FrameRange{kToneFrames - 1, 2 * kToneFrames},
         "invalid input: metering range is outside the render",
         [](ProjectRenderSteps& t, const RenderOutput*) { EXPECT_EQ(t.step.calls, 0); }},
        {"metering one frame late",
         {},
         second_tone,
         pcm::FrameRange{kToneFrames, 2 * kToneFrames + 1},
         "invalid input: metering range is outside the render",
         {}},
        {"an import limit of 4 bytes",
         [](ProjectRenderSteps& t) {
             EngineConfig config = default_engine_config();
             // The output alone is over this limit: 9600 frames of two 4-byte channels make 76800
             // bytes. It is refused before decoding, hence no cache lookup.
             config.pcm_import_limit_bytes = 4;
             t.engine = engine_reporting(2, config);
         },
         whole, std::nullopt,
         "decoded audio needs " + std::to_string(16 * kToneFrames) + " PCM bytes, configured import limit is 4",
         [](ProjectRenderSteps& t, const RenderOutput*) {
             EXPECT_EQ(t.engine->caches().decoded_audio.stats().lookups, 0u);
             EXPECT_EQ(t.step.calls, 0);
         }},
        {"decoded takes beyond the limit",
         [](ProjectRenderSteps& t) {
             EngineConfig config = default_engine_config();
             // One byte short of the mono take's 4800 * 4 = 19200 bytes. The output of 10 stereo
             // frames needs only 80 bytes and passes, so it is the decoding that fails.
             config.pcm_import_limit_bytes = 4 * kToneFrames - 1;  // the output, not the take
             t.engine = engine_reporting(2, config);
         },
         head, std::nullopt,
         "decoded audio needs " + std::to_string(4 * kToneFrames) + " PCM bytes, configured import limit is " +
             std::to_string(4 * kToneFrames - 1),
         [](ProjectRenderSteps& t, const RenderOutput*) { EXPECT_EQ(t.step.calls, 0); }},
        {"a clip outside the range adds no stem",
         {},
         second_tone,
         std::nullopt,
         "",
         [](ProjectRenderSteps& t, const RenderOutput* out) {
             ASSERT_EQ(t.step.seen.size(), 1u);
             EXPECT_EQ(t.step.seen[0].clip, t.project.project.tracks[0].clips[1].id);
             EXPECT_EQ(out->start, kToneFrames);
             // A single lookup shows that the quiet clip, which lies outside the range, was
             // dropped before its asset was decoded.
             EXPECT_EQ(t.engine->caches().decoded_audio.stats().lookups, 1u);
         }},
        {"two clips on one asset decode it once",
         [](ProjectRenderSteps& t) {
             // Replaces the quiet clip with a second, separate clip on the loud tone's asset.
             t.project.project.tracks[0].clips[0] = create_clip(t.project.project.assets[0], "Loud again", 0);
         },
         whole, std::nullopt, "",
         [](ProjectRenderSteps& t, const RenderOutput*) {
             ASSERT_EQ(t.step.seen.size(), 2u);
             // The same address means that both clips share one decoded buffer and not equal
             // copies.
             EXPECT_EQ(t.step.seen[0].decoded, t.step.seen[1].decoded);
             EXPECT_EQ(t.engine->caches().decoded_audio.stats().lookups, 1u);
         }},
        {"a classic project",
         [](ProjectRenderSteps& t) { t.project.project.render_settings.engine = codec::RenderEngine::Classic; }, whole,
         std::nullopt, "",
         [](ProjectRenderSteps& t, const RenderOutput*) {
             ASSERT_FALSE(t.step.seen.empty());
             EXPECT_EQ(t.step.seen[0].method, "period-splice-v1");
         }},
        {"a natural project",
         {},
         whole,
         std::nullopt,
         "",
         [](ProjectRenderSteps& t, const RenderOutput*) { EXPECT_EQ(t.step.seen.at(0).method, "td-psola-v1"); }},
        {"a token set before the call", [](ProjectRenderSteps& t) { t.token.cancel(); }, whole, std::nullopt,
         "operation cancelled",
         [](ProjectRenderSteps& t, const RenderOutput*) {
             // Cancelling beforehand must leave nothing behind in either cache.
             EXPECT_EQ(t.engine->caches().decoded_audio.stats().entries, 0u);
             EXPECT_EQ(t.engine->caches().rendered_audio.stats().entries, 0u);
             EXPECT_EQ(t.step.calls, 0);
         }},
        {"a reversed metering range inside the render",
         {},
         whole,
         pcm::FrameRange{20, 10},
         "invalid input: metering range is outside the render",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectRenderSteps& t = *this;
        // A new engine brings empty caches, so the lookup and entry counts of each case start from
        // zero.
        t.engine = engine_reporting(2);
        // Replaces the token, since the case that cancels it would otherwise stop every later
        // render.
        t.token = concurrency::new_cancel_token();
        t.step = TakeStep{};
        const Project kept = t.project.project;
        // Runs after the resets above, so that a case can swap the engine or cancel the token
        // without being overwritten.
        if (c.arrange) c.arrange(t);
        const auto out = t.render(c.request, c.metering);
        if (c.error.empty()) {
            ASSERT_TRUE(out) << out.error().message();
        } else {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error().message(), c.error);
        }
        if (c.check) c.check(t, out ? &*out : nullptr);
        // Undoes the project edits for the next case. A failed ASSERT in the loop body skips this
        // but also ends the test, whereas one inside a check returns from that check only.
        t.project.project = kept;
    }
}

TEST_F(ProjectRenderSteps, TheInsertPassRunsOnlyForACorrectedRender) {
    auto registry = std::make_shared<TestInsertRegistry>();
    registry->inserts = {{track_id, TestInsertRegistry::Insert::Identity}};
    RenderRequest dry;
    dry.corrected = false;
    // Passes the insert pass although the render is uncorrected, so an empty call list means that
    // the pass was skipped and not that it was absent.
    const auto plain = render(dry, std::nullopt, InsertPass::playback(registry));
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_TRUE(registry->offline_calls.empty());

    const auto inserted = render({}, std::nullopt, InsertPass::playback(registry));
    ASSERT_TRUE(inserted) << inserted.error().message();
    // One entry although the track has two clips: the insert runs on the track as a whole and not
    // once per clip.
    EXPECT_EQ(registry->offline_calls, std::vector<TrackId>{track_id});
    // The identity insert on the one track changes no bit.
    EXPECT_EQ(*inserted->mix, *plain->mix);
}

}  // namespace
}  // namespace engine
