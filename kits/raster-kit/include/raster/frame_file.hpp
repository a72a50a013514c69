#pragma once
// A recorded frame of renderer input in a small versioned binary: the
// surface size, the pixels-per-point factor, the clipped primitives and the
// texture delta. Tests and raster-view replay gallery frames from it.
//
// Layout (little-endian): "RFRM", u32 version (1), u32 width, u32 height,
// f32 pixels per point; u32 primitive count, each: 4 x f32 clip, u8 kind
// (0 mesh, 1 paint callback), a mesh then: texture id (u8 kind, u64 number),
// u32 index count and the u32 indices, u32 vertex count and the vertices
// (4 x f32, u32 colour); u32 set count, each: texture id, u32 width, u32
// height, u8 has position, u32 x, u32 y (both 0 without a position), 4 option
// bytes, width x height u32 pixels; u32 free count and the texture ids.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "raster/frame_input.hpp"

namespace raster {

struct RecordedFrame {
    std::uint32_t width = 0;  // surface pixels
    std::uint32_t height = 0;
    float pixels_per_point = 1.0f;
    std::vector<ClippedPrimitive> primitives;
    TextureDelta delta;
};

enum class FrameFileError : std::uint8_t { not_a_frame_file, unsupported_version, truncated, bad_value, trailing_bytes };

// [any-thread] the error's fixed English text.
[[nodiscard]] std::string_view message(FrameFileError error) noexcept;

inline constexpr std::uint32_t kFrameFileVersion = 1;

// [any-thread] the frame's bytes.
[[nodiscard]] std::vector<std::byte> write_frame(const RecordedFrame& frame);

// [any-thread] the frame in `bytes`; every count is checked against the bytes
// left before anything is allocated for it.
[[nodiscard]] std::expected<RecordedFrame, FrameFileError> read_frame(std::span<const std::byte> bytes);

}  // namespace raster
