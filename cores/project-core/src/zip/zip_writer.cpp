// ZIP writer: local header, content (stored or raw deflate), then CRC and
// sizes patched into the header; the directory and end record at finish.

#include "project/zip/zip_writer.hpp"

#include <zlib.h>

#include <array>
#include <limits>

#include "zip/zip_format.hpp"

namespace project {

using namespace detail;

namespace {

// One below the 16-bit maximum, which as an entry count would announce ZIP64.
constexpr std::size_t kMaxEntries = 65534;
constexpr std::uint16_t kVersion = 20;                      // 2.0: deflate
constexpr std::uint16_t kVersionMadeBy = (3u << 8) | kVersion;  // Unix host
// The mode sits in the upper 16 bits, where it is read as such because kVersionMadeBy names a Unix
// host.
constexpr std::uint32_t kExternalAttributes = 0100600u << 16;  // regular file, rw-------

ZipError zip_error(ZipError::Kind kind) { return ZipError{kind, {}}; }
ZipError write_error(const platform::IoError& e) { return ZipError{ZipError::Kind::Write, e.message()}; }

// What is remembered of an entry until finish writes the directory. Sizes and offset are 64-bit so
// that excess can be detected before they are narrowed to 32 bits.
struct WrittenEntry {
    std::string name;
    std::uint16_t method = kMethodStored;
    std::uint16_t flags = 0;
    DosDateTime modified;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t header_offset = 0;
};

// Built twice per entry, as a placeholder and again with final values. Both must have the same
// length, 30 bytes plus the name, or the second would overwrite content.
std::vector<std::byte> local_header(const WrittenEntry& e) {
    std::vector<std::byte> out;
    store_u32(out, kLocalHeaderSignature);
    store_u16(out, kVersion);
    store_u16(out, e.flags);
    store_u16(out, e.method);
    store_u16(out, e.modified.time);
    store_u16(out, e.modified.date);
    store_u32(out, e.crc);
    store_u32(out, static_cast<std::uint32_t>(e.compressed));
    store_u32(out, static_cast<std::uint32_t>(e.size));
    store_u16(out, static_cast<std::uint16_t>(e.name.size()));
    store_u16(out, 0);
    for (char c : e.name) out.push_back(static_cast<std::byte>(c));
    return out;
}

// Appends to a shared buffer, so that the whole directory can be written in one go.
void central_header(std::vector<std::byte>& out, const WrittenEntry& e) {
    store_u32(out, kCentralHeaderSignature);
    store_u16(out, kVersionMadeBy);
    store_u16(out, kVersion);
    store_u16(out, e.flags);
    store_u16(out, e.method);
    store_u16(out, e.modified.time);
    store_u16(out, e.modified.date);
    store_u32(out, e.crc);
    store_u32(out, static_cast<std::uint32_t>(e.compressed));
    store_u32(out, static_cast<std::uint32_t>(e.size));
    store_u16(out, static_cast<std::uint16_t>(e.name.size()));
    store_u16(out, 0);  // extra
    store_u16(out, 0);  // comment
    store_u16(out, 0);  // disk
    store_u16(out, 0);  // internal attributes
    store_u32(out, kExternalAttributes);
    store_u32(out, static_cast<std::uint32_t>(e.header_offset));
    for (char c : e.name) out.push_back(static_cast<std::byte>(c));
}

}  // namespace

// The time point is split as is, without a time zone conversion, so the stored time is UTC.
DosDateTime dos_date_time(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    const int y = static_cast<int>(date.year());
    // The year field has 7 bits counted from 1980. Dates outside 1980 to 2107 become 1 January
    // 1980, 00:00, as month and day start at 1.
    if (y < 1980 || y > 2107) return DosDateTime{0, static_cast<std::uint16_t>(1u << 5 | 1u)};
    const hh_mm_ss clock{floor<seconds>(moment - day)};
    // Seconds are kept in steps of two. 2024-05-17 13:45:30 gives time 13<<11 | 45<<5 | 15 = 28079
    // and date 44<<9 | 5<<5 | 17 = 22705.
    return DosDateTime{
        static_cast<std::uint16_t>(clock.hours().count() << 11 | clock.minutes().count() << 5 | clock.seconds().count() / 2),
        static_cast<std::uint16_t>((y - 1980) << 9 | static_cast<unsigned>(date.month()) << 5 |
                                   static_cast<unsigned>(date.day())),
    };
}

// Kept behind a unique_ptr so that moving the writer leaves the z_stream at its address, to which
// zlib holds a pointer.
struct ZipWriter::State {
    explicit State(codec::ByteSink& s) : sink(s) {}
    ~State() {
        if (deflating) deflateEnd(&zs);
    }

    // Not owned: the sink must outlive the writer. It has to support seeking, since headers are
    // rewritten in place.
    codec::ByteSink& sink;
    std::vector<WrittenEntry> entries;
    // While set, entries.back() is the entry being written.
    bool open = false;
    bool finished = false;
    bool deflating = false;
    z_stream zs{};

    std::expected<void, ZipError> emit(std::span<const std::byte> bytes) {
        // Every append of headers and content passes here, so the archive position stays below the
        // 32-bit maximum. Header patches bypass it because they do not lengthen the archive.
        if (sink.position() + bytes.size() >= kMax32) return std::unexpected(zip_error(ZipError::Kind::TooLarge));
        if (auto r = sink.write(bytes); !r) return std::unexpected(write_error(r.error()));
        return {};
    }

    // Runs the compressor over `bytes` (or to the end of the stream).
    std::expected<void, ZipError> deflate_bytes(std::span<const std::byte> bytes, int flush) {
        std::array<std::byte, 64 * 1024> chunk{};
        // zlib declares next_in without const by default but does not modify the input.
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(bytes.data()));
        zs.avail_in = static_cast<uInt>(bytes.size());
        for (;;) {
            zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
            zs.avail_out = static_cast<uInt>(chunk.size());
            const int status = deflate(&zs, flush);
            // Z_BUF_ERROR is not a failure: it comes up when the previous round used all input and
            // exactly filled the chunk.
            if (status == Z_STREAM_ERROR) return std::unexpected(zip_error(ZipError::Kind::Compressor));
            const std::size_t made = chunk.size() - zs.avail_out;
            if (auto r = emit(std::span(chunk).first(made)); !r) return r;
            entries.back().compressed += made;
            // Finishing runs until zlib reports the end of the stream. Otherwise the input must be
            // used up and the chunk not full, as a full chunk can mean that more output is
            // waiting.
            if (flush == Z_FINISH ? status == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0)) return {};
        }
    }

    // Does nothing when no entry is open, so start_entry and finish can call it unconditionally.
    std::expected<void, ZipError> close_entry() {
        if (!open) return {};
        open = false;
        WrittenEntry& e = entries.back();
        if (deflating) {
            // Flushes what the compressor still holds; this must precede the header, whose
            // compressed size grows with it. The compressor is released before the result is
            // examined, so it is freed on failure too.
            auto r = deflate_bytes({}, Z_FINISH);
            deflateEnd(&zs);
            deflating = false;
            if (!r) return r;
        }
        if (e.size >= kMax32 || e.compressed >= kMax32) return std::unexpected(zip_error(ZipError::Kind::TooLarge));
        // The end is remembered because the sink has to return there after the header is patched;
        // the next entry or the directory begins at that position.
        const std::uint64_t end = sink.position();
        const std::vector<std::byte> header = local_header(e);
        if (auto r = sink.seek(e.header_offset); !r) return std::unexpected(write_error(r.error()));
        if (auto r = sink.write(header); !r) return std::unexpected(write_error(r.error()));
        if (auto r = sink.seek(end); !r) return std::unexpected(write_error(r.error()));
        return {};
    }
};

ZipWriter::ZipWriter(codec::ByteSink& sink) : state_(std::make_unique<State>(sink)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

std::expected<void, ZipError> ZipWriter::start_entry(std::string_view name, ZipMethod method,
                                                     std::chrono::system_clock::time_point modified,
                                                     std::uint64_t planned_bytes) {
    State& s = *state_;
    if (s.finished) return std::unexpected(zip_error(ZipError::Kind::Finished));
    if (method != ZipMethod::Stored && method != ZipMethod::Deflate)
        return std::unexpected(zip_error(ZipError::Kind::UnknownMethod));
    // Closing comes first: it moves the sink and may add compressed bytes, so the new offset is
    // only right afterwards.
    if (auto r = s.close_entry(); !r) return r;
    if (s.entries.size() >= kMaxEntries) return std::unexpected(zip_error(ZipError::Kind::TooManyEntries));
    if (name.size() > kMax16) return std::unexpected(zip_error(ZipError::Kind::NameTooLong));
    const std::uint64_t offset = s.sink.position();
    const std::uint64_t header_bytes = kLocalHeaderBytes + name.size();
    // Refuses early if the announced size cannot fit. Testing the single values first keeps the
    // 64-bit sum from wrapping. The plan is not enforced later; write and emit check the real
    // sizes.
    if (offset >= kMax32 || planned_bytes >= kMax32 || offset + header_bytes + planned_bytes >= kMax32)
        return std::unexpected(zip_error(ZipError::Kind::TooLarge));

    WrittenEntry e;
    e.name = std::string(name);
    e.method = method == ZipMethod::Deflate ? kMethodDeflate : kMethodStored;
    // One byte outside ASCII is enough to mark the name as UTF-8; pure ASCII names need no flag.
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) e.flags = kFlagUtf8;
    e.modified = dos_date_time(modified);
    e.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    e.header_offset = offset;
    if (method == ZipMethod::Deflate) {
        // Each entry is a separate deflate stream, so the struct left from the previous one is
        // reset.
        s.zs = z_stream{};
        if (deflateInit2(&s.zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return std::unexpected(zip_error(ZipError::Kind::Compressor));
        s.deflating = true;
    }
    // Added only once the compressor is ready, so a failed setup leaves no entry behind for the
    // directory.
    s.entries.push_back(e);
    s.open = true;
    // Placeholder header; CRC and sizes are patched in when the entry closes.
    return s.emit(local_header(e));
}

std::expected<void, ZipError> ZipWriter::write(std::span<const std::byte> bytes) {
    State& s = *state_;
    if (s.finished) return std::unexpected(zip_error(ZipError::Kind::Finished));
    if (!s.open) return std::unexpected(zip_error(ZipError::Kind::NoOpenEntry));
    WrittenEntry& e = s.entries.back();
    // Checked for the whole span before any of it is processed, so this refusal leaves the entry
    // unchanged.
    if (e.size + bytes.size() >= kMax32) return std::unexpected(zip_error(ZipError::Kind::TooLarge));
    // zlib takes lengths as uInt. With 32 bits a piece is at most 2147483647 bytes, so larger
    // spans are fed in parts.
    constexpr std::size_t kPiece = std::numeric_limits<uInt>::max() / 2;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const auto piece = bytes.subspan(at, std::min(kPiece, bytes.size() - at));
        // CRC and size describe the uncompressed content, so both are updated before compression.
        e.crc = static_cast<std::uint32_t>(crc32(e.crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
        e.size += piece.size();
        if (s.deflating) {
            if (auto r = s.deflate_bytes(piece, Z_NO_FLUSH); !r) return r;
        } else {
            if (auto r = s.emit(piece); !r) return r;
            // For deflate, deflate_bytes counts the compressed bytes itself.
            e.compressed += piece.size();
        }
    }
    return {};
}

std::expected<void, ZipError> ZipWriter::finish() {
    State& s = *state_;
    if (s.finished) return std::unexpected(zip_error(ZipError::Kind::Finished));
    // The last entry has no following start_entry to close it, so its header is patched here
    // before the directory offset is taken.
    if (auto r = s.close_entry(); !r) return r;
    const std::uint64_t directory_offset = s.sink.position();
    std::vector<std::byte> tail;
    for (const WrittenEntry& e : s.entries) central_header(tail, e);
    // Measured before the end record is appended to the same buffer, as that record is not part of
    // the directory.
    const std::uint64_t directory_size = tail.size();
    if (directory_offset >= kMax32 || directory_size >= kMax32 || directory_offset + directory_size >= kMax32)
        return std::unexpected(zip_error(ZipError::Kind::TooLarge));
    store_u32(tail, kEndRecordSignature);
    store_u16(tail, 0);
    store_u16(tail, 0);
    // The count appears twice, for this disk and for the whole archive; with a single disk they
    // are equal, as the reader demands.
    store_u16(tail, static_cast<std::uint16_t>(s.entries.size()));
    store_u16(tail, static_cast<std::uint16_t>(s.entries.size()));
    store_u32(tail, static_cast<std::uint32_t>(directory_size));
    store_u32(tail, static_cast<std::uint32_t>(directory_offset));
    // No comment, so the end record is exactly the last 22 bytes. An archive without entries
    // consists of this record alone.
    store_u16(tail, 0);
    if (auto r = s.sink.write(tail); !r) return std::unexpected(write_error(r.error()));
    // Set only after a successful write; from then on start_entry, write and finish all answer
    // Finished.
    s.finished = true;
    return {};
}

}  // namespace project
