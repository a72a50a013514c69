/*
 * Puts real audio files of one sung take, held in several containers, through the engine's import,
 * cached decode, waveform overview and link calls. A test first fetches the take with
 * REQUIRE_TAKE, then gets an engine from engine_with, with changed limits or an importer of its
 * own where the case needs them. Tests that alter or remove a file work on a copy in a scratch
 * folder. Decode tests describe the file as an AudioAsset before decoding, so its recorded size
 * and digest are those of the bytes at that moment. WatchingImporter lets a test count opens and
 * change the file between an open and the reads that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../fixtures/sung_take.hpp"
#include "codec/asset_decoder.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/import/waveform.hpp"
#include "engine/project/source_link.hpp"
#include "engine/service/engine_service.hpp"
#include "json/sha256_sink.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine_test::sung_take;

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and the test would run on. It also declares `take` in the caller's scope, so it
// goes once at the top of a test, as a statement of its own.
#define REQUIRE_TAKE()                                                   \
    if (!sung_take()) GTEST_SKIP() << "the sung take could not be made"; \
    const engine_test::SungTake& take = *sung_take()

// Counts the entries of /proc/self/fd, which ties these tests to Linux. The descriptor used to
// list the folder is counted too, so a single result means little; compare two calls, where equal
// counts mean that whatever was opened in between was closed again.
std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// A private folder for files a test changes or removes.
fs::path scratch_folder(const std::string& name) {
    // The process id keeps test runs at the same time apart, and the name keeps the tests of one
    // process apart, so each caller needs its own name.
    const fs::path folder = fs::temp_directory_path() / ("melvane-import-" + std::to_string(::getpid()) + "-" + name);
    // A failed ASSERT leaves a test before its own clean-up, so a folder of the same name may
    // still hold files.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Reads the whole file into memory and returns its SHA-256 as hex text, the form in which an
// asset's identity records it.
std::string file_sha256(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    json::Sha256Sink sink;
    sink.append(bytes);
    return json::hex_digest(sink.finish());
}

// Takes the size and digest from the file as it is now, so the file must exist and the call must
// come before a test alters it. Rate and channel count are those of the take, not read from the
// file. Passing another `frames` gives an asset whose saved length disagrees with its audio.
AudioAsset asset_of(const fs::path& path, std::uint64_t frames = engine_test::kTakeFrames) {
    return {new_asset_id(), path, {fs::file_size(path), file_sha256(path)}, engine_test::kTakeRate, 1, frames};
}

Project project_with(const AudioAsset& asset) {
    Project project;
    project.assets = {asset};
    return project;
}

// Starts from the default configuration, lets `adjust` change it before the engine is built, and
// falls back to the default importer when none is given. An empty `adjust` is skipped, since
// calling an empty std::function throws.
std::shared_ptr<const EngineService> engine_with(const std::function<void(EngineConfig&)>& adjust = {},
                                                 std::shared_ptr<const AssetImporter> importer = nullptr) {
    EngineConfig config = default_engine_config();
    if (adjust) adjust(config);
    auto built = build_engine(config, importer ? std::move(importer) : default_asset_importer(), 2);
    EXPECT_TRUE(built) << built.error().message();
    return *built;
}

// Wraps the default importer: counts the files it opens and runs `after_open`
// with the path once each file is open.
class WatchingImporter final : public AssetImporter {
public:
    // Runs inside import_file, before the caller has the source, so a change made here falls after
    // the open and before the caller's first packet. `opened` already includes the current file:
    // it is 1 on the first call.
    std::function<void(const fs::path&, int opened)> after_open;
    // Mutable because import_file is const in the interface, yet has to count.
    mutable int opened = 0;

    std::expected<std::unique_ptr<ImportedSource>, EngineFault> import_file(
        const fs::path& path, const EngineService& engine, codec::EncoderDelay delay) const override {
        auto source = default_asset_importer()->import_file(path, engine, delay);
        // A refused file is neither counted nor passed to the hook, so `opened` is the number of
        // sources handed out.
        if (source) ++opened;
        if (source && after_open) after_open(path, opened);
        return source;
    }
};

// Imports each copy twice. The first result is checked field by field, the second against the
// first, so a description has to be repeatable for unchanged bytes.
TEST(AssetImportEndToEnd, ImportDescribesEveryCopyAndClosesIt) {
    REQUIRE_TAKE();
    struct Case {
        fs::path path;
        std::optional<std::uint64_t> declared_frames;  // none: an estimate, not compared
        codec::ContainerKind container;
        std::string codec_name;
    };
    const Case cases[] = {
        {take.wav, engine_test::kTakeFrames, codec::ContainerKind::Wav, "pcm_s16le"},
        {take.flac, engine_test::kTakeFrames, codec::ContainerKind::Flac, "flac"},
        {take.mp3, std::nullopt, codec::ContainerKind::Mp3, "mp3"},
        {take.aiff, engine_test::kTakeFrames, codec::ContainerKind::Aiff, "pcm_s16be"},
        {take.ogg, engine_test::kTakeFrames, codec::ContainerKind::Ogg, "vorbis"},
    };
    const auto engine = engine_with();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        // Counted after the engine is built, so descriptors the engine itself holds are in both
        // counts and cancel out.
        const std::size_t descriptors = open_descriptors();
        const auto first = import_audio_asset(*engine, c.path);
        ASSERT_TRUE(first) << first.error().message();
        EXPECT_EQ(open_descriptors(), descriptors);
        if (c.declared_frames) {
            EXPECT_EQ(first->declared_frames, c.declared_frames);
        }
        EXPECT_EQ(first->sample_rate, engine_test::kTakeRate);
        EXPECT_EQ(first->channels, 1u);
        EXPECT_EQ(first->container_kind, c.container);
        EXPECT_EQ(first->codec_name, c.codec_name);
        EXPECT_EQ(first->encoded_bytes, fs::file_size(c.path));
        const auto second = import_audio_asset(*engine, c.path);
        ASSERT_TRUE(second) << second.error().message();
        EXPECT_TRUE(same_source_description(*first, *second));
    }
}

// Checks that the engine passes a decoder refusal on unchanged: each file is refused once through
// the engine and once by the codec called directly, and both messages must be equal.
TEST(AssetImportEndToEnd, RefusedFilesCarryTheDecodersText) {
    REQUIRE_TAKE();
    const fs::path folder = scratch_folder("refused");
    const fs::path three = folder / "three.wav";
    const fs::path low = folder / "low.wav";
    // Two files of a tenth of a second, each breaking one limit: three channels where two are
    // allowed, and 4000 Hz where 8000 Hz is the lowest rate.
    ASSERT_TRUE(
        engine_test::run_tool({"sox", "-n", "-r", "44100", "-c", "3", three.string(), "synth", "0.1", "sine", "440"}));
    ASSERT_TRUE(
        engine_test::run_tool({"sox", "-n", "-r", "4000", "-c", "1", low.string(), "synth", "0.1", "sine", "440"}));
    struct Case {
        std::string name;
        fs::path path;
        std::uint64_t max_encoded_bytes;
        std::string fragment;  // names the limit that was hit
    };
    // 8ull << 30 is 8 GiB, far above these small files, so size plays no part in those cases. An
    // empty fragment is found at position 0 of any text, which leaves the first two cases to the
    // word-for-word comparison.
    const Case cases[] = {
        {"folder", folder, 8ull << 30, ""},
        {"over max_encoded_bytes", take.wav, 1000, ""},
        {"three channels", three, 8ull << 30, "channel"},
        {"4000 Hz", low, 8ull << 30, "rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is part of the configuration an engine is built from, so each case gets its
        // own engine.
        const auto engine = engine_with([&](EngineConfig& config) { config.max_encoded_bytes = c.max_encoded_bytes; });
        const std::size_t descriptors = open_descriptors();
        const auto imported = import_audio_asset(*engine, c.path);
        ASSERT_FALSE(imported);
        EXPECT_EQ(open_descriptors(), descriptors);
        ASSERT_TRUE(std::holds_alternative<EngineFault::Codec>(imported.error().value));
        // The decoder's own refusal under the same limits, word for word.
        codec::DecodeLimits limits;
        // These values have to agree with the limits the engine uses under its default
        // configuration. If a default changes, change it here too, or the two messages can name
        // different limits.
        limits.max_encoded_bytes = c.max_encoded_bytes;
        limits.max_channels = 2;
        limits.max_duration_seconds = 14400;
        limits.min_rate = 8000;
        limits.max_rate = 192000;
        const auto direct = codec::decode_audio_packets(c.path.string(), limits, 65536);
        ASSERT_FALSE(direct);
        EXPECT_EQ(imported.error().message(), direct.error().message());
        EXPECT_NE(imported.error().message().find(c.fragment), std::string::npos) << imported.error().message();
    }
    fs::remove_all(folder);
}

// Pins down what next_packet gives once a source is finished: an empty result, however it
// finished. A failure is reported once and does not come back on later calls.
TEST(AssetImportEndToEnd, ASourceReportsTheEndAfterItsEndAndAfterAFailure) {
    REQUIRE_TAKE();
    const fs::path folder = scratch_folder("ends");
    // A WAV whose header promises more frames than it holds fails at its end.
    const fs::path cut = folder / "cut.wav";
    fs::copy_file(take.wav, cut);
    // Cuts 2000 bytes, which is 1000 frames of 16-bit mono, and leaves the header as it was.
    fs::resize_file(cut, fs::file_size(cut) - 2000);
    struct Case {
        fs::path path;
        bool fails;
    };
    const auto engine = engine_with();
    for (const Case& c : {Case{take.wav, false}, Case{cut, true}}) {
        SCOPED_TRACE(c.path.filename().string());
        auto source = engine->importer().import_file(c.path, *engine);
        ASSERT_TRUE(source) << source.error().message();
        std::optional<EngineFault> failure;
        // next_packet has three outcomes: an error, a value holding a packet, and a value holding
        // nothing, which marks the end. The loop leaves on the first and the last, and `failure`
        // keeps them apart.
        for (;;) {
            auto packet = (*source)->next_packet();
            if (!packet) {
                failure = packet.error();
                break;
            }
            if (!packet->has_value()) break;
        }
        EXPECT_EQ(failure.has_value(), c.fails);
        if (failure) {
            EXPECT_TRUE(std::holds_alternative<EngineFault::Codec>(failure->value)) << failure->message();
        }
        // ASSERT_TRUE rejects a repeated error and EXPECT_FALSE rejects a late packet, so both the
        // clean and the cut file must report a plain end three times over.
        for (int again = 0; again < 3; ++again) {
            const auto later = (*source)->next_packet();
            ASSERT_TRUE(later);
            EXPECT_FALSE(later->has_value());
        }
    }
    fs::remove_all(folder);
}

// Compares the decoded samples with sox's for exact equality, then asks for the same asset twice
// more and expects the same buffer each time.
TEST(AssetImportEndToEnd, DecodeGivesSoxsSamplesAndSharesOneBuffer) {
    REQUIRE_TAKE();
    const auto expected = engine_test::sox_float_samples(take.wav);
    ASSERT_TRUE(expected);
    const fs::path folder = scratch_folder("decode");
    const fs::path wav = folder / "take.wav";
    // A copy, because the file is removed further down and the take is shared with the other
    // tests.
    fs::copy_file(take.wav, wav);
    const AudioAsset asset = asset_of(wav);
    const Project project = project_with(asset);
    const auto engine = engine_with();
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    std::uint64_t reported = 0;
    // The callback overwrites `reported` on each call, so what is checked below is the last
    // progress value, which must be the full frame count.
    const auto first = decode_asset_cached(*engine, project, asset, token, [&](std::uint64_t f) { reported = f; });
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ((*first)->samples, *expected);
    EXPECT_EQ((*first)->sample_rate, engine_test::kTakeRate);
    EXPECT_EQ((*first)->layout, pcm::ChannelLayout::mono());
    EXPECT_EQ(reported, engine_test::kTakeFrames);
    EXPECT_EQ((*first)->samples.capacity(), (*first)->samples.size()) << "sized once from the counted frames";

    const auto again = decode_asset_cached(*engine, project, asset, token);
    ASSERT_TRUE(again) << again.error().message();
    // Compares addresses, not contents: a second decode with equal samples would fail here.
    EXPECT_EQ(again->get(), first->get());
    // A hit reads nothing, so the file is no longer needed.
    fs::remove(wav);
    const auto removed = decode_asset_cached(*engine, project, asset, token);
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(removed->get(), first->get());
    fs::remove_all(folder);
}

// Makes a decode fail through a wrong saved length, a limit or a cancelled token, and expects the
// exact fault and a cache without entries each time.
TEST(AssetImportEndToEnd, AFailedDecodeCachesNothing) {
    REQUIRE_TAKE();
    struct Case {
        std::string name;
        std::uint64_t frames;
        std::uint64_t import_limit;
        bool cancelled;
        std::string prefix, suffix;
    };
    const Case cases[] = {
        {"one frame more", engine_test::kTakeFrames + 1, 1ull << 30, false,
         "invalid input: decoded asset differs from its saved PCM geometry", ""},
        {"one frame less", engine_test::kTakeFrames - 1, 1ull << 30, false,
         "invalid input: decoded asset differs from its saved PCM geometry", ""},
        {"import limit below the take", engine_test::kTakeFrames, 100000, false, "decoded audio needs ",
         " PCM bytes, configured import limit is 100000"},
        {"cancelled", engine_test::kTakeFrames, 1ull << 30, true, "operation cancelled", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = engine_with([&](EngineConfig& config) { config.pcm_import_limit_bytes = c.import_limit; });
        const AudioAsset asset = asset_of(take.wav, c.frames);
        const concurrency::CancelToken token = concurrency::new_cancel_token();
        // The token is cancelled before the decode starts, so this case does not depend on timing.
        if (c.cancelled) token.cancel();
        const auto decoded = decode_asset_cached(*engine, project_with(asset), asset, token);
        ASSERT_FALSE(decoded);
        const std::string text = decoded.error().message();
        EXPECT_TRUE(text.starts_with(c.prefix)) << text;
        EXPECT_TRUE(text.ends_with(c.suffix)) << text;
        // Without a suffix the prefix must be the whole message, as with "operation cancelled".
        // With a suffix the text must be longer than the prefix, because the byte count between
        // the two is not spelled out in the case.
        EXPECT_EQ(text.size() == c.prefix.size(), c.suffix.empty()) << text;
        EXPECT_EQ(engine->caches().decoded_audio.stats().entries, 0u);
    }
}

// Alters the file after the importer has opened it, when the asset already carries the digest of
// the old bytes. The decode must end in a project fault, and its buffer must not reach the cache.
TEST(AssetImportEndToEnd, AFileRewrittenWhileDecodedIsNotCached) {
    REQUIRE_TAKE();
    const fs::path folder = scratch_folder("rewritten");
    const fs::path wav = folder / "take.wav";
    fs::copy_file(take.wav, wav);
    auto importer = std::make_shared<WatchingImporter>();
    // Same length, one sample changed: only the digest tells.
    importer->after_open = [](const fs::path& path, int) {
        // Opening with both in and out keeps the contents; out alone would empty the file. Seeking
        // to one byte before the end overwrites the last byte, so the size stays the same.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-1, std::ios::end);
        file.put('\x7f');
    };
    const auto engine = engine_with({}, importer);
    const AudioAsset asset = asset_of(wav);
    const auto decoded = decode_asset_cached(*engine, project_with(asset), asset, concurrency::new_cancel_token());
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Project>(decoded.error().value));
    // The message holds the resolved path, so the expected text goes through fs::canonical; the
    // temporary folder may be reached through a symbolic link.
    EXPECT_EQ(decoded.error().message(),
              "audio asset bytes differ from the recorded identity at " + fs::canonical(wav).string());
    EXPECT_EQ(engine->caches().decoded_audio.stats().entries, 0u);
    fs::remove_all(folder);
}

// 0 and 65537 lie just outside the accepted 1 to 65536. An importer that has opened nothing shows
// that the count is checked before any file work.
TEST(AssetImportEndToEnd, BinCountsOutsideTheRangeFailBeforeTheFileIsOpened) {
    REQUIRE_TAKE();
    auto importer = std::make_shared<WatchingImporter>();
    const auto engine = engine_with({}, importer);
    for (const std::uint64_t bins : {std::uint64_t{0}, std::uint64_t{65537}}) {
        SCOPED_TRACE(bins);
        const auto overview = build_waveform_overview(*engine, take.wav, bins, concurrency::new_cancel_token());
        ASSERT_FALSE(overview);
        EXPECT_EQ(overview.error().message(), "invalid input: waveform requires 1 to 65536 bins");
    }
    // Has to stay ahead of the next call, which uses the same engine with a valid bin count.
    EXPECT_EQ(importer->opened, 0);
    // The upper bound itself is accepted. The first level has the requested number of bins and the
    // last level is a single bin.
    const auto widest = compute_take_waveform(*engine, take.wav, 65536, concurrency::new_cancel_token());
    ASSERT_TRUE(widest) << widest.error().message();
    ASSERT_FALSE(widest->levels.empty());
    EXPECT_EQ(widest->levels.front().size(), 65536u);
    EXPECT_EQ(widest->levels.back().size(), 1u);
}

// Builds the overview in two ways, from a fully decoded buffer and from the file as it streams,
// and expects the same result for the WAV.
TEST(AssetImportEndToEnd, StreamedOverviewEqualsTheOverviewOfTheDecodedTake) {
    REQUIRE_TAKE();
    const AudioAsset asset = asset_of(take.wav);
    // Decoding has an engine of its own, so its opens are not counted and its cached audio is out
    // of reach of the engines measured below.
    const auto decoder_engine = engine_with();
    const auto decoded =
        decode_asset_cached(*decoder_engine, project_with(asset), asset, concurrency::new_cancel_token());
    ASSERT_TRUE(decoded) << decoded.error().message();
    const auto from_pcm = compute_waveform_peaks(**decoded, 420);
    ASSERT_TRUE(from_pcm) << from_pcm.error().message();
    EXPECT_EQ(from_pcm->frames_measured, engine_test::kTakeFrames);
    EXPECT_EQ(from_pcm->levels.front().size(), 420u);

    struct Case {
        fs::path path;
        int opens;
    };
    // The WAV is opened once, the MP3 and the Ogg file twice. The replaced-source test further
    // down depends on that second open.
    for (const Case& c : {Case{take.wav, 1}, Case{take.mp3, 2}, Case{take.ogg, 2}}) {
        SCOPED_TRACE(c.path.filename().string());
        auto importer = std::make_shared<WatchingImporter>();
        const auto engine = engine_with({}, importer);
        const std::size_t descriptors = open_descriptors();
        const auto streamed = build_waveform_overview(*engine, c.path, 420, concurrency::new_cancel_token());
        ASSERT_TRUE(streamed) << streamed.error().message();
        EXPECT_EQ(open_descriptors(), descriptors);
        EXPECT_EQ(importer->opened, c.opens);
        EXPECT_EQ(streamed->sample_rate, engine_test::kTakeRate);
        // MP3 and Vorbis are lossy, so their samples, and with them the peaks, need not equal
        // those of the WAV.
        if (c.path == take.wav) {
            EXPECT_EQ(*streamed, *from_pcm);
        }
    }
}

// A lossy take links at its source's length; an asset saved before lossy
// takes were trimmed carries the untrimmed count and still decodes, to that.
TEST(AssetImportEndToEnd, ALossyTakeLinksTrimmedAndAnAssetSavedUntrimmedStillDecodes) {
    REQUIRE_TAKE();
    const EngineConfig config = default_engine_config();
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    const auto linked = link_audio_asset(take.mp3, import_decode_limits(config), config.packet_frame_capacity, token);
    ASSERT_TRUE(linked) << linked.error().message();
    EXPECT_EQ(linked->source_frames, engine_test::kTakeFrames);

    // Reads the same MP3 with the encoder delay kept, to learn the longer count that an untrimmed
    // asset would have saved.
    auto kept = codec::decode_audio_packets(take.mp3.string(), import_decode_limits(config),
                                            config.packet_frame_capacity, codec::EncoderDelay::Kept);
    ASSERT_TRUE(kept);
    std::uint64_t untrimmed = 0;
    while (auto packet = kept->next_packet()) {
        if (!*packet) break;
        // Adding up samples gives frames because the take has one channel.
        untrimmed += (*packet)->samples.size();
    }
    // If both counts were equal, the two cases below would test the same thing.
    ASSERT_GT(untrimmed, engine_test::kTakeFrames);

    struct Case {
        const char* name;
        std::uint64_t saved_frames;
    };
    for (const Case c : {Case{"linked now", linked->source_frames}, Case{"saved untrimmed", untrimmed}}) {
        SCOPED_TRACE(c.name);
        // Both cases share the linked file identity and differ in the saved length alone, so that
        // length is what decides how much audio the decode returns.
        AudioAsset asset = *linked;
        asset.source_frames = c.saved_frames;
        // A fresh engine for each case, so the second decode cannot be answered from the first
        // one's cache.
        const auto engine = engine_with();
        const auto decoded = decode_asset_cached(*engine, project_with(asset), asset, token);
        ASSERT_TRUE(decoded) << decoded.error().message();
        EXPECT_EQ((*decoded)->frame_count(), c.saved_frames);
    }
}

// Swaps the file for another once it has been opened for the first time, so the second read meets
// different audio. The overview must be refused, not built from a mix of two sources.
TEST(AssetImportEndToEnd, ASourceReplacedBetweenTheTwoReadsIsRefused) {
    REQUIRE_TAKE();
    for (const fs::path& original : {take.mp3, take.ogg}) {
        SCOPED_TRACE(original.filename().string());
        const fs::path folder = scratch_folder("replaced");
        const fs::path copy = folder / original.filename();
        fs::copy_file(original, copy);
        auto importer = std::make_shared<WatchingImporter>();
        importer->after_open = [&](const fs::path& path, int opened) {
            // A new file under the old name; the open one keeps its bytes.
            if (opened != 1) return;
            // Written beside the target so that the rename stays on one file system, where it
            // replaces the old name in a single step.
            const fs::path replacement = path.parent_path() / "replacement";
            fs::copy_file(take.wav, replacement);
            fs::rename(replacement, path);
        };
        const auto engine = engine_with({}, importer);
        const auto overview = build_waveform_overview(*engine, copy, 420, concurrency::new_cancel_token());
        ASSERT_FALSE(overview);
        EXPECT_EQ(overview.error().message(), "invalid input: waveform source changed between reads");
        fs::remove_all(folder);
    }
}

}  // namespace
}  // namespace engine
