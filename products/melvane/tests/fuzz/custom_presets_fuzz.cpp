// Custom preset files as they may lie on disk: every preset read is clean,
// and writing what was read, then reading and writing again, is stable.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/state/custom_presets/custom_presets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto presets = app::parse_custom_presets(text);
    for (const auto& preset : presets) {
        const std::string_view name = preset.name;
        if (name.empty() || name.find_first_of("\t\n") != std::string_view::npos) std::abort();
        if (name.front() == ' ' || name.back() == ' ') std::abort();
        for (const auto& field : app::kKnobFields) {
            if (!std::isfinite(preset.knobs.*field.member)) std::abort();
        }
    }
    const std::string once = app::format_custom_presets(presets);
    const std::string twice = app::format_custom_presets(app::parse_custom_presets(once));
    if (app::parse_custom_presets(twice).size() != presets.size()) std::abort();
    if (app::format_custom_presets(app::parse_custom_presets(twice)) != twice) std::abort();
    return 0;
}
