#pragma once
// A broken precondition of the renderer (a surface without rows, an image
// whose pixels do not match its size, an exhausted generation counter, a
// texel index past the texture) throws one exception type carrying the fixed
// text of the broken rule. The renderer runs inside a host process, so it
// never ends the program: the editor's frame boundary catches the exception,
// drops the frame and the host keeps running.

#include <stdexcept>

namespace raster {

class ContractViolation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

namespace detail {
[[noreturn]] void contract_failed(const char* text);
}  // namespace detail

// [any-thread] throws ContractViolation(text) unless `ok`.
inline void raster_check(bool ok, const char* text) {
    if (!ok) [[unlikely]] {
        detail::contract_failed(text);
    }
}

}  // namespace raster
