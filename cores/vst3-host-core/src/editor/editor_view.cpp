/*
 * Helpers for creating a plug-in's editor view and talking to it, used when an editor is attached.
 * Access to the shared processor goes through its lock, which is held only within each call.
 */
#include "vst3host/editor/editor_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vst3host {

// NaN is handled first because it compares false with both bounds, so std::clamp would hand it
// back unchanged.
float clamp_scale(float scale, float lower, float upper) {
    return std::isnan(scale) ? lower : std::clamp(scale, lower, upper);
}

std::expected<EditorView, Vst3HostError> create_locked_editor_view(const SharedHostedProcessor& processor,
                                                                    std::string_view missing) {
    if (!processor) return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::SharedProcessorUnavailable));
    auto guard = processor->lock();
    // A poisoned lock is reported like a missing plug-in, so no view is created from a processor
    // in a doubtful state.
    if (guard.poisoned() || !guard->plugin) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::SharedProcessorUnavailable));
    }
    auto view = create_editor_view(*guard);
    if (!view) return std::unexpected(Vst3HostError::editor_unavailable(std::string(missing)));
    return std::move(*view);
}

bool view_supports(Vst3IPlugView* view, const char* type) {
    return view->vtbl->is_platform_type_supported(view, type) == VST3_RESULT_TRUE;
}

void set_view_content_scale(Vst3IPlugView* view, float scale) {
    const auto support =
        query_plugin_interface<Vst3IPlugViewContentScaleSupport>(view, vst3::kIidIPlugViewContentScaleSupport);
    if (support) support->vtbl->set_content_scale_factor(support.get(), scale);
}

std::uint32_t view_extent(std::int32_t low, std::int32_t high) {
    // Subtracts in 64 bits, as the ends may be far apart: from -2000000000 to 2000000000 the span
    // is 4000000000, which is cut to 2147483647. A reversed pair gives 0.
    const std::int64_t span = std::int64_t{high} - low;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(span, 0, std::numeric_limits<std::int32_t>::max()));
}

// The processor must not be null. If it holds no plugin, the hook is dropped.
void set_editor_close_hook(const SharedHostedProcessor& processor, std::function<void()> close) {
    auto guard = processor->lock();
    if (guard->plugin) guard->plugin->close_editor = std::move(close);
}

}  // namespace vst3host
