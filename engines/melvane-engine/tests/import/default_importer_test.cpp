/*
 * Writes small WAV files byte by byte and opens them through the importer of an engine made by
 * create_engine, so no outside audio tool is needed. One test follows a good file from its
 * description through counting to its end. The other breaks one limit at a time and compares the
 * full text of each refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "engine/import/asset_importer.hpp"
#include "engine/service/engine_service.hpp"
#include "pcm/source_passes.hpp"
#include "sync/cancel_token.hpp"
#include "test_support/temp_folder.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it.
using test_support::TempFolder;

// Appends the low byte first, whatever the byte order of the machine: 48000 is 0xbb80, so four
// bytes come out as 80 bb 00 00. `bytes` may be 4 at most, since shifting a 32-bit value by 32 is
// undefined.
void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A 16-bit PCM WAV of a 440 Hz tone at half scale in every channel.
fs::path write_wav(const fs::path& path, std::uint32_t rate, std::uint32_t channels, std::uint32_t frames) {
    // Bytes in one frame, at two bytes a sample: 2 for mono, 6 for three channels.
    const std::uint32_t block = 2 * channels;
    std::string bytes = "RIFF";
    // A RIFF size leaves out the first 8 bytes of the file, so of the 44 header bytes 36 count.
    // For 480 mono frames it is 36 + 960 = 996 in a file of 1004 bytes.
    put_le(bytes, 36 + frames * block, 4);
    bytes += "WAVEfmt ";
    put_le(bytes, 16, 4);
    put_le(bytes, 1, 2);  // PCM
    put_le(bytes, channels, 2);
    put_le(bytes, rate, 4);
    put_le(bytes, rate * block, 4);
    put_le(bytes, block, 2);
    put_le(bytes, 16, 2);
    bytes += "data";
    put_le(bytes, frames * block, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double value = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate);
        // Rounds to a signed sample first, then keeps its bits as unsigned so that put_le can
        // shift them; -1 becomes 0xffff.
        const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767.0)));
        for (std::uint32_t c = 0; c < channels; ++c) put_le(bytes, sample, 2);
    }
    // The stream is a temporary, closed at the end of this statement, so callers can measure or
    // open the file at once.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Returns null when the engine could not be made, which is why the tests check the pointer before
// using it.
std::shared_ptr<const EngineService> engine_with(EngineConfig config) {
    auto engine = create_engine(std::move(config));
    EXPECT_TRUE(engine) << engine.error().message();
    return engine ? *engine : nullptr;
}

// One second of mono audio, 48000 frames, must show the same length in the header's declared count
// and in the count made by reading.
TEST(CreateEngine, ImporterOpensAndCountsAWav) {
    TempFolder folder;
    const fs::path take = write_wav(folder.path() / "take.wav", 48000, 1, 48000);
    const auto engine = engine_with(default_engine_config());
    ASSERT_NE(engine, nullptr);

    auto source = engine->importer().import_file(take, *engine);
    ASSERT_TRUE(source) << source.error().message();
    const codec::SourceDescription& description = (*source)->description();
    EXPECT_EQ(description.sample_rate, 48000u);
    EXPECT_EQ(description.channels, 1u);
    EXPECT_EQ(description.declared_frames, std::optional<std::uint64_t>(48000));
    EXPECT_EQ(description.container_kind, codec::ContainerKind::Wav);

    const concurrency::CancelToken token = concurrency::new_cancel_token();
    // Counting reads the source to its end, so the next_packet call below is already past it.
    const auto counted = pcm::count_source_frames(**source, token);
    ASSERT_TRUE(counted) << to_engine_fault(counted.error()).message();
    EXPECT_EQ(counted->frames, 48000u);
    // The end is reported again after it was reached.
    const auto after_end = (*source)->next_packet();
    ASSERT_TRUE(after_end);
    EXPECT_FALSE(after_end->has_value());
}

// Each case must give a codec fault with exactly the expected text, so rewording a refusal or
// changing a default limit means updating this table.
TEST(CreateEngine, ImporterRefusalsAreCodecFaults) {
    TempFolder folder;
    const fs::path take = write_wav(folder.path() / "take.wav", 48000, 1, 480);
    const fs::path three_channels = write_wav(folder.path() / "three.wav", 48000, 3, 480);
    const fs::path low_rate = write_wav(folder.path() / "low.wav", 4000, 1, 480);
    const std::uint64_t take_bytes = fs::file_size(take);
    EngineConfig small = default_engine_config();
    // One byte less than the file holds: 1003 against 1004, the smallest excess that can be
    // refused.
    small.max_encoded_bytes = take_bytes - 1;

    const struct Case {
        std::string name;
        EngineConfig config;
        fs::path path;
        std::string text;
    } cases[] = {
        {"folder", default_engine_config(), folder.path(),
         "invalid input: audio source '" + folder.path().string() + "' is not a regular file"},
        {"larger than the encoded ceiling", small, take,
         "audio encoded byte count exceeds its limit (" + std::to_string(take_bytes) + " > " +
             std::to_string(take_bytes - 1) + ")"},
        {"three channels", default_engine_config(), three_channels,
         "audio decoded channel count exceeds its limit (3 > 2)"},
        {"rate below 8000 Hz", default_engine_config(), low_rate,
         "invalid input: decoded sample rate 4000 Hz is outside 8000..=192000 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = engine_with(c.config);
        ASSERT_NE(engine, nullptr);
        const auto source = engine->importer().import_file(c.path, *engine);
        ASSERT_FALSE(source);
        EXPECT_TRUE(std::holds_alternative<EngineFault::Codec>(source.error().value));
        EXPECT_EQ(source.error().message(), c.text);
    }
}

}  // namespace
}  // namespace engine
