#include "kavri/components/ab_switch.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"

#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

// The segments' label size at the switch's medium size, and the room a
// segment keeps beside its label before it shortens it.
constexpr float kLabelSize = 12.5f;
constexpr float kSegmentPadding = 8.0f;

}  // namespace

SegmentedResponse show_ab_switch(bool enabled, float width, std::size_t& selected, const TextCatalog& catalog) {
    const std::array<Segment, 2> segments{
        {{translate_text(catalog, "transport.original")}, {translate_text(catalog, "transport.edited")}}};
    // Equal halves: each as wide as the longer label needs.
    const Painter painter = Painter::for_current_window();
    float label = 0.0f;
    for (const Segment& s : segments) {
        label = std::max(label, measure_text_width(painter, s.label, {FontFamily::Proportional, kLabelSize}));
    }
    const float needed = 2.0f * (label + kSegmentPadding) + 4.0f;
    const SegmentedControl control = segmented_control_with_width(
        SegmentedControl{std::nullopt, "pitch-toolbar-ab", false, ButtonSize::Medium},
        std::isfinite(width) && width > 0.0f ? std::max(width, needed) : width);
    return detail::with_enabled(enabled, [&] { return show_segmented_control(control, selected, segments); });
}

}  // namespace kavri
