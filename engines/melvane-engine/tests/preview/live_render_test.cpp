// A kept preview brought up to date after an edit equals a whole render of
// the edited project, renders again only around the edit and shares every
// other page with the preview it came from.

#include "engine/preview/live_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <functional>
#include <string>

#include "engine/render/clip_render_plan.hpp"
#include "render/fixtures/project_render_fixtures.hpp"

namespace engine {
namespace {

using testing::add_note_gain;
using testing::corrected_project;
using testing::retune_note;
using testing::the_clip;

SessionSnapshot snapshot_of(const testing::VoiceTake& take, const Project& project, std::uint64_t revision) {
    SessionSnapshot snapshot;
    snapshot.project = std::make_shared<const Project>(project);
    snapshot.analyses.emplace(take.asset.id, take.analysis);
    snapshot.revision = revision;
    return snapshot;
}

// A whole render of `project` on an engine of its own, nothing cached.
std::expected<LiveRender, EngineFault> fresh_render(const testing::VoiceTake& take, const Project& project) {
    const auto engine = testing::engine_reporting(2);
    if (engine == nullptr) return std::unexpected(EngineFault::invalid_input("no engine"));
    return LiveRender::render(*engine, snapshot_of(take, project, 2), {}, std::nullopt,
                              concurrency::new_cancel_token());
}

std::uint64_t frames_in(const std::vector<pcm::FrameRange>& ranges) {
    std::uint64_t total = 0;
    for (const pcm::FrameRange& r : ranges) total += r.end - r.start;
    return total;
}

// Whether any of `ranges` (render-clock frames from 0) reaches into page `p`.
bool touches(const std::vector<pcm::FrameRange>& ranges, std::uint64_t page_frames, std::size_t p) {
    const std::uint64_t start = p * page_frames;
    return std::ranges::any_of(
        ranges, [&](const pcm::FrameRange& r) { return r.start < start + page_frames && start < r.end; });
}

TEST(LiveRender, AnUpdateGivesTheBytesOfAWholeRenderAndRendersOnlyAroundTheEdit) {
    VOICE_TAKE();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const auto token = concurrency::new_cancel_token();
    const auto& notes = take->analysis->notes.notes;
    ASSERT_GE(notes.size(), 4u);
    const Project base = corrected_project(*take);
    auto live = LiveRender::render(*engine, snapshot_of(*take, base, 1), {}, std::nullopt, token);
    ASSERT_TRUE(live) << live.error().message();
    ASSERT_TRUE(live->whole());
    const std::uint64_t length = live->range().end - live->range().start;
    const pcm::PagedChannel kept = *live->preview().left;

    // On this 3-second take a formant or selection edit, and any change of a
    // voice (whose span is the whole take), reach past half of it and render
    // it whole; a note's pitch or gain renders a part.
    const struct Case {
        const char* name;
        std::function<void(Project&)> edit;
        bool partial;
        bool renders_nothing = false;
    } cases[] = {
        {"nothing changed", [](Project&) {}, true, true},
        {"one note's pitch", [&](Project& p) { retune_note(p, notes[3], 1.02f); }, true},
        {"a warped note's pitch", [&](Project& p) { retune_note(p, notes[1], 0.98f); }, true},
        {"one note's gain", [&](Project& p) { add_note_gain(p, notes[1], -4.0f); }, true},
        {"one note's formant",
         [&](Project& p) {
             the_clip(p).note_formants = {{notes[2].id, {-2.0f, 0.5f, 0.0f}}};
         },
         false},
        {"a selection edit", [&](Project& p) { the_clip(p).selections[0].parameters.vibrato_depth_cents = 30.0f; },
         false},
        {"one voice note, heard by both voices",
         [&](Project& p) {
             pitch::NoteSequence own = take->analysis->notes;
             own.notes[3].center *= 1.06f;
             the_clip(p).notes = own;
         },
         false},
        {"one voice's level", [](Project& p) { the_clip(p).voices[0].settings.mix.gain = 0.3f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project edited = base;
        c.edit(edited);
        auto updated = live->update(*engine, snapshot_of(*take, edited, 2), std::nullopt, token);
        ASSERT_TRUE(updated) << updated.error().message();
        EXPECT_EQ(updated->revision(), 2u);
        if (c.partial) {
            EXPECT_FALSE(updated->whole());
            EXPECT_EQ(updated->rendered().empty(), c.renders_nothing);
            EXPECT_LT(2 * frames_in(updated->rendered()), length);
        }

        auto fresh = fresh_render(*take, edited);
        ASSERT_TRUE(fresh) << fresh.error().message();
        const playback::PreviewChannels& got = updated->preview();
        const playback::PreviewChannels& want = fresh->preview();
        ASSERT_EQ(got.split(), want.split());
        EXPECT_TRUE(*got.left == *want.left);
        if (want.split()) {
            EXPECT_TRUE(*got.right == *want.right);
        }

        // Every page no rendered range reaches is the kept preview's own.
        const pcm::PagedChannel& before = *live->preview().left;
        for (std::size_t p = 0; p < before.page_count(); ++p) {
            if (touches(updated->rendered(), before.page_frames(), p)) continue;
            EXPECT_TRUE(got.left->shares_page(before, p)) << "page " << p;
        }
        // The kept preview still reads as it did: the edit copied the pages it wrote.
        EXPECT_TRUE(before == kept);
    }
}

// A clip left as sung renders its lead as the take itself; its first edit
// resynthesises only the edited stretch, with a whole render's bytes.
TEST(LiveRender, TheFirstEditOfAClipLeftAsSungRendersAroundTheEdit) {
    VOICE_TAKE();
    const auto& notes = take->analysis->notes.notes;
    ASSERT_GE(notes.size(), 4u);
    Project base = corrected_project(*take);
    base.correction = identity_correction_params();
    base.tuning.automatic = false;
    Clip& clip = the_clip(base);
    clip.note_edits.clear();
    clip.selections.clear();
    clip.note_formants.clear();
    clip.voices.clear();
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const auto token = concurrency::new_cancel_token();
    {
        const testing::ProjectRender render(*take, *engine, base);
        ASSERT_TRUE(render.ready);
        auto plan = apply_gain_edits(render.contexts[0], token);
        ASSERT_TRUE(plan) << plan.error().message();
        ASSERT_FALSE(plan->pitch) << "the fixture's clip is not left as sung";
    }
    auto live = LiveRender::render(*engine, snapshot_of(*take, base, 1), {}, std::nullopt, token);
    ASSERT_TRUE(live) << live.error().message();
    Project edited = base;
    retune_note(edited, notes[3], 1.04f);
    auto updated = live->update(*engine, snapshot_of(*take, edited, 2), std::nullopt, token);
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_FALSE(updated->whole());
    EXPECT_LT(2 * frames_in(updated->rendered()), live->range().end - live->range().start);
    auto fresh = fresh_render(*take, edited);
    ASSERT_TRUE(fresh) << fresh.error().message();
    ASSERT_EQ(updated->preview().split(), fresh->preview().split());
    EXPECT_TRUE(*updated->preview().left == *fresh->preview().left);
}

}  // namespace
}  // namespace engine
