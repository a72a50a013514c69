// Any bytes as a probe child's reply, read both ways: a result or an error,
// never a crash. A classes reply that reads must write back to a reply that
// reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vst3host/discovery/probe_launcher.hpp"
#include "vst3host/discovery/probe_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)vst3host::parse_classes_reply(bytes, "/fuzz/Fuzz.vst3", "/fuzz/Fuzz.vst3/Contents/x86_64-linux/Fuzz.so");
    (void)vst3host::parse_presets_reply(bytes);
    if (auto reply = vst3host::read_classes_reply(bytes)) {
        const auto written = vst3host::write_reply(*reply);
        if (written && written->size() <= vst3host::kReplySizeLimit) {
            const auto again = vst3host::read_classes_reply(*written);
            if (!again || *again != *reply) __builtin_trap();
        }
    }
    return 0;
}
