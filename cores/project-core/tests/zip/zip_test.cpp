/*
 * Checks the ZIP writer and reader against each other, against unzip and Python's zipfile, and
 * against archives damaged on purpose. make_archive writes entries into memory and open_bytes
 * hands such bytes to a reader; between the two a test may overwrite fields by offset with put16
 * and put32. Those offsets assume what this writer produces: no extra fields, and a 22-byte end
 * record without a comment. Refusals are checked at the step where they occur, which is opening
 * the archive, opening an entry or reading its content. FarSink stands in for output near 4 GiB
 * without storing any bytes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "codec/memory_byte_sink.hpp"
#include "project/zip/zip_reader.hpp"
#include "project/zip/zip_writer.hpp"

namespace project {
namespace {

using Bytes = std::vector<std::byte>;
using namespace std::chrono;

Bytes text_bytes(std::string_view s) {
    Bytes out;
    for (char c : s) out.push_back(static_cast<std::byte>(c));
    return out;
}

std::string as_text(const Bytes& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

// The odd second is intended: DOS times count in steps of two seconds, so 27 is stored as 13 and
// read back as 26.
const sys_seconds kMoment = sys_days{2026y / December / 16} + 23h + 12min + 27s;

struct Spec {
    std::string name;
    ZipMethod method;
    std::string content;
};

// Writes the entries in order with one fixed time, so the same list gives the same bytes on each
// call; overlapping_archive builds on that.
Bytes make_archive(const std::vector<Spec>& entries) {
    codec::MemoryByteSink sink;
    ZipWriter writer(sink);
    for (const Spec& e : entries) {
        const Bytes content = text_bytes(e.content);
        EXPECT_TRUE(writer.start_entry(e.name, e.method, kMoment, content.size()).has_value());
        EXPECT_TRUE(writer.write(content).has_value());
    }
    // finish writes the directory and the end record, so the bytes may be taken only after it.
    EXPECT_TRUE(writer.finish().has_value());
    return std::move(sink).take();
}

std::expected<ZipReader, ZipError> open_bytes(Bytes bytes) {
    return ZipReader::open(std::make_shared<MemoryZipSource>(std::move(bytes)));
}

std::expected<Bytes, ZipError> read_entry(ZipReader& reader, std::size_t index) {
    auto entry = reader.open_entry(index);
    if (!entry) return std::unexpected(entry.error());
    Bytes out;
    // The cap of 1 MiB is far above what these tests write, so contents come back whole.
    auto got = entry->read_up_to(out, 1 << 20);
    if (!got) return std::unexpected(got.error());
    return out;
}

std::uint32_t load32(const Bytes& b, std::size_t at) {
    // Little-endian: the byte at the lowest offset is the least significant.
    return std::to_integer<std::uint32_t>(b[at]) | std::to_integer<std::uint32_t>(b[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(b[at + 2]) << 16 | std::to_integer<std::uint32_t>(b[at + 3]) << 24;
}
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    // Overwrites two bytes in place; the vector must already reach that far.
    b[at] = std::byte(v & 0xFF);
    b[at + 1] = std::byte(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
// Right only when the archive has no comment, as the fixed part of an end record is 22 bytes.
std::size_t end_record(const Bytes& b) { return b.size() - 22; }
std::size_t directory_start(const Bytes& b) { return load32(b, end_record(b) + 16); }

// Covers both methods, an empty entry and a name outside ASCII. The first entry is long and
// repetitive, so that deflating it has a visible effect.
const std::vector<Spec> kSample = {
    {"manifest.json", ZipMethod::Deflate, std::string(3000, 'm') + "{}"},
    {"project.json", ZipMethod::Deflate, "{\"schemaVersion\": 2}"},
    {"analysis/0001.json", ZipMethod::Stored, "stored bytes of an asset"},
    {"analysis/\xC3\xA9t\xC3\xA9.json", ZipMethod::Stored, ""},
};

TEST(Zip, WrittenArchiveReadsBackEntryByEntry) {
    auto reader = open_bytes(make_archive(kSample));
    ASSERT_TRUE(reader.has_value()) << reader.error().message();
    ASSERT_EQ(reader->entry_count(), kSample.size());
    for (std::size_t i = 0; i < kSample.size(); ++i) {
        SCOPED_TRACE(kSample[i].name);
        const ZipEntryInfo& info = reader->entry(i);
        EXPECT_EQ(info.name, kSample[i].name);
        EXPECT_EQ(info.method, kSample[i].method);
        EXPECT_EQ(info.size, kSample[i].content.size());
        // Host system 3 means Unix, which is why the upper 16 bits of the attributes hold a Unix
        // mode. Octal 0100600 is a regular file that its owner alone may read and write.
        EXPECT_EQ(info.host_system, 3);
        EXPECT_EQ(info.external_attributes, 0100600u << 16);
        if (kSample[i].method == ZipMethod::Stored) {
            EXPECT_EQ(info.compressed_size, info.size);
        }
        auto content = read_entry(*reader, i);
        ASSERT_TRUE(content.has_value()) << content.error().message();
        EXPECT_EQ(as_text(*content), kSample[i].content);
    }
    EXPECT_LT(reader->entry(0).compressed_size, 100u);  // 3000 repeated letters deflate small
}

TEST(Zip, PeerToolsAcceptTheArchive) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("zip-peer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "sample.zip";
    {
        const Bytes bytes = make_archive(kSample);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before unzip opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    EXPECT_EQ(std::system(("unzip -tqq " + path.string()).c_str()), 0);
    // Flag bit 8 would mean that sizes follow the data, and 0x800 marks a UTF-8 name, expected
    // here only for the name that is not ASCII. Methods 8 and 0 are deflate and stored, in the
    // order of kSample. The seconds are 26 because 27 was rounded down.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "assert z.comment == b''\n"
        "for i in z.infolist():\n"
        "    assert i.external_attr >> 16 == 0o100600, i.filename\n"
        "    assert i.create_system == 3 and i.extra == b'' and not i.flag_bits & 8, i.filename\n"
        "    assert bool(i.flag_bits & 0x800) == (not i.filename.isascii()), i.filename\n"
        "    assert i.date_time == (2026, 12, 16, 23, 12, 26), i.date_time\n"
        "assert [i.compress_type for i in z.infolist()] == [8, 8, 0, 0]\n"
        "assert z.read('analysis/0001.json') == b'stored bytes of an asset'\n";
    const auto script_path = dir / "check.py";
    std::ofstream(script_path) << script;
    EXPECT_EQ(std::system(("python3 " + script_path.string() + " " + path.string()).c_str()), 0);
    // Reached even when a check fails, since this test uses only EXPECT, so the folder does not
    // stay behind.
    std::filesystem::remove_all(dir);
}

TEST(Zip, DosDateTimeOfUtcMoments) {
    struct Case {
        const char* name;
        sys_seconds moment;
        std::uint16_t time, date;
    };
    // Day 1 of month 1 with a year field of 0, which means 1980.
    const std::uint16_t epoch_date = 1 << 5 | 1;
    // Time packs hours, minutes and half seconds at bits 11, 5 and 0; date packs years since 1980,
    // month and day at bits 9, 5 and 0. So 2026 becomes 46. Seven bits of year end at 2107, and
    // moments outside the range on either side become the first second of 1980.
    const Case cases[] = {
        {"a moment of 2026, odd seconds halved", kMoment, 23 << 11 | 12 << 5 | 13, 46 << 9 | 12 << 5 | 16},
        {"first second of 1980", sys_days{1980y / January / 1}, 0, epoch_date},
        {"last second of 2107", sys_days{2107y / December / 31} + 23h + 59min + 59s, 23 << 11 | 59 << 5 | 29,
         127 << 9 | 12 << 5 | 31},
        {"before 1980", sys_days{1979y / December / 31} + 23h, 0, epoch_date},
        {"after 2107", sys_days{2108y / January / 1}, 0, epoch_date},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DosDateTime got = dos_date_time(c.moment);
        EXPECT_EQ(got.time, c.time);
        EXPECT_EQ(got.date, c.date);
    }
}

// A sink whose position starts just below 4 GiB, as if gigabytes had gone before.
class FarSink final : public codec::ByteSink {
public:
    explicit FarSink(std::uint64_t start) : position_(start) {}
    std::expected<void, platform::IoError> write(std::span<const std::byte> bytes) override {
        // Only the length counts; the bytes are dropped, so positions near 4 GiB cost no memory.
        position_ += bytes.size();
        written += bytes.size();
        return {};
    }
    std::expected<void, platform::IoError> seek(std::uint64_t position) override {
        position_ = position;
        return {};
    }
    std::uint64_t position() const override { return position_; }
    std::expected<void, platform::IoError> flush() override { return {}; }
    std::uint64_t written = 0;

private:
    std::uint64_t position_;
};

TEST(Zip, WriterRefusesWhatWouldNeedZip64BeforeWriting) {
    {
        // 200 bytes of content do not fit in the 100 left below the 32-bit limit. The size given
        // to start_entry is enough to tell, so not even a header may have been written.
        FarSink sink(0xFFFFFFFFull - 100);
        ZipWriter writer(sink);
        auto r = writer.start_entry("asset", ZipMethod::Stored, kMoment, 200);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, ZipError::Kind::TooLarge);
        EXPECT_EQ(sink.written, 0u);
    }
    {
        // The entry itself fits: 30 bytes of header, 1 of name and 10 of content use 41 of the 60
        // left. Its directory record needs another 47 where only 19 remain, so the refusal comes
        // from finish.
        FarSink sink(0xFFFFFFFFull - 60);
        ZipWriter writer(sink);
        ASSERT_TRUE(writer.start_entry("a", ZipMethod::Stored, kMoment, 10).has_value());
        ASSERT_TRUE(writer.write(text_bytes("0123456789")).has_value());
        auto r = writer.finish();  // the directory would start past the 32-bit range
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, ZipError::Kind::TooLarge);
    }
    {
        codec::MemoryByteSink sink;
        ZipWriter writer(sink);
        // 65534 entries are accepted and the next one is not, because a count of 0xFFFF in the end
        // record is the mark for ZIP64. The repeated name does not matter to the writer.
        for (int i = 0; i < 65534; ++i) ASSERT_TRUE(writer.start_entry("e", ZipMethod::Stored, kMoment, 0).has_value());
        auto r = writer.start_entry("e", ZipMethod::Stored, kMoment, 0);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, ZipError::Kind::TooManyEntries);
    }
}

TEST(Zip, ContentReadsStopOneByteAfterTheLimit) {
    auto reader = open_bytes(make_archive({{"big", ZipMethod::Deflate, std::string(100, 'x')}}));
    ASSERT_TRUE(reader.has_value());
    auto entry = reader->open_entry(0);
    ASSERT_TRUE(entry.has_value());
    Bytes out;
    // With a limit of 10, the eleventh byte tells the caller that there is more content, which a
    // result of exactly 10 could not.
    auto got = entry->read_up_to(out, 10);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, 11u);
    EXPECT_EQ(out.size(), 11u);
}

// One stored entry "a" whose content is itself a complete local entry "b";
// the directory then lists both, so b's bytes lie inside a's.
Bytes overlapping_archive() {
    Bytes inner = make_archive({{"b", ZipMethod::Stored, "inner"}});
    // What remains is 30 + 1 + 5 = 36 bytes. They become a's data, which starts at 31 in the outer
    // archive, after a's own header and one-letter name.
    inner.resize(directory_start(inner));  // keep b's local header and data only
    codec::MemoryByteSink sink;
    ZipWriter writer(sink);
    EXPECT_TRUE(writer.start_entry("a", ZipMethod::Stored, kMoment, inner.size()).has_value());
    EXPECT_TRUE(writer.write(inner).has_value());
    EXPECT_TRUE(writer.finish().has_value());
    Bytes outer = std::move(sink).take();
    // Splice a second directory record for b at offset 31 (a's data).
    const std::size_t dir = directory_start(outer);
    // A record is 46 bytes plus the one-letter name.
    Bytes record(outer.begin() + dir, outer.begin() + dir + 47);
    // Built again because inner has lost its directory. The content is the same, so the size and
    // checksum in this record fit the embedded copy.
    Bytes b_record = make_archive({{"b", ZipMethod::Stored, "inner"}});
    const std::size_t b_dir = directory_start(b_record);
    Bytes second(b_record.begin() + b_dir, b_record.begin() + b_dir + 47);
    // Byte 42 of a record is the offset of its local header.
    put32(second, 42, 30 + 1);
    Bytes out(outer.begin(), outer.begin() + dir);
    out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), second.begin(), second.end());
    Bytes end(outer.end() - 22, outer.end());
    // The end record has to describe both records: the two entry counts become 2 and the
    // directory's size becomes 2 × 47 = 94. Its start offset stays valid, since the second record
    // is added behind the first.
    put16(end, 8, 2);
    put16(end, 10, 2);
    put32(end, 12, 94);
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

TEST(Zip, HostileArchivesAreRefused) {
    const Bytes good = make_archive({{"a.json", ZipMethod::Deflate, "{\"a\": 1}"}, {"asset", ZipMethod::Stored, "payload"}});
    // All offsets come from the undamaged archive. They stay true for each row because the damage
    // is done to a fresh copy.
    const std::size_t eocd = end_record(good), dir = directory_start(good);
    // The first record is 46 bytes plus the six letters of "a.json".
    const std::size_t second_record = dir + 46 + 6;
    const std::size_t asset_header = load32(good, second_record + 42);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::optional<ZipError::Kind> at_open;      // ZipReader::open
        std::optional<ZipError::Kind> at_entry;     // open_entry of the asset
        std::optional<ZipError::Kind> at_content;   // reading the asset
    };
    using K = ZipError::Kind;
    // Each row sets exactly one of the three expectations, the step at which the archive must be
    // refused. In a directory record, byte 8 holds the flags, 10 the method and 20 the compressed
    // size; in a local header the method is at 8 and the name at 30. The LZMA and bzip2 rows
    // change both copies of the method so that the two still agree. Method 12 is recognized and
    // fails only on reading, while 14 already fails when the entry is opened. The flipped byte
    // lies after the five letters of "asset".
    const Case cases[] = {
        {"no end record", [&](Bytes& b) { b.resize(eocd); }, K::NoEndRecord, {}, {}},
        {"bytes after the end record", [](Bytes& b) { b.push_back(std::byte{0}); }, K::NoEndRecord, {}, {}},
        {"directory cut short", [&](Bytes& b) { b.erase(b.begin() + dir + 10, b.begin() + dir + 20); }, K::DirectoryLayout, {}, {}},
        {"ZIP64 count in the end record", [&](Bytes& b) { put16(b, eocd + 10, 0xFFFF); put16(b, eocd + 8, 0xFFFF); }, K::Zip64, {}, {}},
        {"ZIP64 size in an entry", [&](Bytes& b) { put32(b, second_record + 20, 0xFFFFFFFF); }, K::Zip64, {}, {}},
        {"second disk", [&](Bytes& b) { put16(b, eocd + 4, 1); }, K::MultiDisk, {}, {}},
        {"counts differ", [&](Bytes& b) { put16(b, eocd + 8, 1); }, K::EntryCount, {}, {}},
        {"more entries than the directory holds", [&](Bytes& b) { put16(b, eocd + 8, 3); put16(b, eocd + 10, 3); }, K::EntryCount, {}, {}},
        {"broken local signature", [&](Bytes& b) { b[asset_header] = std::byte{'X'}; }, {}, K::LocalHeader, {}},
        {"local name differs", [&](Bytes& b) { b[asset_header + 30] = std::byte{'A'}; }, {}, K::LocalHeader, {}},
        {"encrypted", [&](Bytes& b) { put16(b, second_record + 8, 1); }, {}, K::Encrypted, {}},
        {"LZMA", [&](Bytes& b) { put16(b, second_record + 10, 14); put16(b, asset_header + 8, 14); }, {}, K::UnknownMethod, {}},
        {"bzip2", [&](Bytes& b) { put16(b, second_record + 10, 12); put16(b, asset_header + 8, 12); }, {}, {}, K::UnsupportedMethod},
        {"flipped content byte", [&](Bytes& b) { b[asset_header + 30 + 5] ^= std::byte{1}; }, {}, {}, K::CrcMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.damage(bytes);
        auto reader = open_bytes(bytes);
        if (c.at_open) {
            ASSERT_FALSE(reader.has_value());
            EXPECT_EQ(reader.error().kind, *c.at_open) << reader.error().message();
            continue;
        }
        ASSERT_TRUE(reader.has_value()) << reader.error().message();
        // Index 1 is the stored asset, the entry that the rows for later steps damage.
        auto entry = reader->open_entry(1);
        if (c.at_entry) {
            ASSERT_FALSE(entry.has_value());
            EXPECT_EQ(entry.error().kind, *c.at_entry) << entry.error().message();
            continue;
        }
        ASSERT_TRUE(entry.has_value()) << entry.error().message();
        Bytes out;
        auto got = entry->read_up_to(out, 100);
        ASSERT_FALSE(got.has_value());
        // Neither earlier step was expected to fail, so at_content must be set in the row.
        EXPECT_EQ(got.error().kind, *c.at_content) << got.error().message();
    }
}

TEST(Zip, OverlappingEntriesAreRefusedWhicheverOpensFirst) {
    for (bool a_first : {true, false}) {
        SCOPED_TRACE(a_first ? "a first" : "b first");
        // A new reader for each order, because whether an entry is refused depends on what the
        // same reader has opened before.
        auto reader = open_bytes(overlapping_archive());
        // Opening the archive succeeds: the overlap is found only when the second of the two
        // entries is opened.
        ASSERT_TRUE(reader.has_value()) << reader.error().message();
        ASSERT_EQ(reader->entry_count(), 2u);
        ASSERT_TRUE(reader->open_entry(a_first ? 0 : 1).has_value());
        auto second = reader->open_entry(a_first ? 1 : 0);
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error().kind, ZipError::Kind::Overlap);
        EXPECT_TRUE(reader->open_entry(a_first ? 0 : 1).has_value());  // the same entry again is fine
    }
}

TEST(Zip, BrokenDeflateStreamIsCorruptData) {
    Bytes bytes = make_archive({{"project.json", ZipMethod::Deflate, std::string(5000, 'q') + "tail"}});
    // The local header's 30 bytes and the twelve letters of "project.json".
    const std::size_t data = 30 + 12;
    // The low three bits of the first byte are now all set, which announces a last block of the
    // reserved type 3, so the stream cannot be inflated.
    for (std::size_t i = 0; i < 4; ++i) bytes[data + i] = std::byte{0xFF};
    auto reader = open_bytes(bytes);
    ASSERT_TRUE(reader.has_value());
    auto entry = reader->open_entry(0);
    ASSERT_TRUE(entry.has_value());
    Bytes out;
    auto got = entry->read_up_to(out, 1 << 20);
    ASSERT_FALSE(got.has_value());
    // Either kind will do, as the point is that damaged data is reported at all.
    EXPECT_TRUE(got.error().kind == ZipError::Kind::CorruptData || got.error().kind == ZipError::Kind::CrcMismatch)
        << got.error().message();
    // A failed read must leave no partial content for the caller to use by mistake.
    EXPECT_TRUE(out.empty());
}

TEST(Zip, EveryErrorHasText) {
    // Walks the kinds by number, so it relies on them being consecutive from 0 with Finished as
    // the last; a kind added after Finished would not be checked.
    for (int k = 0; k <= static_cast<int>(ZipError::Kind::Finished); ++k)
        EXPECT_FALSE((ZipError{static_cast<ZipError::Kind>(k), "x"}.message().empty()));
    EXPECT_EQ((ZipError{ZipError::Kind::Read, "disk gone"}.message()), "reading the archive failed: disk gone");
}

}  // namespace
}  // namespace project
