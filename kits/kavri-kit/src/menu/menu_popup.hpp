#pragma once
// The popup mechanism under the kit's menus, on ImGui popup windows: the
// per-menu record of the open submenu, opening and closing popups by kit id,
// placement inside the screen, the popup's frame, and the stack of bar and
// menu regions the menu code is drawing in (kept in UI memory, so it is per
// context).
//
// [UI thread]

#include <imgui.h>

#include <functional>
#include <memory>
#include <optional>

#include "kavri/kit_context.hpp"
#include "kavri/menu/menu_navigation.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

struct ImGuiWindow;

namespace kavri::detail {

// What the toolkit keeps per open menu.
struct MenuPopupState {
    KitId open_submenu;  // 0: none
    Rect submenu_rect;   // the open submenu's window as last drawn
};

MenuPopupState read_menu_state(const KitContext& context, KitId menu);
void set_open_submenu(KitContext& context, KitId menu, KitId submenu);
void set_submenu_rect(KitContext& context, KitId menu, const Rect& rect);
// Clears the open submenu of `menu` and of every menu below it.
void clear_menu_chain(KitContext& context, KitId menu);

// The popup's index in ImGui's open-popup stack, or -1.
int popup_level(KitId menu);
// Whether the popup of `menu` is open at any level of ImGui's popup stack.
bool popup_is_open(KitId menu);
// The popup's window from an earlier pass; null when it never began.
ImGuiWindow* popup_window(KitId menu);
// Opens the popup of `menu` at the current level unless it is open there
// already; a newly opened root starts without an open submenu.
void open_popup(KitContext& context, KitId menu);
// Closes the popup of `menu` and every popup above it, and forgets their submenus.
void close_popup(KitContext& context, KitId menu);
// Closes `submenu` when it is the open submenu of `parent` or open in ImGui.
void close_submenu(KitContext& context, KitId parent, KitId submenu);

// One entry of the region stack.
struct MenuRegion {
    bool is_bar = false;
    KitId id;                                       // the bar's id, or the menu's popup id
    MenuScope scope;                                // menus only
    int popup_level = -1;                           // menus only: the popup's index in ImGui's popup stack
    Point origin;                                   // bars only: where the headings start
    float next_x = 0.0f;                            // bars only: left edge of the next heading
    bool close_chain = false;                       // a row was chosen: close the chain after the root menu
    bool over_submenu_button = false;               // the pointer lies on a submenu button of this menu
    std::shared_ptr<const ImGuiStyle> saved_style;  // menus only: the style before the popup theme
};

void push_menu_region(KitContext& context, MenuRegion region);
void pop_menu_region(KitContext& context);
// The innermost region, and the innermost one when it is a menu.
std::optional<MenuRegion> innermost_region(const KitContext& context);
std::optional<MenuRegion> innermost_menu(const KitContext& context);
// Changes the innermost region in place.
void update_innermost_region(KitContext& context, const std::function<void(MenuRegion&)>& step);
// Marks the chain of the innermost menu for closing after its root.
void request_chain_close(KitContext& context);

// Where a popup goes: below `anchor` for a root menu, to the right of the
// parent's window (left when there is no room) for a submenu.
struct PopupPlacement {
    Rect anchor;
    std::optional<Rect> parent_window;  // submenus
    std::optional<Point> at;            // context menus: this point
    bool flip_above = false;            // a root popup without room below goes above the anchor
    std::optional<float> width = {};    // a fixed window width
};

// Begins the popup window of `id` when it is open at the current popup
// level, placed by `placement` and framed in the current style (popup
// rounding, fill and border) over `shadow`; ImGui::EndPopup follows a true result.
bool begin_popup_window(KitId id, const PopupPlacement& placement, const Shadow& shadow);

// Begins the popup window of `scope.menu` in the menu popup style of
// `palette` (with its frame: shadow, fill, outline) when it is open, and
// enters its menu region; the scoped popup theme stays on until
// end_menu_popup, which only follows a true result. It closes the chain when
// a row was chosen or the primary button was released over the popup
// elsewhere than on a submenu button.
bool begin_menu_popup(KitContext& context, const MenuScope& scope, const ThemePalette& palette,
                      const PopupPlacement& placement);
void end_menu_popup(KitContext& context);

// Whether the current popup window is in ImGui's invisible sizing pass.
bool popup_sizing_pass();
// The current window's rectangle.
Rect current_window_rect();
// Whether the pointer moved (or appeared) since the previous pass; the
// first call of a pass decides for the whole pass.
bool pointer_moved(KitContext& context);

}  // namespace kavri::detail
