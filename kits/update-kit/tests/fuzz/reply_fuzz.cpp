// Release-feed replies from outside: any bytes must give an outcome, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/release/feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const update::UpdateEndpoints endpoints = update::default_update_endpoints();
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    for (const auto row : {update::PlatformRow::LinuxX64, update::PlatformRow::WindowsX64}) {
        (void)update::parse_release_reply("melvane", "0.1.0", row, body, endpoints);
    }
    return 0;
}
