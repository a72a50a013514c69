/*
 * Refines access nodes that widgets have already reported, and reads the flag that says whether
 * the host's language is locked.
 */
#include "kavri/components/widget_info.hpp"

#include <charconv>

namespace kavri {

namespace {

AccessRole access_role(WidgetRole role) {
    switch (role) {
        case WidgetRole::Button: return AccessRole::Button;
        case WidgetRole::Slider: return AccessRole::Slider;
        case WidgetRole::Other: return AccessRole::Other;
    }
    return AccessRole::Other;
}

// to_chars writes the shortest text that reads back as the same double, such as "0.5". That takes
// at most 24 characters, so 32 always suffice; no terminator is written, hence the end pointer.
std::string value_text(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

// The node must have been reported first; otherwise nothing changes and the result is false. An
// unset value or name keeps what the node has, but an unset selection clears it.
bool report_widget_info(KitContext& context, const KitResponse& response, const WidgetInfo& info) {
    AccessNode* node = context.find_access_node(response.id);
    if (node == nullptr) {
        return false;
    }
    node->role = access_role(info.role);
    node->enabled = info.enabled;
    node->selected = info.selected.value_or(false);
    if (info.value) node->value = value_text(*info.value);
    if (info.name) node->label = *info.name;
    return true;
}

KitId host_language_lock_id() { return KitId::of("quelor-host-language-locked"); }

// A flag that was never stored counts as unlocked.
bool host_language_locked(const KitContext& context) {
    return read_ui_state<bool>(context, host_language_lock_id()).value_or(false);
}

}  // namespace kavri
