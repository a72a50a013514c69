#include "dialogs/stage/segment_body.hpp"

namespace kavri::detail {

KitId segment_id(KitId segments, std::size_t index) { return segments.with("seg").with(std::uint64_t{index}); }

Interaction show_segment_body(KitContext& context, KitId segments, std::size_t index, const Rect& rect, bool enabled) {
    const KitId id = segment_id(segments, index);
    const WidgetIds ids{id.imgui_id(), id};
    return with_enabled(enabled, [&] { return interact_at(context, ids, rect, ButtonSense::ClickAndFocus); });
}

}  // namespace kavri::detail
