#pragma once

namespace fft::detail {

// Visitor built from lambdas, one per error case.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace fft::detail
