// Preset document text: reading, converting to a rack, and writing what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rack/domain/preset/preset_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = rack::preset_document_from_text(text);
    if (!document) return 0;
    (void)rack::rack_from_preset_document(*document);
    // What was read writes and, unless a number read as infinity (written as
    // null), reads back to the same document.
    const auto written = rack::preset_document_to_text(*document);
    if (!written) std::abort();
    const auto again = rack::preset_document_from_text(*written);
    if (again && !(*again == *document)) std::abort();
    return 0;
}
