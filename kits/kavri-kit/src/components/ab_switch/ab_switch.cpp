#include "kavri/components/ab_switch.hpp"

#include <array>

#include "primitives/buttons/button_widget.hpp"

namespace kavri {

SegmentedResponse show_ab_switch(bool enabled, float width, std::size_t& selected, const TextCatalog& catalog) {
    const SegmentedControl control = segmented_control_with_width(
        SegmentedControl{std::nullopt, "pitch-toolbar-ab", false, ButtonSize::Medium}, width);
    const std::array<Segment, 2> segments{
        {{translate_text(catalog, "transport.original")}, {translate_text(catalog, "transport.edited")}}};
    return detail::with_enabled(enabled, [&] { return show_segmented_control(control, selected, segments); });
}

}  // namespace kavri
