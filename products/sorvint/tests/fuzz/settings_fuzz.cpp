// settings.json text: reading, and writing what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sorvint/state/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = sorvint::settings_from_text(text);
    if (!settings) return 0;
    // A record that was read writes and reads back to itself.
    const auto written = sorvint::settings_to_text(*settings);
    if (!written) std::abort();
    const auto again = sorvint::settings_from_text(*written);
    if (!again || !(*again == *settings)) std::abort();
    return 0;
}
