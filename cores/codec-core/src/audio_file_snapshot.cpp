/*
 * Opens a size-limited audio file as a seekable byte source and reads the declared frame count out
 * of AIFF and WAV chunk lists. Both inspectors take the container header the caller has already
 * read, return an empty optional for a foreign signature, and then walk the chunks from byte 12.
 * They move the source's read position, so a caller has to rewind before handing it to a decoder.
 * AIFF structure errors are reported as failures, whereas a WAV that gives no usable count yields
 * an empty optional.
 */
#include "codec/audio_file_snapshot.hpp"

#include <algorithm>
#include <cstring>

#include "platform/process.hpp"

namespace codec {

// Reads from position_ and advances it by the number of bytes obtained, which may be fewer than
// asked for. A result of 0 means the end was reached or `out` was empty; after a failed read the
// position is unchanged.
std::expected<std::size_t, platform::IoError> AudioFileSnapshot::read(std::span<std::byte> out) {
    const std::uint64_t length = byte_length();
    if (position_ >= length || out.empty()) return 0;
    const std::size_t wanted = std::min<std::uint64_t>(out.size(), length - position_);
    const auto n = file_.read_at(position_, out.first(wanted));
    if (!n) return std::unexpected(n.error());
    position_ += *n;
    return *n;
}

std::expected<AudioFileSnapshot, AudioError> open_audio_snapshot(const std::string& path, const DecodeLimits& limits) {
    auto file = platform::RegularFile::open(path);
    if (!file) {
        // A path that opens but is not a regular file is the caller's mistake and becomes invalid
        // input; other open failures keep their I/O error. The path goes through utf8_lossy so
        // that the message stays valid text.
        if (file.error().kind == platform::RegularFile::OpenError::Kind::NotRegular) {
            return std::unexpected(
                AudioError::invalid_input("audio source '" + platform::utf8_lossy(path) + "' is not a regular file"));
        }
        return std::unexpected(AudioError::io(std::move(file.error().io)));
    }
    if (file->size() > limits.max_encoded_bytes) {
        return std::unexpected(AudioError::limit("encoded byte count", file->size(), limits.max_encoded_bytes));
    }
    return AudioFileSnapshot(std::move(*file));
}

namespace {

// The bytes 00 00 AC 44 give 44100. They are widened to unsigned 32 bits first, because shifting a
// promoted byte by 24 could run into the sign bit of an int.
std::uint32_t big_endian_u32(const std::byte* p) {
    return (std::to_integer<std::uint32_t>(p[0]) << 24) | (std::to_integer<std::uint32_t>(p[1]) << 16) |
           (std::to_integer<std::uint32_t>(p[2]) << 8) | std::to_integer<std::uint32_t>(p[3]);
}

std::uint32_t little_endian_u32(const std::byte* p) {
    return (std::to_integer<std::uint32_t>(p[3]) << 24) | (std::to_integer<std::uint32_t>(p[2]) << 16) |
           (std::to_integer<std::uint32_t>(p[1]) << 8) | std::to_integer<std::uint32_t>(p[0]);
}

bool has_id(const std::byte* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

AudioError truncated_chunk() { return AudioError::decode("invalid or truncated AIFF chunk"); }

}  // namespace

// Walks the chunks up to SSND and returns the frame count of the last usable COMM before it.
// Reaching SSND without one, or running out of chunks, is an error, so for an AIFF signature
// success means a count.
std::expected<std::optional<std::uint32_t>, AudioError> inspect_aiff_chunks(ByteSource& snapshot,
                                                                            const ContainerHeader& header) {
    if (!has_id(header.data(), "FORM") || !(has_id(header.data() + 8, "AIFF") || has_id(header.data() + 8, "AIFC"))) {
        return std::nullopt;
    }
    const std::uint64_t form_size = big_endian_u32(header.data() + 4);
    // The FORM size does not count its own 8-byte id and size field. A size of 11 or less cannot
    // hold the 4-byte form type and one 8-byte chunk header.
    const std::uint64_t form_end = form_size + 8;
    if (snapshot.byte_length() < form_end || form_size <= 11) return std::unexpected(truncated_chunk());

    std::optional<std::uint32_t> comm_frames;
    std::uint64_t offset = 12;
    for (;;) {
        if (auto moved = snapshot.seek({SeekFrom::Origin::Start, static_cast<std::int64_t>(offset)}); !moved) {
            return std::unexpected(AudioError::io(std::move(moved.error())));
        }
        std::byte chunk[8];
        if (auto read = snapshot.read_exact(chunk); !read) return std::unexpected(AudioError::io(std::move(read.error())));
        const std::uint64_t size = big_endian_u32(chunk + 4);
        // Held in 64 bits, so a chunk size near the 32-bit maximum cannot wrap around and slip
        // under form_end.
        const std::uint64_t end = offset + 8 + size;
        if (end > form_end) return std::unexpected(truncated_chunk());

        // COMM begins with a 2-byte channel count followed by the 4-byte frame count, hence the
        // read at offset 2. A COMM shorter than 18 bytes is passed over, which makes a later SSND
        // fail.
        if (has_id(chunk, "COMM") && size >= 18) {
            std::byte comm[6];
            if (auto read = snapshot.read_exact(comm); !read) {
                return std::unexpected(AudioError::io(std::move(read.error())));
            }
            comm_frames = big_endian_u32(comm + 2);
        } else if (has_id(chunk, "SSND")) {
            if (size >= 8 && comm_frames) return comm_frames;
            return std::unexpected(truncated_chunk());
        }
        // Chunks are padded to an even length that the size leaves out: a 17-byte chunk at offset
        // 12 ends at 37 and the next one starts at 38.
        offset = end + (size % 2);
        // The next chunk header needs 8 bytes before form_end, which is form_size + 8, so the
        // offset may be at most form_size. As the offset grows by at least 8 per round, this also
        // ends the loop.
        if (offset > form_size) return std::unexpected(truncated_chunk());
    }
}

namespace {

// Fills `out` from byte `offset`; false when the source ends first.
std::expected<bool, AudioError> read_at(ByteSource& source, std::uint64_t offset, std::span<std::byte> out) {
    // Comparing the remaining length avoids an overflow in offset + size. With a length of 100 and
    // offset 96, 4 bytes remain and an 8-byte read gives false.
    if (offset > source.byte_length() || source.byte_length() - offset < out.size()) return false;
    if (auto moved = source.seek({SeekFrom::Origin::Start, static_cast<std::int64_t>(offset)}); !moved) {
        return std::unexpected(AudioError::io(std::move(moved.error())));
    }
    if (auto read = source.read_exact(out); !read) return std::unexpected(AudioError::io(std::move(read.error())));
    return true;
}

}  // namespace

// Derives the frame count from the data chunk's declared size and the block size in fmt. It does
// not compare that size with the file length: 400 declared bytes at 4 per frame give 100 frames
// even when fewer bytes follow. Failed reads are the source of its errors; a missing or unusable
// chunk gives an empty optional.
std::expected<std::optional<std::uint64_t>, AudioError> inspect_wav_chunks(ByteSource& snapshot,
                                                                           const ContainerHeader& header) {
    const bool big_endian = has_id(header.data(), "RIFX");
    const bool rf64 = has_id(header.data(), "RF64");
    if (!(has_id(header.data(), "RIFF") || big_endian || rf64) || !has_id(header.data() + 8, "WAVE")) {
        return std::nullopt;
    }
    const auto u16 = [big_endian](const std::byte* p) {
        const auto lo = std::to_integer<std::uint32_t>(p[big_endian ? 1 : 0]);
        const auto hi = std::to_integer<std::uint32_t>(p[big_endian ? 0 : 1]);
        return (hi << 8) | lo;
    };
    const auto u32 = [big_endian](const std::byte* p) { return big_endian ? big_endian_u32(p) : little_endian_u32(p); };

    std::optional<std::uint64_t> rf64_data_size;
    std::uint32_t block_align = 0;
    bool pcm = false;
    std::uint64_t offset = 12;
    for (;;) {
        std::byte chunk[8];
        auto got = read_at(snapshot, offset, chunk);
        if (!got) return std::unexpected(std::move(got.error()));
        if (!*got) return std::nullopt;
        const std::uint32_t size = u32(chunk + 4);
        // An RF64 file keeps its 64-bit sizes here: the RIFF size in bytes 0 to 7 and the data
        // size in bytes 8 to 15, low half first. A low half of 0 and a high half of 1 mean
        // 4294967296 bytes.
        if (has_id(chunk, "ds64") && rf64 && size >= 16) {
            std::byte body[16];
            got = read_at(snapshot, offset + 8, body);
            if (!got) return std::unexpected(std::move(got.error()));
            if (!*got) return std::nullopt;
            rf64_data_size = (std::uint64_t{little_endian_u32(body + 12)} << 32) | little_endian_u32(body + 8);
        } else if (has_id(chunk, "fmt ") && size >= 16) {
            std::byte body[26] = {};
            // The 16 basic bytes are enough for the tag and block size; the sub-format code sits
            // at bytes 24 and 25, so it is read when the chunk reaches that far. An extensible tag
            // in a shorter chunk stays 0xFFFE and counts as not PCM.
            const std::size_t length = size >= 26 ? 26 : 16;
            got = read_at(snapshot, offset + 8, std::span(body, length));
            if (!got) return std::unexpected(std::move(got.error()));
            if (!*got) return std::nullopt;
            // 1 integer PCM, 3 float; 0xFFFE extensible, whose sub-format
            // starts with the same code.
            std::uint32_t tag = u16(body);
            if (tag == 0xFFFE && length == 26) tag = u16(body + 24);
            pcm = tag == 1 || tag == 3;
            block_align = u16(body + 12);
        } else if (has_id(chunk, "data")) {
            std::uint64_t data_size = size;
            // In RF64 the all-ones size refers to ds64. Without that value, all ones or zero says
            // nothing about the real length, so no count is given.
            if (rf64 && size == 0xFFFFFFFFu && rf64_data_size) data_size = *rf64_data_size;
            else if (size == 0 || size == 0xFFFFFFFFu) return std::nullopt;
            // The division below is meaningful when a block is one frame, which holds for PCM and
            // float. It also needs fmt to have come before data.
            if (!pcm || block_align == 0) return std::nullopt;
            return data_size / block_align;
        }
        // The size is widened before the addition, so a value near 2^32 moves the offset forward
        // instead of wrapping it back. The walk ends when read_at finds no full chunk header.
        offset += 8 + std::uint64_t{size} + (size % 2);
    }
}

}  // namespace codec
