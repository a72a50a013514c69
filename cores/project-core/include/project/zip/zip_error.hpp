#pragma once
// Failures of the ZIP reader and writer.

#include <string>

namespace project {

struct ZipError {
    enum class Kind {
        NoEndRecord,         // no end record whose comment ends the file
        MultiDisk,           // spans more than one disk
        EntryCount,          // counts differ, exceed 65534 or cannot fit the directory
        DirectoryLayout,     // the directory does not fill its bytes exactly
        Zip64,               // a ZIP64 record, field or extra field
        BadDirectoryRecord,  // a directory record is cut short or has a wrong signature
        EntryIndex,          // no entry with that index
        Encrypted,           // the entry needs a password
        UnknownMethod,       // a compression method the reader cannot open
        LocalHeader,         // the local header is outside, broken or disagrees with the directory
        Overlap,             // the entry's bytes overlap another opened entry
        UnsupportedMethod,   // bzip2 or Zstandard content, which is recognised but not decompressed
        CorruptData,         // the deflate stream is broken
        LengthMismatch,      // the content is shorter or longer than the directory says
        CrcMismatch,         // the content's CRC-32 differs from the directory's
        Read,                // reading the archive failed (detail: the system's text)
        Write,               // writing the archive failed (detail: the system's text)
        Compressor,          // the deflate compressor failed
        TooLarge,            // an offset or size would need ZIP64
        TooManyEntries,      // a 65535th entry
        NameTooLong,         // an entry name over 65535 bytes
        NoOpenEntry,         // bytes written before an entry was started
        Finished,            // the archive was already finished
    };

    Kind kind = Kind::NoEndRecord;
    std::string detail;  // Read and Write only

    // The fixed text of the case; Read and Write append ": " and the detail.
    std::string message() const;
};

}  // namespace project
