#include "kavri_pitch/minutes_seconds.hpp"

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
    constexpr double kMaxMinutes = std::numeric_limits<std::uint32_t>::max();
    const double hundredths = std::isnan(seconds) || seconds < 0.0 ? 0.0 : std::round(seconds * 100.0);
    const double minutes = std::floor(hundredths / 6000.0);
    std::uint64_t whole_minutes = 0;
    std::uint64_t rest = 0;  // hundredths of a second within the minute
    if (minutes >= kMaxMinutes) {
        whole_minutes = static_cast<std::uint64_t>(kMaxMinutes);
        rest = std::isfinite(hundredths) ? static_cast<std::uint64_t>(std::fmod(hundredths, 6000.0)) : 0;
    } else {
        whole_minutes = static_cast<std::uint64_t>(minutes);
        rest = static_cast<std::uint64_t>(hundredths - minutes * 6000.0);
    }
    return padded(whole_minutes, 2) + ":" + padded(rest / 100, 2) + "." + padded(rest % 100, 2);
}

}  // namespace kavri_pitch
