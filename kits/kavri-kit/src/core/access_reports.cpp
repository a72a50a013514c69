/*
 * Turns a widget's response into an access node for buttons, labels and level meters, all through
 * one helper that copies the label and leaves the node's value empty. The id, enabled state and
 * rectangle come straight from the response.
 */
#include "kavri/access_reports.hpp"

#include <string>

namespace kavri {

namespace {

void report(KitContext& context, const KitResponse& response, AccessRole role, std::string_view label,
            bool selected) {
    context.report_access_node({response.id, role, std::string(label), {}, selected, response.enabled, response.rect});
}

}  // namespace

void report_button_info(KitContext& context, const KitResponse& response, std::string_view label, bool selected) {
    report(context, response, AccessRole::Button, label, selected);
}

void report_label_info(KitContext& context, const KitResponse& response, std::string_view text) {
    report(context, response, AccessRole::Label, text, false);
}

// An empty label is replaced by a generic name, so the meter's node is not left nameless.
void report_level_meter_info(KitContext& context, const KitResponse& response, std::string_view label) {
    report(context, response, AccessRole::ProgressBar, label.empty() ? std::string_view("Level meter") : label, false);
}

}  // namespace kavri
