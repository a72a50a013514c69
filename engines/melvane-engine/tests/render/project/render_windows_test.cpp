// A take whose whole stereo render is above the configured PCM ceiling,
// rendered in windows: the exported files and the preview that plays equal
// one whole render made under the default ceiling.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <variant>
#include <vector>

#include "analysis/session_take.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "engine/export/delivery.hpp"
#include "engine/render/render_windows.hpp"
#include "fixtures/snapshot_edits.hpp"
#include "playback/playback_rig.hpp"
#include "resample/offline_resample.hpp"
#include "resample/playback_preparation.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine_test::kTakeFrames;
using engine_test::kTakeRate;

// Renders one sung take with two engines, one whose ceiling is too low for the whole stereo mix
// and one with the default ceiling, and compares their results. SetUp analyses the take through
// the wide engine and shifts one note in a snapshot, which both engines then render unchanged. The
// wide engine's whole render is the reference. Exports are read back from disk and compared as
// bytes and as samples, a file that cannot be opened reading as empty; previews are played through
// a rig, and the floats its null device captured are compared with the reference.
std::vector<char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The float samples of a 32-bit float WAV's data chunk.
std::vector<float> wav_floats(const fs::path& path) {
    const std::vector<char> bytes = file_bytes(path);
    // Skips the RIFF tag, the file size and the WAVE tag, four bytes each; the first chunk starts
    // there.
    std::size_t at = 12;
    // A chunk header is eight bytes, tag and size, and must lie wholly within the file before
    // either is read.
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        // WAV sizes are little-endian and are copied as they stand, so this relies on a
        // little-endian host. The same goes for the samples below.
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // The size is cut to the bytes that are really there, and an incomplete last sample is
            // dropped: a chunk that claims 1000 bytes with 10 left gives 2 floats.
            std::vector<float> out(std::min<std::size_t>(size, bytes.size() - at - 8) / 4);
            std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 4);
            return out;
        }
        // RIFF pads chunks to an even length without counting the pad byte: a chunk of size 5
        // takes 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    // A file without a data chunk gives no samples, which fails the comparison with a reference
    // that has some.
    return {};
}

// Two engines over one session: wide_ with the take's own configuration makes the references,
// narrow_ differs from it in the PCM ceiling alone. A difference between their results therefore
// comes from rendering in windows.
class WindowedRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine_test::sung_take()) GTEST_SKIP() << "the sung take could not be made";
        take_.emplace();
        ASSERT_TRUE(take_->ready());
        wide_ = take_->engine();
        // The decoded take fits; its whole stereo render (8 bytes a frame) does not.
        EngineConfig narrow = take_->config;
        // Five bytes a frame lies between one float channel and two: 5 x 127890 = 639450 bytes
        // hold the 511560 of a mono buffer but not the 1023120 of a stereo one.
        narrow.pcm_import_limit_bytes = 5 * kTakeFrames;
        narrow_ = take_->engine(narrow);
        ASSERT_TRUE(wide_ && narrow_);
        // Makes sure that the take spans at least five windows, so that the comparisons cross
        // several seams.
        ASSERT_LT(render_window_frames(narrow_->config()) * 4, kTakeFrames);
        const auto analysed =
            analyze_asset(*wide_, *take_->session, take_->asset().id, concurrency::new_cancel_token());
        ASSERT_TRUE(analysed) << analysed.error().message();
        const SessionSnapshot plain = snapshot_project_session(*take_->session);
        // A reference into the analysis that plain holds; plain has to stay alive while it is
        // used.
        const auto& notes = plain.analyses.begin()->second->notes.notes;
        ASSERT_GE(notes.size(), 3u);
        // The shift goes into the snapshot and not into the session. The third note lies inside
        // the take, and the check above makes its index valid.
        snapshot_ = engine_test::with_manual_cents(plain, take_->clip_id, notes[2].id, 150.0f);

        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/windowed-render-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        // dir_ stays empty when SetUp skips or fails before making the folder, and there is
        // nothing to remove then.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    std::expected<RenderOutput, EngineFault> whole(const EngineService& engine, bool corrected = true) const {
        // Renders in one piece on whichever engine is given: the reference on wide_, a refusal for
        // the ceiling on narrow_.
        RenderRequest request;
        request.corrected = corrected;
        return render_project(engine, snapshot_, request, std::nullopt, std::nullopt, token_);
    }

    std::expected<RenderOutput, EngineFault> exported(const EngineService& engine, const fs::path& path,
                                                      codec::ExportSettings settings) const {
        ExportRequest request;
        request.settings = settings;
        request.path = path;
        // Settings and path are passed twice, in the request and as arguments, and have to agree.
        return export_selection_render(engine, snapshot_, request, settings, path, nullptr, false, token_, {});
    }

    std::optional<engine_test::SessionTake> take_;
    std::shared_ptr<const EngineService> wide_;
    std::shared_ptr<const EngineService> narrow_;
    SessionSnapshot snapshot_;
    concurrency::CancelToken token_ = concurrency::new_cancel_token();
    fs::path dir_;
};

TEST_F(WindowedRenderTest, ExportsAboveTheCeilingEqualOneWholeRender) {
    // Shows that the ceiling does refuse this render in one piece. Without this check the exports
    // below could pass by a whole render and test no windows.
    const auto refused = whole(*narrow_);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<EngineFault::ImportLimit>(refused.error().value));
    const auto reference = whole(*wide_);
    ASSERT_TRUE(reference) << reference.error().message();

    struct Case {
        const char* name;
        std::uint32_t rate;  // 0: the render rate
        codec::AudioEncoding encoding;
    };
    for (const Case c : {Case{"float WAV", 0, codec::AudioEncoding::WavFloat},
                         Case{"float WAV at 48000 Hz", 48000, codec::AudioEncoding::WavFloat},
                         Case{"24-bit FLAC", 0, codec::AudioEncoding::Flac24}}) {
        SCOPED_TRACE(c.name);
        // Without dither the files depend on the render alone and can be compared byte for byte.
        const codec::ExportSettings settings{c.rate, codec::ExportFormat::audio(c.encoding), codec::NoDither{}};
        const fs::path windowed = dir_ / (std::string("windowed-") + c.name);
        const fs::path single = dir_ / (std::string("single-") + c.name);
        const auto narrow = exported(*narrow_, windowed, settings);
        ASSERT_TRUE(narrow) << narrow.error().message();
        ASSERT_TRUE(exported(*wide_, single, settings));
        // The peak is that of the mix at the render rate, also in the case whose file is written
        // at 48000 Hz.
        EXPECT_EQ(narrow->peak, reference->peak);
        EXPECT_EQ(file_bytes(windowed), file_bytes(single));
        // wav_floats reads float WAV data, so the FLAC case ends with the comparison of bytes.
        if (c.encoding != codec::AudioEncoding::WavFloat) continue;
        if (c.rate == 0) {
            EXPECT_EQ(wav_floats(windowed), reference->mix->samples);
        } else {
            // What a whole-take export at another rate wrote before: one conversion of the whole render.
            const auto converted = resample::convert_sample_rate(*reference->mix, c.rate);
            // The conversion has to run on across the windows. A converter started afresh at each
            // one would differ from this single pass around the seams.
            ASSERT_TRUE(converted);
            EXPECT_EQ(wav_floats(windowed), converted->samples);
        }
    }
}

TEST_F(WindowedRenderTest, ACompactPreviewPlaysTheWholeRenderFromALatePosition) {
    constexpr double kFrom = 2.0;  // past the fifth window
    // From frame 88200 this reaches frame 96392, well before the take's end at 127890, so no
    // trailing silence enters the comparison.
    constexpr std::uint64_t kPlayed = 8192;
    struct Case {
        const char* name;
        bool corrected;
    };
    for (const Case c : {Case{"corrected", true}, Case{"original", false}}) {
        SCOPED_TRACE(c.name);
        const auto reference = whole(*wide_, c.corrected);
        ASSERT_TRUE(reference) << reference.error().message();
        RenderRequest request;
        request.corrected = c.corrected;
        const auto compact = render_compact_mix(*narrow_, snapshot_, request, std::nullopt, token_);
        ASSERT_TRUE(compact) << compact.error().message();
        // A centred mono take mixes to equal channels: the preview keeps one.
        ASSERT_FALSE(compact->preview.split());
        // The preview is put together from windows; a frame lost or doubled at a seam would show
        // here.
        ASSERT_EQ(compact->preview.frame_count(), reference->mix->frame_count());

        engine::testing::PlaybackRig rig(engine::testing::device_at(kTakeRate));
        auto preview = compact->preview;
        rig.send({PlaybackCommand::SetListenOriginal{!c.corrected}});
        rig.send(PlaybackCommand::LoadPreview{1, preview, preview});
        rig.send({PlaybackCommand::PlayFrom{kFrom}});
        ASSERT_TRUE(rig.host->null.run_frames(kPlayed));
        const std::vector<float> sent = engine::testing::captured_floats(rig.host->null);
        // The device is stereo, two floats a frame. The check also keeps std::equal from reading
        // past the captured samples.
        ASSERT_GE(sent.size(), 2 * kPlayed);
        const auto first = static_cast<std::size_t>(kFrom * kTakeRate);
        const std::vector<float>& today = reference->mix->samples;
        // The reference is interleaved, so frame 88200 starts at sample 176400. The one kept
        // channel has to come out on both sides to match it.
        EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 2 * kPlayed, today.begin() + 2 * first));
    }
}

// A project rendering at twice its take's rate: the decoded take fits the
// ceiling, one channel of its preview does not.
TEST_F(WindowedRenderTest, APreviewChannelAboveTheCeilingNamesTheLengthsThatPlayAtTheProjectsRate) {
    constexpr std::uint32_t kProjectRate = 2 * kTakeRate;
    SessionSnapshot doubled = snapshot_;
    // The snapshot shares its project by pointer, so the change is made in a copy and snapshot_
    // stays as the other renders need it.
    auto project = std::make_shared<Project>(*snapshot_.project);
    project->render_settings.sample_rate = kProjectRate;
    doubled.project = project;
    // At twice the rate one channel has 255780 frames, or 1023120 bytes, against a ceiling of
    // 639450.
    const auto refused = render_compact_mix(*narrow_, doubled, {}, std::nullopt, token_);
    ASSERT_FALSE(refused);
    const auto* too_long = std::get_if<EngineFault::PreviewTooLong>(&refused.error().value);
    ASSERT_NE(too_long, nullptr) << refused.error().message();
    // 2.9 s of take; the ceiling holds 5 x 127890 bytes, 1.8 s of one channel at 88200 Hz.
    EXPECT_EQ(too_long->take_seconds, 3u);
    // The 1.8 s are cut to 1 and not rounded to 2: two seconds at 88200 Hz would take 705600 bytes
    // and be refused as well.
    EXPECT_EQ(too_long->longest_seconds, 1u);
    EXPECT_EQ(too_long->sample_rate, kProjectRate);
    // The counterpart to the refusal: the same take at its own rate needs 511560 bytes for a
    // channel, so the rate alone made the difference.
    EXPECT_TRUE(render_compact_mix(*narrow_, snapshot_, {}, std::nullopt, token_)) << "at the take's own rate it fits";
}

// A panned take's channels differ: its preview is two mono buffers, each
// within the ceiling that the interleaved render is above, and the device
// gets the interleaved render's frames from them.
TEST_F(WindowedRenderTest, APannedPreviewAboveTheCeilingPlaysFromItsTwoChannels) {
    const auto panned_by = [&](float pan) {
        SessionSnapshot panned = snapshot_;
        auto project = std::make_shared<Project>(*snapshot_.project);
        // EXPECT and not ASSERT: the fatal form returns without a value, which a lambda that
        // returns a snapshot cannot do.
        EXPECT_EQ(project->tracks.size(), 1u);
        project->tracks.front().pan = pan;
        panned.project = project;
        return panned;
    };
    const SessionSnapshot right_of_centre = panned_by(0.5f);
    RenderRequest request;
    request.corrected = true;
    const auto reference = render_project(*wide_, right_of_centre, request, std::nullopt, std::nullopt, token_);
    ASSERT_TRUE(reference) << reference.error().message();
    // Confirms the premise: samples counts both channels, and at four bytes each they exceed the
    // narrow ceiling, so a preview that fits had to be split.
    ASSERT_GT(reference->mix->samples.size() * 4, narrow_->config().pcm_import_limit_bytes);
    const std::vector<float>& today = reference->mix->samples;

    const auto compact = render_compact_mix(*narrow_, right_of_centre, request, std::nullopt, token_);
    ASSERT_TRUE(compact) << compact.error().message();
    const playback::PreviewChannels& preview = compact->preview;
    ASSERT_TRUE(preview.split());
    for (const auto& channel : {preview.left, preview.right}) {
        EXPECT_EQ(channel->sample_rate(), kTakeRate);
        EXPECT_LE(channel->frame_count() * 4, narrow_->config().pcm_import_limit_bytes);
    }
    // The whole mix is taken apart by the test helper and compared by content, not by pointer,
    // with the channels that the narrow engine rendered.
    EXPECT_EQ(*engine::testing::preview(reference->mix).left, *preview.left);
    EXPECT_EQ(*engine::testing::preview(reference->mix).right, *preview.right);

    struct Case {
        const char* name;
        std::uint32_t device_rate;
        double from;
    };
    const Case cases[] = {
        {"from the start at the render rate", kTakeRate, 0.0},
        {"from a late position at the render rate", kTakeRate, 2.0},
        {"from the start at 48000 Hz", 48000, 0.0},
        {"from a late position at 48000 Hz", 48000, 2.0},
    };
    constexpr std::uint64_t kPlayed = 8192;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the device got before: the interleaved render converted to its rate.
        std::vector<float> expected = today;
        // At the render rate the mix is expected as it stands. At another rate it is converted
        // whole and its two planes are woven back into left, right pairs, the order in which the
        // device receives them.
        if (c.device_rate != kTakeRate) {
            auto planes = resample::prepare_stream_playback(*reference->mix, c.device_rate);
            ASSERT_TRUE(planes);
            expected.clear();
            for (std::size_t i = 0; i < planes->left.size(); ++i) {
                expected.insert(expected.end(), {planes->left[i], planes->right[i]});
            }
        }
        engine::testing::PlaybackRig rig(engine::testing::device_at(c.device_rate));
        rig.send(PlaybackCommand::LoadPreview{1, preview, preview});
        rig.send({PlaybackCommand::PlayFrom{c.from}});
        ASSERT_TRUE(rig.host->null.run_frames(kPlayed));
        const std::vector<float> sent = engine::testing::captured_floats(rig.host->null);
        ASSERT_GE(sent.size(), 2 * kPlayed);
        // A position in seconds becomes a frame of the device's clock: 2.0 s is frame 88200 at
        // 44100 Hz and frame 96000 at 48000 Hz.
        const auto start = to_device_clock(kTakeRate, static_cast<std::uint64_t>(c.from * kTakeRate), c.device_rate);
        ASSERT_TRUE(start);
        // Keeps the comparison within the expected samples: at 48000 Hz it ends at frame 104192 of
        // about 139200.
        ASSERT_LE(2 * (*start + kPlayed), expected.size());
        EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 2 * kPlayed, expected.begin() + 2 * *start));
    }

    // Replaced while playing: after the crossfade the new render's frames play.
    const SessionSnapshot left_of_centre = panned_by(-0.5f);
    const auto next_reference = render_project(*wide_, left_of_centre, request, std::nullopt, std::nullopt, token_);
    const auto next = render_compact_mix(*narrow_, left_of_centre, request, std::nullopt, token_);
    // Reports the render that failed: if next holds a value, the failure was the reference's.
    ASSERT_TRUE(next_reference && next) << (next ? next_reference.error() : next.error()).message();
    ASSERT_TRUE(next->preview.split());
    engine::testing::PlaybackRig rig(engine::testing::device_at(kTakeRate));
    rig.send(PlaybackCommand::LoadPreview{1, preview, preview});
    // Playback starts at the beginning of the take, so the captured frames line up with the
    // references without an offset.
    rig.send({PlaybackCommand::Resume{}});
    constexpr std::uint64_t kBefore = 4096;
    ASSERT_TRUE(rig.host->null.run_frames(kBefore));
    rig.send({PlaybackCommand::ReplacePreview{2, next->preview}});
    ASSERT_TRUE(rig.host->null.run_frames(kPlayed));
    const std::vector<float> sent = engine::testing::captured_floats(rig.host->null);
    ASSERT_GE(sent.size(), 2 * (kBefore + kPlayed));
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 2 * kBefore, today.begin()));
    // 8 ms are about 353 frames at 44100 Hz; 1024 leaves a margin after the fade. The frames in
    // between mix both renders and are compared with neither.
    const std::size_t settled = kBefore + 1024;  // past the 8 ms crossfade
    const std::vector<float>& replaced = next_reference->mix->samples;
    // The replacement goes on from the same position: output frame n is frame n of the new render
    // and not a restart from its beginning.
    EXPECT_TRUE(std::equal(sent.begin() + 2 * settled, sent.begin() + 2 * (kBefore + kPlayed),
                           replaced.begin() + 2 * settled));
    // The two pans have to sound different, or the check above would also pass if the replacement
    // had never taken effect.
    EXPECT_FALSE(std::equal(sent.begin() + 2 * settled, sent.begin() + 2 * (kBefore + kPlayed),
                            today.begin() + 2 * settled));
}

}  // namespace
}  // namespace engine
