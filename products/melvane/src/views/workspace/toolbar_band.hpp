#pragma once
// The toolbar band above the workspace's main split: the transport bar, the
// scale toolbar and, at the row's right end, the companion plug-in control.
//
// [UI thread]

#include <functional>

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "app/state/plugins/companion_insert.hpp"
#include "kavri/color.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/shapes.hpp"
#include "kavri/ui_language.hpp"

namespace app::views {

// The row's width w = max(available, 240): narrow below 1080, wide from 1180.
struct ToolbarWidth {
    float width = 240.0f;
    bool narrow = true;
    bool wide = false;
};
ToolbarWidth toolbar_width_classes(float available_width);

// The band: a frame on the palette's surface with margins 12, 12, 6, 6
// around the 28-px row, in the language of `state`.
void show_catalog_row_frame(const ViewContext& view, ViewState& state, const CompanionInsert& companion,
                            AppActionList& actions);

// Item spacing 4 when narrow, else 6: the transport bar (compact when
// narrow, with the output meter when wide), a divider, the scale toolbar,
// and the companion group with its right edge at the end of `row`.
void show_stage_toolbar_row(const ViewContext& view, ViewState& state, const CompanionInsert& companion,
                            const kavri::TextCatalog& texts, const ToolbarWidth& width, const kavri::Rect& row,
                            AppActionList& actions);

// The panel of the popover the scale controls open (its opener keeps it
// kScalePopoverMinWidth..kScalePopoverMaxWidth wide): `body` 8 points inside
// left and right and 6 above and below, no fill, given the palette's accent text.
void show_view_popup_panel(const std::function<void(kavri::Color accent_text)>& body);

// Item spacing 4, then the companion plug-in control within `max_width`.
void show_companion_button_group(const CompanionInsert& companion, kavri::UiLanguage language, AppActionList& actions,
                                 float max_width);

}  // namespace app::views
