#pragma once
// Conversion of decoded sample formats to interleaved 32-bit float.

#include <cstddef>
#include <cstdint>

namespace codec::detail {

enum class SampleFormat : std::uint8_t { U8, S16, S32, S64, F32, F64 };

// Decoded samples as the decoder hands them over: one plane of interleaved
// samples, or one plane per channel.
struct SampleView {
    SampleFormat format = SampleFormat::F32;
    bool planar = false;
    const std::uint8_t* const* planes = nullptr;
    std::size_t frames = 0;
    std::size_t channels = 0;
};

// Writes frames x channels floats to `out`, frame-major:
//   U8 v/128-1, S16 v/32768, S32 v/2^31 and S64 v/2^63 (both in double, then
//   narrowed), F32 unchanged (non-finite values too), F64 narrowed.
void convert_to_float(const SampleView& view, float* out);

}  // namespace codec::detail
