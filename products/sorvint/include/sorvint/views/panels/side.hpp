#pragma once
// The layout bodies of the editor's shell: the side panel with its Voices
// and Modules tabs, the rack region, the right studio rail, the Add FX
// list and an effect screen's narrow or wide layout. Each decides sizes,
// ids, order and spacing; the content comes from the views that own it.
//
// [editor-thread, inside a pass]

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "kavri/color.hpp"
#include "kavri/components/segmented_control.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/shapes.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/views/rack/card_callbacks.hpp"
#include "sorvint/views/rail/studio_rail.hpp"

namespace sorvint {

// A side panel or rail lays out at least this much a side, points.
inline constexpr float kRegionMinSide = 80.0f;

// The two tabs in `catalog`'s language: "Voices" with icon 73 and "Modules" with icon 100.
std::array<kavri::Segment, 2> side_panel_tab_segments(const kavri::TextCatalog& catalog);

// The region at the available size (at least 80 × 80): the tabs "side-panel-tab"
// across it, "Voices" / "音色" (icon 73) and "Modules" / "模块" (icon 100),
// 8 points, then `modules_rail` while the view shows modules, else
// `voices_rail`. A change of tab stores it in the view. Returns the region.
kavri::Rect show_side_panel_tabs(kavri::KitContext& kit, EditorViewState& view,
                                 const std::function<void()>& modules_rail, const std::function<void()>& voices_rail);

// The rack region's size limit: (max(width − 24, 0), max(height − 20, 0)).
kavri::Point rack_region_limit(float width, float height);

// What the rack region shows: an alert while the audio status carries a
// message that is not empty, then the rack page every time.
struct RackRegionContent {
    std::function<void(const std::string& message)> audio_alert;
    std::function<void()> rack_page;
};
// Within rack_region_limit of the region's size. Returns the limited region.
kavri::Rect show_rack_region(float width, float height, const std::optional<std::string>& alert_message,
                             const RackRegionContent& content);

// The scroll area "right-studio-rail" at the available size (at least
// 80 × 80), without a scroll bar, running show_studio_rail_content at its
// width. Returns the area.
kavri::Rect show_right_studio_rail(kavri::KitContext& kit, const rack::RackState& rack, bool signal_moving,
                                   EditorViewState& view, EditorActionList& actions, const RailSection& master_level);

// The Add FX list's width in a popover whose content is `content_width` wide, points.
float add_fx_list_width(float content_width);
// The scroll area "sorvint-add-fx-scroll", add_fx_list_width wide, as high
// as its content up to 340 points, items 2 points apart. Returns the area.
inline constexpr float kAddFxListMaxHeight = 340.0f;
kavri::Rect show_add_fx_list(float content_width, const std::function<void()>& list);

// Whether an effect screen shows beside its controls: from the screen's width + 250 points on.
bool effect_screen_is_wide(float available_width, float screen_width);

// An effect screen's parts, each drawing at the cursor.
struct EffectScreenParts {
    std::function<void()> title_row;
    std::function<void()> wide;      // screen beside its controls
    ScreenPanel screen;              // the screen panel with its content
    std::function<void()> controls;  // the row of controls
};
// The title row, 7 points, then the wide layout when it fits, else the
// screen at most 60 points high (in the effect screens' grid, its override
// colour as the panel's second colour), 6 points, and the controls.
void show_effect_screen_layout(const EffectScreenDef& def, std::optional<kavri::Color> override_color,
                               const EffectScreenParts& parts);

}  // namespace sorvint
