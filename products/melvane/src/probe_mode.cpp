#include "app/probe_mode.hpp"

#include "platform/process.hpp"

namespace app {

ProbeAnswer answer_vst3_probe(std::span<const platform::OsString> arguments) {
    if (arguments.empty()) return {};
    const std::string mode = platform::utf8_lossy(arguments.front());
    std::size_t expected_count = 0;
    if (mode == "--vst3-probe") expected_count = 3;
    else if (mode == "--vst3-presets") expected_count = 7;
    else return {};
    if (arguments.size() != expected_count) return {true, 2};
    // Plug-in inspection is not part of this build: no answer is claimed.
    platform::write_stderr_line("melvane: VST3 plug-in probing is not available in this build");
    return {true, 1};
}

}  // namespace app
