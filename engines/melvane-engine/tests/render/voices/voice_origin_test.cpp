/*
 * Checks that cached derivation data of a harmony voice is reused only where it still holds. A
 * derivation yields attack lists, possibly audio, and an origin holding paged profiles. A later
 * plan passes that origin back with the ranges that changed, and the result must equal a
 * derivation from scratch. The first two tests need no audio and use hand-made numbers; the others
 * share the sung take, and skip when it is not available.
 */
#include "engine/render/voice_origin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "pitch/harmony/harmony_stem.hpp"
#include "render/fixtures/voice_fixtures.hpp"

namespace engine {
namespace {

using testing::plan_voice;
using testing::third_above;
using testing::voice_context;

// The union turns arbitrary dirty ranges into sorted, disjoint ranges on page borders, which is
// the form in which pages are rebuilt.
TEST(VoiceOrigins, DirtyRangesUniteIntoWholePages) {
    // The smallest page a profile has: 256 frames.
    resample::StretchPages profile;
    // 4096 frames in pages of 256 make 16 pages, the last one covering 3840 to 4096.
    profile.source_frames = 4096;
    profile.page_frames = 256;
    profile.rate = 8000;
    const struct Case {
        const char* name;
        std::vector<pcm::FrameRange> ranges;
        std::vector<pcm::FrameRange> united;
    } cases[] = {
        {"touching covers merge, the empty range drops",
         {{0, 512}, {256, 1024}, {1024, 1536}, {2048, 2048}},
         {{0, 1536}}},
        {"ranges widen to their pages, in any order",
         {{3000, 3001}, {10, 20}, {600, 700}},
         {{0, 256}, {512, 768}, {2816, 3072}}},
        {"the last page may be short", {{4000, 4096}}, {{3840, 4096}}},
        {"no ranges", {}, {}},
    };
    // In the second case frame 3000 lies in page 11, so the one-frame range grows to 2816 to 3072,
    // while 600 to 700 falls in page 2 and grows to 512 to 768. The output is sorted though the
    // input is not. In the first case 2048 to 2048 holds no frame and so marks no page.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto united = union_profile_pages(profile, c.ranges);
        ASSERT_TRUE(united) << united.error().message();
        EXPECT_EQ(*united, c.united);
    }
    // One frame past the 4096 of the profile must give a Stretch fault and not be clamped to the
    // last page.
    const std::vector<pcm::FrameRange> past{{4000, 4097}};
    const auto failed = union_profile_pages(profile, past);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Stretch>(failed.error().value));
}

// Whether an origin may be reused depends on the frames its planned windows consult, not on the
// whole voice. The requested span is 0 to 40000 throughout, and only the dirty ranges or the clip
// map change.
TEST(VoiceOrigins, APreviewReusesAStaleOriginOnlyWhereItsWindowsDoNotLook) {
    // No audio is needed: the origin's lists are handed in, and planning reads only them.
    constexpr std::uint32_t kRate = 48000;
    auto plan = std::make_shared<pitch::VoicePlan>();
    plan->curve.rate = kRate;
    plan->curve.frames = 96000;
    // The voice map has a segment border at source frame 48000, and this border is the number the
    // cases are built around.
    plan->time_map = testing::warp_of({{0, 0}, {48000, 50000}, {96000, 96000}});
    // The list is empty but states its length and rate, so the planner has a valid list with no
    // attacks in it.
    const auto attacks = std::make_shared<const AttackList>(AttackList{{}, 96000, kRate});
    VoiceOrigin origin;
    // The profile has no page contents and no mapped profile is set, so a plan that needs mapped
    // pages has nothing to compare against.
    origin.origin_profile = resample::StretchPages{{}, 96000, 256 * 48, kRate};
    origin.origin_attacks = attacks;
    origin.plan = plan;
    // The context keeps a plain pointer to this engine's pool, so the engine stays in scope for
    // the whole test.
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    ClipRenderContext context;
    context.render_rate = kRate;
    context.render_pool = &engine->render_pool();
    context.clip.time_map = resample::identity_time_map(96000);
    ClipRenderContext warped = context;
    // The voice map is not the identity either, so a warped clip on top of it asks for attacks on
    // the mapped timeline, which this origin does not hold.
    warped.clip.time_map = testing::warp_of({{0, 0}, {40000, 44000}, {96000, 100000}});

    const struct Case {
        const char* name;
        const ClipRenderContext* context;
        std::vector<pcm::FrameRange> dirty;
        bool reusable;
    } cases[] = {
        // The span's windows take attacks of the plan map's first segment, which ends at 48000.
        {"the only dirty range starts at 48000", &context, {{48000, 60000}}, true},
        {"the only dirty range starts at 47999", &context, {{47999, 60000}}, false},
        {"empty dirty ranges do not count", &context, {{100, 100}, {50000, 51000}}, true},
        {"no dirty ranges", &context, {}, true},
        {"a warped clip needs mapped pages the origin lacks", &warped, {}, false},
    };
    // Frame 47999 is the last one inside the extent of 48000, so a range starting there blocks
    // reuse and one starting at 48000 does not. The empty range at 100 lies inside the extent but
    // covers no frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto windows =
            rewindow_voice_origin(origin, *c.context, *plan, 0, 40000, c.dirty, concurrency::new_cancel_token());
        // Two layers are tested: an error means planning failed, while a missing value inside a
        // success means the origin cannot be reused. The second is a normal answer.
        ASSERT_TRUE(windows) << windows.error().message();
        EXPECT_EQ(windows->has_value(), c.reusable);
        if (*windows) {
            ASSERT_TRUE((*windows)->voice.pages.has_value());
            // The extent says how far into the voice the windows look for attacks, and it ends at
            // the segment border and not at the end of the span.
            EXPECT_EQ((*windows)->voice.pages->transient_extent, 48000u);
        }
    }
}

// Derivations of one voice of the sung take on a warped clip.
struct Derivation {
    const testing::VoiceTake* take;
    ClipRenderContext context;

    // The plan is copied into shared ownership, so an origin that keeps it does not depend on the
    // caller's object. With in_use false no origin is returned; with a stale origin the derivation
    // may rebuild only what changed.
    std::expected<DerivedVoice, EngineFault> derive(const pitch::VoicePlan& plan, bool in_use,
                                                    const StaleOrigin* stale = nullptr) const {
        return derive_voice_origin(context, *take->prepared, std::make_shared<const pitch::VoicePlan>(plan), in_use,
                                   stale, concurrency::new_cancel_token());
    }

    // What changed between two plans, as the span renderer computes it.
    std::vector<pcm::FrameRange> dirty(const pitch::VoicePlan& now, const pitch::VoicePlan& before) const {
        // The window is the whole source curve, so edits anywhere in the voice are found. The
        // newer plan goes first.
        const pitch::VoiceRenderWindow whole{*take->prepared->source.curve};
        auto changed = pitch::changed_voice_regions(now, before, whole);
        EXPECT_TRUE(changed);
        return changed ? *changed : std::vector<pcm::FrameRange>{};
    }
};

// Counts pages by rounding each range up, so a short last page counts as one: with pages of 256, 0
// to 1536 gives 6 and a tail of 160 frames gives 1. The ranges must be disjoint and start on page
// borders, as union_profile_pages leaves them, or a shared page would count twice.
std::uint64_t pages_of(const std::vector<pcm::FrameRange>& ranges, std::uint64_t page) {
    std::uint64_t pages = 0;
    for (const pcm::FrameRange& r : ranges) pages += (r.end - r.start + page - 1) / page;
    return pages;
}

// With an identity voice map the voice and its mapped form are the same audio, so no second attack
// list or mapped profile is made even though the clip itself is warped.
TEST(VoiceOrigins, AnIdentityPlanMapOnAWarpedClipHasNoMappedAttacks) {
    VOICE_TAKE();
    const Derivation d{take, voice_context(*take, *take->engine, testing::warped_clip(take->frames()))};
    const auto plan = plan_voice(*take, third_above(*take, 1, 0, 0.0f));
    ASSERT_TRUE(plan);
    // The zero timing jitter in the spec is what leaves the map an identity; the checks below mean
    // nothing if that changes.
    ASSERT_TRUE(resample::time_map_is_identity(plan->time_map));
    const auto derived = d.derive(*plan, true);
    ASSERT_TRUE(derived) << derived.error().message();
    EXPECT_EQ(derived->attacks.mapped_attacks, nullptr);
    ASSERT_NE(derived->attacks.origin_attacks, nullptr);
    EXPECT_FALSE(derived->attacks.origin_attacks->transients.empty());
    ASSERT_TRUE(derived->audio.has_value());
    // The voice audio already counts as clip timeline audio here, and it covers the whole take.
    EXPECT_TRUE(derived->audio->on_clip_timeline);
    EXPECT_EQ(derived->audio->start, 0u);
    EXPECT_EQ(derived->audio->end, take->frames());
    ASSERT_NE(derived->origin, nullptr);
    EXPECT_FALSE(derived->origin->mapped_profile.has_value());
}

// Attacks can be found in two ways, straight from the rendered stem or from stored pages, and the
// choice must not change the result.
TEST(VoiceOrigins, WithoutTheOriginCacheAttacksAreDetectedDirectly) {
    VOICE_TAKE();
    const Derivation d{take, voice_context(*take, *take->engine, testing::warped_clip(take->frames()))};
    const auto plan = plan_voice(*take, third_above(*take, 5, 600, 0.0f));
    ASSERT_TRUE(plan);
    // A timing jitter of 600 frames bends the voice map, so both an origin list and a mapped list
    // exist to be compared.
    ASSERT_FALSE(resample::time_map_is_identity(plan->time_map));
    const auto direct = d.derive(*plan, false);
    const auto paged = d.derive(*plan, true);
    ASSERT_TRUE(direct) << direct.error().message();
    ASSERT_TRUE(paged) << paged.error().message();
    EXPECT_EQ(direct->origin, nullptr);
    ASSERT_NE(paged->origin, nullptr);
    EXPECT_GT(voice_origin_cost(*paged->origin), 120u);
    // Detection on the stem and collection from its pages find the same attacks.
    ASSERT_NE(direct->attacks.mapped_attacks, nullptr);
    // The lists are compared by value, since the two derivations build separate objects.
    EXPECT_EQ(*direct->attacks.origin_attacks, *paged->attacks.origin_attacks);
    EXPECT_EQ(*direct->attacks.mapped_attacks, *paged->attacks.mapped_attacks);
    ASSERT_TRUE(direct->audio.has_value());
    EXPECT_TRUE(direct->audio->on_clip_timeline);
    // Past the voice map the audio is as long as the map's render end, which need not be the
    // length of the take.
    EXPECT_EQ(direct->audio->end, resample::time_map_render_end(plan->time_map));
}

TEST(VoiceOrigins, EmptyDirtyRangesKeepTheProfilesAndRenderNothing) {
    VOICE_TAKE();
    const Derivation d{take, voice_context(*take, *take->engine, testing::warped_clip(take->frames()))};
    const auto plan = plan_voice(*take, third_above(*take, 5, 600, 0.0f));
    ASSERT_TRUE(plan);
    const auto first = d.derive(*plan, true);
    ASSERT_TRUE(first && first->origin != nullptr);
    // Both ranges are empty, at frames 2000 and 50000, so the plan counts as unchanged and no page
    // is rebuilt.
    const StaleOrigin stale{first->origin, {{2000, 2000}, {50000, 50000}}};
    const auto again = d.derive(*plan, true, &stale);
    ASSERT_TRUE(again) << again.error().message();
    // No audio is returned because nothing had to be rendered, so a caller has to cope with a
    // derivation that has attacks but no audio.
    EXPECT_FALSE(again->audio.has_value());
    EXPECT_EQ(again->rebuilt_origin_pages, 0u);
    EXPECT_EQ(again->rebuilt_mapped_pages, 0u);
    // These compare pointers and not contents: the old lists are handed on, not collected again
    // into equal copies.
    EXPECT_EQ(again->attacks.origin_attacks, first->attacks.origin_attacks);
    EXPECT_EQ(again->attacks.mapped_attacks, first->attacks.mapped_attacks);
    ASSERT_NE(again->origin, nullptr);
    EXPECT_EQ(again->origin->origin_profile.pages, first->origin->origin_profile.pages);
}

// Pages are only comparable between voices of the same length, so a different length must override
// whatever the dirty ranges say.
TEST(VoiceOrigins, AStaleOriginOfAnotherVoiceLengthIsDerivedAfresh) {
    VOICE_TAKE();
    const Derivation d{take, voice_context(*take, *take->engine, testing::warped_clip(take->frames()))};
    const auto plan = plan_voice(*take, third_above(*take, 1, 0, 0.0f));
    ASSERT_TRUE(plan);
    const auto first = d.derive(*plan, true);
    ASSERT_TRUE(first && first->origin != nullptr);
    pitch::VoicePlan shorter = *plan;
    // An identity map 5000 frames shorter than the take changes the voice length and nothing else
    // in the plan.
    shorter.time_map = resample::identity_time_map(take->frames() - 5000);
    // Its pages would not fit the new length even with nothing marked dirty.
    const StaleOrigin stale{first->origin, {}};
    const auto derived = d.derive(shorter, true, &stale);
    // The same derivation without a stale origin is the reference for what the first one must
    // produce.
    const auto fresh = d.derive(shorter, true);
    ASSERT_TRUE(derived) << derived.error().message();
    ASSERT_TRUE(fresh) << fresh.error().message();
    EXPECT_EQ(derived->attacks.origin_attacks->source_frames, take->frames() - 5000);
    EXPECT_EQ(*derived->attacks.origin_attacks, *fresh->attacks.origin_attacks);
    ASSERT_TRUE(derived->audio.has_value());
    EXPECT_EQ(derived->audio->end, take->frames() - 5000);
}

// When both the voice and the clip are warped, the windows read attacks from the mapped timeline,
// so reuse hinges on the mapped pages under the span as well. The span here is 0 to 30000.
TEST(VoiceOrigins, AWarpedPreviewComparesTheMappedPagesItReads) {
    VOICE_TAKE();
    const Derivation d{take, voice_context(*take, *take->engine, testing::warped_clip(take->frames()))};
    const auto plan = plan_voice(*take, third_above(*take, 5, 600, 0.0f));
    const auto reseeded = plan_voice(*take, third_above(*take, 6, 600, 0.0f));
    ASSERT_TRUE(plan && reseeded);
    const auto derived = d.derive(*plan, true);
    ASSERT_TRUE(derived && derived->origin != nullptr);
    // Without a mapped profile the reusable cases below could not succeed, as the hand-made origin
    // of the earlier test shows.
    ASSERT_TRUE(derived->origin->mapped_profile.has_value());
    const std::uint64_t n = take->frames();
    const struct Case {
        const char* name;
        const pitch::VoicePlan* plan;
        std::vector<pcm::FrameRange> dirty;
        bool reusable;
    } cases[] = {
        {"the plan it was derived for", &*plan, {}, true},
        {"an edit at the end of the voice", &*plan, {{n - 1000, n}}, true},
        {"an edit where the span looks", &*plan, {{0, 2000}}, false},
        {"a new jitter seed", &*reseeded, d.dirty(*reseeded, *plan), false},
    };
    // A change in the last 1000 frames is out of the span's sight, while 0 to 2000 lies under it.
    // A new seed moves the jitter, so its dirty ranges come from comparing the two plans and not
    // from a fixed range.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto windows = rewindow_voice_origin(*derived->origin, d.context, *c.plan, 0, 30000, c.dirty,
                                                   concurrency::new_cancel_token());
        ASSERT_TRUE(windows) << windows.error().message();
        EXPECT_EQ(windows->has_value(), c.reusable);
    }
}

// This is the main guarantee of the origin cache: rebuilding the dirty pages alone gives the same
// attacks, and the same rendered span, as deriving the whole voice.
TEST(VoiceOrigins, AnIncrementalDerivationEqualsAFullOne) {
    VOICE_TAKE();
    const Derivation d{take, voice_context(*take, *take->engine, testing::warped_clip(take->frames()))};
    const auto base = plan_voice(*take, third_above(*take, 5, 600, 0.0f));
    ASSERT_TRUE(base);
    const auto first = d.derive(*base, true);
    ASSERT_TRUE(first && first->origin != nullptr) << (first ? "" : first.error().message());
    const std::uint64_t page = first->origin->origin_profile.page_frames;
    const std::uint64_t all_pages = first->origin->origin_profile.pages.size();

    // One note's target a semitone higher.
    pitch::VoicePlan retuned = *base;
    ASSERT_GE(take->analysis->notes.notes.size(), 3u);
    const pitch::FrameRange note = take->analysis->notes.notes[2].range;
    // The factor is 2 to the power 1/12, about 1.0595, so a 440 Hz target becomes about 466.2 Hz.
    // Points without a pitch are left alone, and the half-open note range keeps the next note's
    // first point out.
    for (pitch::PitchPoint& point : retuned.curve.points) {
        if (point.position >= note.start && point.position < note.end && point.pitch) {
            *point.pitch *= static_cast<float>(std::exp2(1.0 / 12.0));
        }
    }
    const auto reseeded = plan_voice(*take, third_above(*take, 6, 600, 0.0f));
    const auto shifted = plan_voice(*take, third_above(*take, 5, 600, 2.0f));
    ASSERT_TRUE(reseeded && shifted);

    const struct Case {
        const char* name;
        const pitch::VoicePlan* plan;
        bool local;  // the edit touches only part of the voice
    } cases[] = {
        {"one note's target", &retuned, true},
        {"the jitter seed", &*reseeded, false},
        {"the formant shift", &*shifted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<pcm::FrameRange> dirty = d.dirty(*c.plan, *base);
        // An edit that marks nothing dirty would make the comparison below trivial.
        ASSERT_FALSE(dirty.empty());
        const StaleOrigin stale{first->origin, dirty};
        const auto incremental = d.derive(*c.plan, true, &stale);
        const auto full = d.derive(*c.plan, true);
        ASSERT_TRUE(incremental) << incremental.error().message();
        ASSERT_TRUE(full) << full.error().message();
        EXPECT_EQ(*incremental->attacks.origin_attacks, *full->attacks.origin_attacks);
        // The mapped list may be absent, but then both derivations must lack it.
        ASSERT_EQ(incremental->attacks.mapped_attacks != nullptr, full->attacks.mapped_attacks != nullptr);
        if (full->attacks.mapped_attacks != nullptr) {
            EXPECT_EQ(*incremental->attacks.mapped_attacks, *full->attacks.mapped_attacks);
        }

        const auto united = union_profile_pages(first->origin->origin_profile, dirty);
        ASSERT_TRUE(united);
        // The incremental path must rebuild exactly the pages the dirty ranges touch: fewer would
        // leave stale data, more would waste work.
        EXPECT_EQ(incremental->rebuilt_origin_pages, pages_of(*united, page));
        // A single note must leave some pages of both profiles untouched. The seed and the formant
        // shift may reach the whole voice, so no such bound is asked of them.
        if (c.local) {
            EXPECT_LT(incremental->rebuilt_origin_pages, all_pages);
            EXPECT_GT(incremental->rebuilt_mapped_pages, 0u);
            EXPECT_LT(incremental->rebuilt_mapped_pages, first->origin->mapped_profile->pages.size());
        }

        // A span built from either derivation's attacks.
        const auto token = concurrency::new_cancel_token();
        std::optional<pcm::AudioBuffer> spans[2];
        const DerivedVoice* derivations[2] = {&*incremental, &*full};
        for (int i = 0; i < 2; ++i) {
            // The span is planned from the attacks of one derivation at a time and then rendered
            // through the same steps, so a difference in the output can only come from the
            // attacks.
            auto windows = plan_voice_windows(d.context, *c.plan, 1000, take->frames(), derivations[i]->attacks, token);
            ASSERT_TRUE(windows) << windows.error().message();
            auto span = render_voice_window(*windows, d.context, *take->prepared, *c.plan, token);
            ASSERT_TRUE(span) << span.error().message();
            spans[i] = std::move(*span);
        }
        // Exact equality of samples, with no tolerance.
        EXPECT_EQ(*spans[0], *spans[1]);
    }
}

// A caller that already holds part of the voice stem can pass it in, and the mapped render fills
// in the rest. The result must not depend on how much was passed.
TEST(VoiceOrigins, MappedVoiceAudioReusesAVoiceWindow) {
    VOICE_TAKE();
    const Derivation d{take, voice_context(*take, *take->engine, testing::warped_clip(take->frames()))};
    const auto plan = plan_voice(*take, third_above(*take, 5, 600, 0.0f));
    ASSERT_TRUE(plan);
    const auto token = concurrency::new_cancel_token();
    const auto derived = d.derive(*plan, false);
    ASSERT_TRUE(derived);
    const auto wsola = resample::wsola_profile_for_rate(plan->curve.rate);
    // Planning 20000 to 90000 on the mapped timeline also yields the support, the stretch of
    // unmapped voice audio those pages read.
    const auto pages =
        resample::plan_wsola_range(*derived->attacks.origin_attacks, plan->time_map, 20000, 90000, *wsola);
    ASSERT_TRUE(pages && pages->support);
    // Rendered without a window, this is the reference for the cases below.
    const auto alone = render_mapped_voice(d.context, *take->prepared, *plan, *wsola, *pages, nullptr, token);
    ASSERT_TRUE(alone) << alone.error().message();
    const pcm::FrameRange support = *pages->support;
    const struct Case {
        const char* name;
        pcm::FrameRange window;
        bool on_clip_timeline;
    } cases[] = {
        {"a window covering the support", {support.start - 100, support.end + 100}, false},
        {"a window inside the support", {support.start + 5000, support.end - 5000}, false},
        {"a window over the support's head", {0, support.start + 3000}, false},
        {"a window after the support", {support.end, support.end + 2000}, false},
        {"a window on the clip timeline is not read", {support.start, support.end}, true},
    };
    // The windows cover the support, leave gaps at both its ends, cover only its head, or start
    // where it ends and so share no frame with it. In each case the missing frames have to be
    // rendered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stem = render_voice_stems(d.context, *take->prepared, *plan, c.window.start, c.window.end, token);
        ASSERT_TRUE(stem);
        // Audio on the clip timeline is not the unmapped stem, so it must be ignored. The constant
        // 0.5 would show up in the output if it were read.
        if (c.on_clip_timeline) std::fill(stem->samples.begin(), stem->samples.end(), 0.5f);
        const VoiceAudioWindow window{c.window.start, c.window.end, std::move(*stem), c.on_clip_timeline};
        const auto out = render_mapped_voice(d.context, *take->prepared, *plan, *wsola, *pages, &window, token);
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ(*out, *alone);
    }
}

}  // namespace
}  // namespace engine
