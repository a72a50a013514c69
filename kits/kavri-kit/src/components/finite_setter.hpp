#pragma once
// What the components' width and height setters share.

#include <algorithm>
#include <cmath>

namespace kavri::detail {

// Writes max(value, floor) into `field` for a finite `value`; otherwise leaves it.
template <class Field>
void set_finite_at_least(Field& field, float value, float floor) {
    if (std::isfinite(value)) {
        field = std::max(value, floor);
    }
}

}  // namespace kavri::detail
