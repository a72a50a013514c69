#include "kavri_pitch/minutes_seconds.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kavri_pitch {

namespace {

// `value` in decimal, zero-padded to `width` digits.
std::string padded(std::uint64_t value, std::size_t width) {
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string digits(buffer, r.ptr);
    return digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits;
}

}  // namespace

std::string format_minutes_seconds(double seconds) {
    // The largest time shown: 4294967295 minutes and 59.99 s, in hundredths.
    constexpr double kMaxHundredths = static_cast<double>(std::numeric_limits<std::uint32_t>::max()) * 6000.0 + 5999.0;
    const double hundredths =
        std::isnan(seconds) || seconds < 0.0 ? 0.0 : std::min(std::round(seconds * 100.0), kMaxHundredths);
    const auto total = static_cast<std::uint64_t>(hundredths);
    const std::uint64_t rest = total % 6000;  // hundredths of a second within the minute
    return padded(total / 6000, 2) + ":" + padded(rest / 100, 2) + "." + padded(rest % 100, 2);
}

}  // namespace kavri_pitch
