/*
 * Checks the way from a voice plan to clip audio: stems are rendered, windows are planned for a
 * region of the clip, and the stem is passed through them. Stems are compared with a direct core
 * render, and one worker with six. The other tests cover muting of notes the clip has dropped,
 * maps that need no work, and a region beyond the recording. They share one take and skip when it
 * is not available.
 */
#include "engine/render/voice_stems.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/correction/clip_correction.hpp"
#include "pitch/harmony/harmony_stem.hpp"
#include "render/fixtures/voice_fixtures.hpp"

namespace engine {
namespace {

using testing::plan_voice;
using testing::third_above;
using testing::voice_context;

// Renders the range in one direct call, outside the engine's pool, as the reference for the
// engine's stems. A failure is recorded and an empty buffer returned, so the caller's comparison
// fails too.
pcm::AudioBuffer core_stem(const testing::VoiceTake& take, const pitch::VoicePlan& plan,
                           const pitch::SynthesisMethod& method, pcm::FrameRange range) {
    auto stem = pitch::render_voice_stem(plan, *take.prepared, method, range, concurrency::new_cancel_token());
    EXPECT_TRUE(stem);
    return stem ? std::move(stem->pcm) : pcm::AudioBuffer{};
}

// Splitting a stem into blocks must change the speed and not the samples. Running pool threads are
// the sign that blocks were used, which is why an engine is built per case. Negative zero equals
// zero in a comparison though its bits differ, and it has to count as no shift.
TEST(VoiceStems, TheBlockPathIsTakenOnlyByNaturalWithAFormantShift) {
    VOICE_TAKE();
    const struct Case {
        const char* name;
        codec::RenderEngine kind;
        float formant;
        bool blocks;
    } cases[] = {
        {"natural without a shift", codec::RenderEngine::Natural, 0.0f, false},
        {"natural with a shift of -0.0", codec::RenderEngine::Natural, -0.0f, false},
        {"classic with a shift", codec::RenderEngine::Classic, 3.0f, false},
        {"natural with a shift", codec::RenderEngine::Natural, 3.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine of six workers: its pool is built by the first parallel render only.
        const auto engine = testing::engine_reporting(6);
        ASSERT_NE(engine, nullptr);
        const auto plan = plan_voice(*take, third_above(*take, 1, 0, c.formant));
        ASSERT_TRUE(plan);
        const auto context = voice_context(*take, *engine, resample::identity_time_map(take->frames()), c.kind);
        const auto token = concurrency::new_cancel_token();
        const auto stem = render_voice_stems(context, *take->prepared, *plan, 0, take->frames(), token);
        ASSERT_TRUE(stem) << stem.error().message();
        EXPECT_EQ(*stem, core_stem(*take, *plan, *context.method, {0, take->frames()}));
        EXPECT_EQ(engine->render_pool().running_threads() > 0, c.blocks);
    }
}

// The formant shift of 2.5 puts the stem on the block path, and the jitter together with the
// warped clip makes the windows do real stretching.
TEST(VoiceStems, StemsAndWindowsAreTheSameWithOneAndSixWorkers) {
    VOICE_TAKE();
    const auto plan = plan_voice(*take, third_above(*take, 3, 400, 2.5f));
    ASSERT_TRUE(plan);
    const auto one = testing::engine_reporting(1);
    const auto six = testing::engine_reporting(6);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(six, nullptr);
    const auto token = concurrency::new_cancel_token();
    const auto clip_map = testing::warped_clip(take->frames());
    std::optional<pcm::AudioBuffer> stems[2], windows[2];
    for (int i = 0; i < 2; ++i) {
        const auto context = voice_context(*take, i == 0 ? *one : *six, clip_map);
        auto stem = render_voice_stems(context, *take->prepared, *plan, 1000, take->frames() - 500, token);
        ASSERT_TRUE(stem) << stem.error().message();
        stems[i] = std::move(*stem);
        // The attack source uses the take engine's caches in both passes, so the pass with one
        // worker and the pass with six see the same attacks.
        const AttackSource attacks{nullptr, &take->engine->caches(), &take->asset, take->decoded, nullptr};
        auto planned = plan_voice_windows(context, *plan, 2000, take->frames(), attacks, token);
        ASSERT_TRUE(planned) << planned.error().message();
        EXPECT_TRUE(planned->clip.pages.has_value());
        auto window = render_voice_window(*planned, context, *take->prepared, *plan, token);
        ASSERT_TRUE(window) << window.error().message();
        // A region from 2000 to the end must give exactly that many frames, although the warped
        // clip is longer than the take.
        EXPECT_EQ(window->frame_count(), take->frames() - 2000);
        windows[i] = std::move(*window);
    }
    EXPECT_EQ(*stems[0], *stems[1]);
    EXPECT_EQ(*windows[0], *windows[1]);
    // If the pool had never started, the equality above would compare two serial renders.
    EXPECT_GT(six->render_pool().running_threads(), 0u);
}

TEST(VoiceStems, NotesTheClipDroppedAreMuted) {
    VOICE_TAKE();
    const auto plan = plan_voice(*take, third_above(*take, 1, 0, 0.0f));
    ASSERT_TRUE(plan);
    const auto token = concurrency::new_cancel_token();
    auto context = voice_context(*take, *take->engine, resample::identity_time_map(take->frames()));
    // Rendered from frame 0, so it is indexed by f, while the muted stem below starts at 500 and
    // is indexed by f - from.
    const auto plain = core_stem(*take, *plan, *context.method, {0, take->frames()});

    const auto unchanged = render_voice_stems(context, *take->prepared, *plan, 0, take->frames(), token);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(*unchanged, plain) << "a clip without notes of its own mutes nothing";

    // The clip's own notes without the second analysis note.
    pitch::NoteSequence own = take->analysis->notes;
    ASSERT_GE(own.notes.size(), 2u);
    const pitch::Note dropped = own.notes[1];
    own.notes.erase(own.notes.begin() + 1);
    // The clip's own notes now lack one that the analysis has, and that difference is what mutes
    // the region.
    context.clip.notes = own;
    const auto regions = removed_note_regions(context.clip.notes, take->analysis->notes.notes);
    ASSERT_FALSE(regions.empty());

    const std::uint64_t from = 500;  // the stem starts past frame 0
    const auto muted = render_voice_stems(context, *take->prepared, *plan, from, take->frames(), token);
    ASSERT_TRUE(muted);
    ASSERT_EQ(muted->frame_count(), take->frames() - from);
    // 6 ms at 44100 Hz is 264.6 frames, rounded up. The loops keep this far from the note's
    // borders, where the fade may leave samples neither silent nor unchanged.
    const std::uint64_t ramp = 265;  // 6 ms at 44100 Hz
    for (std::uint64_t f = dropped.range.start + ramp; f + ramp < dropped.range.end; ++f) {
        ASSERT_EQ(muted->samples[f - from], 0.0f) << "frame " << f;
    }
    for (std::uint64_t f = from; f + ramp < dropped.range.start; ++f) {
        ASSERT_EQ(muted->samples[f - from], plain.samples[f]) << "frame " << f;
    }
    // Guards against a note that was silent anyway, which would pass the muting check without any
    // muting.
    EXPECT_TRUE(std::any_of(plain.samples.begin() + static_cast<std::ptrdiff_t>(dropped.range.start),
                            plain.samples.begin() + static_cast<std::ptrdiff_t>(dropped.range.end),
                            [](float s) { return s != 0.0f; }))
        << "the dropped note sounds in the plain stem";
}

TEST(VoiceStems, IdentityMapsAtTheRenderRateReturnTheStem) {
    VOICE_TAKE();
    const auto plan = plan_voice(*take, third_above(*take, 1, 0, 0.0f));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(resample::time_map_is_identity(plan->time_map));
    const auto context = voice_context(*take, *take->engine, resample::identity_time_map(take->frames()));
    const auto token = concurrency::new_cancel_token();
    const AttackSource attacks{nullptr, &take->engine->caches(), &take->asset, take->decoded, nullptr};
    const auto windows = plan_voice_windows(context, *plan, 3000, 90000, attacks, token);
    ASSERT_TRUE(windows) << windows.error().message();
    // With both maps the identity and the render rate equal to the take's, neither the voice nor
    // the clip needs a stretch or a resample, so the region stays 3000 to 90000.
    EXPECT_FALSE(windows->voice.stretch || windows->clip.stretch || windows->voice.resample || windows->clip.resample);
    EXPECT_EQ(windows->region, (pcm::FrameRange{3000, 90000}));
    const auto stem = render_voice_stems(context, *take->prepared, *plan, 3000, 90000, token);
    ASSERT_TRUE(stem);
    const auto built = build_voice_windows(*windows, context, *plan, *stem, token);
    ASSERT_TRUE(built);
    // With no stage to run, building the windows must give back the stem sample for sample.
    EXPECT_EQ(*built, *stem);
}

TEST(VoiceStems, AVoiceRegionPastTheRecordingFails) {
    VOICE_TAKE();
    const auto plan = plan_voice(*take, third_above(*take, 1, 0, 0.0f));
    ASSERT_TRUE(plan);
    // The clip map is 100 frames longer than the take, so a region ending 50 frames past the take
    // fits the clip but not the voice. Planning has to refuse it before any audio is rendered.
    const auto context = voice_context(*take, *take->engine, resample::identity_time_map(take->frames() + 100));
    const AttackSource attacks{nullptr, &take->engine->caches(), &take->asset, take->decoded, nullptr};
    const auto windows =
        plan_voice_windows(context, *plan, 0, take->frames() + 50, attacks, concurrency::new_cancel_token());
    ASSERT_FALSE(windows);
    EXPECT_EQ(windows.error().message(), "invalid harmony voice: voice selection is outside the recording");
}

}  // namespace
}  // namespace engine
