/*
 * Turns the kind of a ZIP failure into the English text shown for it. Reading and writing failures
 * also append the detail string, which the reader and writer fill from the underlying I/O error;
 * the other kinds ignore it.
 */
#include "project/zip/zip_error.hpp"

namespace project {

std::string ZipError::message() const {
    switch (kind) {
    case Kind::NoEndRecord: return "no end of central directory record at the end of the archive";
    case Kind::MultiDisk: return "archives spanning several disks are not supported";
    case Kind::EntryCount: return "central directory entry count is inconsistent";
    case Kind::DirectoryLayout: return "central directory does not fill its declared bytes";
    case Kind::Zip64: return "ZIP64 archives are not supported";
    case Kind::BadDirectoryRecord: return "invalid central directory record";
    case Kind::EntryIndex: return "no entry with that index";
    case Kind::Encrypted: return "encrypted entries are not supported";
    // Reported when an entry is opened with a method code that has no ZipMethod of its own, or
    // when the writer is asked for anything but stored or deflate.
    case Kind::UnknownMethod: return "unsupported compression method";
    case Kind::LocalHeader: return "local file header does not match the central directory";
    case Kind::Overlap: return "entry data overlaps another entry";
    // Raised only on reading content: such an entry can still be opened.
    case Kind::UnsupportedMethod: return "entry content uses a compression this reader does not decompress";
    case Kind::CorruptData: return "invalid deflate data";
    case Kind::LengthMismatch: return "entry content length does not match the central directory";
    case Kind::CrcMismatch: return "entry content CRC-32 does not match the central directory";
    case Kind::Read: return "reading the archive failed: " + detail;
    case Kind::Write: return "writing the archive failed: " + detail;
    case Kind::Compressor: return "deflate compressor failed";
    case Kind::TooLarge: return "archive would need ZIP64 offsets or sizes";
    // The number repeats kMaxEntries in the writer, so both must change together.
    case Kind::TooManyEntries: return "archive would need more than 65534 entries";
    case Kind::NameTooLong: return "entry name is longer than 65535 bytes";
    case Kind::NoOpenEntry: return "no entry is open for writing";
    case Kind::Finished: return "archive is already finished";
    }
    // Reached only for a value outside the listed kinds.
    return "ZIP error";
}

}  // namespace project
