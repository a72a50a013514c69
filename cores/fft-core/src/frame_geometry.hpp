#pragma once

#include <cstdint>

namespace fft::detail {

// Frame sizes of the invertible transform and of the cepstral tools.
constexpr bool valid_even_frame_size(std::uint64_t n) { return n % 2 == 0 && n >= 4 && n <= 65536; }

}  // namespace fft::detail
