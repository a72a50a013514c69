#pragma once
// What both editor hosts share: the hosted processor behind its lock, the
// view made under it, and the view calls and size rules they both use.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string_view>

#include "vst3/view.h"
#include "vst3host/host_error.hpp"
#include "vst3host/poisonable_mutex.hpp"
#include "vst3host/runtime/hosted_processor.hpp"

namespace vst3host {

// A hosted processor shared by its track insert and its editor.
using SharedHostedProcessor = std::shared_ptr<PoisonableMutex<HostedProcessor>>;

// `scale` clamped to lower..upper; NaN gives lower.
float clamp_scale(float scale, float lower, float upper);

// [UI-thread or editor-thread] IEditController::createView("editor") under
// the processor's lock. Errors: kind 47 for a null or poisoned processor;
// kind 49 with `missing` when there is no controller or no view.
[[nodiscard]] std::expected<EditorView, Vst3HostError> create_locked_editor_view(
    const SharedHostedProcessor& processor, std::string_view missing);

// Whether the view answers kResultTrue for the platform `type`.
bool view_supports(Vst3IPlugView* view, const char* type);

// setContentScaleFactor(scale) when the view answers IPlugViewContentScaleSupport.
void set_view_content_scale(Vst3IPlugView* view, float scale);

// right - left (or bottom - top) saturated to 0..INT32_MAX.
std::uint32_t view_extent(std::int32_t low, std::int32_t high);

// [UI-thread] Makes `close` the first step of the processor's shutdown, so
// that the open editor is closed before the plug-in is terminated; it
// replaces the hook of an earlier editor.
void set_editor_close_hook(const SharedHostedProcessor& processor, std::function<void()> close);

}  // namespace vst3host
