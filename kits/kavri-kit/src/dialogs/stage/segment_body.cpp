/*
 * Derives a segment's id from its control and index, then senses clicks and focus under that id,
 * inside a scope that carries the enabled flag.
 */
#include "dialogs/stage/segment_body.hpp"

namespace kavri::detail {

KitId segment_id(KitId control, std::size_t index) { return control.with("seg").with(std::uint64_t{index}); }

Interaction show_segment_body(KitContext& context, KitId control, std::size_t index, const Rect& rect, bool enabled) {
    const KitId id = segment_id(control, index);
    const WidgetIds ids{id.imgui_id(), id};
    return with_enabled(enabled, [&] { return interact_at(context, ids, rect, ButtonSense::ClickAndFocus); });
}

}  // namespace kavri::detail
