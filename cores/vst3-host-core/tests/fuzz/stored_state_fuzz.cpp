// Any bytes as a stored plug-in state record: a snapshot or an error, never
// a crash. The input is split into the class text, the component text and
// the controller text at its first two zero bytes; an accepted text must
// encode back to itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vst3host/base64.hpp"
#include "vst3host/plugin_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (std::string_view& part : parts) {
        const std::size_t end = input.find('\0');
        part = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    const vst3host::StoredPluginState stored{std::string(parts[0]), std::string(parts[1]),
                                             parts[2].empty() ? std::nullopt : std::optional<std::string>(parts[2])};
    for (const bool strict : {false, true}) {
        const auto snapshot = vst3host::decode_stored_state(stored.class_id, stored, strict);
        if (snapshot && snapshot->component_state &&
            vst3host::base64_encode(*snapshot->component_state) != stored.component_state) {
            __builtin_trap();
        }
    }
    return 0;
}
