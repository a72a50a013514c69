// ZIP reader: end record and directory checks at opening, local header checks
// per entry, streamed content with inflate and CRC-32.
//
// Sections: sources; opening; entries; content.

#include "project/zip/zip_reader.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "zip/zip_format.hpp"

namespace project {

using namespace detail;

namespace {

// 22 + 65535 = 65557 bytes, the furthest from the end of the file that the end record can start.
constexpr std::size_t kEndSearchBytes = kEndRecordBytes + 0xFFFF;  // record + longest comment
constexpr std::size_t kMaxEntries = 65534;
constexpr std::size_t kChunkBytes = 64 * 1024;

ZipError zip_error(ZipError::Kind kind) { return ZipError{kind, {}}; }
ZipError read_error(const platform::IoError& e) { return ZipError{ZipError::Kind::Read, e.message()}; }

}  // namespace

// Recognising a method does not mean it can be decompressed: Bzip2 and Zstandard entries open, but
// reading their content fails with UnsupportedMethod.
ZipMethod zip_method_from_code(std::uint16_t code) {
    switch (code) {
    case 0: return ZipMethod::Stored;
    case 8: return ZipMethod::Deflate;
    case 12: return ZipMethod::Bzip2;
    case 20:
    case 93: return ZipMethod::Zstandard;
    default: return ZipMethod::Other;
    }
}

// ---- sources

std::expected<void, platform::IoError> FileZipSource::read_at(std::uint64_t offset, std::span<std::byte> out) const {
    // Comparing against the remaining size instead of adding offset and length avoids a
    // wrap-around for huge offsets.
    if (offset > file_.size() || out.size() > file_.size() - offset)
        return std::unexpected(platform::IoError::other("read past the end of the archive"));
    auto got = file_.read_at(offset, out);
    if (!got) return std::unexpected(got.error());
    // A short read counts as a failure, so callers can rely on the whole span being filled on
    // success.
    if (*got != out.size()) return std::unexpected(platform::IoError::other("archive ended early"));
    return {};
}

std::expected<void, platform::IoError> MemoryZipSource::read_at(std::uint64_t offset, std::span<std::byte> out) const {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
        return std::unexpected(platform::IoError::other("read past the end of the archive"));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
}

// ---- opening

std::expected<ZipReader, ZipError> ZipReader::open(std::shared_ptr<const ZipSource> source) {
    const std::uint64_t length = source->size();
    // Also keeps the start of the backward scan below from going under zero.
    if (length < kEndRecordBytes) return std::unexpected(zip_error(ZipError::Kind::NoEndRecord));
    const std::size_t tail_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(length, kEndSearchBytes));
    const std::uint64_t tail_start = length - tail_bytes;
    std::vector<std::byte> tail(tail_bytes);
    if (auto r = source->read_at(tail_start, tail); !r) return std::unexpected(read_error(r.error()));

    // The last record whose comment ends exactly at the end of the file.
    std::optional<std::size_t> end_at;
    // Scans backwards from the last position where a record fits. With a 100-byte tail, `at` runs
    // from 78 down to 0, so the comment length at `at` + 20 is always inside the buffer.
    for (std::size_t at = tail_bytes - kEndRecordBytes + 1; at-- > 0;) {
        if (load_u32(tail, at) != kEndRecordSignature) continue;
        // The signature may also occur inside a comment or in other data; requiring the comment to
        // end exactly at the end of the file rules out most such hits.
        if (at + kEndRecordBytes + load_u16(tail, at + 20) == tail_bytes) {
            end_at = at;
            break;
        }
    }
    if (!end_at) return std::unexpected(zip_error(ZipError::Kind::NoEndRecord));
    const std::span<const std::byte> end(tail.data() + *end_at, kEndRecordBytes);
    const std::uint64_t end_offset = tail_start + *end_at;

    const std::uint16_t disk = load_u16(end, 4), directory_disk = load_u16(end, 6);
    const std::uint16_t disk_entries = load_u16(end, 8), total_entries = load_u16(end, 10);
    const std::uint32_t directory_size = load_u32(end, 12), directory_offset = load_u32(end, 16);
    if (disk == kMax16 || directory_disk == kMax16 || disk_entries == kMax16 || total_entries == kMax16 ||
        directory_size == kMax32 || directory_offset == kMax32)
        return std::unexpected(zip_error(ZipError::Kind::Zip64));
    // The ZIP64 locator sits directly before the end record, and its presence marks a ZIP64
    // archive even if no field above holds the all-ones value.
    if (end_offset >= kZip64LocatorBytes) {
        std::array<std::byte, 4> signature{};
        if (auto r = source->read_at(end_offset - kZip64LocatorBytes, signature); !r)
            return std::unexpected(read_error(r.error()));
        if (load_u32(signature, 0) == kZip64LocatorSignature) return std::unexpected(zip_error(ZipError::Kind::Zip64));
    }
    if (disk != 0 || directory_disk != 0) return std::unexpected(zip_error(ZipError::Kind::MultiDisk));
    // Each record takes at least 46 bytes, so 10 entries need a directory of 460 bytes or more.
    // This bounds the reserve below by the declared directory size.
    if (disk_entries != total_entries || total_entries > kMaxEntries ||
        std::uint64_t{total_entries} * kCentralHeaderBytes > directory_size)
        return std::unexpected(zip_error(ZipError::Kind::EntryCount));
    // The directory must touch the end record. It also proves that the directory lies within the
    // file, so the allocation below cannot exceed the archive's own length.
    if (std::uint64_t{directory_offset} + directory_size != end_offset)
        return std::unexpected(zip_error(ZipError::Kind::DirectoryLayout));

    std::vector<std::byte> directory(directory_size);
    if (auto r = source->read_at(directory_offset, directory); !r) return std::unexpected(read_error(r.error()));

    ZipReader reader;
    reader.source_ = std::move(source);
    reader.directory_offset_ = directory_offset;
    reader.entries_.reserve(total_entries);
    std::size_t at = 0;
    for (std::size_t i = 0; i < total_entries; ++i) {
        // `at` never passes directory.size(), because every step is checked against the remaining
        // bytes first; the subtraction therefore cannot wrap.
        if (directory.size() - at < kCentralHeaderBytes || load_u32(directory, at) != kCentralHeaderSignature)
            return std::unexpected(zip_error(ZipError::Kind::BadDirectoryRecord));
        const std::span<const std::byte> record(directory.data() + at, kCentralHeaderBytes);
        const std::size_t name_bytes = load_u16(record, 28), extra_bytes = load_u16(record, 30),
                          comment_bytes = load_u16(record, 32);
        const std::size_t record_bytes = kCentralHeaderBytes + name_bytes + extra_bytes + comment_bytes;
        // Must come before the extra field and name are touched, since both are addressed through
        // lengths taken from the record.
        if (directory.size() - at < record_bytes) return std::unexpected(zip_error(ZipError::Kind::BadDirectoryRecord));
        Entry entry;
        ZipEntryInfo& info = entry.info;
        // The high byte of "version made by" names the host system, the low byte the version.
        info.host_system = static_cast<std::uint8_t>(load_u16(record, 4) >> 8);
        info.flags = load_u16(record, 8);
        info.method_code = load_u16(record, 10);
        info.method = zip_method_from_code(info.method_code);
        info.crc32 = load_u32(record, 16);
        const std::uint32_t compressed = load_u32(record, 20), size = load_u32(record, 24);
        const std::uint16_t start_disk = load_u16(record, 34);
        info.external_attributes = load_u32(record, 38);
        const std::uint32_t local_offset = load_u32(record, 42);
        const std::span<const std::byte> extra(directory.data() + at + kCentralHeaderBytes + name_bytes, extra_bytes);
        // Any of these means the true values are in a ZIP64 extra field, so the 32-bit ones must
        // not be used.
        if (compressed == kMax32 || size == kMax32 || local_offset == kMax32 || start_disk == kMax16 ||
            extra_has_zip64(extra))
            return std::unexpected(zip_error(ZipError::Kind::Zip64));
        if (start_disk != 0) return std::unexpected(zip_error(ZipError::Kind::MultiDisk));
        info.compressed_size = compressed;
        info.size = size;
        info.local_header_offset = local_offset;
        info.name.assign(reinterpret_cast<const char*>(directory.data() + at + kCentralHeaderBytes), name_bytes);
        reader.entries_.push_back(std::move(entry));
        at += record_bytes;
    }
    // Bytes left over after the declared number of records are refused, so the count and the
    // directory size have to agree exactly.
    if (at != directory.size()) return std::unexpected(zip_error(ZipError::Kind::DirectoryLayout));
    return reader;
}

// ---- entries

struct ZipEntryReader::State {
    // Decoding state of one opened entry. It shares ownership of the source and holds its own copy
    // of the entry info, so it does not depend on the ZipReader staying alive.
    std::shared_ptr<const ZipSource> source;
    ZipEntryInfo info;
    std::uint64_t data_offset = 0;
    std::uint64_t consumed = 0;  // compressed bytes taken from the source
    std::uint64_t produced = 0;  // content bytes handed out
    std::uint32_t crc = 0;
    // True only after inflateInit2 succeeded; it tells the destructor whether there is anything to
    // release.
    bool inflating = false;
    bool stream_ended = false;
    // Set once length and CRC have both matched; from then on read returns 0 at once.
    bool checked = false;
    // zlib keeps a pointer back to this struct, so it must not change address. Moving a
    // ZipEntryReader moves only the unique_ptr to the state.
    z_stream zs{};
    std::vector<std::byte> input;

    ~State() {
        if (inflating) inflateEnd(&zs);
    }
};

ZipEntryReader::ZipEntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, because the unique_ptr needs its destructor.
ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;

std::expected<ZipEntryReader, ZipError> ZipReader::open_entry(std::size_t index) {
    if (index >= entries_.size()) return std::unexpected(zip_error(ZipError::Kind::EntryIndex));
    Entry& entry = entries_[index];
    const ZipEntryInfo& info = entry.info;
    // Method 99 is refused as encrypted even when the flag bit is clear.
    if ((info.flags & kFlagEncrypted) != 0 || info.method_code == 99)
        return std::unexpected(zip_error(ZipError::Kind::Encrypted));
    if (info.method == ZipMethod::Other) return std::unexpected(zip_error(ZipError::Kind::UnknownMethod));

    // Local headers have to lie entirely before the central directory.
    if (info.local_header_offset + kLocalHeaderBytes > directory_offset_)
        return std::unexpected(zip_error(ZipError::Kind::LocalHeader));
    std::array<std::byte, kLocalHeaderBytes> header{};
    if (auto r = source_->read_at(info.local_header_offset, header); !r) return std::unexpected(read_error(r.error()));
    const std::size_t name_bytes = load_u16(header, 26), extra_bytes = load_u16(header, 28);
    const std::uint64_t data_offset = info.local_header_offset + kLocalHeaderBytes + name_bytes + extra_bytes;
    // data_offset is compared with the directory start before the subtraction, which would
    // otherwise wrap. A header at 0 with an 8-byte name and no extra field puts the data at 38.
    if (load_u32(header, 0) != kLocalHeaderSignature || load_u16(header, 8) != info.method_code ||
        data_offset > directory_offset_ || info.compressed_size > directory_offset_ - data_offset)
        return std::unexpected(zip_error(ZipError::Kind::LocalHeader));
    // With the data descriptor flag the writer may not have known CRC and sizes when it wrote the
    // header, so only the directory's values count.
    if ((info.flags & kFlagDataDescriptor) == 0 &&
        (load_u32(header, 14) != info.crc32 || load_u32(header, 18) != info.compressed_size ||
         load_u32(header, 22) != info.size))
        return std::unexpected(zip_error(ZipError::Kind::LocalHeader));
    std::vector<std::byte> name_and_extra(name_bytes + extra_bytes);
    if (auto r = source_->read_at(info.local_header_offset + kLocalHeaderBytes, name_and_extra); !r)
        return std::unexpected(read_error(r.error()));
    // The two copies of the name must be identical bytes; otherwise the entry checked by its
    // directory name could differ from the one named in the local header.
    if (std::string_view(reinterpret_cast<const char*>(name_and_extra.data()), name_bytes) != info.name)
        return std::unexpected(zip_error(ZipError::Kind::LocalHeader));
    if (extra_has_zip64(std::span(name_and_extra).subspan(name_bytes)))
        return std::unexpected(zip_error(ZipError::Kind::Zip64));

    // Header and data of two different entries never share a byte.
    const std::uint64_t begin = info.local_header_offset, end = data_offset + info.compressed_size;
    // Compares only with entries opened earlier through this reader, so of two overlapping entries
    // the one opened second is refused. Opening the same entry again is allowed.
    for (std::size_t other = 0; other < entries_.size(); ++other) {
        const Entry& e = entries_[other];
        if (other == index || !e.opened) continue;
        const std::uint64_t other_end = e.data_offset + e.info.compressed_size;
        // Ranges are half-open: if one entry covers 0 to 100, another may begin at 100 but not at
        // 99.
        if (begin < other_end && e.info.local_header_offset < end)
            return std::unexpected(zip_error(ZipError::Kind::Overlap));
    }
    // Recorded only after every header check passed, and kept after the returned reader is gone,
    // so later calls still compare with this range.
    entry.opened = true;
    entry.data_offset = data_offset;

    auto state = std::make_unique<ZipEntryReader::State>();
    state->source = source_;
    state->info = info;
    state->data_offset = data_offset;
    state->crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    if (info.method == ZipMethod::Deflate) {
        // Negative window bits select raw deflate: ZIP stores the stream without a zlib header or
        // trailer.
        if (inflateInit2(&state->zs, -MAX_WBITS) != Z_OK) return std::unexpected(zip_error(ZipError::Kind::CorruptData));
        state->inflating = true;
    }
    return ZipEntryReader(std::move(state));
}

// ---- content

std::expected<std::size_t, ZipError> ZipEntryReader::read(std::span<std::byte> out) {
    State& s = *state_;
    // A return of 0 for a non-empty span means that the content ended and was verified. An empty
    // span also gives 0 but verifies nothing.
    if (s.checked || out.empty()) return 0;
    const auto remaining_input = [&] { return s.info.compressed_size - s.consumed; };
    std::size_t produced = 0;

    if (s.info.method == ZipMethod::Stored) {
        // Stored content goes straight into the caller's buffer. For an empty entry n is 0 and
        // control falls through to the final checks.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_input()));
        if (n > 0) {
            if (auto r = s.source->read_at(s.data_offset + s.consumed, out.first(n)); !r)
                return std::unexpected(read_error(r.error()));
            s.consumed += n;
            produced = n;
        }
        s.stream_ended = s.consumed == s.info.compressed_size;
    } else if (s.info.method == ZipMethod::Deflate) {
        // inflate may consume input without giving output. Returning 0 then would look like the
        // end of the content, so the loop goes on until there is a byte, the end or an error.
        while (produced == 0 && !s.stream_ended) {
            // Refills only once zlib has used everything, because next_in points into s.input and
            // resizing it earlier would lose unread bytes.
            if (s.zs.avail_in == 0 && remaining_input() > 0) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, remaining_input()));
                s.input.resize(n);
                if (auto r = s.source->read_at(s.data_offset + s.consumed, s.input); !r)
                    return std::unexpected(read_error(r.error()));
                s.consumed += n;
                s.zs.next_in = reinterpret_cast<Bytef*>(s.input.data());
                s.zs.avail_in = static_cast<uInt>(n);
            }
            // zlib counts in uInt, so a larger buffer is only partly offered per call.
            const std::size_t ask = std::min<std::size_t>(out.size(), std::numeric_limits<uInt>::max());
            s.zs.next_out = reinterpret_cast<Bytef*>(out.data());
            s.zs.avail_out = static_cast<uInt>(ask);
            const int status = inflate(&s.zs, Z_NO_FLUSH);
            produced = ask - s.zs.avail_out;
            if (status == Z_STREAM_END) {
                s.stream_ended = true;
                // Compressed bytes after the end of the stream are not content.
                if (s.zs.avail_in != 0 || remaining_input() != 0)
                    return std::unexpected(zip_error(ZipError::Kind::CorruptData));
            } else if (status != Z_OK && !(status == Z_BUF_ERROR && produced > 0)) {
                // Z_BUF_ERROR only means that no further progress was possible, so it is accepted
                // when bytes were produced; every other status here is fatal.
                return std::unexpected(zip_error(ZipError::Kind::CorruptData));
            } else if (produced == 0 && s.zs.avail_in == 0 && remaining_input() == 0) {
                return std::unexpected(zip_error(ZipError::Kind::CorruptData));  // stream cut short
            }
        }
    } else {
        return std::unexpected(zip_error(ZipError::Kind::UnsupportedMethod));
    }

    // Stops as soon as the content would exceed the declared size, so a small entry cannot expand
    // without bound. The min keeps the subtraction from wrapping.
    if (produced > s.info.size - std::min(s.produced, s.info.size))
        return std::unexpected(zip_error(ZipError::Kind::LengthMismatch));
    s.crc = static_cast<std::uint32_t>(crc32(s.crc, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(produced)));
    s.produced += produced;
    // The final checks run on the call that yields no bytes. Data is thus handed out before its
    // CRC is known, and a caller must read until 0 before relying on it.
    if (produced == 0 && s.stream_ended) {
        if (s.produced != s.info.size) return std::unexpected(zip_error(ZipError::Kind::LengthMismatch));
        if (s.crc != s.info.crc32) return std::unexpected(zip_error(ZipError::Kind::CrcMismatch));
        s.checked = true;
    }
    return produced;
}

// Appends to `out` and returns the number of bytes added, at most limit + 1. A result above the
// limit tells the caller that the content is longer than allowed.
std::expected<std::uint64_t, ZipError> ZipEntryReader::read_up_to(std::vector<std::byte>& out, std::uint64_t limit) {
    const std::size_t start = out.size();
    std::array<std::byte, kChunkBytes> chunk{};
    // The extra byte separates "exactly at the limit" from "too long"; the maximum value is left
    // alone as adding 1 would wrap to 0. With limit 10, a 10-byte entry still gets the call that
    // returns 0 and verifies the CRC, while a 25-byte one stops at 11 unverified.
    const std::uint64_t cap = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
    std::uint64_t total = 0;
    for (;;) {
        const std::uint64_t room = cap - total;
        if (room == 0) break;
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), room));
        auto got = read(std::span(chunk).first(ask));
        if (!got) {
            // Drops the partial content but keeps what the vector held before the call.
            out.resize(start);
            return std::unexpected(got.error());
        }
        if (*got == 0) break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
        total += *got;
    }
    return total;
}

}  // namespace project
