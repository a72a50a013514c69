#pragma once

namespace engine::detail {

// Visitor built from lambdas, one per case.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace engine::detail
