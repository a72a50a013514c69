// Typed parameter texts as a host hands them over: the first two bytes pick
// the parameter id, the rest are UTF-16 units of the text field.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sorvint/plugin/abi/text_fields.hpp"
#include "sorvint/plugin/state/controller_parameters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t id = (static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8)) % 260u;
    std::vector<vst3_char16> field(128, 0);
    std::memcpy(field.data(), data + 2, std::min<std::size_t>(size - 2, field.size() * sizeof(vst3_char16)));
    const auto text = sorvint::utf16_field_to_utf8(field.data(), field.size());
    if (!text) return 0;
    // Valid text writes back unit for unit while it fits.
    std::vector<vst3_char16> back(128, 0xFFFF);
    const std::size_t written = sorvint::copy_to_utf16_field(*text, back.data(), back.size());
    if (back[127] != 0 || written > 127) std::abort();
    if (std::memcmp(back.data(), field.data(), written * sizeof(vst3_char16)) != 0) std::abort();
    const auto value = sorvint::param_value_from_text(id, *text);
    if (value && !(*value >= 0.0 && *value <= 1.0)) std::abort();
    return 0;
}
