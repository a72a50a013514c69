#pragma once
// The kit's menus: a bar of root headings, one popup menu per heading,
// submenus opened from buttons inside a popup, and context menus. Popups are
// ImGui popup windows with ids derived from kit ids; which submenu is open in
// a menu is kept in UI memory. Keys are taken from the kit's event list.
//
// Rule: each show_* runs its `contents` at most once, inside the region it
// opened, and closes that region before it returns.
//
// [UI thread]

#include <string_view>
#include <utility>

#include "kavri/kit_context.hpp"
#include "kavri/menu/menu_item.hpp"
#include "kavri/menu/menu_navigation.hpp"
#include "kavri/response.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

struct MenuButtonResult {
    KitResponse response;  // the heading or submenu button
    bool shown = false;    // its popup was drawn this pass
};

namespace detail {

void begin_menu_bar(KitContext& context);
void end_menu_bar(KitContext& context);

// One heading or submenu button: draws it and, when its menu is open, begins
// the popup (scope() then names it).
class MenuButtonPass {
public:
    MenuButtonPass(KitContext& context, std::string_view label);
    bool popup_began() const { return began_; }
    const MenuScope& scope() const { return scope_; }
    // Ends the popup when it began, then the button's after-popup steps.
    MenuButtonResult finish();

private:
    void show_heading(std::string_view label);
    void show_submenu_button(std::string_view label);

    KitContext& context_;
    ThemePalette palette_;
    MenuScope scope_;
    KitResponse response_;
    bool inside_menu_ = false;
    bool was_open_ = false;
    bool activated_by_key_ = false;
    bool began_ = false;
};

// The pointer-opened context menu of `target`.
bool begin_context_menu(KitContext& context, const KitResponse& target, MenuScope& scope);
void end_context_menu(KitContext& context);

// show_menu_body's steps before and after the items.
struct MenuBodyStart {
    std::uint8_t pending_focus = 2;
    float width_before = 0.0f;
};
MenuBodyStart begin_menu_body(KitContext& context, const MenuScope& scope);
void end_menu_body(KitContext& context, const MenuScope& scope, const MenuBodyStart& start);

// Makes the current popup's contents at least `width` wide.
void reserve_menu_width(float width);

}  // namespace detail

// The menu body of an open menu: draws the items, aligns their widths and handles the keys.
template <class Items>
void show_menu_body(KitContext& context, const MenuScope& scope, Items&& items) {
    const detail::MenuBodyStart start = detail::begin_menu_body(context, scope);
    std::forward<Items>(items)();
    detail::end_menu_body(context, scope, start);
}

// The body of every popup menu: the aligned width, then show_menu_body.
template <class Items>
void run_menu_popup_body(KitContext& context, const MenuScope& scope, Items&& items) {
    detail::reserve_menu_width(menu_row_width(context, scope.menu));
    show_menu_body(context, scope, std::forward<Items>(items));
}

// A horizontal bar of headings as wide as the region; `contents` draws the headings.
template <class Contents>
void show_menu_bar(Contents&& contents) {
    KitContext* context = current_kit_context();
    if (context == nullptr) {
        return;
    }
    detail::begin_menu_bar(*context);
    std::forward<Contents>(contents)();
    detail::end_menu_bar(*context);
}

// A root heading (outside a menu) or a submenu button (inside one); its
// popup runs `items` while open. Anything after "##" in `label` is part of the id only.
template <class Items>
MenuButtonResult show_menu_button(std::string_view label, Items&& items) {
    KitContext* context = current_kit_context();
    if (context == nullptr) {
        return {};
    }
    detail::MenuButtonPass button(*context, label);
    if (button.popup_began()) {
        run_menu_popup_body(*context, button.scope(), std::forward<Items>(items));
    }
    return button.finish();
}

// A menu that a secondary click on `target` opens at the pointer; true when
// it was drawn this pass.
template <class Items>
bool show_context_menu(const KitResponse& target, Items&& items) {
    KitContext* context = current_kit_context();
    if (context == nullptr) {
        return false;
    }
    MenuScope scope;
    if (!detail::begin_context_menu(*context, target, scope)) {
        return false;
    }
    run_menu_popup_body(*context, scope, std::forward<Items>(items));
    detail::end_context_menu(*context);
    return true;
}

}  // namespace kavri
