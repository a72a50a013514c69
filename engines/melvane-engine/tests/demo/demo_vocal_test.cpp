/*
 * Checks the built-in vocal recording and the WAV file made from it. The first group works in
 * memory: it compares the carried FLAC bytes with their recorded size and hash, decodes them, and
 * feeds the decoder a stereo stream and damaged copies. The second group calls
 * ensure_demo_vocal_file on temporary folders prepared in different states, then inspects what is
 * on disk afterwards. Two lazily built values, the decoded take and the bytes of a freshly written
 * file, are shared between cases as the reference to compare with, so the tests need no fixed
 * order.
 */
#include "engine/demo/demo_vocal.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/memory_byte_sink.hpp"
#include "codec/decode_audio_bytes.hpp"
#include "codec/flac_writer.hpp"
#include "codec/write_progress.hpp"
#include "onnx/sha256.hpp"
#include "test_support/temp_folder.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Returns an empty vector when the file cannot be opened, so a missing file shows up as a content
// mismatch in the caller and not as an exception.
std::vector<std::byte> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

void write_bytes(const fs::path& path, std::span<const std::byte> bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Runs a shell command and returns its standard output. Error output is discarded, so a program
// that is not installed gives an empty string, which the caller uses to decide whether to skip.
std::string capture(const std::string& command) {
    std::string out;
    // pclose is the deleter, so the pipe is closed on both return paths; unique_ptr does not call
    // it when popen returned null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe.get())) out.append(chunk, n);
    return out;
}

using test_support::TempFolder;

// Decodes once per process, on first use. A failed decode is reported in the test that asked
// first; later callers get the cached empty buffer and fail on their own comparisons. EXPECT is
// used because ASSERT cannot return from a lambda that yields a value.
const pcm::AudioBuffer& carried_take() {
    static const pcm::AudioBuffer take = [] {
        auto decoded = decode_demo_vocal();
        EXPECT_TRUE(decoded.has_value()) << decoded.error().message();
        return decoded ? *decoded : pcm::AudioBuffer{};
    }();
    return take;
}

// The demo file written once into a fresh folder, for the cases to compare with.
const std::vector<std::byte>& demo_file() {
    // The bytes are read while the temporary folder is still in scope, so the cached copy does not
    // depend on the file staying on disk.
    static const std::vector<std::byte> bytes = [] {
        TempFolder folder;
        const auto path = ensure_demo_vocal_file(folder.path());
        EXPECT_TRUE(path.has_value()) << path.error().message();
        return path ? read_bytes(*path) : std::vector<std::byte>{};
    }();
    return bytes;
}

// Lists the names directly inside the folder, without descending. Comparing the whole set also
// reveals a stray extra file left beside the expected one.
std::set<std::string> entries_of(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(DemoVocal, CarriesTheRecordedStream) {
    const std::span<const std::byte> stream = carried_demo_take();
    EXPECT_EQ(stream.size(), kDemoTakeBytes);
    EXPECT_EQ(onnx::sha256_hex({reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()}),
              kDemoTakeSha256);
    // Stops here on a shorter stream, because the comparison below reads four bytes.
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(std::memcmp(stream.data(), "fLaC", 4), 0);

    const pcm::AudioBuffer& take = carried_take();
    EXPECT_EQ(take.layout, pcm::ChannelLayout::mono());
    EXPECT_EQ(take.sample_rate, 44100u);
    EXPECT_FALSE(take.planar);
    EXPECT_EQ(take.frame_count(), kDemoTakeFrames);
}

// Answers each progress call with Continue, so the encoder is not asked to stop before the whole
// test signal is written.
class Continue final : public codec::WriteProgress {
public:
    codec::ProgressAnswer on_frames(std::uint64_t, std::uint64_t) override { return codec::ProgressAnswer::Continue; }
};

TEST(DemoVocal, MixesAStereoStreamToTheMeanOfItsChannels) {
    // Multiples of 2^-15, which 16-bit FLAC keeps exactly.
    pcm::AudioBuffer stereo{pcm::ChannelLayout::stereo(), {}, 22050, false};
    // Left runs from -100 to 99 and right from 0 to 299, with different periods, so swapping,
    // dropping or shifting a channel changes the mean. Frame 1 holds -99 and 7, whose mean is -46,
    // in units of 1/32768.
    for (int i = 0; i < 5000; ++i) {
        stereo.samples.push_back(static_cast<float>((i % 200) - 100) / 32768.0f);
        stereo.samples.push_back(static_cast<float>((i * 7) % 300) / 32768.0f);
    }
    codec::MemoryByteSink sink;
    Continue progress;
    // Dither would add noise to the samples and break the exact comparison below.
    ASSERT_TRUE(codec::encode_flac(sink, stereo, 16, codec::NoDither{}, progress).has_value());

    // The second argument is the frame count the stream is expected to hold: one per left and
    // right pair pushed above.
    const auto mono = decode_demo_vocal(sink.bytes(), 5000);
    ASSERT_TRUE(mono.has_value()) << mono.error().message();
    EXPECT_EQ(mono->layout, pcm::ChannelLayout::mono());
    EXPECT_EQ(mono->sample_rate, 22050u);
    EXPECT_FALSE(mono->planar);
    ASSERT_EQ(mono->samples.size(), 5000u);
    for (std::size_t i = 0; i < 5000; ++i) {
        // Exact equality is right here: the inputs are small multiples of 2^-15, so their sum and
        // its half fit a float without rounding. ASSERT ends the loop at the first wrong frame
        // instead of reporting thousands.
        ASSERT_EQ(mono->samples[i], (stereo.samples[2 * i] + stereo.samples[2 * i + 1]) / 2.0f) << "frame " << i;
    }
}

TEST(DemoVocal, DamagedStreamsGiveAnErrorNeverABuffer) {
    const std::span<const std::byte> carried = carried_demo_take();
    // Applies a change to a fresh copy of the carried stream, so the cases do not affect one
    // another.
    auto damaged = [&](auto change) {
        std::vector<std::byte> bytes(carried.begin(), carried.end());
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::byte> stream;
        std::uint64_t frames;
        std::string text;  // empty: the decoder's own text
    };
    const std::string whole = std::to_string(kDemoTakeFrames);
    const Case cases[] = {
        {"no bytes", {}, kDemoTakeFrames, ""},
        {"marker overwritten", damaged([](auto& b) { b[0] = std::byte{'X'}; }), kDemoTakeFrames, ""},
        {"cut after its header", damaged([](auto& b) { b.resize(4000); }), kDemoTakeFrames, ""},
        {"bytes inside the audio changed",
         damaged([](auto& b) {
             // Inverts 64 bytes in the middle while the length stays the same. FLAC frames carry
             // checksums, so the decoder can notice this without running out of data.
             for (std::size_t i = b.size() / 2; i < b.size() / 2 + 64; ++i) b[i] = ~b[i];
         }),
         kDemoTakeFrames, ""},
        {"another frame count recorded", damaged([](auto&) {}), kDemoTakeFrames + 1,
         "decode failed: audio declares " + std::to_string(kDemoTakeFrames + 1) + " frames but decoded " + whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_demo_vocal(c.stream, c.frames);
        // The streamed message is evaluated only when the assertion fails, which is when a value
        // exists to dereference. The error() calls after the success checks rely on the same rule.
        ASSERT_FALSE(decoded.has_value()) << decoded->samples.size() << " samples";
        EXPECT_FALSE(decoded.error().message().empty());
        if (!c.text.empty()) {
            EXPECT_EQ(decoded.error().message(), c.text);
        }
    }
}

TEST(DemoVocalFile, IsWrittenIntoAFreshNestedFolderAsTheDecodedTake) {
    TempFolder root;
    // Neither level exists yet, so the call has to create the parent as well as the folder itself.
    const fs::path folder = root.path() / "missing" / "nested";
    const auto path = ensure_demo_vocal_file(folder);
    ASSERT_TRUE(path.has_value()) << path.error().message();
    EXPECT_EQ(*path, folder / "studio-singing-demo-v5.wav");
    EXPECT_EQ(entries_of(folder), std::set<std::string>{"studio-singing-demo-v5.wav"});

    const auto written = codec::decode_audio_bytes(read_bytes(*path), codec::DecodeLimits::unlimited());
    ASSERT_TRUE(written.has_value()) << written.error().message();
    // The samples must match bit for bit in value, which a 32-bit float WAV can hold without
    // rounding.
    EXPECT_TRUE(written->samples == carried_take().samples);

    const std::string info = capture("soxi '" + path->string() + "'");
    // Skipping returns from the test, so this optional check with an outside tool comes after the
    // ones that must run everywhere.
    if (info.empty()) GTEST_SKIP() << "soxi is not installed";
    EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("32-bit Floating Point PCM"), std::string::npos) << info;
}

TEST(DemoVocalFile, AnIntactFileIsLeftAlone) {
    TempFolder folder;
    const auto first = ensure_demo_vocal_file(folder.path());
    ASSERT_TRUE(first.has_value()) << first.error().message();
    struct stat before {};
    ASSERT_EQ(::stat(first->c_str(), &before), 0);
    const auto second = ensure_demo_vocal_file(folder.path());
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_EQ(*second, *first);
    struct stat after {};
    ASSERT_EQ(::stat(second->c_str(), &after), 0);
    // A file swapped in by renaming would have another inode, and one rewritten in place would
    // have a new modification time. The nanosecond part catches a rewrite within the same second.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(DemoVocalFile, AnythingElseAtThePathIsReplacedByTheWholeFile) {
    const std::vector<std::byte>& expected = demo_file();
    ASSERT_FALSE(expected.empty());
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture; what they need
        // comes in as arguments.
        void (*place)(const fs::path& path, const fs::path& elsewhere, const std::vector<std::byte>& demo);
    };
    const Case cases[] = {
        {"same size, one byte changed",
         [](const fs::path& path, const fs::path&, const std::vector<std::byte>& demo) {
             std::vector<std::byte> bytes = demo;
             // Flips one bit and keeps the size, so comparing sizes alone would take this file for
             // an intact one.
             bytes[bytes.size() / 2] ^= std::byte{1};
             write_bytes(path, bytes);
         }},
        {"cut to 1000 bytes",
         [](const fs::path& path, const fs::path&, const std::vector<std::byte>& demo) {
             write_bytes(path, std::span(demo).first(1000));
         }},
        {"3,000,000 bytes of something else",
         [](const fs::path& path, const fs::path&, const std::vector<std::byte>&) {
             write_bytes(path, std::vector<std::byte>(3000000, std::byte{0x5A}));
         }},
        {"a link to a file elsewhere",
         [](const fs::path& path, const fs::path& elsewhere, const std::vector<std::byte>&) {
             // The link itself has to be replaced. Writing through it would change the target,
             // which the check on elsewhere.wav below detects.
             fs::create_symlink(elsewhere, path);
         }},
        {"a FIFO",
         [](const fs::path& path, const fs::path&, const std::vector<std::byte>&) {
             // Opening a FIFO for reading normally blocks until a writer appears, so the file type
             // has to be looked at before the content.
             ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path path = folder.path() / "studio-singing-demo-v5.wav";
        const fs::path elsewhere = folder.path() / "elsewhere.wav";
        write_bytes(elsewhere, std::vector<std::byte>(64, std::byte{7}));
        c.place(path, elsewhere, expected);

        const auto ensured = ensure_demo_vocal_file(folder.path());
        ASSERT_TRUE(ensured.has_value()) << ensured.error().message();
        // symlink_status does not follow links, so a link left in place fails here even if its
        // target holds the right bytes.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_TRUE(read_bytes(path) == expected);
        EXPECT_EQ(read_bytes(elsewhere), std::vector<std::byte>(64, std::byte{7}));
        EXPECT_EQ(entries_of(folder.path()), (std::set<std::string>{"elsewhere.wav", "studio-singing-demo-v5.wav"}));
    }
}

TEST(DemoVocalFile, FailsWithNothingWrittenWhereItCannotBePlaced) {
    struct Case {
        const char* name;
        void (*place)(const fs::path& root);
        const char* directory;  // below the test folder
        std::string text;       // with <root> for the test folder
    };
    const Case cases[] = {
        {"a folder at the path",
         [](const fs::path& root) { fs::create_directory(root / "studio-singing-demo-v5.wav"); }, "",
         "is a directory"},
        {"a read-only file of other bytes",
         [](const fs::path& root) {
             write_bytes(root / "studio-singing-demo-v5.wav", std::vector<std::byte>(10, std::byte{1}));
             // The folder still accepts new files, so the refusal expected here comes from the
             // mode of the existing file.
             fs::permissions(root / "studio-singing-demo-v5.wav", fs::perms::owner_read);
         },
         "", "permission denied"},
        {"a folder that cannot be created",
         [](const fs::path& root) { write_bytes(root / "blocker", std::vector<std::byte>(3, std::byte{1})); },
         "blocker/inner", "I/O error while creating the folder '<root>/blocker': Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder root;
        c.place(root.path());
        // Taken after the obstacle is placed and before the call, so any file added or removed by
        // the failed attempt shows up as a difference.
        const auto before = entries_of(root.path());

        const auto ensured = ensure_demo_vocal_file(root.path() / c.directory);
        ASSERT_FALSE(ensured.has_value());
        std::string text = c.text;
        // The temporary folder's path is known only at run time, so it is filled in here; 6 is the
        // length of the placeholder.
        if (auto at = text.find("<root>"); at != std::string::npos) text.replace(at, 6, root.path().string());
        EXPECT_EQ(ensured.error().message(), text);
        EXPECT_EQ(entries_of(root.path()), before);
        for (const std::string& name : before) {
            const fs::path entry = root.path() / name;
            if (fs::is_directory(entry)) {
                EXPECT_TRUE(fs::is_empty(entry)) << name;
            } else {
                // The files placed above hold 10 and 3 bytes, so a larger size means that demo
                // data was written into one of them.
                EXPECT_LE(fs::file_size(entry), 10u) << name;
            }
        }
    }
}

}  // namespace
}  // namespace engine
