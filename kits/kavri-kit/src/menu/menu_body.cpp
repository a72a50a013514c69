// The body of an open menu: its navigation record for the pass, the width
// alignment of its rows and the key rules.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kavri/menu/menu.hpp"
#include "menu/menu_popup.hpp"

namespace kavri::detail {

namespace {

// Whether the focus lets the menu handle keys: nothing focused, its anchor,
// its root heading or one of its rows.
bool focus_allows_keys(KitContext& context, const MenuScope& scope, const MenuNavigation& nav, KitId root) {
    const std::optional<KitId> focused = context.focus().focused();
    if (!focused || *focused == scope.anchor || *focused == root) {
        return true;
    }
    // A focused widget that is not a row, such as a text field inside the menu, keeps its keys.
    return std::any_of(nav.rows.begin(), nav.rows.end(), [&](const MenuEntry& e) { return e.id == *focused; });
}

// Puts back a focus request that this pass could not serve. begin_menu_body replaces the record
// without copying the request, so it would otherwise be lost.
void write_back_pending(KitContext& context, KitId menu, std::uint8_t pending) {
    if (pending == kNoPending) {
        return;
    }
    update_ui_state<MenuNavigation>(context, menu_navigation_id(menu), MenuNavigation{},
                                    [&](MenuNavigation& nav) { nav.pending_focus = pending; });
}

}  // namespace

// Widens the window's content extent without adding an item; max keeps it from narrowing what is
// already there.
void reserve_menu_width(float width) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->DC.CursorMaxPos.x = std::max(w->DC.CursorMaxPos.x, w->DC.CursorPos.x + width);
}

// Starts a new record for the pass and hands the old one's focus request and width to
// end_menu_body through MenuBodyStart. It has to run before the rows, because they are added only
// to a record that carries the current pass number.
MenuBodyStart begin_menu_body(KitContext& context, const MenuScope& scope) {
    const KitId nav_id = menu_navigation_id(scope.menu);
    const auto old = read_ui_state<MenuNavigation>(context, nav_id);
    MenuBodyStart start;
    start.pending_focus = old ? old->pending_focus : kNoPending;
    start.width_before = old ? std::max(old->applied_width, kMenuMinWidth) : kMenuMinWidth;

    MenuNavigation fresh;
    fresh.pass = context.pass();
    fresh.bar = scope.bar;
    fresh.applied_width = old ? old->applied_width : 0.0f;
    // Pointer movement ends keyboard mode, which later decides whether closing by key returns the
    // focus to the heading.
    fresh.keyboard_active = old && old->keyboard_active && !pointer_moved(context);
    write_ui_state(context, nav_id, std::move(fresh));

    // A submenu takes over the root its parent has stored; a root menu uses its own anchor.
    KitId root = scope.parent != KitId{} ? load_menu_root_heading(context, scope.parent) : KitId{};
    if (root == KitId{}) {
        root = scope.anchor;
    }
    store_menu_root_heading(context, nav_id, root);
    return start;
}

void end_menu_body(KitContext& context, const MenuScope& scope, const MenuBodyStart& start) {
    const KitId nav_id = menu_navigation_id(scope.menu);
    const bool sizing = popup_sizing_pass();
    MenuNavigation nav = read_ui_state<MenuNavigation>(context, nav_id).value_or(MenuNavigation{});

    // Width alignment: the widest row of this pass becomes every row's width.
    const float widest = std::max(std::isnan(nav.measured_width) ? 0.0f : nav.measured_width, kMenuMinWidth);
    // With 240 used so far and a widest row of 260, applied_width becomes 260; it also shrinks
    // again when wide rows go away. Differences up to 0.5 are ignored, so tiny changes do not keep
    // asking for passes.
    if (std::fabs(widest - start.width_before) > 0.5f) {
        update_ui_state<MenuNavigation>(context, nav_id, MenuNavigation{},
                                        [&](MenuNavigation& n) { n.applied_width = widest; });
        if (sizing) {
            context.request_discard("align menu row widths");
        } else {
            context.request_repaint();
        }
    }

    // No keys are consumed here, and the focus request waits for a pass that really shows the
    // menu.
    if (sizing || ImGui::GetCurrentWindowRead()->SkipItems) {
        write_back_pending(context, scope.menu, start.pending_focus);
        return;
    }
    // Checked before the focus, so Escape closes the menu even while another widget holds the
    // focus.
    if (consume_menu_key(context, Key::Escape)) {
        close_menu_by_key(context, scope);
        return;
    }
    const KitId root = load_menu_root_heading(context, scope.menu);
    if (!focus_allows_keys(context, scope, nav, root)) {
        return;
    }

    MenuStep mode = MenuStep::Next;
    bool backwards = false;
    // A pending request wins over the movement keys, which are then not consumed here.
    if (start.pending_focus != kNoPending) {
        mode = static_cast<MenuStep>(start.pending_focus);
    } else if (consume_menu_key(context, Key::Home)) {
        mode = MenuStep::First;
    } else if (consume_menu_key(context, Key::End)) {
        mode = MenuStep::Last;
    } else if (consume_menu_key(context, Key::Up)) {
        backwards = true;
    } else if (consume_menu_key(context, Key::Down)) {
    } else if (consume_menu_key(context, Key::Left)) {
        // The kit's focus does not move on arrows, so there is no focus move to cancel.
        if (scope.parent != KitId{}) {
            close_menu_by_key(context, scope);
        } else {
            menu_navigation_state(context, scope, true);
        }
        return;
    } else if (consume_menu_key(context, Key::Right)) {
        // A focused submenu button has had its chance to take Right through menu_button_open_key
        // while the rows were drawn.
        menu_navigation_state(context, scope, false);
        return;
    } else {
        return;
    }

    const std::optional<KitId> focused = context.focus().focused();
    // With the focus on the heading and not on a row, the step enters at the first row, or at the
    // last for Up.
    if (const auto target = step_menu_bar_index(nav.rows, focused.value_or(KitId{}), mode, backwards)) {
        focus_menu_row(context, *target);
    } else {
        write_back_pending(context, scope.menu, start.pending_focus);
    }
    update_ui_state<MenuNavigation>(context, nav_id, MenuNavigation{},
                                    [](MenuNavigation& n) { n.keyboard_active = true; });
}

}  // namespace kavri::detail
