/*
 * Checks reading through a snapshot whose length is fixed when the file is opened, and the walk
 * over AIFF chunks that runs on top of it. Seeks are accepted from the start up to and including
 * that length, and a refused seek must not move the position. The chunk walk takes the container
 * header the caller has already read, then returns a frame count, an empty optional for other
 * formats, or an error for a broken structure.
 */
#include "codec/audio_file_snapshot.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.hpp"

namespace codec::test {
namespace {

const char* kOutside = "io error: audio decoder attempted to seek outside the inspected file snapshot";

// Makes one read call and keeps only the bytes delivered, so the text is shorter near the end. A
// failed read is reported and gives an empty string.
std::string read_text(ByteSource& source, std::size_t n) {
    std::vector<std::byte> buffer(n);
    const auto got = source.read(buffer);
    EXPECT_TRUE(got.has_value());
    return std::string(reinterpret_cast<const char*>(buffer.data()), got.value_or(0));
}

TEST(AudioFileSnapshot, SeeksOnlyInsideTheBytesOfOpening) {
    TempDir dir;
    const std::string path = dir.file("ten.bin");
    write_bytes(path, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    auto snapshot = open_audio_snapshot(path, {});
    ASSERT_TRUE(snapshot.has_value());
    // Bytes appended after opening are never read.
    write_bytes(path, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B'});
    EXPECT_EQ(snapshot->byte_length(), 10u);

    using O = SeekFrom::Origin;
    // Offsets from the end count from the opening length of 10, not from the 12 bytes now on disk,
    // so -3 lands on 7. Position 10 itself is allowed and reads nothing. Adding INT64_MAX to 5
    // does not fit a signed 64-bit integer and must be refused, not wrapped.
    const struct Case {
        const char* name;
        std::uint64_t from;
        SeekFrom target;
        std::optional<std::uint64_t> lands;  // std::nullopt: refused, stays at `from`
        std::string then_reads;
    } cases[] = {
        {"to the length", 0, {O::Start, 10}, 10, ""},
        {"past the length", 4, {O::Start, 11}, std::nullopt, "4567"},
        {"from the end", 0, {O::End, -3}, 7, "789"},
        {"after the end", 2, {O::End, 1}, std::nullopt, "2345"},
        {"back from the position", 6, {O::Current, -2}, 4, "4567"},
        {"before 0", 3, {O::Current, -4}, std::nullopt, "3456"},
        {"overflowing", 5, {O::Current, INT64_MAX}, std::nullopt, "5678"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one snapshot, so each starts by setting its own position.
        ASSERT_TRUE(snapshot->seek({O::Start, static_cast<std::int64_t>(c.from)}).has_value());
        const auto moved = snapshot->seek(c.target);
        if (c.lands) {
            ASSERT_TRUE(moved.has_value());
            EXPECT_EQ(*moved, *c.lands);
        } else {
            ASSERT_FALSE(moved.has_value());
            EXPECT_EQ(AudioError::io(moved.error()).message(), kOutside);
            EXPECT_EQ(snapshot->stream_position(), c.from);
        }
        // Reading on after a refused seek shows that the real read position stayed put, not just
        // the reported one.
        EXPECT_EQ(read_text(*snapshot, 4), c.then_reads);
    }
    snapshot->rewind();
    // Asks for 64 bytes, so the appended A and B would show up if the length were not fixed.
    EXPECT_EQ(read_text(*snapshot, 64), "0123456789");
}

// Chunk lists built byte by byte.
struct Chunks {
    std::vector<std::uint8_t> bytes;

    Chunks() {
        // The size field stays zero until it is set. The array also holds a closing NUL, so 12
        // bytes are copied, not 13.
        static constexpr char kHeader[] = "FORM\0\0\0\0AIFF";
        bytes.assign(kHeader, kHeader + 12);
    }

    // Writes the id, the size in big-endian order and a zeroed body. An odd size gets a pad byte
    // that the size field does not count: size 5 takes 6 bytes.
    Chunks& chunk(const char* id, std::uint32_t size, std::size_t body = SIZE_MAX) {
        bytes.insert(bytes.end(), id, id + 4);
        for (int b = 3; b >= 0; --b) bytes.push_back(static_cast<std::uint8_t>(size >> (8 * b)));
        bytes.resize(bytes.size() + std::min<std::size_t>(body, size + size % 2));
        return *this;
    }
    // COMM of 18 bytes with `frames` at offset 2.
    Chunks& comm(std::uint32_t frames) {
        chunk("COMM", 18);
        // The 18-byte body was just appended, so its offset 2 lies 16 bytes before the end.
        for (int b = 0; b < 4; ++b) bytes[bytes.size() - 16 + b] = static_cast<std::uint8_t>(frames >> (8 * (3 - b)));
        return *this;
    }
    Chunks& form_size(std::uint32_t size) {
        for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<std::uint8_t>(size >> (8 * (3 - b)));
        return *this;
    }
    // The FORM size leaves out its own 8 bytes of id and size. Call this after the last chunk, or
    // the later ones fall outside the form.
    Chunks& sized() { return form_size(static_cast<std::uint32_t>(bytes.size() - 8)); }
};

TEST(InspectAiffChunks, TakesTheCommFrameCountAndRefusesBrokenStructure) {
    const std::string broken = "decode failed: invalid or truncated AIFF chunk";
    // With COMM and an 8-byte SSND the file has 12 + 26 + 16 = 54 bytes. A form size of 200 runs
    // past that, and one of 40 ends at byte 48, inside SSND. A form of 11 bytes ends at 19, one
    // byte before the SSND chunk header is complete.
    const struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint32_t> frames;
        std::string error;
    } cases[] = {
        {"comm then ssnd", Chunks().comm(4410).chunk("SSND", 100).sized().bytes, 4410, ""},
        {"odd chunk and its pad byte", Chunks().chunk("NAME", 5).comm(7).chunk("SSND", 8).sized().bytes, 7, ""},
        {"short comm skipped", Chunks().chunk("COMM", 4).comm(9).chunk("SSND", 8).sized().bytes, 9, ""},
        {"ssnd before comm", Chunks().chunk("SSND", 100).comm(4410).sized().bytes, std::nullopt, broken},
        {"ssnd under 8 bytes", Chunks().comm(1).chunk("SSND", 4).sized().bytes, std::nullopt, broken},
        {"no ssnd", Chunks().comm(1).chunk("ANNO", 8).sized().bytes, std::nullopt, broken},
        {"form past the file", Chunks().comm(1).chunk("SSND", 8).sized().form_size(200).bytes, std::nullopt, broken},
        {"chunk past the form", Chunks().comm(1).chunk("SSND", 8).form_size(40).bytes, std::nullopt, broken},
        {"form of 11 bytes", Chunks().chunk("SSND", 0).form_size(11).bytes, std::nullopt, broken},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.file("t.aiff"), c.bytes);
        auto snapshot = open_audio_snapshot(dir.file("t.aiff"), {});
        ASSERT_TRUE(snapshot.has_value());
        ContainerHeader header;
        // The header has to be read first: the walk gets it as an argument and starts with the
        // position just behind it.
        ASSERT_TRUE(snapshot->read_exact(header).has_value());
        const auto frames = inspect_aiff_chunks(*snapshot, header);
        if (c.error.empty()) {
            ASSERT_TRUE(frames.has_value()) << frames.error().message();
            EXPECT_EQ(*frames, c.frames);
        } else {
            ASSERT_FALSE(frames.has_value());
            EXPECT_EQ(frames.error().message(), c.error);
        }
    }
}

// A file that is not AIFF is no error: the call succeeds with an empty optional. The position
// stays at 12, right after the header, so the caller can carry on from there.
TEST(InspectAiffChunks, IgnoresOtherFilesWithoutMoving) {
    TempDir dir;
    write_bytes(dir.file("t.wav"), {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0});
    auto snapshot = open_audio_snapshot(dir.file("t.wav"), {});
    ASSERT_TRUE(snapshot.has_value());
    ContainerHeader header;
    ASSERT_TRUE(snapshot->read_exact(header).has_value());
    const auto frames = inspect_aiff_chunks(*snapshot, header);
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(*frames, std::nullopt);
    EXPECT_EQ(snapshot->stream_position(), 12u);
}

}  // namespace
}  // namespace codec::test
