/*
 * Decides which row or heading the keys focus next and how a key opens or closes a menu. The state
 * is stored in the context under ids derived from the menu's or the bar's id, so it outlasts the
 * pass that wrote it. Rows add themselves to the record of the innermost menu as they are drawn,
 * and the arrow keys then step through that list. A move between headings is only noted in
 * open_next; the heading named there opens its menu when it is next drawn.
 */
#include "kavri/menu/menu_navigation.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "menu/menu_popup.hpp"

namespace kavri {

namespace {

KitId root_heading_id(KitId navigation_id) { return navigation_id.with("root-heading"); }

// The record of the innermost menu when it is of this pass, changed by `step`.
template <class Step>
void update_current_menu(KitContext& context, Step&& step) {
    const auto region = detail::innermost_menu(context);
    if (!region) {
        return;
    }
    const std::uint64_t pass = context.pass();
    context.memory().update<MenuNavigation>(menu_navigation_id(region->scope.menu), MenuNavigation{},
                                            [&](MenuNavigation& nav) {
                                                // A record from an older pass means the menu's body
                                                // has not begun in this one, so its rows and width
                                                // are left as they are.
                                                if (nav.pass == pass) {
                                                    step(nav);
                                                }
                                            });
}

}  // namespace

KitId menu_navigation_id(KitId menu) { return menu.with("kavri-menu-navigation"); }
KitId menu_bar_navigation_id(KitId bar) { return bar.with("kavri-menu-bar-navigation"); }

// The bar, the headings and the menu bodies take their keys through here, so the Ctrl condition is
// the same for them.
bool consume_menu_key(KitContext& context, Key key) {
    return context.events().consume_key_without(key, Modifiers::Ctrl);
}

// Serves the rows of a menu as well as the headings of a bar. Disabled entries are left out first,
// so a step passes over them; nullopt means that no entry is enabled.
std::optional<KitId> step_menu_bar_index(std::span<const MenuEntry> entries, KitId current, MenuStep mode,
                                         bool backwards) {
    std::vector<KitId> ids;
    for (const MenuEntry& e : entries) {
        if (e.enabled) {
            ids.push_back(e.id);
        }
    }
    if (ids.empty()) {
        return std::nullopt;
    }
    switch (mode) {
        case MenuStep::First:
            return ids.front();
        case MenuStep::Last:
            return ids.back();
        case MenuStep::Next:
            break;
    }
    const auto it = current == KitId{} ? ids.end() : std::find(ids.begin(), ids.end(), current);
    // An empty, disabled or vanished current entry has no place in the list, so a forward step
    // enters at the front and a backward one at the back.
    if (it == ids.end()) {
        return backwards ? ids.back() : ids.front();
    }
    const auto i = static_cast<std::size_t>(it - ids.begin());
    const std::size_t n = ids.size();
    // Adding n before subtracting keeps the unsigned index from wrapping below 0: of 3 entries,
    // backwards from 0 gives (0 + 3 - 1) % 3 = 2, and forwards from 2 gives 0.
    return ids[backwards ? (i + n - 1) % n : (i + 1) % n];
}

void focus_menu_row(KitContext& context, KitId id) {
    context.focus().request(id);
    context.request_repaint();
}

MenuNavigation read_menu_navigation(const KitContext& context, KitId menu) {
    return read_ui_state<MenuNavigation>(context, menu_navigation_id(menu)).value_or(MenuNavigation{});
}

// Adds the row, or refreshes its enabled state if its id is already listed. The order in which
// rows first arrive is the order the arrow keys follow.
void with_menu_navigation(KitContext& context, const KitResponse& row) {
    update_current_menu(context, [&](MenuNavigation& nav) {
        const auto it =
            std::find_if(nav.rows.begin(), nav.rows.end(), [&](const MenuEntry& e) { return e.id == row.id; });
        if (it != nav.rows.end()) {
            it->enabled = row.enabled;
        } else {
            nav.rows.push_back({row.id, row.enabled});
        }
    });
}

void record_menu_row_position(KitContext& context, float width) {
    if (!std::isfinite(width)) {
        return;
    }
    update_current_menu(context, [&](MenuNavigation& nav) {
        // NaN stands for no row measured yet and needs its own test, because std::max(NaN, width)
        // would return NaN.
        nav.measured_width = std::isnan(nav.measured_width) ? width : std::max(nav.measured_width, width);
    });
}

float menu_row_width(const KitContext& context, KitId menu) {
    const auto nav = read_ui_state<MenuNavigation>(context, menu_navigation_id(menu));
    // Written as a negated > so that a NaN width also gives the minimum.
    if (!nav || !(nav->applied_width > kMenuMinWidth)) {
        return kMenuMinWidth;
    }
    return nav->applied_width;
}

std::optional<MenuStep> menu_button_open_key(KitContext& context, const KitResponse& button, bool inside_menu) {
    if (!button.enabled || !context.focus().has(button.id)) {
        return std::nullopt;
    }
    // Inside a menu, Up and Down move between the rows, so only Right opens a submenu.
    if (inside_menu) {
        return consume_menu_key(context, Key::Right) ? std::optional(MenuStep::First) : std::nullopt;
    }
    if (consume_menu_key(context, Key::Up)) {
        return MenuStep::Last;
    }
    return consume_menu_key(context, Key::Down) ? std::optional(MenuStep::First) : std::nullopt;
}

// The focus goes to the button first; the request left by set_menu_pending_focus moves it to a row
// once the menu is shown. For a submenu, the parent has to be the innermost menu at the time of
// the call.
void open_menu_by_key(KitContext& context, const KitResponse& button, bool inside_menu, KitId menu) {
    focus_menu_row(context, button.id);
    if (inside_menu) {
        if (const auto region = detail::innermost_menu(context)) {
            detail::set_open_submenu(context, region->scope.menu, menu);
        }
    } else {
        detail::open_popup(context, menu);
    }
}

void set_menu_pending_focus(KitContext& context, KitId menu, MenuStep mode) {
    update_ui_state<MenuNavigation>(context, menu_navigation_id(menu), MenuNavigation{}, [&](MenuNavigation& nav) {
        nav.keyboard_active = true;
        nav.pending_focus = static_cast<std::uint8_t>(mode);
    });
}

void close_menu_by_key(KitContext& context, const MenuScope& scope) {
    // Read before the update below clears the flag.
    const bool by_keys = read_menu_navigation(context, scope.menu).keyboard_active;
    if (scope.parent != KitId{}) {
        detail::close_submenu(context, scope.parent, scope.menu);
    } else {
        detail::close_popup(context, scope.menu);
    }
    update_ui_state<MenuNavigation>(context, menu_navigation_id(scope.menu), MenuNavigation{}, [](MenuNavigation& nav) {
        nav.keyboard_active = false;
        // Keeps show_submenu_button from reopening the submenu under a resting pointer, and
        // keep_keyboard_submenu_open from restoring it.
        nav.closed_by_key = true;
    });
    // A menu the keys were working in hands the focus back to its heading; one
    // the pointer opened leaves nothing focused, so no focus ring stays.
    if (by_keys) {
        focus_menu_row(context, scope.anchor);
    } else if (const std::optional<KitId> focused = context.focus().focused()) {
        context.focus().surrender(*focused);
        context.request_repaint();
    }
}

void keep_keyboard_submenu_open(KitContext& context, KitId submenu, bool activated_by_key, bool was_open) {
    const auto nav = read_ui_state<MenuNavigation>(context, menu_navigation_id(submenu));
    // A submenu closed by key stays closed, whether closed_by_key was set or a key click landed on
    // the button while it was open.
    if (!nav || !nav->keyboard_active || nav->closed_by_key || (activated_by_key && was_open)) {
        return;
    }
    if (const auto region = detail::innermost_menu(context)) {
        detail::set_open_submenu(context, region->scope.menu, submenu);
    }
}

KitId load_menu_root_heading(const KitContext& context, KitId menu) {
    return read_ui_state<KitId>(context, root_heading_id(menu_navigation_id(menu))).value_or(KitId{});
}

// Takes the navigation id, unlike load_menu_root_heading, which takes the menu's id and derives
// the navigation id itself.
void store_menu_root_heading(KitContext& context, KitId navigation_id, KitId heading) {
    write_ui_state<KitId>(context, root_heading_id(navigation_id), heading);
}

// Moves from the current menu to that of the neighbouring heading, wrapping at the ends of the
// bar. A menu outside a bar is left alone.
void menu_navigation_state(KitContext& context, const MenuScope& scope, bool backwards) {
    if (scope.bar == KitId{}) {
        return;
    }
    const KitId bar_id = menu_bar_navigation_id(scope.bar);
    const MenuBarNavigation bar = read_ui_state<MenuBarNavigation>(context, bar_id).value_or(MenuBarNavigation{});
    // While the second of three headings has its menu drawn, bar.headings holds only two entries,
    // and a step to the right would wrap to the first. The complete list leads to the third.
    const auto complete = read_ui_state<std::vector<MenuEntry>>(context, bar_id.with("complete"));
    KitId current = scope.anchor;
    if (scope.parent != KitId{}) {
        if (const KitId root = load_menu_root_heading(context, scope.parent); root != KitId{}) {
            current = root;
        }
    }
    const auto neighbour = step_menu_bar_index(complete ? *complete : bar.headings, current, MenuStep::Next, backwards);
    if (!neighbour) {
        return;
    }
    // From a submenu, current is the root heading, so the popup closed here is the root menu's.
    detail::close_popup(context, current.with("popup"));
    // A heading further along the bar can pick this up in the same pass; one already drawn does so
    // in the next.
    update_ui_state<MenuBarNavigation>(context, bar_id, MenuBarNavigation{},
                                       [&](MenuBarNavigation& b) { b.open_next = *neighbour; });
    focus_menu_row(context, *neighbour);
}

void raise_open_submenu_chain(KitContext& context, KitId menu) {
    std::vector<KitId> seen;
    // seen ends the walk if the records form a loop. Raising from the given menu downwards leaves
    // the deepest submenu in front.
    for (KitId m = menu; m != KitId{} && std::find(seen.begin(), seen.end(), m) == seen.end();) {
        seen.push_back(m);
        const KitId next = detail::read_menu_state(context, m).open_submenu;
        if (next != KitId{}) {
            detail::set_open_submenu(context, m, next);
        }
        if (ImGuiWindow* w = detail::popup_window(m)) {
            ImGui::BringWindowToDisplayFront(w);
        }
        m = next;
    }
}

}  // namespace kavri
