#pragma once
// The ten device sample types: the sample written for a mapped value in
// -1..1, and the silence value of each. Products are formed in 32-bit float;
// integers are truncated toward zero and saturate at their type's limits.

#include "audio_device/device/output_format.hpp"

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace audio_device {

template <class T>
concept OutputSample = std::same_as<T, std::int8_t> || std::same_as<T, std::int16_t> ||
                       std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t> ||
                       std::same_as<T, std::uint8_t> || std::same_as<T, std::uint16_t> ||
                       std::same_as<T, std::uint32_t> || std::same_as<T, std::uint64_t> ||
                       std::same_as<T, float> || std::same_as<T, double>;

// The format code of each sample type.
template <OutputSample T>
inline constexpr OutputSampleFormat kSampleFormatOf = [] {
    if constexpr (std::same_as<T, std::int8_t>) return OutputSampleFormat::I8;
    else if constexpr (std::same_as<T, std::int16_t>) return OutputSampleFormat::I16;
    else if constexpr (std::same_as<T, std::int32_t>) return OutputSampleFormat::I32;
    else if constexpr (std::same_as<T, std::int64_t>) return OutputSampleFormat::I64;
    else if constexpr (std::same_as<T, std::uint8_t>) return OutputSampleFormat::U8;
    else if constexpr (std::same_as<T, std::uint16_t>) return OutputSampleFormat::U16;
    else if constexpr (std::same_as<T, std::uint32_t>) return OutputSampleFormat::U32;
    else if constexpr (std::same_as<T, std::uint64_t>) return OutputSampleFormat::U64;
    else if constexpr (std::same_as<T, float>) return OutputSampleFormat::F32;
    else return OutputSampleFormat::F64;
}();

// What a device plays as silence: 0, or the middle of an unsigned range.
template <OutputSample T>
constexpr T silence_value() noexcept {
    if constexpr (std::is_unsigned_v<T>) return static_cast<T>(T{1} << (sizeof(T) * 8 - 1));
    else return T{0};
}

namespace detail {

// x × 2^(bits − 1) truncated toward zero, saturating; NaN gives 0.
template <std::signed_integral T>
constexpr T scale_to_signed(float x) noexcept {
    constexpr float kScale = static_cast<float>(static_cast<std::uint64_t>(1) << (sizeof(T) * 8 - 1));
    const float product = x * kScale;
    if (product != product) return 0;
    if (product >= kScale) return std::numeric_limits<T>::max();
    if (product < -kScale) return std::numeric_limits<T>::min();
    return static_cast<T>(product);
}

}  // namespace detail

// The device sample for `x`, a mapped value already within -1..1.
template <OutputSample T>
constexpr T convert_sample(float x) noexcept {
    if constexpr (std::same_as<T, float>) {
        return x;
    } else if constexpr (std::same_as<T, double>) {
        return static_cast<double>(x);
    } else if constexpr (std::is_signed_v<T>) {
        return detail::scale_to_signed<T>(x);
    } else {
        using Signed = std::make_signed_t<T>;
        // Adding half the range is flipping the sign bit.
        return static_cast<T>(static_cast<T>(detail::scale_to_signed<Signed>(x)) ^ silence_value<T>());
    }
}

}  // namespace audio_device
