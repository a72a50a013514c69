// A project render reports the synthesis statistics of its leads per clip
// range: a take whose note has a gap of silence that the analysis bridges
// (voiced on both sides, no waveform to track) reports the gap as frames left
// unshifted.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "analysis/session_take.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "engine/render/project_render.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Builds a take with sox whose tone is broken by a short silence, has it analysed, and checks what
// corrected project renders count for it. The fixture's SetUp makes and analyses the take before
// each test. shift_notes then edits the live session, and each render takes a fresh snapshot of
// it, so an edit has to be applied before the render meant to show it. The first test bounds the
// unshifted frames by the length of the gap; the second compares a caching engine with one that
// keeps nothing.
constexpr double kGapSeconds = 0.02;
constexpr double kToneHz = 220.0;

class RenderSynthesisStats : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests in one process share the name, so TearDown has to empty it between them.
        folder = fs::temp_directory_path() / ("synthesis-stats-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const auto path = [&](const char* name) { return (folder / name).string(); };
        const std::string rate = std::to_string(engine_test::kTakeRate);
        const std::vector<std::string> format{"-r", rate, "-b", "16", "-c", "1"};
        auto make = [&](const char* name, std::vector<std::string> effect) {
            // sox reads its arguments by position: -n stands for an empty input, the format
            // options apply to the file named after them, and the effects follow the output path.
            // The three inserts must keep that order.
            std::vector<std::string> args{"sox", "-n"};
            args.insert(args.end(), format.begin(), format.end());
            args.push_back(path(name));
            args.insert(args.end(), effect.begin(), effect.end());
            return engine_test::run_tool(args);
        };
        // 0.1 s of silence, 0.4 s of tone, the gap, 0.4 s of tone, 0.1 s of silence.
        const bool made = make("lead.wav", {"trim", "0", "0.1"}) &&
                          make("tone.wav", {"synth", "0.4", "sine", std::to_string(kToneHz), "gain", "-6"}) &&
                          make("gap.wav", {"trim", "0", std::to_string(kGapSeconds)}) &&
                          engine_test::run_tool({"sox", path("lead.wav"), path("tone.wav"), path("gap.wav"),
                                                 path("tone.wav"), path("lead.wav"), path("take.wav")});
        // A machine without a working sox skips the test and does not fail it. TearDown still runs
        // after a skip, with take empty.
        if (!made) GTEST_SKIP() << "sox could not make the take";
        take.emplace(folder / "take.wav");
        ASSERT_TRUE(take->ready());
        engine = take->engine();
        ASSERT_NE(engine, nullptr);
        // Has to come before any edit: shift_notes looks the notes up in the analysis that this
        // stores in the session.
        const auto analysed = analyze_asset(*engine, *take->session, take->asset().id, concurrency::new_cancel_token());
        ASSERT_TRUE(analysed) << analysed.error().message();
    }
    void TearDown() override {
        take.reset();
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail a test that passed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::expected<RenderOutput, EngineFault> render(bool corrected) { return render_on(*engine, corrected); }

    std::expected<RenderOutput, EngineFault> render_on(const EngineService& on, bool corrected) {
        RenderRequest request;
        request.corrected = corrected;
        // The snapshot is taken at the call, so the render sees the edits applied so far and none
        // made later.
        return render_project(on, snapshot_project_session(*take->session), request, std::nullopt, std::nullopt,
                              concurrency::new_cancel_token());
    }

    // Every note shifted by `cents`, the first by `first_cents`.
    void shift_notes(float cents, float first_cents) {
        const SessionSnapshot before = snapshot_project_session(*take->session);
        const AnalysisResult& analysis = *before.analyses.at(take->asset().id);
        ASSERT_FALSE(analysis.notes.notes.empty());
        // All the shifts go into one batch, so a single apply moves the session from one case to
        // the next.
        EditBatch batch{std::nullopt, {}, std::nullopt};
        for (const pitch::Note& note : analysis.notes.notes) {
            pitch::NoteEdit shift;
            shift.id = note.id;
            // The batch is empty for the first note alone, since each pass of the loop adds one
            // edit. With cents 200 and first_cents 0 the notes get 0, 200, 200 and so on.
            shift.manual_cents = batch.edits.empty() ? first_cents : cents;
            batch.edits.push_back(edit::SetNoteEdit{shift, take->clip_id});
        }
        ASSERT_TRUE(apply_edit_batch(*take->session, batch));
    }

    fs::path folder;
    std::optional<engine_test::SessionTake> take;
    std::shared_ptr<const EngineService> engine;
};

TEST_F(RenderSynthesisStats, AGapWithoutEpochsIsReportedUnshifted) {
    // Every note two semitones up.
    shift_notes(200.0f, 200.0f);

    const auto out = render(true);
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_EQ(out->synthesis.size(), 1u);
    const ClipRangeSynthesis& lead = out->synthesis.front();
    EXPECT_EQ(lead.clip, take->clip_id);
    EXPECT_EQ(lead.range, (pcm::FrameRange{out->start, out->end}));
    const pitch::SynthesisStats& stats = lead.stats;
    // Each frame of the range counts as either edited or unedited, so the two sums have no overlap
    // and leave no frame out.
    EXPECT_EQ(stats.edited_frames + stats.unedited_frames, out->end - out->start);
    // The two tones last 0.8 s of the 1.02 s take. Asking for 0.7 s leaves room for note edges
    // that the analysis sets a little inside the tone.
    EXPECT_GT(stats.edited_frames, static_cast<std::uint64_t>(0.7 * engine_test::kTakeRate));
    EXPECT_EQ(stats.limited_frames, 0u);
    // The gap, give or take the periods around it where the chains end.
    const double period = engine_test::kTakeRate / kToneHz;
    // At 44100 Hz the gap is 882 frames and one period of 220 Hz about 200.5, so counts from 682
    // to 2084 pass. The upper margin is the wider one, because the tracking may stop some periods
    // before the gap and start again some periods after it.
    const double gap = kGapSeconds * engine_test::kTakeRate;
    EXPECT_GE(static_cast<double>(stats.unsupported_frames), gap - period);
    EXPECT_LE(static_cast<double>(stats.unsupported_frames), gap + 6 * period);

    // The uncorrected render resynthesises nothing.
    const auto plain = render(false);
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_TRUE(plain->synthesis.empty());
}

TEST_F(RenderSynthesisStats, KeptStatisticsEqualTheSeparatePass) {
    EngineConfig uncached = take->config;
    // Changed in a copy of the configuration: the fixture's own engine keeps its caches, and the
    // two can be compared on one session.
    uncached.artifact_cache_bytes = 0;
    const auto counting = take->engine(uncached);
    ASSERT_NE(counting, nullptr);
    // The order matters, because each case has to differ from the one before it for the last check
    // of the loop to mean anything.
    const struct Case {
        const char* name;
        float cents;
        float first_cents;
    } cases[] = {
        {"every note up", 200.0f, 200.0f},
        {"the first note back in place", 200.0f, 0.0f},
        {"every note down", -300.0f, -300.0f},
    };
    // Empty in the first case, where the comparison with it holds for any statistics.
    std::optional<pitch::SynthesisStats> previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shift_notes(c.cents, c.first_cents);
        const auto first = render(true);
        // Read between the two renders, so that lookups of the first do not count and the rise
        // belongs to the second.
        const std::uint64_t hits_before = engine->caches().lead_synthesis.stats().hits;
        const auto again = render(true);
        // An engine that keeps nothing counts every render apart.
        const auto apart = render_on(*counting, true);
        ASSERT_TRUE(first && again && apart);
        ASSERT_EQ(apart->synthesis.size(), 1u);
        ASSERT_EQ(first->synthesis.size(), 1u);
        ASSERT_EQ(again->synthesis.size(), 1u);
        EXPECT_EQ(first->synthesis.front().stats, apart->synthesis.front().stats);
        EXPECT_EQ(again->synthesis.front().stats, apart->synthesis.front().stats);
        EXPECT_EQ(again->synthesis.front().range, apart->synthesis.front().range);
        // One clip range means one lookup, so the repeated render adds exactly one hit. No rise
        // would mean that it counted the statistics again, and the equal values above would then
        // prove nothing about the kept ones.
        EXPECT_EQ(engine->caches().lead_synthesis.stats().hits, hits_before + 1);
        // Each edit changes the statistics, so a kept value of the last one would show.
        EXPECT_NE(apart->synthesis.front().stats, previous);
        previous = apart->synthesis.front().stats;
    }
}

}  // namespace
}  // namespace engine
