#pragma once
// The kit's UI language byte.

#include <cstdint>

namespace kavri {

enum class UiLanguage : std::uint8_t {
    English = 0,
    SimplifiedChinese = 1,
    TraditionalChinese = 2,
    Japanese = 3,
    Korean = 4,
    German = 5,
    French = 6,
    Spanish = 7,
    Portuguese = 8,
    Russian = 9,
    Unset = 10,  // also what an unsupported locale maps to
};

}  // namespace kavri
