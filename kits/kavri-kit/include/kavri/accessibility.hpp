#pragma once
// The frame's accessibility nodes: what each kit widget reports about itself.
// Data only; no platform screen-reader bridge reads it on Linux.

#include <cstdint>
#include <string>

#include "kavri/kit_id.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

enum class AccessRole : std::uint8_t {
    Button, ToggleButton, CheckBox, RadioButton, Slider, TextInput, ComboBox, ListItem,
    Menu, MenuItem, Tab, Label, Image, ProgressBar, Window, Group, Other
};

struct AccessNode {
    KitId id;
    AccessRole role = AccessRole::Other;
    std::string label;
    std::string value;  // the value as text ("42%"); empty when none
    bool selected = false;
    bool enabled = true;
    Rect rect;  // points
    std::string hint = {};  // a text field's placeholder text; empty when none
};

}  // namespace kavri
