#pragma once
// What the headless scenes of the widgets around the canvas share: the kit
// theme of an appearance, and the node a widget reported under a label.

#include <optional>
#include <string_view>

#include "kavri/kit_context.hpp"
#include "kavri/theme.hpp"

namespace kavri_pitch::testing {

// Installs the dark or light kit theme (large controls, reduced motion) for this pass.
inline void install_appearance(kavri::KitContext& kit, bool dark) {
    const kavri::ThemeRequest request{true, true, dark ? kavri::Appearance::Dark : kavri::Appearance::Light, {}};
    kavri::install_kit_theme(kavri::theme_for_appearance(request, kit), kit);
}

// The first accessibility node of the last pass with this label.
inline std::optional<kavri::AccessNode> node_labelled(const kavri::KitContext& kit, std::string_view label) {
    for (const kavri::AccessNode& n : kit.access_nodes()) {
        if (n.label == label) {
            return n;
        }
    }
    return std::nullopt;
}

}  // namespace kavri_pitch::testing
