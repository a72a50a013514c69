#pragma once
// Accessibility nodes that a caller reports for an item it drew itself:
// each fills the node of the response's id and rectangle.
//
// [UI thread, inside a pass]

#include <string_view>

#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace kavri {

// A Button node with `label` and its selected state.
void report_button_info(KitContext& context, const KitResponse& response, std::string_view label, bool selected);
// A Label node with `text`.
void report_label_info(KitContext& context, const KitResponse& response, std::string_view text);
// A ProgressBar node labelled `label`, or "Level meter" for an empty one.
void report_level_meter_info(KitContext& context, const KitResponse& response, std::string_view label);

}  // namespace kavri
