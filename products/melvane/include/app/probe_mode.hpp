#pragma once
// Recognises the plug-in probe child mode on the command line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "app/app_main.hpp"

namespace app {

// "--vst3-probe BUNDLE MODULE": list the audio classes of a module.
struct ClassesProbe {
    platform::OsString bundle_path;
    platform::OsString module_path;
};

// "--vst3-presets BUNDLE MODULE UID HOST RATE BLOCK": create one class and
// list its presets. The texts are UTF-8; the paths are taken as they are.
struct PresetsProbe {
    platform::OsString bundle_path;
    platform::OsString module_path;
    std::string class_id;
    std::string host_name;
    double sample_rate = 0.0;  // Hz, finite
    std::uint64_t block_size = 0;
};

using ProbeRequest = std::variant<ClassesProbe, PresetsProbe>;

// What the arguments (program name excluded) ask of the probe mode.
struct ProbeRecognition {
    bool is_probe = false;                // the first argument names a probe mode
    std::optional<ProbeRequest> request;  // none for a probe with malformed arguments
};

ProbeRecognition recognise_probe_request(std::span<const platform::OsString> arguments);

// Handles lists whose first argument is "--vst3-probe" (three arguments in all)
// or "--vst3-presets" (seven); malformed arguments exit with code 2 and write
// nothing.
ProbeAnswer answer_vst3_probe(std::span<const platform::OsString> arguments);

}  // namespace app
