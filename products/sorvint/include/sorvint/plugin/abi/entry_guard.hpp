#pragma once
// The guard every entry the host calls runs its body under: no exception
// leaves the plug-in.

namespace sorvint {

// The body's result, or `on_failure` when the body throws.
template <class R, class Body>
R guarded(R on_failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return on_failure;
    }
}

}  // namespace sorvint
