/*
 * Shows a progress bar by turning the public description and the current theme into the spec of
 * the shared bar body. The bar's id is derived once and used for the fill animation, the body and
 * the accessibility node, so the three refer to the same widget. The fraction goes through a
 * transition first, which lets the fill move towards a new value over several passes.
 */
#include "kavri/components/progress_bar.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "dialogs/stage/progress_bar_body.hpp"
#include "kavri/animation.hpp"
#include "kavri/theme.hpp"

namespace kavri {

// Heights are held between 3 and 14, so 20 becomes 14; a value that isn't finite leaves the bar's
// height as it was.
ProgressBar progress_bar_with_height(ProgressBar bar, float h) {
    if (std::isfinite(h)) {
        bar.height = std::clamp(h, 3.0f, 14.0f);
    }
    return bar;
}

KitResponse show_progress_bar(const ProgressBar& bar) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    // GetID hashes the name with the current ImGui id stack, so equal names in different scopes
    // get separate animations. It runs before PushID below, which would otherwise put the name
    // into the hash twice.
    const KitId id = KitId::of("kavri-widget").with(std::uint64_t{ImGui::GetID(bar.id.c_str())});
    // An indeterminate bar has no fraction to show: it passes 0 and doesn't touch the transition.
    const float value = bar.indeterminate ? 0.0f
                                          : animate_transition(0.14f, Easing::Linear, *kit, id.with("fill"),
                                                               bar.fraction, palette.reduced_motion, false)
                                                .value;
    detail::ProgressBarSpec spec;
    spec.value = value;
    spec.busy = bar.indeterminate;
    spec.label = bar.label;
    spec.value_text = bar.value_text;
    spec.show_percent = bar.show_percent;
    spec.track_height = bar.height;
    spec.id = id;
    spec.track_a = palette.surface;
    spec.track_b = palette.edge;
    spec.label_color = palette.text;
    spec.value_color = palette.weak_text;
    spec.fill = tone_dot_color(palette, bar.tone);
    spec.reduced_motion = palette.reduced_motion;
    spec.dark = palette.dark;
    ImGui::PushID(bar.id.c_str());
    ImGui::BeginGroup();
    const KitResponse r = detail::show_progress_bar_body(*kit, spec);
    ImGui::EndGroup();
    ImGui::PopID();
    // The value text is made from the same spec as the drawn bar, so both start from the same
    // value.
    kit->report_access_node({id, AccessRole::ProgressBar, bar.label.value_or(""),
                             detail::progress_value_text(*kit, spec), false, r.enabled, r.rect});
    return r;
}

}  // namespace kavri
