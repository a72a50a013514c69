// "updates.json" as found on disk: any bytes must read or fail, never crash,
// and what reads must write back to text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/prefs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto prefs = update::detail::parse_prefs_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!prefs) return 0;
    const auto again = update::detail::parse_prefs_text(update::detail::write_prefs_text(*prefs));
    if (!again || !(*again == *prefs)) std::abort();
    return 0;
}
