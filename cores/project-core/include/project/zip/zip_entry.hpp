#pragma once
// What the ZIP directory says of one entry.

#include <cstdint>
#include <string>

namespace project {

enum class ZipMethod { Stored, Deflate, Bzip2, Zstandard, Other };

// The method of a method number: 0 Stored, 8 Deflate, 12 bzip2, 93 and the
// older 20 Zstandard; anything else Other.
ZipMethod zip_method_from_code(std::uint16_t code);

struct ZipEntryInfo {
    std::string name;                   // the bytes of the stored name
    std::uint64_t size = 0;             // bytes of content
    std::uint64_t compressed_size = 0;  // bytes stored in the archive
    ZipMethod method = ZipMethod::Stored;
    std::uint16_t method_code = 0;
    std::uint8_t host_system = 0;       // 0 MS-DOS, 3 Unix, ...
    std::uint32_t external_attributes = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t local_header_offset = 0;
};

}  // namespace project
