#pragma once
// What the studio widgets' builder setters share.

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavri_studio::detail {

inline constexpr float kNoCeiling = std::numeric_limits<float>::infinity();

// Writes `value` clamped to low..high into `field` for a finite `value`;
// otherwise leaves it.
template <class Field>
void set_finite_clamped(Field& field, float value, float low, float high) {
    if (std::isfinite(value)) {
        field = std::clamp(value, low, high);
    }
}

// The two-value form: both written (each at least its floor) when both are
// finite, else neither.
template <class First, class Second>
void set_finite_pair(First& first, float x, float first_floor, Second& second, float y, float second_floor) {
    if (std::isfinite(x) && std::isfinite(y)) {
        first = std::max(x, first_floor);
        second = std::max(y, second_floor);
    }
}

}  // namespace kavri_studio::detail
