/*
 * Lets tests make audio from known numbers, have outside programs encode it, and compare what the
 * decoder gives back. The usual path is integer_samples, raw_integers and write_bytes into a
 * TempDir, then run for the encoder, and finally read_bytes or decode_file for the result. The
 * functions are inline so that several test sources can include the header.
 */
#pragma once
// Fixture files for the decoder tests: a private folder, raw PCM of known
// values, and the peers (sox, flac, lame, oggenc) that encode it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/asset_decoder.hpp"

namespace codec::test {

namespace fs = std::filesystem;

// The shell looks the name up without starting the program; exit status zero means it was found.
inline bool have_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body and
// not in a helper that returns a value.
#define REQUIRE_TOOL(name) \
    if (!::codec::test::have_tool(name)) GTEST_SKIP() << name << " is not installed"

// Owns one folder for the life of a test. The random 64-bit suffix keeps parallel runs apart, and
// paths from file() are dead once the object is gone.
class TempDir {
public:
    TempDir() {
        std::mt19937_64 random(std::random_device{}());
        path_ = fs::temp_directory_path() / ("codec-test-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // Taking the error code keeps a failed removal from throwing out of the destructor, which
        // would end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream dies at the end of the statement, which flushes and closes the file
    // before a caller reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// Signed integer samples of `bits` bits from a fixed seed, starting with both
// extremes and zero so that the full range is exercised.
inline std::vector<std::int32_t> integer_samples(unsigned bits, std::size_t count, std::uint32_t seed) {
    // For 16 bits this is 32767, giving a range of -32768 to 32767. The 64-bit shift leaves room
    // for 32-bit samples too.
    const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> value(-top - 1, top);
    std::vector<std::int32_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int32_t>(value(random));
    if (count >= 3) {
        samples[0] = static_cast<std::int32_t>(-top - 1);
        samples[1] = static_cast<std::int32_t>(top);
        samples[2] = 0;
    }
    return samples;
}

// Little-endian raw bytes of integer samples, `bits` / 8 bytes each.
inline std::vector<std::uint8_t> raw_integers(const std::vector<std::int32_t>& samples, unsigned bits) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t s : samples) {
        // Low byte first: -2 at 16 bits is stored as FE, then FF.
        for (unsigned b = 0; b < bits / 8; ++b) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(s) >> (8 * b)));
    }
    return bytes;
}

// Every sample of a file in order; checks that blocks follow one another.
struct Decoded {
    std::vector<float> samples;
    SourceDescription description;
};

// Joins the packets' interleaved samples until the decoder reports its end. A failed open or
// packet returns the error text and drops what was gathered so far.
inline std::expected<Decoded, std::string> decode_file(const std::string& path, const DecodeLimits& limits = {},
                                                       std::uint64_t packet_frame_limit = 65536,
                                                       EncoderDelay delay = EncoderDelay::Trimmed) {
    auto decoder = decode_audio_packets(path, limits, packet_frame_limit, delay);
    if (!decoder) return std::unexpected(decoder.error().message());
    Decoded result{{}, decoder->description()};
    for (;;) {
        const auto packet = decoder->next_packet();
        if (!packet) return std::unexpected(packet.error().message());
        if (!*packet) break;
        // first_frame counts frames while the vector counts single values: a stereo packet
        // starting at frame 4096 must find 8192 values already gathered.
        EXPECT_EQ((*packet)->first_frame * result.description.channels, result.samples.size());
        result.samples.insert(result.samples.end(), (*packet)->samples.begin(), (*packet)->samples.end());
    }
    EXPECT_FALSE(decoder->next_packet().value().has_value()) << "the end repeats";
    return result;
}

}  // namespace codec::test
