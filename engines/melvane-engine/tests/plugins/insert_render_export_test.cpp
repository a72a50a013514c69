// The sung take rendered through the existing project render and exported
// through the existing delivery with the real registries in place of the
// stand-in: over the gain stand-in, and over the built companion with a
// preset while the live insert is edited during the export.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "analysis/session_take.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "engine/export/delivery.hpp"
#include "engine/plugins/insert_registries.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "engine/render/project_render.hpp"
#include "engine/session/session_snapshot.hpp"
#include "plugin_host_fixture.hpp"
#include "vst3host/runtime/block_processing.hpp"

namespace engine_test {
namespace {

// Reads the whole file unformatted, so exports can be compared byte for byte. A file that cannot
// be opened gives an empty vector.
std::vector<char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Asks the soxi tool for one property of an audio file: -s is the number of samples per channel,
// -r the sample rate. The answer goes through a text file in folder, and getline drops the line
// break so that the result compares directly with a number's text.
std::string soxi(const char* option, const fs::path& file, const fs::path& folder) {
    const fs::path out = folder / "soxi.txt";
    EXPECT_TRUE(run_tool({"soxi", option, file.string()}, out));
    std::string text;
    std::getline(std::ifstream(out), text);
    return text;
}

// The take analysed, with the companion `bundle` on its track.
class InsertedTake : public ::testing::Test {
protected:
    // Builds the state in the order it depends on: the take, its engine, the analysis, then a host
    // for the take's project with the companion loaded on its track. The skip and the fatal checks
    // return only from this function, not from the test that called it.
    void start(const fs::path& bundle) {
        if (!sung_take()) GTEST_SKIP() << "the sung take could not be made";
        take.emplace();
        ASSERT_TRUE(take->ready());
        engine = take->engine();
        ASSERT_NE(engine, nullptr);
        const auto analysed = engine::analyze_asset(*engine, *take->session, take->asset().id, token);
        ASSERT_TRUE(analysed) << analysed.error().message();
        host.emplace(host_with_companion(bundle, project_of(*take->session)));
        auto loaded = engine::load_companion_into_track(*host, take->track_id, std::nullopt);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
    }

    // Taken anew for each render or export, so each one works on the session as it is at that
    // moment.
    engine::SessionSnapshot snapshot() const { return engine::snapshot_project_session(*take->session); }

    // A null registry renders the take without inserts, which gives the dry reference.
    std::expected<engine::RenderOutput, engine::EngineFault> render(std::shared_ptr<engine::InsertRegistry> registry) {
        return engine::render_project_with_progress(*engine, snapshot(), {}, std::move(registry), token);
    }

    // The whole take as 24-bit WAV at `name`, through `inserts` when given.
    fs::path deliver(const char* name, std::shared_ptr<engine::InsertRegistry> inserts) {
        engine::ExportRequest request;
        // Without dither no noise is added, so equal audio gives equal files and the byte
        // comparisons below are meaningful.
        request.settings = codec::ExportSettings{44100, codec::ExportFormat::audio(codec::AudioEncoding::Wav24),
                                                 codec::NoDither{}};
        request.path = folder.path() / name;
        const std::vector<engine::ExportRequest> requests{request};
        const auto written = engine::export_deliverables(*engine, snapshot(), requests, std::move(inserts), true, token);
        EXPECT_TRUE(written) << written.error().message();
        return request.path;
    }

    // Captures the track's insert as it is now, for use by an export. Later edits to the live
    // insert must not reach the captured one.
    std::shared_ptr<engine::InsertRegistry> export_inserts() {
        auto captured = engine::capture_export_inserts(*host, std::vector{take->track_id});
        EXPECT_TRUE(captured) << captured.error();
        return captured ? *captured : nullptr;
    }

    concurrency::CancelToken token = concurrency::new_cancel_token();
    // Optional because gtest constructs the fixture before start can fill it. The host is declared
    // after the take and the engine and is therefore destroyed before them.
    std::optional<SessionTake> take;
    std::shared_ptr<const engine::EngineService> engine;
    std::optional<engine::TrackFxHost> host;
    TempFolder folder;
};

TEST_F(InsertedTake, TheGainStandInHalvesTheRenderAndTheExport) {
    start(companion_fixture("CompanionGain"));
    // A skip inside start does not end the test body, and going on would use members that were not
    // filled.
    if (IsSkipped()) return;
    const auto plain = render(nullptr);
    const auto through = render(engine::playback_insert_registry(*host));
    ASSERT_TRUE(plain && through);
    ASSERT_EQ(through->mix->samples.size(), plain->mix->samples.size());
    for (std::size_t i = 0; i < plain->mix->samples.size(); ++i) {
        // Exact equality is intended: halving a binary float only lowers its exponent, so 0.25
        // becomes exactly 0.125 with no rounding to allow for.
        ASSERT_EQ(through->mix->samples[i], 0.5f * plain->mix->samples[i]) << "sample " << i;
    }

    const fs::path dry = deliver("dry.wav", nullptr);
    const fs::path wet = deliver("wet.wav", export_inserts());
    EXPECT_NE(file_bytes(wet), file_bytes(dry));
    EXPECT_EQ(soxi("-s", wet, folder.path()), soxi("-s", dry, folder.path()));
    // The insert must neither lengthen nor shorten the take, so the export has exactly as many
    // frames as went in.
    EXPECT_EQ(soxi("-s", wet, folder.path()), std::to_string(kTakeFrames));
}

TEST_F(InsertedTake, TheCompanionWithAPresetRendersAndExportsRepeatablyWhileItIsEdited) {
    start(sorvint_bundle());
    if (IsSkipped()) return;
    auto preset = engine::select_track_preset(*host, take->track_id, 1);
    ASSERT_TRUE(preset.has_value()) << preset.error();

    const auto plain = render(nullptr);
    const auto through = render(engine::playback_insert_registry(*host));
    ASSERT_TRUE(plain && through);
    EXPECT_EQ(through->mix->samples.size(), plain->mix->samples.size());
    // Shows that the preset is audible. Without this, the repeatability check below could pass on
    // an insert that does nothing.
    EXPECT_NE(through->mix->samples, plain->mix->samples);

    const fs::path dry = deliver("dry.wav", nullptr);
    const fs::path first = deliver("first.wav", export_inserts());
    EXPECT_NE(file_bytes(first), file_bytes(dry));
    EXPECT_EQ(soxi("-s", first, folder.path()), soxi("-s", dry, folder.path()));
    EXPECT_EQ(soxi("-r", first, folder.path()), "44100");

    // The second export runs while the UI side moves every parameter of the
    // live insert and plays blocks through it.
    std::shared_ptr<engine::InsertRegistry> frozen = export_inserts();
    std::atomic<bool> done{false};
    std::thread exporting([&] {
        deliver("second.wav", frozen);
        done = true;
    });
    // The registry's lock is held only for this statement. The copied insert still refers to the
    // live plug-in, so the loop can work on it without blocking the registry.
    const vst3host::HostedInsert live = host->registry->lock()->at(take->track_id).insert;
    std::vector<float> left(512, 0.25f);
    std::vector<float> right(512, 0.25f);
    int edits = 0;
    while (!done.load()) {
        // Locked anew on each pass and released at its end, so the processor is never held for the
        // whole export.
        auto processor = vst3host::lock_insert_processor(live);
        ASSERT_TRUE(processor.has_value());
        Vst3IComponentHandler* handler = (*processor)->handler().component_handler();
        // Walks the parameter ids 0 to 224 with values from 0 to 6/7. Edit 230, for example, sets
        // id 5 to 6/7. Since 7 and 225 share no factor, an id gets a different value on each of
        // seven successive rounds.
        handler->vtbl->perform_edit(handler, static_cast<vst3_param_id>(edits % 225), (edits % 7) / 7.0);
        (void)vst3host::process_stereo_block(**processor, left, right, {}, {}, {});
        ++edits;
    }
    exporting.join();
    // At least one edit has to fall into the export, or the comparison below would say nothing
    // about isolation.
    EXPECT_GT(edits, 0);
    // The same bytes as the export made before any edit, so the captured insert was not touched by
    // the live one.
    EXPECT_EQ(file_bytes(folder.path() / "second.wav"), file_bytes(first));
}

}  // namespace
}  // namespace engine_test
