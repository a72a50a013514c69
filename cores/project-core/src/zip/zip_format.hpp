/*
 * Holds the constants and byte helpers with which ZIP records are parsed and built. Loading works
 * at an offset inside a span, storing appends to a vector, so records are written strictly in
 * field order. The load helpers do no bounds checks: callers establish the length first.
 */
#pragma once
// Record layouts and little-endian access shared by the ZIP reader and writer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace project::detail {

// Little-endian on disk, so this value is the byte sequence 50 4B 03 04.
inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// The record sizes cover the fixed part only; names, extra fields and comments follow it.
inline constexpr std::size_t kLocalHeaderBytes = 30;
inline constexpr std::size_t kCentralHeaderBytes = 46;
inline constexpr std::size_t kEndRecordBytes = 22;
inline constexpr std::size_t kZip64LocatorBytes = 20;
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
inline constexpr std::uint16_t kFlagEncrypted = 1u << 0;
inline constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
inline constexpr std::uint16_t kFlagUtf8 = 1u << 11;
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
// In 32-bit and 16-bit fields the all-ones value means that the real one is in a ZIP64 record, so
// the reader refuses it and the writer stays below.
inline constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
inline constexpr std::uint16_t kMax16 = 0xFFFFu;

inline std::uint16_t load_u16(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) | std::to_integer<unsigned>(b[at + 1]) << 8);
}

inline std::uint32_t load_u32(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint32_t>(load_u16(b, at)) | static_cast<std::uint32_t>(load_u16(b, at + 2)) << 16;
}

inline void store_u16(std::vector<std::byte>& out, std::uint16_t v) {
    out.push_back(static_cast<std::byte>(v & 0xFF));
    out.push_back(static_cast<std::byte>(v >> 8));
}

inline void store_u32(std::vector<std::byte>& out, std::uint32_t v) {
    store_u16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    store_u16(out, static_cast<std::uint16_t>(v >> 16));
}

// True when a block of an extra field is a ZIP64 record.
inline bool extra_has_zip64(std::span<const std::byte> extra) {
    std::size_t at = 0;
    // Each block is a 2-byte id, a 2-byte length and the data: length 5 moves `at` from 0 to 9. A
    // length running past the end just ends the loop.
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = load_u16(extra, at);
        const std::size_t length = load_u16(extra, at + 2);
        if (id == kZip64ExtraId) return true;
        at += 4 + length;
    }
    return false;
}

}  // namespace project::detail
