/*
 * Checks how a project and a render request become the clips, frame range and harmony spans to
 * render, and the context built for each clip. Helpers build a small project of 1000-frame clips;
 * the table-driven tests edit a fresh one, pass it to resolve_render_target and compare the kept
 * clips, range and end, or the exact error text. Further tests cut harmony voices to an output
 * range with select_voice_extent and convert offsets between sample rates. Resolved targets hold
 * references into the project, so it must stay alive, and its track and clip vectors must not be
 * resized, while a target is in use.
 */
#include "engine/render/render_target.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/cache/artifact_key.hpp"
#include "engine/clip/clip_placement.hpp"
#include "engine/service/engine_service.hpp"
#include "render/fixtures/render_fixtures.hpp"

namespace engine {
namespace {

constexpr std::uint32_t kRate = 48000;

// The id is new on each call, so clips share an asset only when they are built from the same
// returned object.
AudioAsset asset_at(std::uint32_t rate) {
    AudioAsset asset;
    asset.id = new_asset_id();
    asset.sample_rate = rate;
    asset.channels = 1;
    asset.source_frames = 1000;
    return asset;
}

// The offset counts frames at the asset's rate, not the render rate. The voice's asset stays unset
// here; clip_of fills it in.
pitch::VoiceSpec voice(std::uint64_t id, std::int64_t offset, bool mute = false, bool solo = false) {
    pitch::VoiceSpec spec;
    spec.id = id;
    spec.settings.offset_frames = offset;
    spec.settings.mix.mute = mute;
    spec.settings.mix.solo = solo;
    return spec;
}

// `frames` asset frames unwarped at `position`.
Clip clip_of(const AudioAsset& asset, std::string name, std::uint64_t position, std::uint64_t frames,
             std::vector<pitch::VoiceSpec> voices = {}) {
    Clip clip = create_clip(asset, std::move(name), position);
    // Replaces the map from create_clip, so the clip's length follows from `frames` and not from
    // the asset's source_frames.
    clip.time_map = resample::identity_time_map(frames);
    // Each voice is pointed at the clip's own asset, overwriting whatever the caller had set.
    for (pitch::VoiceSpec& v : voices) v.asset = asset.id.uuid;
    clip.voices = std::move(voices);
    return clip;
}

Track track_of(std::string name, std::vector<Clip> clips) {
    Track track;
    track.id = new_track_id();
    track.name = std::move(name);
    track.clips = std::move(clips);
    return track;
}

// Track A: "a1" [0, 1000) with voice 1 at offset 0, "a2" [2000, 3000) with
// voice 2 at +200. Track B: "b1" [500, 1500). One asset at the render rate.
Project two_tracks() {
    Project project;
    project.render_settings.sample_rate = kRate;
    // Built once and shared, so all three clips refer to the one asset listed in the project.
    const AudioAsset asset = asset_at(kRate);
    project.assets = {asset};
    project.tracks = {track_of("A", {clip_of(asset, "a1", 0, 1000, {voice(1, 0)}),
                                     clip_of(asset, "a2", 2000, 1000, {voice(2, 200)})}),
                      track_of("B", {clip_of(asset, "b1", 500, 1000)})};
    return project;
}

// The name must exist: a miss would dereference the end iterator. The reference lasts only until
// the track vector is resized.
Track& track_named(Project& project, const std::string& name) {
    return *std::ranges::find(project.tracks, name, &Track::name);
}

TrackId track_id(const Project& project, const std::string& name) {
    return std::ranges::find(project.tracks, name, &Track::name)->id;
}

// Takes the first clip with that name in track order. A missing name yields a fresh id instead of
// a failure, which the refusal cases use to ask for an unknown clip.
ClipId clip_id(const Project& project, const std::string& name) {
    for (const Track& track : project.tracks) {
        for (const Clip& clip : track.clips) {
            if (clip.name == name) return clip.id;
        }
    }
    return new_clip_id();  // names no clip of the project
}

// Does not order or check the bounds, so the refusal cases can pass empty and reversed ranges
// through it.
RenderRequest ranged(std::uint64_t start, std::uint64_t end) {
    RenderRequest request;
    request.range = std::pair{start, end};
    return request;
}

TEST(RenderTarget, ResolvesTheSoundingClipsTheRangeAndTheProjectEnd) {
    struct Case {
        const char* name;
        std::function<void(Project&)> edit;
        // A function and not a plain value, because ids are generated anew with each project and
        // can only be looked up once that project exists.
        std::function<RenderRequest(const Project&)> request;
        std::vector<std::string> clips;  // names kept, in order
        // Without a range in the request this becomes {0, project_end}; an explicit range is kept
        // as given, even when it lies past the end.
        pcm::FrameRange range;
        // The furthest end among the clips that the request selects, including clips that do not
        // sound. The clip a2 is placed at [2000, 3000) and its voice 2 starts 200 frames later, so
        // it ends at 3200 with harmonies and at 3000 without.
        std::uint64_t project_end;
        bool with_harmonies;
    };
    const auto none = [](Project&) {};
    const auto whole = [](const Project&) { return RenderRequest{}; };
    // Mute and solo choose which clips sound but do not shorten the range: with B soloed only b1
    // is kept, which ends at 1500, yet the range still runs to 3200. Extents are half open, so the
    // range [1000, 2000) keeps b1 alone: a1 ends at 1000 and a2 starts at 2000. The range [3000,
    // 3100) still catches a2, since its voice runs on to 3200.
    const Case cases[] = {
        {"the whole project, voices widening a2", none, whole, {"a1", "a2", "b1"}, {0, 3200}, 3200, true},
        {"lead only: extents are placements", none,
         [](const Project&) {
             RenderRequest r;
             r.lead_only = true;
             return r;
         },
         {"a1", "a2", "b1"}, {0, 3000}, 3000, false},
        {"the uncorrected take has no harmonies", none,
         [](const Project&) {
             RenderRequest r;
             r.corrected = false;
             return r;
         },
         {"a1", "a2", "b1"}, {0, 3000}, 3000, false},
        {"a muted track counts towards the end but does not sound",
         [](Project& p) {
             Track& b = track_named(p, "B");
             b.mute = true;
             // Moves b1 to [4000, 5000), beyond everything on track A, so that an end of 5000 can
             // only come from the muted track.
             b.clips[0].position = 4000;
         },
         whole, {"a1", "a2"}, {0, 5000}, 5000, true},
        {"a requested voice renders on a muted track", [](Project& p) { track_named(p, "A").mute = true; },
         [](const Project& p) {
             // The end drops to 1000 because the clip filter leaves a1 alone, and voice 1 has
             // offset 0 and so does not widen it.
             RenderRequest r;
             r.voice = 1;
             r.clip = clip_id(p, "a1");
             return r;
         },
         {"a1"}, {0, 1000}, 1000, true},
        {"a soloed track silences the others", [](Project& p) { track_named(p, "B").solo = true; }, whole, {"b1"},
         {0, 3200}, 3200, true},
        {"a track filter leaves the other track's solo out", [](Project& p) { track_named(p, "B").solo = true; },
         [](const Project& p) {
             RenderRequest r;
             r.track = track_id(p, "A");
             return r;
         },
         {"a1", "a2"}, {0, 3200}, 3200, true},
        {"a clip filter: the end of that clip alone", none,
         [](const Project& p) {
             RenderRequest r;
             r.clip = clip_id(p, "a1");
             return r;
         },
         {"a1"}, {0, 1000}, 1000, true},
        {"an extent ending at the range start is left out", none, [](const Project&) { return ranged(1000, 2000); },
         {"b1"}, {1000, 2000}, 3200, true},
        {"a voice tail reaches into the range", none, [](const Project&) { return ranged(3000, 3100); }, {"a2"},
         {3000, 3100}, 3200, true},
        {"a range may lie past the project end", none, [](const Project&) { return ranged(5000, 6000); }, {},
         {5000, 6000}, 3200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = two_tracks();
        // The edit has to come before the request is built and the target is resolved, since both
        // read the edited project.
        c.edit(project);
        const auto target = resolve_render_target(project, c.request(project));
        ASSERT_TRUE(target) << target.error().message();
        std::vector<std::string> names;
        for (const TargetClip& clip : target->clips) {
            names.push_back(clip.clip.get().name);
            EXPECT_EQ(clip.asset.get().id, clip.clip.get().asset);
            // Compares addresses, not values: the target must refer to the element inside the
            // track's own vector, and an equal copy would fail.
            EXPECT_TRUE(std::ranges::any_of(clip.track.get().clips,
                                            [&](const Clip& own) { return &own == &clip.clip.get(); }));
        }
        EXPECT_EQ(names, c.clips);
        EXPECT_EQ(target->range, c.range);
        EXPECT_EQ(target->project_end, c.project_end);
        EXPECT_EQ(target->with_harmonies, c.with_harmonies);
    }
}

// Most cases hold one fault. The case with both an unknown track and a reversed range fixes the
// order of the checks: the selection is reported before the range.
TEST(RenderTarget, RefusesFaultyRequestsWithTheFirstFault) {
    struct Case {
        const char* name;
        std::function<void(Project&)> edit;
        std::function<RenderRequest(const Project&)> request;
        std::string error;
    };
    const auto none = [](Project&) {};
    // Captures by value, because the returned function outlives this call's parameters. A null
    // clip name leaves the request without a clip filter.
    const auto with_voice = [](std::uint64_t id, bool corrected, bool lead_only, const char* clip) {
        return [=](const Project& p) {
            RenderRequest r;
            r.voice = id;
            r.corrected = corrected;
            r.lead_only = lead_only;
            if (clip != nullptr) r.clip = clip_id(p, clip);
            return r;
        };
    };
    // One message covers every faulty voice request: uncorrected, lead only, without a clip, with
    // an unknown clip, or with a voice that the chosen clip does not have.
    const std::string voice_error = "invalid input: select a corrected clip and an existing harmony voice";
    // A project without tracks ends up here too, as its default range is empty.
    const std::string empty_range = "invalid input: project render needs a nonempty output range";
    const Case cases[] = {
        {"a project without tracks", [](Project& p) { p.tracks.clear(); },
         [](const Project&) { return RenderRequest{}; }, empty_range},
        {"an empty range", none, [](const Project&) { return ranged(7, 7); }, empty_range},
        {"a reversed range", none, [](const Project&) { return ranged(10, 5); }, empty_range},
        {"a voice in an uncorrected render", none, with_voice(1, false, false, "a1"), voice_error},
        {"a voice in a lead-only render", none, with_voice(1, true, true, "a1"), voice_error},
        {"a voice without a clip", none, with_voice(1, true, false, nullptr), voice_error},
        {"a voice of another clip", none, with_voice(2, true, false, "a1"), voice_error},
        {"a voice on an unknown clip", none, with_voice(1, true, false, "nowhere"), voice_error},
        {"an unknown track", none,
         [](const Project&) {
             RenderRequest r;
             r.track = new_track_id();
             return r;
         },
         "invalid input: unknown project track or clip"},
        {"an unknown clip", none,
         [](const Project&) {
             RenderRequest r;
             r.clip = new_clip_id();
             return r;
         },
         "invalid input: unknown project track or clip"},
        {"an unknown track before a reversed range", none,
         [](const Project&) {
             // Two faults at once: the range runs backwards and the track id is new to the
             // project.
             RenderRequest r = ranged(10, 5);
             r.track = new_track_id();
             return r;
         },
         "invalid input: unknown project track or clip"},
        {"a clip of another track", none,
         [](const Project& p) {
             // Both ids exist in the project, but a1 sits on track A, so this gets its own message
             // and not the one for unknown ids.
             RenderRequest r;
             r.track = track_id(p, "B");
             r.clip = clip_id(p, "a1");
             return r;
         },
         "invalid input: selected clip does not belong to the selected track"},
        {"a clip whose asset the project lacks", [](Project& p) { p.tracks[1].clips[0].asset = new_asset_id(); },
         [](const Project&) { return RenderRequest{}; }, "invalid input: clip asset is absent"},
        {"a placement past the clock", [](Project& p) {
             // Only 10 frames remain before the 64-bit limit, so the 1000-frame clip cannot end on
             // the clock.
             p.tracks[1].clips[0].position = std::numeric_limits<std::uint64_t>::max() - 10;
         },
         [](const Project&) { return RenderRequest{}; },
         "invalid project: clip placement overflows the render clock"},
        {"a voice offset past the clock in a corrected render",
         [](Project& p) {
             // The position is 2^63 + 9 and the offset 2^63 - 1, which add up to 2^64 + 8, past
             // the largest 64-bit frame. The position alone fits, so only the harmony placement
             // fails.
             p.tracks[0].clips[0].voices[0].settings.offset_frames = std::numeric_limits<std::int64_t>::max();
             p.tracks[0].clips[0].position = std::numeric_limits<std::uint64_t>::max() / 2 + 10;
         },
         [](const Project&) { return RenderRequest{}; },
         "invalid project: harmony placement overflows the project clock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = two_tracks();
        c.edit(project);
        const auto target = resolve_render_target(project, c.request(project));
        ASSERT_FALSE(target);
        EXPECT_EQ(target.error().message(), c.error);
    }
}

TEST(RenderTarget, LeadOnlyRendersIgnoreVoiceOffsetsThatWouldOverflow) {
    Project project = two_tracks();
    // The same values that a corrected render refuses. A lead-only render never adds the offset,
    // so the end is just the position plus the clip's 1000 frames.
    project.tracks[0].clips[0].voices[0].settings.offset_frames = std::numeric_limits<std::int64_t>::max();
    project.tracks[0].clips[0].position = std::numeric_limits<std::uint64_t>::max() / 2 + 10;
    RenderRequest request;
    request.lead_only = true;
    const auto target = resolve_render_target(project, request);
    ASSERT_TRUE(target) << target.error().message();
    EXPECT_EQ(target->project_end, std::numeric_limits<std::uint64_t>::max() / 2 + 1010);
}

// (voice id, from, to, position) of each span.
using Span = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::int64_t>;

TEST(VoiceExtent, CutsEachSoundingVoiceToTheOutputRange) {
    struct Case {
        const char* name;
        // Differs from the render rate in the last case only: at 24000 the 1000 asset frames
        // become 2000 render frames and the offset of 100 becomes 200.
        std::uint32_t asset_rate;
        std::uint64_t position;
        std::vector<pitch::VoiceSpec> voices;
        std::uint64_t requested;  // voice id, 0: none
        pcm::FrameRange range;
        bool with_harmonies;
        // The bounds from and to count frames of the voice itself at the render rate, after
        // cutting; position is where the first kept frame lands.
        std::vector<Span> spans;
    };
    // The first case starts at 200 - 500 = -300, so the first 300 frames are dropped and frames
    // 300 to 1000 land at position 0. In the second, the voice starts at 400 and the range ends at
    // 1000, so only its first 600 frames remain. A solo silences the other voices even when the
    // soloed voice is itself muted, which leaves nothing, while a voice requested by id ignores
    // mute and solo.
    const Case cases[] = {
        {"a voice starting before frame 0", kRate, 200, {voice(1, -500)}, 0, {0, 1000}, true, {{1, 300, 1000, 0}}},
        {"a late voice is cut at the range end", kRate, 0, {voice(1, 400)}, 0, {0, 1000}, true, {{1, 0, 600, 400}}},
        {"without harmonies nothing", kRate, 0, {voice(1, 0)}, 0, {0, 1000}, false, {}},
        {"a muted voice is silent", kRate, 0, {voice(1, 0, true), voice(2, 10)}, 0, {0, 1000}, true,
         {{2, 0, 990, 10}}},
        {"a soloed voice silences an unmuted one", kRate, 0, {voice(1, 0), voice(2, 0, false, true)}, 0, {0, 1000},
         true, {{2, 0, 1000, 0}}},
        {"a muted soloed voice still silences the others", kRate, 0, {voice(1, 0), voice(2, 0, true, true)}, 0,
         {0, 1000}, true, {}},
        {"a requested voice sounds whatever its mix", kRate, 0, {voice(1, 0), voice(2, 5, true, false)}, 2,
         {0, 1000}, true, {{2, 0, 995, 5}}},
        {"a voice wholly outside the range", kRate, 0, {voice(1, 2000)}, 0, {0, 1000}, true, {}},
        {"a voice ending at the range start", kRate, 1000, {voice(1, -1000)}, 0, {1000, 2000}, true, {}},
        {"offsets move to the render rate", 24000, 0, {voice(1, 100)}, 0, {0, 10000}, true, {{1, 0, 2000, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioAsset asset = asset_at(c.asset_rate);
        const Track track = track_of("T", {clip_of(asset, "c", c.position, 1000, c.voices)});
        const Clip& clip = track.clips[0];
        const auto placement = place_clip_on_render_clock(clip, c.asset_rate, kRate);
        ASSERT_TRUE(placement);
        // The clip's plain placement fills both of the last two members, so the voice offsets are
        // not worked into either; the spans have to take them from the voice settings.
        const TargetClip target{track, clip, asset, *placement, *placement};
        RenderRequest request;
        request.voice = c.requested;
        const auto spans = select_voice_extent(target, request, c.range.start, c.range.end, kRate, c.with_harmonies);
        ASSERT_TRUE(spans) << spans.error().message();
        std::vector<Span> got;
        for (const VoiceSpan& span : *spans) {
            // Checks by address that the span refers to the clip's own voice. The lookup goes by
            // id, so ids must be unique within a case.
            EXPECT_EQ(&span.voice.get(), &*std::ranges::find(clip.voices, span.voice.get().id, &pitch::VoiceSpec::id));
            got.emplace_back(span.voice.get().id, span.from, span.to, static_cast<std::int64_t>(span.position));
        }
        EXPECT_EQ(got, c.spans);
    }
}

// Going from 8000 to 192000 multiplies the offset by 24, which takes the largest 64-bit value far
// out of range.
TEST(VoiceExtent, AnOffsetBeyondTheMixClockIsRefused) {
    const AudioAsset asset = asset_at(8000);
    const Track track =
        track_of("T", {clip_of(asset, "c", 0, 1000, {voice(1, std::numeric_limits<std::int64_t>::max())})});
    // The placement is written by hand: 1000 frames at 8000 are 24000 frames at 192000.
    const TargetClip target{track, track.clips[0], asset, {0, 24000}, {0, 24000}};
    const auto spans = select_voice_extent(target, {}, 0, 24000, 192000, true);
    ASSERT_FALSE(spans);
    EXPECT_EQ(spans.error().message(), "invalid input: harmony offset exceeds the mix clock");
}

TEST(VoiceOffset, ConvertsTheMagnitudeAndPutsTheSignBack) {
    struct Case {
        const char* name;
        std::int64_t offset;
        std::uint32_t from;
        std::uint32_t to;
        // Wider than 64 bits because a converted offset may exceed the signed range: twice the
        // largest offset is 2^64 - 2, whose magnitude still fits in 64 unsigned bits.
        std::optional<__int128> expected;  // none: refused
    };
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Rounding works on the magnitude, so both signs behave alike: 1 frame from 44100 to 22050 is
    // 0.5 and gives 1, and -1 gives -1. From 48000 to 44100, -3 is -2.75625 and gives -3. The most
    // negative offset has the magnitude 2^63, which has no positive signed 64-bit value, so it
    // cannot simply be negated in that type.
    const Case cases[] = {
        {"equal rates", -1234, 48000, 48000, -1234},
        {"a half rounds up", 1, 44100, 22050, 1},
        {"a negative half rounds away from zero", -1, 44100, 22050, -1},
        {"48000 onto 44100", -3, 48000, 44100, -3},
        {"zero", 0, 8000, 192000, 0},
        {"the most negative offset", kMin, 48000, 48000, -(static_cast<__int128>(1) << 63)},
        {"twice the largest offset still fits", kMax, 8000, 16000, static_cast<__int128>(kMax) * 2},
        {"past 64 bits", kMax, 8000, 192000, std::nullopt},
        {"a negative offset past 64 bits", kMin, 8000, 192000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto converted = convert_voice_offset(c.offset, c.from, c.to);
        if (c.expected) {
            ASSERT_TRUE(converted) << converted.error().message();
            // Standard streams cannot print __int128, so the values are compared inside
            // EXPECT_TRUE and shown as a double, which may round large ones.
            EXPECT_TRUE(*converted == *c.expected) << static_cast<double>(*converted);
        } else {
            ASSERT_FALSE(converted);
            EXPECT_EQ(converted.error().message(), "invalid input: harmony offset exceeds the mix clock");
        }
    }
}

TEST(ClipRenderContexts, CarryTheProjectRequestAndClip) {
    const auto engine = testing::engine_reporting(1);
    ASSERT_NE(engine, nullptr);
    Project project = two_tracks();
    project.render_settings.engine = codec::RenderEngine::Classic;
    project.render_settings.quality = codec::RenderQuality::Final;
    project.tuning.concert_pitch_hz = 442.0;
    // Gives a2 an empty note sequence while a1 has none, which separates having notes from having
    // any content in them.
    project.tracks[0].clips[1].notes = pitch::NoteSequence{};
    const auto target = resolve_render_target(project, {});
    ASSERT_TRUE(target) << target.error().message();
    // Empty buffers are enough, since the checks below compare only the pointers.
    const auto decoded = std::make_shared<const pcm::AudioBuffer>();
    const auto analysis = std::make_shared<const AnalysisResult>();

    struct Case {
        const char* name;
        RenderRequest request;
        std::size_t clip;  // index into the target
        codec::RenderQuality quality;
        // Needs both preview quality and an explicit range; either one alone leaves it false.
        bool range_preview;
        bool has_notes_digest;
    };
    // The range covers the whole project, so the flag must follow from a range being set and not
    // from it being shorter than the project.
    RenderRequest preview_range = ranged(0, 3200);
    preview_range.quality = codec::RenderQuality::Preview;
    RenderRequest preview;
    preview.quality = codec::RenderQuality::Preview;
    // Sets no quality, so the project's Final applies, and picks the clip with notes to show that
    // the digest is present in an uncorrected render too.
    RenderRequest uncorrected_range = ranged(0, 3200);
    uncorrected_range.corrected = false;
    const Case cases[] = {
        {"the project's quality", {}, 0, codec::RenderQuality::Final, false, false},
        {"a preview over an explicit range", preview_range, 0, codec::RenderQuality::Preview, true, false},
        {"a preview without a range", preview, 0, codec::RenderQuality::Preview, false, false},
        {"a final render of a range", uncorrected_range, 1, codec::RenderQuality::Final, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TargetClip& clip = target->clips[c.clip];
        const auto context = make_clip_render_context(*engine, project, c.request, clip, decoded, analysis);
        ASSERT_TRUE(context) << context.error().message();
        EXPECT_EQ(context->quality, c.quality);
        EXPECT_EQ(context->range_preview, c.range_preview);
        EXPECT_EQ(context->corrected, c.request.corrected);
        EXPECT_EQ(context->notes_digest.has_value(), c.has_notes_digest);
        if (c.has_notes_digest) {
            // An empty sequence still has a digest, computed from the target clip's own notes.
            EXPECT_EQ(context->notes_digest, digest_serialized_notes(*clip.clip.get().notes).value());
        }
        EXPECT_EQ(context->clip, clip.clip.get());
        EXPECT_EQ(context->clip_context.track, clip.track.get().correction);
        EXPECT_EQ(context->concert_pitch, 442.0);
        EXPECT_EQ(context->render_rate, kRate);
        EXPECT_EQ(context->engine, codec::RenderEngine::Classic);
        EXPECT_EQ(context->method->describe().name, "period-splice-v1");
        EXPECT_EQ(context->render_pool, &engine->render_pool());
        EXPECT_EQ(context->decoded, decoded);
        EXPECT_EQ(context->analysis, analysis);
    }
}

// The contexts above use a Classic project only; this covers Natural as well.
TEST(ClipRenderContexts, EachRenderEngineHasItsSynthesisMethod) {
    EXPECT_EQ(synthesis_method_for(codec::RenderEngine::Natural)->describe().name, "td-psola-v1");
    EXPECT_EQ(synthesis_method_for(codec::RenderEngine::Classic)->describe().name, "period-splice-v1");
}

}  // namespace
}  // namespace engine
