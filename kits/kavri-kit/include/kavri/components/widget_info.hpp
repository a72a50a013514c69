#pragma once
// What a control tells assistive technology about itself, written into the
// accessibility node it reported in this pass; and the host's language lock.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <optional>
#include <string>

#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace kavri {

enum class WidgetRole : std::uint8_t { Button, Slider, Other };

struct WidgetInfo {
    WidgetRole role = WidgetRole::Other;
    bool enabled = true;
    std::optional<bool> selected;
    std::optional<double> value;
    std::optional<std::string> name;
};

// Writes `info` (role, enabled, selected, the value as shortest text, the
// name as label) into the node reported under `response.id` in this pass;
// true when there was one. Without a node nothing is stored and the answer
// is false.
bool report_widget_info(KitContext& context, const KitResponse& response, const WidgetInfo& info);

// The flag the editor's host synchronisation writes under the id of
// "quelor-host-language-locked": the host fixes the UI language. Absent reads false.
KitId host_language_lock_id();
bool host_language_locked(const KitContext& context);

}  // namespace kavri
