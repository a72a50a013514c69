/*
 * Tests the acceptance run from the text of its report up to a complete run over a folder. The
 * report tests compare a hand-filled report with literal JSON, and the file tests write that same
 * report over whatever already has its name. The project tests share a fixture with a new folder,
 * engine and cancel token, build the bundle there, then inspect or render the session reopened
 * from it. The run tests start from an output path and judge by the error, the files left behind
 * and the returned text. The engines are configured without a neural runtime, so the expected
 * detector is YIN whatever the machine has installed.
 */
#include "app/acceptance_smoke.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <variant>

#include "engine/demo/demo_vocal.hpp"
#include "engine/render/project_render.hpp"
#include "engine/service/engine_service.hpp"
#include "sync/cancel_token.hpp"
#include "test_support/temp_folder.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it.
using test_support::TempFolder;

// Copies the raw bytes, so a report's closing newline and exact length can be compared. A file
// that cannot be opened reads as an empty string, not as an error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening for output truncates an existing file. The stream closes as the function returns, so the
// text is in place before the code under test looks at it.
void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Lists the direct entries, files and folders alike, without descending. Returning a set makes
// comparisons independent of the order in which the directory yields its names.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// These values are the ones spelled out in kSampleCompact and kSamplePretty below, so a change
// here needs the same change in both texts. The folder in the demo path must not show up in
// either.
AcceptanceReport sample_report() {
    AcceptanceReport report;
    report.detector = "yin";
    report.note_count = 31;
    report.rendered_frames = 691268;
    report.sample_rate_hz = 44100;
    report.outputs = smoke_report_outputs("/out/studio-singing-demo-v5.wav");
    return report;
}

// Key order is part of the expected text, since the comparison is by string and not by parsed
// JSON. There is no newline at the end; the file test adds the one that the written report has.
constexpr std::string_view kSampleCompact =
    R"({"schema":"melvane.acceptance-smoke.v1","product":"melvane","version":"0.1.0","detector":"yin",)"
    R"("noteCount":31,"renderedFrames":691268,"sampleRateHz":44100,"outputs":["studio-singing-demo-v5.wav",)"
    R"("acceptance.melvane","corrected.wav","melody.mid","report.json"]})";

// The same keys and values indented by two spaces, with one output to a line and again no newline
// after the closing brace.
constexpr std::string_view kSamplePretty = R"({
  "schema": "melvane.acceptance-smoke.v1",
  "product": "melvane",
  "version": "0.1.0",
  "detector": "yin",
  "noteCount": 31,
  "renderedFrames": 691268,
  "sampleRateHz": 44100,
  "outputs": [
    "studio-singing-demo-v5.wav",
    "acceptance.melvane",
    "corrected.wav",
    "melody.mid",
    "report.json"
  ]
})";

TEST(SmokeReport, CompactAndPrettyFormsKeepTheKeyOrder) {
    EXPECT_EQ(serialize_smoke_report(sample_report()).value(), kSampleCompact);
    EXPECT_EQ(pretty_smoke_report(sample_report()).value(), kSamplePretty);
}

// Only the last component of the demo path gets into the report, so folders of the machine stay
// out of it. When that component is empty, as after the trailing slash in "/out/", or is not valid
// UTF-8, which JSON text requires, a set name takes its place. The four files of the run follow in
// the same order in all cases.
TEST(SmokeReport, OutputsNameTheDemoTakeThenTheRunsFiles) {
    struct Case {
        std::string demo_path;
        std::string first;
    };
    // The escape \xe9 stops at the dot because a dot is no hex digit; a letter from a to f in that
    // place would be read as part of the escape.
    const Case cases[] = {
        {"/out/studio-singing-demo-v5.wav", "studio-singing-demo-v5.wav"},
        {"relative/take.wav", "take.wav"},
        {"/out/voc\xe9.wav", "vuvizavir-vocal-demo-v1.wav"},  // not UTF-8
        {"/out/", "vuvizavir-vocal-demo-v1.wav"},             // no file name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.demo_path);
        const std::vector<std::string> expected = {c.first, "acceptance.melvane", "corrected.wav", "melody.mid",
                                                   "report.json"};
        EXPECT_EQ(smoke_report_outputs(c.demo_path), expected);
    }
}

// The samples are counted over all channels together, so 1000 samples in stereo are 500 frames.
// Zero channels must give zero frames instead of a division by zero.
TEST(SmokeReport, RenderedFramesDivideTheSamplesByTheChannels) {
    struct Case {
        std::uint64_t samples;
        std::uint32_t channels;
        std::uint64_t frames;
    };
    const Case cases[] = {{1000, 1, 1000}, {1000, 2, 500}, {999, 3, 333}, {0, 2, 0}, {10, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples over " + std::to_string(c.channels));
        EXPECT_EQ(rendered_frame_count(c.samples, c.channels), c.frames);
    }
}

TEST(SmokeReport, DetectorTexts) {
    EXPECT_EQ(smoke_detector_text(pitch::PitchDetectorKind::SwiftF0), "swift-f0");
    EXPECT_EQ(smoke_detector_text(pitch::PitchDetectorKind::Yin), "yin");
}

// Comparing the whole file shows any remains of the earlier text, before or after the new line.
// The listing of the folder shows that the writer left no helper file beside the report.
TEST(AcceptanceReportFile, WritesOneCompactLineAndReplacesAnEarlierReport) {
    TempFolder folder;
    const fs::path path = folder.path() / "report.json";
    write_text(path, "an earlier run's report, longer than the new one would be if it were only appended to");
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    ASSERT_TRUE(write_acceptance_report(token, path, sample_report()).has_value());
    EXPECT_EQ(read_text(path), std::string(kSampleCompact) + "\n");
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"report.json"});
}

// The token is cancelled before the call, so the writer must notice it before touching the target.
// The earlier content has to survive, which a writer that truncated the file first would fail.
TEST(AcceptanceReportFile, CancelledTokenWritesNothing) {
    TempFolder folder;
    const fs::path path = folder.path() / "report.json";
    write_text(path, "kept");
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    token.cancel();
    const auto written = write_acceptance_report(token, path, sample_report());
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), "operation cancelled");
    EXPECT_EQ(read_text(path), "kept");
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"report.json"});
}

// A file cannot take the place of a folder, so this write fails without any cancellation. The
// folder must stay, and whatever the writer created beside it must be gone by the time it returns
// the error.
TEST(AcceptanceReportFile, FolderAtTheNameIsAnIoErrorAndLeavesNoPartFile) {
    TempFolder folder;
    const fs::path path = folder.path() / "report.json";
    fs::create_directory(path);
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    const auto written = write_acceptance_report(token, path, sample_report());
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(std::holds_alternative<engine::EngineFault::Io>(written.error().value)) << written.error().message();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"report.json"});
}

// The check is an EXPECT because gtest's ASSERT macros return without a value, which does not
// compile in a function that returns a result.
std::shared_ptr<const engine::EngineService> make_engine(engine::EngineConfig config) {
    auto engine = engine::create_engine(std::move(config));
    EXPECT_TRUE(engine.has_value()) << engine.error().message();
    return *engine;
}

// The runtime path points at a name that no test creates in its temporary folder, so a runtime
// installed on the machine is not picked up by accident. The rest of the configuration keeps its
// defaults.
engine::EngineConfig without_neural_runtime(const fs::path& folder) {
    engine::EngineConfig config = engine::default_engine_config();
    config.onnx_runtime_path = folder / "no-such-runtime.so";
    return config;
}

// The steps up to the reopened bundle, without the neural runtime.
class AcceptanceProjectTest : public ::testing::Test {
protected:
    // Declaration order matters here: the initializer of engine_ reads folder_.path(), so folder_
    // has to be constructed first. Destruction runs the other way round, so the fixture lets go of
    // its engine before the folder is removed.
    TempFolder folder_;
    std::shared_ptr<const engine::EngineService> engine_ = make_engine(without_neural_runtime(folder_.path()));
    concurrency::CancelToken token_ = concurrency::new_cancel_token();
};

TEST_F(AcceptanceProjectTest, ReopenedBundleHoldsTheCorrectedClipWithItsVoice) {
    auto built = build_acceptance_project(*engine_, folder_.path(), token_);
    ASSERT_TRUE(built.has_value()) << built.error().message();
    EXPECT_EQ(built->detector, pitch::PitchDetectorKind::Yin);
    EXPECT_FALSE(built->correction.notes.empty());
    EXPECT_EQ(built->demo_file, folder_.path() / engine::kDemoVocalFileName);

    // Everything from here on is read from the session reopened from the bundle, so a setting lost
    // while saving or loading fails one of these checks.
    const engine::SessionSnapshot snapshot = engine::snapshot_project_session(built->session);
    const engine::Project& project = *snapshot.project;
    EXPECT_EQ(project.name, "Melvane Acceptance Take");
    EXPECT_EQ(project.render_settings.sample_rate, 44100u);
    EXPECT_FLOAT_EQ(project.correction.center, 0.8f);
    EXPECT_FLOAT_EQ(project.correction.retune_ms, 22.0f);
    EXPECT_FLOAT_EQ(project.correction.transition_ms, 14.0f);
    ASSERT_TRUE(project.tuning.rules.has_value());
    EXPECT_EQ(project.tuning.rules->range, (std::array<std::uint8_t, 2>{0, 127}));
    EXPECT_DOUBLE_EQ(project.tuning.rules->max_shift_semitones, 3.0);
    EXPECT_TRUE(project.tuning.automatic);

    ASSERT_EQ(project.assets.size(), 1u);
    const engine::AudioAsset& asset = project.assets.front();
    // The analysis has to come back with the bundle under the asset's id, because the note edit
    // below refers to a note that only the analysis holds.
    EXPECT_EQ(snapshot.analyses.count(asset.id), 1u);
    ASSERT_EQ(project.tracks.size(), 1u);
    const engine::Track& track = project.tracks.front();
    EXPECT_EQ(track.name, "Lead Vocal");
    ASSERT_EQ(track.clips.size(), 1u);
    const engine::Clip& clip = track.clips.front();
    EXPECT_EQ(clip.name, "Vuvizavir Take");
    EXPECT_EQ(clip.id, built->clip);
    EXPECT_EQ(clip.asset, asset.id);

    ASSERT_EQ(clip.note_edits.size(), 1u);
    const pitch::NoteEdit& edit = clip.note_edits.front();
    const pitch::NoteSequence& notes = snapshot.analyses.at(asset.id)->notes;
    ASSERT_FALSE(notes.notes.empty());
    // The edit is tied to a note by id, so the id of the first detected note must be the same
    // after reopening, or the edit would belong to no note.
    EXPECT_EQ(edit.id, notes.notes.front().id);
    EXPECT_FALSE(edit.target.has_value());
    EXPECT_FLOAT_EQ(edit.manual_cents, 15.0f);
    // Comparing with a patch that has a single field set also proves that no other parameter of
    // the note was overridden.
    pitch::ParameterPatch only_vibrato_preserve;
    only_vibrato_preserve.vibrato_preserve = 0.8f;
    EXPECT_EQ(edit.parameters, only_vibrato_preserve);
    EXPECT_TRUE(edit.curve.empty());

    ASSERT_EQ(clip.voices.size(), 1u);
    const pitch::VoiceSpec& voice = clip.voices.front();
    EXPECT_EQ(voice.id, 1u);
    EXPECT_EQ(voice.asset, asset.id.uuid);
    const auto* diatonic = std::get_if<pitch::VoiceMode::Diatonic>(&voice.mode.value);
    ASSERT_NE(diatonic, nullptr);
    EXPECT_EQ(diatonic->degrees, 2);
    EXPECT_EQ(diatonic->scale.kind.tag, harmony::ScaleKind::Tag::Major);
    // At 44100 Hz these equal 17 ms and 9 ms rounded down to whole frames: 749.7 becomes 749 and
    // 396.9 becomes 396.
    EXPECT_EQ(voice.settings.offset_frames, 749);
    EXPECT_EQ(voice.settings.timing_jitter_frames, 396u);
    EXPECT_FLOAT_EQ(voice.settings.mix.gain, 0.72f);
    EXPECT_FLOAT_EQ(voice.settings.mix.pan, 0.25f);
}

// The second run goes into a folder that already holds the results of the first. The demo take is
// compared by inode: a file newly written and renamed over the old one would have another number,
// while a take that is kept has the same.
TEST_F(AcceptanceProjectTest, SecondRunReplacesTheBundleAndKeepsTheDemoTake) {
    ASSERT_TRUE(build_acceptance_project(*engine_, folder_.path(), token_).has_value());
    // The word struct is needed because stat is also the name of the function called below.
    struct stat first{};
    ASSERT_EQ(::stat((folder_.path() / engine::kDemoVocalFileName).c_str(), &first), 0);

    auto again = build_acceptance_project(*engine_, folder_.path(), token_);
    ASSERT_TRUE(again.has_value()) << again.error().message();
    struct stat second{};
    ASSERT_EQ(::stat((folder_.path() / engine::kDemoVocalFileName).c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    for (const std::string& name : names_in(folder_.path()))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// Only the end of the message is compared, which leaves room for text in front of it. The bundle
// must not exist afterwards, not even in part.
TEST_F(AcceptanceProjectTest, CancelledTokenStopsTheRunBeforeTheBundle) {
    token_.cancel();
    const auto built = build_acceptance_project(*engine_, folder_.path(), token_);
    ASSERT_FALSE(built.has_value());
    EXPECT_TRUE(built.error().message().ends_with("operation cancelled")) << built.error().message();
    EXPECT_FALSE(fs::exists(folder_.path() / "acceptance.melvane"));
}

TEST_F(AcceptanceProjectTest, ReopenedProjectRendersTheCorrectedLeadWithItsVoice) {
    auto built = build_acceptance_project(*engine_, folder_.path(), token_);
    ASSERT_TRUE(built.has_value()) << built.error().message();
    const engine::SessionSnapshot snapshot = engine::snapshot_project_session(built->session);
    auto rendered =
        engine::render_project(*engine_, snapshot, acceptance_render_request(), std::nullopt, std::nullopt, token_);
    ASSERT_TRUE(rendered.has_value()) << rendered.error().message();
    EXPECT_EQ(rendered->mix->layout.channel_count(), 2u);
    EXPECT_EQ(rendered->mix->sample_rate, 44100u);
    // The length has only a lower bound: the mix may run on past the end of the take but must not
    // cut it short.
    EXPECT_GE(rendered->mix->frame_count(), engine::kDemoTakeFrames);
    // A peak above zero rules out a mix that has the right shape but is silent.
    EXPECT_GT(rendered->peak, 0.0);
    EXPECT_EQ(rendered->quality, codec::RenderQuality::Final);

    // Without its voice the corrected lead alone renders a different mix.
    engine::RenderRequest lead_only = acceptance_render_request();
    lead_only.lead_only = true;
    auto lead = engine::render_project(*engine_, snapshot, lead_only, std::nullopt, std::nullopt, token_);
    ASSERT_TRUE(lead.has_value()) << lead.error().message();
    EXPECT_NE(lead->mix->samples, rendered->mix->samples);
}

// The output path is taken by a regular file, so it can be neither used as a folder nor created as
// one. The file keeps its content, and nothing appears next to it.
TEST(AcceptanceRun, OutputPathThatIsAFileFailsWithTheIoErrorAndWritesNothing) {
    TempFolder folder;
    const fs::path file = folder.path() / "not-a-folder";
    write_text(file, "x");
    const auto run = run_acceptance_smoke_with(file, without_neural_runtime(folder.path()));
    ASSERT_FALSE(run.has_value());
    EXPECT_TRUE(std::holds_alternative<engine::EngineFault::Io>(run.error().value)) << run.error().message();
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"not-a-folder"});
    EXPECT_EQ(read_text(file), "x");
}

// A folder at one of the run's names: the run stops at the step that writes
// it, the files of the steps before stay, and no report is left behind.
TEST(AcceptanceRun, FolderAtANameStopsTheRunWithoutAReport) {
    struct Case {
        std::string folder_name;
        bool earlier_report;  // a report of an earlier run lies in the folder
        std::set<std::string> left;  // besides the bundle's save lock
        // A part of the error's text, searched with regard to case: "Is a directory" in the first
        // row does not match "is a directory" in the others.
        std::string message;
    };
    // After the first row the cases follow the run's own order, so the expected set grows by the
    // result of one more step: demo take, bundle, corrected audio, melody. A blocked report.json
    // stops the run before the demo take is made, since nothing else is left. The other rows start
    // with an earlier report that is missing from the expected set, so the run must remove it
    // before it fails.
    const Case cases[] = {
        {"report.json", false, {"report.json"}, "Is a directory"},
        {"studio-singing-demo-v5.wav", true, {"studio-singing-demo-v5.wav"}, "is a directory"},
        {"acceptance.melvane", true, {"acceptance.melvane", "studio-singing-demo-v5.wav"}, "regular file"},
        {"corrected.wav", true, {"acceptance.melvane", "corrected.wav", "studio-singing-demo-v5.wav"},
         "is a directory"},
        {"melody.mid", true, {"acceptance.melvane", "corrected.wav", "melody.mid", "studio-singing-demo-v5.wav"},
         "is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder_name);
        TempFolder folder;
        if (c.earlier_report) write_text(folder.path() / "report.json", "{}\n");
        fs::create_directory(folder.path() / c.folder_name);
        const auto run = run_acceptance_smoke_with(folder.path(), without_neural_runtime(folder.path()));
        ASSERT_FALSE(run.has_value());
        EXPECT_NE(run.error().message().find(c.message), std::string::npos) << run.error().message();
        EXPECT_TRUE(fs::is_directory(folder.path() / c.folder_name));
        std::set<std::string> left = names_in(folder.path());
        // The lock's name starts with this prefix. It is dropped before the comparison, so the
        // rows need not say whether the run got far enough to create it.
        std::erase_if(left, [](const std::string& name) { return name.starts_with(".melvane-"); });
        EXPECT_EQ(left, c.left);
    }
}

// Neither "a" nor "b" exists, so the run has to create both levels before it writes. The report is
// then checked in its two forms, the line in the file and the returned text.
TEST(AcceptanceRun, WithoutTheNeuralRuntimeCompletesInAMissingFolderAndReportsYin) {
    TempFolder folder;
    const fs::path nested = folder.path() / "a" / "b";
    const auto run = run_acceptance_smoke_with(nested, without_neural_runtime(folder.path()));
    ASSERT_TRUE(run.has_value()) << run.error().message();

    const std::string report_line = read_text(nested / "report.json");
    ASSERT_TRUE(report_line.ends_with("}\n"));
    // The first newline found is the last character, so the report is exactly one line.
    EXPECT_EQ(report_line.find('\n'), report_line.size() - 1);
    EXPECT_NE(report_line.find(R"("detector":"yin")"), std::string::npos) << report_line;
    EXPECT_EQ(report_line.find(' '), std::string::npos);
    // Standard output's text is the same object, indented.
    EXPECT_TRUE(run->starts_with("{\n  \"schema\": \"melvane.acceptance-smoke.v1\",\n")) << *run;
    EXPECT_NE(run->find("\n  \"detector\": \"yin\",\n"), std::string::npos) << *run;
    EXPECT_FALSE(run->ends_with("\n"));
    std::string squeezed = *run;  // the report's texts hold no spaces
    std::erase_if(squeezed, [](char c) { return c == ' ' || c == '\n'; });
    // With its spaces and newlines removed, the returned text must equal the file's line. The
    // newline is added here because the file ends with one and the returned text does not.
    EXPECT_EQ(squeezed + "\n", report_line);
}

}  // namespace
}  // namespace app
