/*
 * Turns a longest delay in milliseconds into a ring length in frames, refusing spans that are
 * negative, not finite or too long to store.
 */
#include "fx/history/delay_line_layout.hpp"

#include <cmath>

namespace fx {

std::expected<DelayLineLayout, StorageLayoutError> delay_line_layout(double maximum_delay_ms,
                                                                     double sample_rate) noexcept {
    const double span = std::ceil(maximum_delay_ms * sample_rate / 1000.0);
    if (!std::isfinite(span) || span < 0.0) return std::unexpected(StorageLayoutError::InvalidShape);
    constexpr double kLimit = static_cast<double>(kMaximumHistorySamples - 3);
    if (span >= kLimit) return std::unexpected(StorageLayoutError::CapacityOverflow);
    // For example, 10 ms at 48000 Hz spans 480 samples and gives 483 frames.
    return DelayLineLayout{static_cast<std::uint64_t>(span) + 3, sample_rate};
}

}  // namespace fx
