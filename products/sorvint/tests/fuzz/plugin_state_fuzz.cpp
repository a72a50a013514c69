// State blobs as host projects hand them back: any bytes either decode to a
// rack or give one of the decoder's errors; a decoded rack saves bytes that
// restore to the same rack and save again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sorvint/plugin/state/plugin_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rack::RackState base = rack::rack_default();
    const auto decoded = sorvint::plugin_state_decode(std::span(data, size), base);
    if (!decoded) {
        if (decoded.error().message().empty()) std::abort();
        return 0;
    }
    const auto saved = sorvint::plugin_state_encode(*decoded);
    if (saved.size() > sorvint::kMaxStateBytes) std::abort();
    const auto again = sorvint::plugin_state_decode(saved, base);
    if (!again) std::abort();
    if (sorvint::plugin_state_encode(*again) != saved) std::abort();
    return 0;
}
