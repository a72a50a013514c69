#pragma once
// The vocal track's companion plug-in insert as the toolbar control shows it.

#include <optional>
#include <string>
#include <vector>

#include "engine/model/project.hpp"

namespace app {

struct CompanionInsert {
    engine::TrackId track;
    std::string plugin_name;  // empty: "Sorvint"
    std::optional<std::string> current_preset;
    bool preset_modified = false;  // the plug-in's state changed since the preset was chosen
    std::vector<std::string> presets;
    bool available = false;  // the companion plug-in was found
    bool scanning = false;   // plug-ins are being scanned
    bool loaded = false;
    bool bypassed = false;
    bool editor_open = false;
};

}  // namespace app
