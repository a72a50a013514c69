/*
 * Takes clip windows from plan to PCM: plan_clip_window turns a time map, a requested range and
 * attack lists into a plan, and build_clip_window renders that plan from PCM cut to the plan's
 * source span, so planning has to come first. The clip tests feed it synthetic click takes, whose
 * attack lists arrive ready in a VoiceAttacks or are detected through an AttackSource and kept in
 * the engine's caches. Two of the tests follow that attack cache directly, and one the cost of its
 * entries. The PcmWindows tests at the end cover the helpers beneath: selecting PCM relative to an
 * origin and extending a window that is already rendered.
 */
#include "engine/render/clip_window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/fixtures/render_fixtures.hpp"

namespace engine {
namespace {

// One text stands for several mismatches. Tests below get it from an attack list of another rate,
// from a voice map one frame short of its take and from PCM that ends before the plan's source
// span, so matching it does not tell which of these was found.
constexpr const char* kAgree = "time map source length, prepared sample rate and finite mono/stereo PCM must agree";

// A tone with a sharp click every `spacing` frames: attacks a detector finds.
std::shared_ptr<const pcm::AudioBuffer> clicks(std::uint64_t frames, std::uint32_t rate, std::uint64_t spacing = 9000) {
    std::vector<float> samples(frames);
    for (std::uint64_t i = 0; i < frames; ++i) {
        // The rate shapes only this tone. Click positions are counted in frames, so takes of
        // different rates have their clicks at the same frame indices.
        const double tone = 0.05 * std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / rate);
        // Frames since the latest click, the first of which is at frame 0. With the default
        // spacing, 48000 frames hold clicks at 0, 9000, 18000, 27000, 36000 and 45000.
        const std::uint64_t since = i % spacing;
        // The burst starts at 0.8 and falls by a factor of e every 60 frames, so at frame 400 it
        // is near 0.001 and cutting it there makes no second audible edge. With the tone added the
        // peak stays below 0.85.
        const double click = since < 400 ? 0.8 * std::exp(-static_cast<double>(since) / 60.0) : 0.0;
        samples[i] = static_cast<float>(tone + click);
    }
    return std::make_shared<const pcm::AudioBuffer>(pcm::AudioBuffer{pcm::ChannelLayout::mono(), samples, rate});
}

// Markers that make no map are recorded as a failure, yet the test runs on with a default map: a
// function that returns a value cannot use the ASSERT macros.
resample::TimeMap map_of(std::vector<resample::WarpMarker> markers) {
    auto map = resample::time_map_from_markers(std::move(markers));
    EXPECT_TRUE(map);
    return map ? *map : resample::TimeMap{};
}

// Runs the detection directly, without cache or token, so its result can serve as the reference
// for what detect_attacks_cached returns. Profile and view both use the buffer's own rate, which
// plans later compare with the rate of their source.
std::shared_ptr<const AttackList> attacks_of(const pcm::AudioBuffer& pcm) {
    auto profile = resample::wsola_profile_for_rate(pcm.sample_rate);
    auto view = resample::stretch_pcm_view(pcm, pcm.sample_rate);
    auto list = resample::stretch_source_from_pcm(*profile, *view);
    EXPECT_TRUE(list);
    return std::make_shared<const AttackList>(*list);
}

// Describes a buffer as an asset with no file behind it. Takes differ in the sha text they are
// given, and the channel count is fixed at 1, which fits the mono buffers from clicks.
AudioAsset asset_of(const pcm::AudioBuffer& pcm, const char* sha) {
    AudioAsset asset;
    asset.fingerprint = AssetFingerprint{1234, sha};
    asset.sample_rate = pcm.sample_rate;
    asset.channels = 1;
    asset.source_frames = pcm.frame_count();
    return asset;
}

// The window of `plan` from `source`, cut to the plan's source span first.
std::expected<pcm::AudioBuffer, EngineFault> build_from(const ClipWindowPlan& plan,
                                                        const std::shared_ptr<const pcm::AudioBuffer>& source,
                                                        const resample::TimeMap& map, const RenderPool* pool) {
    // Origin 0 means the buffer starts at the first source frame, so the plan's source span
    // applies to it unchanged.
    auto cut = select_pcm_window(source, 0, plan.source_span.start, plan.source_span.end);
    if (!cut) return std::unexpected(cut.error());
    // A new token keeps cancellation out of these builds; the cancellation test calls
    // build_clip_window itself.
    return build_clip_window(plan, *cut, map, pool, concurrency::new_cancel_token());
}

TEST(ClipWindows, PlansAndBuildsTheWindowsOfEachKind) {
    // Both takes have 48000 frames whatever their rate, so maps with 48000 source frames fit
    // either of them.
    const auto take44 = clicks(48000, 44100);
    const auto take48 = clicks(48000, 48000);
    const VoiceAttacks ready44{attacks_of(*take44), nullptr};
    // The first 24000 source frames become 30000, a stretch of 1.25, and the next 24000 keep their
    // length, so the render side ends at 54000. That is why a request ending at 54001 lies just
    // outside.
    const auto stretched = map_of({{0, 0}, {24000, 30000}, {48000, 54000}});
    const struct Case {
        const char* name;
        std::shared_ptr<const pcm::AudioBuffer> source;
        resample::TimeMap map;
        WindowRequest request;
        const VoiceAttacks* ready;
        // These two say which optional parts the plan must hold. They are not read for a row that
        // has an error.
        bool stretch;
        bool resample;
        const char* error;  // null: success
    } cases[] = {
        {"identity map at equal rates: a plain slice",
         take44,
         resample::identity_time_map(48000),
         {44100, 1000, 21000},
         &ready44,
         false,
         false,
         nullptr},
        {"a 48000 Hz window over a 44100 Hz source",
         take44,
         resample::identity_time_map(48000),
         {48000, 4800, 30000},
         &ready44,
         false,
         true,
         nullptr},
        {"a warped map stretches", take44, stretched, {44100, 2000, 50000}, &ready44, true, false, nullptr},
        {"a warped map at another rate", take44, stretched, {48000, 2000, 50000}, &ready44, true, true, nullptr},
        {"lists of 44100 Hz for a 48000 Hz source",
         take48,
         map_of({{0, 0}, {24000, 30000}, {48000, 54000}}),
         {48000, 0, 10000},
         &ready44,
         true,
         false,
         kAgree},
        {"a window past the map",
         take44,
         stretched,
         {44100, 50000, 54001},
         &ready44,
         true,
         false,
         "requested render range lies outside the time map"},
        {"a reversed window",
         take44,
         stretched,
         {44100, 20, 10},
         &ready44,
         true,
         false,
         "invalid input: ordered clip window"},
    };
    const auto engine = testing::engine_reporting(6);
    ASSERT_NE(engine, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto token = concurrency::new_cancel_token();
        const auto plan =
            plan_clip_window(AttackTimeline::Source, c.source->sample_rate, c.map, c.request, *c.ready, token);
        // A refused request has no plan, so there is nothing to build and the row ends here.
        if (c.error != nullptr) {
            ASSERT_FALSE(plan);
            EXPECT_EQ(plan.error().message(), c.error);
            continue;
        }
        ASSERT_TRUE(plan) << plan.error().message();
        // The pages must be there exactly when the stretch is; a plan with one and not the other
        // fails.
        EXPECT_EQ(plan->stretch.has_value(), c.stretch);
        EXPECT_EQ(plan->pages.has_value(), c.stretch);
        EXPECT_EQ(plan->resample.has_value(), c.resample);
        EXPECT_EQ(plan->output_frames, c.request.end - c.request.start);
        if (!c.resample) {
            // With no rate conversion, the frames to render are the requested ones, with nothing
            // added at either end.
            EXPECT_EQ(plan->render_span, (pcm::FrameRange{c.request.start, c.request.end}));
        } else {
            // The converter's support widens the span beyond the request's frames at the source rate.
            const double ratio = static_cast<double>(c.source->sample_rate) / c.request.rate;
            // For the request 4800 to 30000 at 48000 Hz over a 44100 Hz source the ratio is
            // 0.91875, so the span must start before 4410 and end after 27562.5. The bounds are
            // strict: a span of exactly the converted range would leave the converter without
            // neighbours at its edges.
            EXPECT_LT(static_cast<double>(plan->render_span.start), c.request.start * ratio);
            EXPECT_GT(static_cast<double>(plan->render_span.end), c.request.end * ratio);
        }
        // Without a stretch, render frames are source frames, so both spans must be equal even
        // when the rate is converted.
        if (!c.stretch) {
            EXPECT_EQ(plan->source_span, plan->render_span);
        }

        const auto window = build_from(*plan, c.source, c.map, &engine->render_pool());
        ASSERT_TRUE(window) << window.error().message();
        EXPECT_EQ(window->frame_count(), c.request.end - c.request.start);
        EXPECT_EQ(window->sample_rate, c.request.rate);
        // Only the plain slice has an exact reference in the source itself. The stretched and
        // converted windows are checked for length and rate alone.
        if (!c.stretch && !c.resample) {
            EXPECT_EQ(*window, *pcm::slice_buffer_frames(*c.source, c.request.start, c.request.end));
        }
    }
}

TEST(ClipWindows, EachTimelineTakesItsList) {
    // A list of another rate makes a plan fail, so it shows which list a plan took.
    const auto take = clicks(48000, 44100);
    const auto right = attacks_of(*take);
    // Its length equals the take's 48000 frames, so the rate of 48000 Hz is what sets it against
    // the 44100 Hz source.
    const auto wrong = std::make_shared<const AttackList>(AttackList{{}, 48000, 48000});
    const auto map = map_of({{0, 0}, {24000, 30000}, {48000, 54000}});
    const struct Case {
        const char* name;
        AttackTimeline timeline;
        // The first list holds origin attacks and the second mapped ones. With {right, wrong}, a
        // plan that succeeds took the first and a plan that fails took the second.
        VoiceAttacks attacks;
        bool planned;
    } cases[] = {
        {"the source timeline takes origin attacks", AttackTimeline::Source, {right, wrong}, true},
        {"the mapped timeline takes mapped attacks", AttackTimeline::Mapped, {right, wrong}, false},
        {"the mapped timeline falls back to origin attacks", AttackTimeline::Mapped, {right, nullptr}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ready =
            plan_clip_window(c.timeline, 44100, map, {44100, 0, 50000}, c.attacks, concurrency::new_cancel_token());
        // Caches, asset, PCM and voice map are all null, so nothing could be detected here and the
        // plan has to come from the ready lists. Both overloads must then choose the same list.
        const AttackSource source{std::make_shared<const VoiceAttacks>(c.attacks), nullptr, nullptr, nullptr, nullptr};
        const auto sourced =
            plan_clip_window(c.timeline, 44100, map, {44100, 0, 50000}, source, concurrency::new_cancel_token());
        EXPECT_EQ(ready.has_value(), c.planned);
        EXPECT_EQ(sourced.has_value(), c.planned);
        if (!c.planned) {
            EXPECT_EQ(ready.error().message(), kAgree);
        }
    }
}

TEST(ClipWindows, StretchedWindowsAreTheSameWithOneAndSixWorkers) {
    // Two blocks need 16 granules of 24 grains: about 203000 frames at 44100 Hz.
    const auto take = clicks(240000, 44100);
    const VoiceAttacks ready{attacks_of(*take), nullptr};
    // The three segments scale by 1.2, by 0.8 and by about 1.17, so the window crosses stretched
    // and shortened parts.
    const auto map = map_of({{0, 0}, {60000, 72000}, {120000, 120000}, {240000, 260000}});
    const auto token = concurrency::new_cancel_token();
    // Both builds use this one plan, so the pool is the only thing that differs between them.
    const auto plan = plan_clip_window(AttackTimeline::Source, 44100, map, {44100, 1000, 259000}, ready, token);
    ASSERT_TRUE(plan) << plan.error().message();
    const auto one = testing::engine_reporting(1);
    const auto six = testing::engine_reporting(6);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(six, nullptr);
    const auto serial = build_from(*plan, take, map, &one->render_pool());
    const auto parallel = build_from(*plan, take, map, &six->render_pool());
    ASSERT_TRUE(serial) << serial.error().message();
    ASSERT_TRUE(parallel) << parallel.error().message();
    // Exact equality, with no tolerance: a sample that depended on how the blocks were shared
    // among threads would fail here.
    EXPECT_EQ(*serial, *parallel);
    // Without this check the test could also pass if both builds had run serially, and the
    // equality would prove nothing about blocks.
    EXPECT_GT(six->render_pool().running_threads(), 0u) << "the six-worker build ran in blocks";
}

TEST(ClipWindows, BuildRefusesPcmThatDoesNotCoverTheStretch) {
    const auto take = clicks(48000, 44100);
    const VoiceAttacks ready{attacks_of(*take), nullptr};
    const auto map = map_of({{0, 0}, {24000, 30000}, {48000, 54000}});
    const auto token = concurrency::new_cancel_token();
    const auto plan = plan_clip_window(AttackTimeline::Source, 44100, map, {44100, 2000, 50000}, ready, token);
    ASSERT_TRUE(plan);
    // The cut starts where the plan wants it but stops 100 frames early, so only its length is
    // wrong.
    const auto short_cut = pcm::slice_buffer_frames(*take, plan->source_span.start, plan->source_span.end - 100);
    // The pool is null, so the refusal must not depend on having workers.
    const auto window = build_clip_window(*plan, *short_cut, map, nullptr, token);
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().message(), kAgree);
}

TEST(ClipWindows, ACancelledRenderReturnsNoWindow) {
    const auto take = clicks(48000, 44100);
    const VoiceAttacks ready{attacks_of(*take), nullptr};
    const auto map = map_of({{0, 0}, {24000, 30000}, {48000, 54000}});
    const auto token = concurrency::new_cancel_token();
    // Cancelled before any work begins, so the outcome does not depend on timing.
    token.cancel();
    const auto planned = plan_clip_window(AttackTimeline::Source, 44100, map, {44100, 2000, 50000}, ready, token);
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error().message(), "time stretch cancelled");

    // The same request with a live token gives a valid plan, so in the second half only the build
    // sees the cancelled one.
    const auto plan = plan_clip_window(AttackTimeline::Source, 44100, map, {44100, 2000, 50000}, ready,
                                       concurrency::new_cancel_token());
    ASSERT_TRUE(plan);
    const auto engine = testing::engine_reporting(6);
    ASSERT_NE(engine, nullptr);
    const auto cut = pcm::slice_buffer_frames(*take, plan->source_span.start, plan->source_span.end);
    const auto window = build_clip_window(*plan, *cut, map, &engine->render_pool(), token);
    ASSERT_FALSE(window);
    // The build reports the general cancellation text, the one EngineFault::cancelled() carries,
    // whereas planning reported the stretch's own text above.
    EXPECT_EQ(window.error().message(), "operation cancelled");
}

TEST(ClipWindows, DetectedAttacksAreMovedThroughTheVoiceMapForTheMappedTimeline) {
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const auto take = clicks(100000, 44100);
    const AudioAsset asset = asset_of(*take, "take-a");
    // Its source side is 100000 frames long, the length at which both voice maps below end on
    // their render side. The short voice map is therefore wrong only against the take, with 99999
    // source frames for 100000.
    const auto clip_map = map_of({{0, 0}, {50000, 60000}, {100000, 110000}});
    const struct Case {
        const char* name;
        resample::TimeMap voice_map;
        const char* error;
    } cases[] = {
        {"a voice map of the take's length", map_of({{0, 0}, {40000, 42000}, {100000, 100000}}), nullptr},
        {"a voice map one frame short of the take", map_of({{0, 0}, {40000, 42000}, {99999, 100000}}), kAgree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no ready attacks, the plan has to detect them from the take, and the voice map then
        // carries them to the mapped timeline. The source only points at the asset and the map,
        // which outlive it here.
        const AttackSource source{nullptr, &engine->caches(), &asset, take, &c.voice_map};
        const auto token = concurrency::new_cancel_token();
        const auto plan = plan_clip_window(AttackTimeline::Mapped, 44100, clip_map, {44100, 0, 100000}, source, token);
        if (c.error != nullptr) {
            ASSERT_FALSE(plan);
            EXPECT_EQ(plan.error().message(), c.error);
            // The fault's kind is checked as well as its text, since callers can branch on the
            // kind.
            EXPECT_TRUE(std::holds_alternative<EngineFault::Stretch>(plan.error().value));
        } else {
            ASSERT_TRUE(plan) << plan.error().message();
            EXPECT_TRUE(plan->pages.has_value());
        }
    }
}

TEST(ClipWindows, ATakesAttacksAreDetectedOnce) {
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const auto take = clicks(60000, 44100);
    const AudioAsset asset = asset_of(*take, "take-b");
    const auto map = map_of({{0, 0}, {30000, 36000}, {60000, 66000}});
    const AttackSource source{nullptr, &engine->caches(), &asset, take, nullptr};
    const auto token = concurrency::new_cancel_token();
    const auto first = plan_clip_window(AttackTimeline::Source, 44100, map, {44100, 0, 20000}, source, token);
    // This range shares no frame with the first one, yet it must find the stored list: attacks are
    // kept for the whole take, not for a window.
    const auto second = plan_clip_window(AttackTimeline::Source, 44100, map, {44100, 30000, 60000}, source, token);
    ASSERT_TRUE(first && second);
    // Copied before detect_attacks_cached is called below, because that call goes to the same
    // cache and could add to the hits. The single hit here belongs to the second plan.
    const CacheStats stats = engine->caches().attacks.stats();
    EXPECT_EQ(stats.stored, 1u);
    EXPECT_EQ(stats.hits, 1u);
    const auto profile = resample::wsola_profile_for_rate(44100);
    const auto cached = detect_attacks_cached(engine->caches(), asset.fingerprint, *take, *profile, token);
    ASSERT_TRUE(cached);
    EXPECT_EQ(**cached, *attacks_of(*take));
    // Two empty lists would also be equal, so this makes the comparison above mean something.
    EXPECT_FALSE((*cached)->transients.empty());
    EXPECT_EQ(attack_list_cost(**cached), 8 * (*cached)->transients.size() + 40);
}

TEST(ClipWindows, ACancelledDetectionStoresNothing) {
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const auto take = clicks(20000, 44100);
    const AudioAsset asset = asset_of(*take, "take-c");
    const auto token = concurrency::new_cancel_token();
    token.cancel();
    const auto profile = resample::wsola_profile_for_rate(44100);
    const auto detected = detect_attacks_cached(engine->caches(), asset.fingerprint, *take, *profile, token);
    ASSERT_FALSE(detected);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Stretch>(detected.error().value));
    // A list left by a cancelled detection would be found by later requests for the same take and
    // used as if it were complete.
    EXPECT_EQ(engine->caches().attacks.stats().stored, 0u);
}

TEST(ClipWindows, AttackCostsCountEightBytesAPosition) {
    AttackList list{std::vector<std::uint64_t>(3, 0), 10, 44100};
    const auto shared = std::make_shared<const AttackList>(list);
    // Three positions of 8 bytes and a fixed 40 make 64.
    EXPECT_EQ(attack_list_cost(list), 64u);
    EXPECT_EQ(voice_attacks_cost(VoiceAttacks{shared, nullptr}), 16u + 64u);
    // The same list in both places is counted twice, although the two pointers share one object:
    // 16 + 64 + 64.
    EXPECT_EQ(voice_attacks_cost(VoiceAttacks{shared, shared}), 16u + 128u);
    // Null lists add nothing to the fixed 16.
    EXPECT_EQ(voice_attacks_cost(VoiceAttacks{}), 16u);
}

TEST(PcmWindows, SelectionsAreRelativeToTheirOrigin) {
    const struct Case {
        std::uint64_t start, end, origin;
        // Empty when the selection must be refused. An empty range is not refused: 15 to 15 from
        // origin 10 gives 5 to 5.
        std::optional<pcm::FrameRange> expected;
    } cases[] = {
        {10, 20, 10, pcm::FrameRange{0, 10}}, {10, 20, 11, std::nullopt}, {15, 15, 10, pcm::FrameRange{5, 5}},
        {20, 10, 10, std::nullopt},           {5, 20, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " at " + std::to_string(c.origin));
        const auto relative = check_pcm_selection(c.start, c.end, c.origin);
        if (c.expected) {
            ASSERT_TRUE(relative);
            EXPECT_EQ(*relative, *c.expected);
        } else {
            ASSERT_FALSE(relative);
            // A reversed range such as 20 to 10 gets this same text, even though its start does
            // not precede the origin.
            EXPECT_EQ(relative.error().message(), "invalid input: PCM selection precedes its source");
        }
    }
}

TEST(PcmWindows, SelectingAllOfABufferReturnsItAndPartsAreSliced) {
    const auto stereo = std::make_shared<const pcm::AudioBuffer>(
        pcm::AudioBuffer{pcm::ChannelLayout::stereo(), {0, 1, 2, 3, 4, 5, 6, 7}, 48000});
    const auto whole = select_pcm_window(stereo, 100, 100, 104);
    ASSERT_TRUE(whole);
    // The pointer itself is compared: selecting everything must hand back the buffer, not an equal
    // copy.
    EXPECT_EQ(whole->get(), stereo.get());
    const auto part = select_pcm_window(stereo, 100, 101, 103);
    ASSERT_TRUE(part);
    // The samples are interleaved, so frames 101 and 102 from origin 100 are the pairs 2, 3 and 4,
    // 5.
    EXPECT_EQ((*part)->samples, (std::vector<float>{2, 3, 4, 5}));
    // Eight stereo samples make four frames, so the buffer ends at 104 and this selection asks for
    // one frame more.
    const auto past = select_pcm_window(stereo, 100, 101, 105);
    ASSERT_FALSE(past);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Audio>(past.error().value));
}

TEST(PcmWindows, ExtendingAWindowRendersOnlyWhatItLacks) {
    // Sample value = source frame, so any join shows where its frames came from.
    const auto ramp = [](std::uint64_t start, std::uint64_t end) {
        std::vector<float> samples;
        for (std::uint64_t i = start; i < end; ++i) samples.push_back(static_cast<float>(i));
        return std::make_shared<const pcm::AudioBuffer>(pcm::AudioBuffer{pcm::ChannelLayout::mono(), samples, 1000});
    };
    const RenderedWindow window{ramp(100, 200), {100, 200}};
    const struct Case {
        const char* name;
        std::uint64_t start, end;
        // The ranges the callback must be asked for, in order, head before tail. For 150 to 230
        // the window supplies 150 to 200 and only 200 to 230 is rendered. Ranges are half open, so
        // 40 to 100 touches the window but takes no frame from it.
        std::vector<pcm::FrameRange> rendered;
    } cases[] = {
        {"the covered range itself", 100, 200, {}},
        {"inside the window", 120, 150, {}},
        {"a head and a tail", 50, 260, {{50, 100}, {200, 260}}},
        {"a tail past a cut middle", 150, 230, {{200, 230}}},
        {"no overlap", 300, 340, {{300, 340}}},
        {"touching only", 40, 100, {{40, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pcm::FrameRange> calls;
        const auto out = extend_prepared_window(window, c.start, c.end, [&](pcm::FrameRange range) {
            calls.push_back(range);
            return std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault>(ramp(range.start, range.end));
        });
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ(calls, c.rendered);
        // A join that is off by one frame, or parts in the wrong order, would break the ramp.
        EXPECT_EQ(**out, *ramp(c.start, c.end));
        // The exact range returns the window's own buffer, without a copy.
        if (c.start == 100 && c.end == 200) {
            EXPECT_EQ(out->get(), window.pcm.get());
        }
    }
    // The range 0 to 150 lacks its head, so the callback runs and its fault must come back
    // unchanged, not a window made of the covered part alone.
    const auto failing = extend_prepared_window(window, 0, 150, [](pcm::FrameRange) {
        return std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault>(
            std::unexpected(EngineFault::cancelled()));
    });
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error().message(), "operation cancelled");
}

}  // namespace
}  // namespace engine
