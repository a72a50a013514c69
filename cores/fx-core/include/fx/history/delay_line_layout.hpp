#pragma once
// The history layout of a delay-line processor: one history of `frames`
// samples per channel, long enough for its longest delay at its rate.
// [any-thread]

#include <cstdint>
#include <expected>

#include "fx/history/storage.hpp"

namespace fx {

struct DelayLineLayout {
    std::uint64_t frames = 0;  // ceil(maximum delay x rate / 1000) + 3
    double sample_rate = 0.0;  // Hz, the rate the processor runs at

    friend bool operator==(const DelayLineLayout&, const DelayLineLayout&) = default;
};

// The layout for a longest delay of `maximum_delay_ms` at `sample_rate` Hz.
// InvalidShape when their product is negative or not finite;
// CapacityOverflow when the rounded-up frames reach 2^61 - 3 (the frames'
// bytes would not fit).
[[nodiscard]] std::expected<DelayLineLayout, StorageLayoutError> delay_line_layout(double maximum_delay_ms,
                                                                                  double sample_rate) noexcept;

}  // namespace fx
