// Any bytes as a bundle identity file: a product id or none, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vst3host/discovery/bundle_identity.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto product =
        vst3host::detail::bundle_product_from_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (product && product->size() > size) __builtin_trap();
    return 0;
}
