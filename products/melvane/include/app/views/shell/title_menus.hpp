#pragma once
// The main window's title bar with the menu bar: the kit's band with the
// window controls around the caller's content, which draws the title row
// and calls the menu bar where the menus go. A click on the application mark
// opens the About sheet; the close control queues the Quit command, which
// meets the unsaved-changes question first.
//
// [UI thread, inside the main window's pass]

#include <functional>

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "kavri/kit_context.hpp"

namespace app::views {

// The title bar's content: draws its row, calls `menu_bar` once where the
// six menus go, and sets `mark_clicked` when the application mark was clicked.
using TitleBarContent = std::function<void(const std::function<void()>& menu_bar, bool& mark_clicked)>;

// The band across the window's top with `content`; afterwards sets
// `about_open` for a mark click and queues RunFileCommand with Quit for a
// click on the close control.
void show_title_menu_driver(kavri::KitContext& context, const ViewContext& view, ViewState& state,
                            AppActionList& actions, const TitleBarContent& content);

// The workspace's title content: the application mark, the product title,
// the project label, then the menu bar.
TitleBarContent workspace_title_content(const ViewContext& view);

}  // namespace app::views
