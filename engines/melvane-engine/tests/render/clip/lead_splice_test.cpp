// A lead rendered after an edit over the clip's last render equals a render
// from nothing, byte for byte, and renders again only around the edit.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/render/clip_lead.hpp"
#include "render/fixtures/project_render_fixtures.hpp"
#include "render/fixtures/render_fixtures.hpp"

namespace engine::testing {
namespace {

// The fixture's project with every note tuned and three straight markers
// around the last but one note, which a retiming moves.
Project tuned_project(const VoiceTake& take) {
    Project project = corrected_project(take);
    Clip& clip = the_clip(project);
    const auto& notes = take.analysis->notes.notes;
    // Note 0 keeps what corrected_project gave it. The tests later look up an edit for that note
    // as well.
    for (std::size_t i = 1; i < notes.size(); ++i) {
        pitch::NoteEdit edit;
        edit.id = notes[i].id;
        // Notes at even indices go up by 2 percent and the others down by 1.5, so neighbours move
        // in opposite directions: a centre of 200 becomes 204 or 197.
        edit.target = pitch::Target::tune(notes[i].center * (i % 2 == 0 ? 1.02f : 0.985f));
        edit.parameters.center = 1.0f;
        // An edit the clip already has is changed in place and keeps its other settings. A second
        // edit with the same id would be missed by edit_of, which returns the first match.
        const auto kept = std::find_if(clip.note_edits.begin(), clip.note_edits.end(),
                                       [&](const pitch::NoteEdit& e) { return e.id == edit.id; });
        if (kept != clip.note_edits.end()) {
            kept->target = edit.target;
            kept->parameters.center = 1.0f;
        } else {
            clip.note_edits.push_back(edit);
        }
    }
    const std::uint64_t frames = take.frames();
    const pitch::FrameRange second = notes[1].range;
    const pitch::FrameRange late = notes[notes.size() - 2].range;
    // The second note grows by a quarter, and what follows moves later by that amount: a note of
    // 1000 frames becomes 1250 and later markers shift by 250. The late note has to lie after the
    // second one, so the take needs at least four notes, which the tests assert first.
    const std::uint64_t extra = (second.end - second.start) / 4;
    const std::uint64_t middle = (late.start + late.end) / 2;
    clip.time_map = warp_of({{0, 0},
                             {second.start, second.start},
                             {second.end, second.end + extra},
                             {late.start, late.start + extra},
                             {middle, middle + extra},
                             {late.end, late.end + extra},
                             {frames, frames + extra}});
    return project;
}

// The note must already have an edit in the clip. The reference points into note_edits and does
// not survive an insertion there.
pitch::NoteEdit& edit_of(Clip& clip, const pitch::Note& note) {
    return *std::find_if(clip.note_edits.begin(), clip.note_edits.end(),
                         [&](const pitch::NoteEdit& e) { return e.id == note.id; });
}

void retune(Clip& clip, const pitch::Note& note, float ratio) {
    // The ratio applies to the analysed centre, not to the present target, so it replaces the
    // earlier tuning: 1.04 on a note tuned to 1.02 gives 1.04, not 1.0608.
    edit_of(clip, note).target = pitch::Target::tune(note.center * ratio);
}

struct Lead {
    // Null when nothing could be rendered, so callers assert it before reading the report.
    std::shared_ptr<const pcm::AudioBuffer> pcm;
    LeadSpliceReport report;
};

// The clip's lead over the render range, or over its second half.
Lead render_lead(const VoiceTake& take, const EngineService& engine, const Project& project,
                 bool second_half = false) {
    const ProjectRender render(take, engine, project);
    if (!render.ready) return {};
    // The target is a reference into render, which therefore has to stay alive until the lead is
    // made.
    const ClipRangeTarget& target = render.ranges.clips.front();
    auto relative = relative_clip_range(target, render.ranges.range);
    if (!relative) return {};
    // Only the start moves: a range of 1000 to 5000 becomes 3000 to 5000.
    if (second_half) relative->start = (relative->start + relative->end) / 2;
    Lead lead;
    // The engine's caches last from call to call. An earlier lead on the same engine is what a
    // later one can splice into.
    auto pcm = render_lead_cached(engine, target, *relative, concurrency::new_cancel_token(), &lead.report);
    if (!pcm) {
        ADD_FAILURE() << pcm.error().message();
        return {};
    }
    lead.pcm = *pcm;
    return lead;
}

bool same_bytes(const pcm::AudioBuffer& a, const pcm::AudioBuffer& b) {
    // The sizes are compared before memcmp, which would otherwise read past the shorter buffer.
    // Comparing bytes is stricter than comparing floats, since 0.0 and -0.0 count as different.
    return a.layout == b.layout && a.planar == b.planar && a.sample_rate == b.sample_rate &&
           a.samples.size() == b.samples.size() &&
           std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)) == 0;
}

bool inside(const std::vector<pcm::FrameRange>& ranges, std::uint64_t frame) {
    // Ranges are half open: a frame equal to an end is not inside.
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const pcm::FrameRange& r) { return r.start <= frame && frame < r.end; });
}

TEST(LeadSplice, AnEditRendersOnlyWhereItChangesTheLeadAndGivesTheBytesOfAFreshRender) {
    VOICE_TAKE();
    const auto& notes = take->analysis->notes.notes;
    ASSERT_GE(notes.size(), 4u);
    const Project base = tuned_project(*take);
    const std::size_t last = notes.size() - 1;
    const struct Case {
        const char* name;
        std::function<void(Project&)> edit;
        bool local;  // renders only part of the lead again
    } cases[] = {
        {"one note", [&](Project& p) { retune(the_clip(p), notes[2], 1.04f); }, true},
        {"the clip's first note", [&](Project& p) { retune(the_clip(p), notes[0], 0.97f); }, true},
        {"the clip's last note", [&](Project& p) { retune(the_clip(p), notes[last], 1.03f); }, true},
        {"two notes far apart",
         [&](Project& p) {
             retune(the_clip(p), notes[0], 1.05f);
             retune(the_clip(p), notes[last], 0.96f);
         },
         true},
        {"a note's level", [&](Project& p) { edit_of(the_clip(p), notes[1]).gain_db = -4.0f; }, true},
        {"the formant of a note", [&](Project& p) { the_clip(p).note_formants[0].settings.shift_semitones = -1.0f; },
         true},
        {"a retiming",
         [&](Project& p) {
             // Marker 4 is the middle of the last but one note. Moving it by an eighth of that
             // note's length keeps it before the note's end, which is half a length away, so the
             // markers stay in order.
             std::vector<resample::WarpMarker> markers = the_clip(p).time_map.markers();
             markers[4].render += (notes[last - 1].range.end - notes[last - 1].range.start) / 8;
             the_clip(p).time_map = warp_of(markers);
         },
         true},
        {"a correction knob that changes every note", [](Project& p) { p.correction.fine_cents = 7.0f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project edited = base;
        c.edit(edited);

        const auto engine = engine_reporting(2);
        ASSERT_NE(engine, nullptr);
        // The base has to be rendered first and on the same engine, or the edited lead would have
        // nothing to splice into.
        const Lead before = render_lead(*take, *engine, base);
        const Lead after = render_lead(*take, *engine, edited);
        // This engine starts with empty caches, so its lead is made from nothing and can serve as
        // the reference.
        const auto fresh_engine = engine_reporting(2);
        ASSERT_NE(fresh_engine, nullptr);
        const Lead fresh = render_lead(*take, *fresh_engine, edited);
        ASSERT_TRUE(before.pcm && after.pcm && fresh.pcm);

        EXPECT_TRUE(same_bytes(*after.pcm, *fresh.pcm));
        // An edit without effect would let the comparison above pass with the old lead simply
        // returned.
        EXPECT_FALSE(same_bytes(*before.pcm, *fresh.pcm)) << "the edit changes the lead";
        EXPECT_FALSE(fresh.report.spliced);
        EXPECT_EQ(after.report.spliced, c.local);
        if (!c.local) continue;
        // Every frame the edit changed lies in a window rendered again (an
        // edited stretch from its first pitch mark to its last, as the
        // synthesis chains its grains), and the rest was not rendered.
        const pcm::AudioBuffer& a = *before.pcm;
        const pcm::AudioBuffer& b = *fresh.pcm;
        const std::uint64_t frames = b.frame_count();
        const std::uint64_t channels = b.layout.channel_count();
        std::uint64_t rendered = 0;
        for (const pcm::FrameRange& r : after.report.rendered) rendered += r.end - r.start;
        EXPECT_LT(rendered, frames);
        std::uint64_t outside = 0;
        for (std::uint64_t f = 0; f < frames; ++f) {
            for (std::uint64_t ch = 0; ch < channels; ++ch) {
                // Planar samples lie channel after channel, interleaved ones frame after frame.
                // For frame 10 of channel 1 in 1000 stereo frames the index is 1010 or 21.
                const std::size_t i = b.planar ? ch * frames + f : f * channels + ch;
                // Counts changed samples that no rendered window covers. A single one would mean
                // that stale audio was kept.
                if (a.samples[i] != b.samples[i] && !inside(after.report.rendered, f)) ++outside;
            }
        }
        EXPECT_EQ(outside, 0u);
    }
}

TEST(LeadSplice, AReplacedLeadLeavesTheCacheAndEachRangeSplicesFromItsOwnLastRender) {
    VOICE_TAKE();
    const auto& notes = take->analysis->notes.notes;
    ASSERT_GE(notes.size(), 4u);
    const Project base = tuned_project(*take);
    Project edited = base;
    retune(the_clip(edited), notes[1], 1.04f);
    retune(the_clip(edited), notes[notes.size() - 1], 0.97f);
    const auto engine = engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const PcmCache& rendered = engine->caches().rendered_audio;

    // The whole lead, then the second half's, each from nothing.
    const Lead whole = render_lead(*take, *engine, base);
    const Lead half = render_lead(*take, *engine, base, true);
    ASSERT_TRUE(whole.pcm && half.pcm);
    // The whole lead is already cached and covers this half, but another range is not a lead to
    // splice from.
    EXPECT_FALSE(half.report.spliced);
    // The baseline with one lead for each of the two ranges, against which every later step is
    // compared.
    const CacheStats both = rendered.stats();

    struct Step {
        const char* name;
        const Project* project;
        bool second_half;
    };
    // The last step returns to the first project. Its lead was replaced by the edited one, so it
    // has to be spliced again and cannot simply be found.
    for (const Step step : {Step{"the whole lead edited", &edited, false}, Step{"the half edited", &edited, true},
                            Step{"the whole lead back", &base, false}}) {
        SCOPED_TRACE(step.name);
        const Lead lead = render_lead(*take, *engine, *step.project, step.second_half);
        const auto fresh_engine = engine_reporting(2);
        ASSERT_NE(fresh_engine, nullptr);
        const Lead fresh = render_lead(*take, *fresh_engine, *step.project, step.second_half);
        ASSERT_TRUE(lead.pcm && fresh.pcm);
        // Each range splices into its own last render, which the cache no longer keeps.
        EXPECT_TRUE(lead.report.spliced);
        EXPECT_TRUE(same_bytes(*lead.pcm, *fresh.pcm));
        // Entries and bytes both stay level because the new lead has the length of the one it
        // replaces. A replaced lead left behind would raise both.
        EXPECT_EQ(rendered.stats().entries, both.entries);
        EXPECT_EQ(rendered.stats().used_bytes, both.used_bytes);
    }
}

}  // namespace
}  // namespace engine::testing
