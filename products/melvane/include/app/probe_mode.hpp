#pragma once
// Recognises the plug-in probe child mode on the command line.

#include <span>

#include "app/app_main.hpp"

namespace app {

// Handles lists whose first argument is "--vst3-probe" (three arguments in all)
// or "--vst3-presets" (seven); a wrong count is handled with exit code 2.
ProbeAnswer answer_vst3_probe(std::span<const platform::OsString> arguments);

}  // namespace app
