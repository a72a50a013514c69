// The bar pass with hover switching and its rollback, root headings,
// submenu buttons and context menus.
//
// Index: bar · root heading · submenu button · finishing a button · context menu.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kavri/menu/menu.hpp"
#include "kavri/menu/menu_style.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_popup.hpp"
#include "menu/menu_row.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri::detail {

namespace {

// show_heading stores a heading's rectangle under this id when a bar encloses it, and
// switch_on_hover reads it back in the next pass, before the headings are drawn again.
KitId heading_rect_id(KitId heading) { return heading.with("kavri-menu-heading-rect"); }
// menu_navigation_state builds the same id with its own "popup" literal, so the two suffixes must
// stay equal.
KitId popup_of(KitId heading) { return heading.with("popup"); }

// False for an id that is absent from the list as well as for one listed as disabled.
bool has_enabled(const std::vector<MenuEntry>& entries, KitId id) {
    return std::any_of(entries.begin(), entries.end(), [&](const MenuEntry& e) { return e.id == id && e.enabled; });
}

// Whether the pass holds nothing but pointer motion.
bool only_pointer_motion(KitContext& context) {
    // all_of is true for an empty list, so a pass without events also counts as pure motion; a
    // click or key among the events makes it false.
    const auto& events = context.events().events();
    return std::all_of(events.begin(), events.end(), [](const InputEvent& e) {
        return std::holds_alternative<PointerMoved>(e) || std::holds_alternative<PointerLeft>(e);
    });
}

std::optional<Point> pointer_position() {
    const ImVec2 m = ImGui::GetIO().MousePos;
    // ImGui marks a missing mouse with a huge negative position, which must not reach the hit
    // tests as a real point.
    if (!ImGui::IsMousePosValid(&m)) {
        return std::nullopt;
    }
    return Point{m.x, m.y};
}

// The bar's hover switch, before its contents: the pointer moved onto an
// enabled heading of the last pass while another heading's menu is open.
void switch_on_hover(KitContext& context, MenuBarNavigation& bar, std::optional<Point> pointer) {
    // The open menu is a popup and would otherwise block hovering of the bar's window, so the
    // switch depends on this flag.
    if (!pointer || !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup)) {
        return;
    }
    const auto open = std::find_if(bar.headings.begin(), bar.headings.end(),
                                   [](const MenuEntry& e) { return popup_is_open(popup_of(e.id)); });
    for (const MenuEntry& h : bar.headings) {
        const auto rect = read_ui_state<Rect>(context, heading_rect_id(h.id));
        if (!h.enabled || !rect || !rect->contains(*pointer)) {
            continue;
        }
        // Nothing happens when no menu is open, or when the heading under the pointer owns the
        // open one: hovering alone does not open a first menu.
        if (open != bar.headings.end() && open->id != h.id) {
            // What roll_back_switch needs is saved before open_popup runs: the old heading, its
            // open submenu and the focus. open_next is cleared so that an earlier arrow-key
            // request does not open a second menu.
            bar.switched_from = open->id;
            bar.switched_from_submenu = read_menu_state(context, popup_of(open->id)).open_submenu;
            bar.focus_target = context.focus().focused().value_or(KitId{});
            bar.open_next = KitId{};
            open_popup(context, popup_of(h.id));
            context.focus().request(h.id);
            // 1 marks a switch that end_menu_bar still has to confirm; 2 means there is nothing to
            // confirm.
            bar.switch_state = 1;
            bar.hover_target = h.id;
        }
        return;
    }
}

// Undoes a hover switch onto a heading that was not drawn enabled: reopens
// the old menu with its submenus and asks for another pass.
void roll_back_switch(KitContext& context, MenuBarNavigation& bar) {
    close_popup(context, popup_of(bar.hover_target));
    // begin_menu_bar picks this up in the next pass and restores the saved focus if the old menu
    // is open by then.
    bar.focus_check = bar.switched_from;
    // The old heading may itself have become disabled or vanished in this pass; then its menu
    // stays closed.
    if (has_enabled(bar.headings, bar.switched_from)) {
        const KitId old_menu = popup_of(bar.switched_from);
        open_popup(context, old_menu);
        if (bar.switched_from_submenu != KitId{}) {
            set_open_submenu(context, old_menu, bar.switched_from_submenu);
        }
        raise_open_submenu_chain(context, old_menu);
    }
    context.request_discard("menu hover target became disabled this pass");
}

}  // namespace

void begin_menu_bar(KitContext& context) {
    const ThemePalette palette = resolve_ui_theme(context);
    auto style = std::make_shared<ThemeStyle>(context.region_style());
    apply_menu_bar_style(*style, palette);
    // Copied before the region style changes, because end_menu_bar writes this copy back over
    // ImGui's style.
    auto saved = std::make_shared<const ImGuiStyle>(ImGui::GetStyle());
    context.push_scope(ThemeScope{style, KitTheme{style, palette}});
    context.set_region_style(style);

    MenuRegion region;
    region.is_bar = true;
    region.id = widget_ids("##kavri-menu-bar").kit;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    region.origin = {origin.x, origin.y};
    region.saved_style = std::move(saved);
    const KitId bar_id = menu_bar_navigation_id(region.id);
    push_menu_region(context, region);

    MenuBarNavigation bar = read_ui_state<MenuBarNavigation>(context, bar_id).value_or(MenuBarNavigation{});
    const std::uint64_t pass = context.pass();
    // The stored headings count as current only if the bar was drawn in the pass just before. With
    // last_pass 10, pass 11 keeps them (11 < 11 is false), while pass 12 drops them (11 < 12), so
    // old rectangles cannot cause a hover switch.
    if (bar.last_pass == 0 || bar.last_pass + 1 < pass) {
        bar.headings.clear();
        bar.focus_check = KitId{};
    } else {
        // exchange clears the check, so the focus is restored at most once per rollback.
        const KitId check = std::exchange(bar.focus_check, KitId{});
        if (check != KitId{} && popup_is_open(popup_of(check)) && bar.focus_target != KitId{}) {
            context.focus().request(bar.focus_target);
        }
    }

    const std::optional<Point> pointer = pointer_position();
    // A pointer that has just appeared counts as moved. A resting pointer does not, so it cannot
    // take over from a menu opened with the keys.
    const bool moved =
        pointer && (!bar.last_pointer || bar.last_pointer->x != pointer->x || bar.last_pointer->y != pointer->y);
    bar.last_pointer = pointer;
    bar.switch_state = 2;
    bar.hover_target = KitId{};
    if (moved && region_enabled() && only_pointer_motion(context)) {
        switch_on_hover(context, bar, pointer);
    }
    // menu_navigation_state steps through this copy while the live list is being refilled and is
    // still incomplete.
    write_ui_state(context, bar_id.with("complete"), bar.headings);

    const std::optional<KitId> focused = context.focus().focused();
    if (focused &&
        std::any_of(bar.headings.begin(), bar.headings.end(), [&](const MenuEntry& e) { return e.id == *focused; })) {
        // Right is consumed only when Left was not, and left then doubles as the direction of the
        // step.
        const bool left = consume_menu_key(context, Key::Left);
        if (left || consume_menu_key(context, Key::Right)) {
            // Steps through the last pass's headings, which is why the list is cleared only after
            // this block.
            if (const auto next = step_menu_bar_index(bar.headings, *focused, MenuStep::Next, left)) {
                // An open menu moves along with the focus: the neighbour's show_heading finds its
                // id in open_next and opens. With the menu closed, only the focus moves.
                if (popup_is_open(popup_of(*focused))) {
                    close_popup(context, popup_of(*focused));
                    bar.open_next = *next;
                }
                focus_menu_row(context, *next);
            }
        }
    }

    bar.headings.clear();
    bar.last_pass = pass;
    // Written before the headings are drawn, because show_heading updates the stored record and
    // not this local one.
    write_ui_state(context, bar_id, std::move(bar));
}

// Settles a hover switch, reserves the bar's space, then pops the region and the scope and
// restores the style. If the innermost region is not a bar, it returns without popping anything.
void end_menu_bar(KitContext& context) {
    const std::optional<MenuRegion> region = innermost_region(context);
    if (!region || !region->is_bar) {
        return;
    }
    const KitId bar_id = menu_bar_navigation_id(region->id);
    // Read again, since the headings have added themselves and may have cleared open_next since
    // begin_menu_bar.
    MenuBarNavigation bar = read_ui_state<MenuBarNavigation>(context, bar_id).value_or(MenuBarNavigation{});
    // The switch was based on the last pass's headings; only now is it known whether the target
    // was drawn enabled this time. On a rollback the "complete" copy keeps the previous list.
    if (bar.switch_state == 1 && !has_enabled(bar.headings, bar.hover_target)) {
        roll_back_switch(context, bar);
    } else {
        write_ui_state(context, bar_id.with("complete"), bar.headings);
        bar.switch_state = 2;
    }
    write_ui_state(context, bar_id, std::move(bar));

    // The bar takes the region's full width and the heading height.
    const float width = std::max(ImGui::GetContentRegionAvail().x, region->next_x);
    // show_heading places a bar's headings by next_x and does not call ItemSize for them, so this
    // Dummy is what reserves their space in the layout.
    ImGui::SetCursorScreenPos({region->origin.x, region->origin.y});
    ImGui::Dummy({width, kMenuBarHeight});
    pop_menu_region(context);
    context.pop_scope();
    // region is a copy, so saved_style is still valid after the pop.
    if (region->saved_style) {
        ImGui::GetStyle() = *region->saved_style;
    }
}

// Handles a menu button in two halves: the constructor interacts, paints and begins the popup, the
// caller adds the rows, and finish() ends it. An enclosing menu makes it a submenu button;
// otherwise it is a heading, in a bar or alone.
MenuButtonPass::MenuButtonPass(KitContext& context, std::string_view label)
    : context_(context), palette_(resolve_ui_theme(context)) {
    const std::optional<MenuRegion> enclosing = innermost_menu(context);
    inside_menu_ = enclosing.has_value();
    scope_.anchor = widget_ids(label).kit;
    if (inside_menu_) {
        // note_menu_row_hover recognises a row's own submenu by the same "submenu" suffix.
        scope_.menu = scope_.anchor.with("submenu");
        scope_.parent = enclosing->scope.menu;
        // Inherited from the parent's record, so that Right can still move to the next heading
        // from a nested menu.
        scope_.bar = read_menu_navigation(context, enclosing->scope.menu).bar;
        // Taken before the button is handled: a key click uses it to tell opening from closing,
        // and finish() needs the state from before the click.
        was_open_ = read_menu_state(context, scope_.parent).open_submenu == scope_.menu;
        show_submenu_button(label);
    } else {
        scope_.menu = popup_of(scope_.anchor);
        const std::optional<MenuRegion> region = innermost_region(context);
        scope_.bar = region && region->is_bar ? region->id : KitId{};
        was_open_ = popup_is_open(scope_.menu);
        show_heading(label);
    }
}

void MenuButtonPass::show_heading(std::string_view label) {
    KitContext& kit = context_;
    const Painter painter = Painter::for_current_window();
    const ImGuiStyle& style = ImGui::GetStyle();
    const LaidOutText text = layout_plain_text(painter, display_label(label), {FontFamily::Proportional, 13.0f});
    const float width = std::round(text.width + 2.0f * style.FramePadding.x);

    // Placed along the bar, or at the cursor outside one.
    Point at;
    const std::optional<MenuRegion> region = innermost_region(kit);
    if (scope_.bar != KitId{} && region) {
        at = {region->origin.x + region->next_x, region->origin.y};
        // With headings 40 and 50 wide and a spacing of 4, the second starts at 44 and next_x ends
        // at 98.
        const float step = width + style.ItemSpacing.x;
        update_innermost_region(kit, [&](MenuRegion& r) { r.next_x += step; });
    } else {
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        at = {cursor.x, cursor.y};
        ImGui::ItemSize(ImVec2(width, kMenuBarHeight));
    }
    const Rect rect{at.x, at.y, at.x + width, at.y + kMenuBarHeight};
    const Interaction it = interact_at(kit, widget_ids(label), rect, ButtonSense::ClickAndFocus, true);
    response_ = it.response;
    const KitResponse& r = response_;
    kit.report_access_node({r.id, AccessRole::Menu, std::string(display_label(label)), "", was_open_, r.enabled, rect});

    bool request_open = false;
    MenuStep mode = MenuStep::First;
    // A heading that becomes disabled while its menu is open takes the menu down with it.
    if (!r.enabled && popup_is_open(scope_.menu)) {
        close_popup(kit, scope_.menu);
    }
    if (scope_.bar != KitId{}) {
        write_ui_state(kit, heading_rect_id(r.id), rect);
        update_ui_state<MenuBarNavigation>(kit, menu_bar_navigation_id(scope_.bar), MenuBarNavigation{},
                                           [&](MenuBarNavigation& bar) {
                                               bar.headings.push_back({r.id, r.enabled});
                                               // The request is cleared even when the heading is
                                               // disabled, so it cannot open the menu in some later
                                               // pass.
                                               if (bar.open_next == r.id) {
                                                   bar.open_next = KitId{};
                                                   request_open = r.enabled;
                                               }
                                           });
    }
    if (r.clicked) {
        activated_by_key_ = r.simulated_click;
        if (was_open_) {
            close_popup(kit, scope_.menu);
        } else {
            open_popup(kit, scope_.menu);
            // A click made by key also asks for the first row to be focused; a pointer click
            // leaves the rows unfocused.
            if (r.simulated_click) {
                set_menu_pending_focus(kit, scope_.menu, MenuStep::First);
            }
        }
    }
    // Runs after the open_next handling, so a key pressed on the heading decides which row gets
    // the focus: Up the last, Down the first.
    if (const auto key_mode = menu_button_open_key(kit, r, false)) {
        request_open = true;
        mode = *key_mode;
    }
    if (request_open) {
        // Must come before begin_menu_popup below, so that the opening menu finds the focus
        // request in its record.
        set_menu_pending_focus(kit, scope_.menu, mode);
        open_menu_by_key(kit, r, false, scope_.menu);
    }

    if (it.visible) {
        const bool open = popup_is_open(scope_.menu);
        const CornerRadius radius = CornerRadius::same(static_cast<std::uint8_t>(style.FrameRounding));
        if (open && r.enabled) {
            painter.fill_rect(rect, radius, style_color(style, ImGuiCol_Header));
            painter.stroke_rect(rect, radius, {1.0f, palette_.accent_text}, StrokeSide::Inside);
        } else if (r.hovered && r.enabled) {
            painter.fill_rect(rect, radius, style_color(style, ImGuiCol_ButtonHovered));
        }
        const Color ink = r.enabled ? palette_.text : faded(palette_.weak_text);
        paint_text_galley(painter, rect.left + style.FramePadding.x, (rect.top + rect.bottom - text.height) / 2.0f,
                          text, ink);
    }

    // The bar's new hover target is measured in its popup's first, invisible pass.
    began_ = begin_menu_popup(kit, scope_, palette_, {rect, std::nullopt, std::nullopt});
    if (began_ && scope_.bar != KitId{} && popup_sizing_pass()) {
        const auto bar = read_ui_state<MenuBarNavigation>(kit, menu_bar_navigation_id(scope_.bar));
        if (bar && bar->switch_state == 1 && bar->hover_target == r.id) {
            // Discarding the measuring pass avoids showing a frame in which the old menu is gone
            // and the new one is not yet visible.
            kit.request_discard("measure the newly hovered menu");
        }
    }
}

void MenuButtonPass::show_submenu_button(std::string_view label) {
    KitContext& kit = context_;
    const Painter painter = Painter::for_current_window();
    const LaidOutText text = layout_plain_text(painter, display_label(label), {FontFamily::Proportional, 13.0f});
    // Passed in place of a shortcut width: a label 150 wide gives 150 + 8 + 64 = 222, one 100 wide
    // gives 172, raised to 200.
    constexpr float kMarkerWidth = 8.0f;
    const MenuRowInteraction row =
        interact_menu_row(kit, label, menu_row_desired_width(text.width, kMarkerWidth), ButtonSense::ClickAndFocus);
    response_ = row.response;
    const KitResponse& r = response_;
    if (r.hovered) {
        update_innermost_region(kit, [](MenuRegion& m) { m.over_submenu_button = true; });
    }

    const MenuNavigation own = read_menu_navigation(kit, scope_.menu);
    // After a key has closed the submenu, a pointer still resting on the button must not reopen it
    // at once; moving the pointer lifts this.
    const bool resting_after_key_close = own.closed_by_key && !pointer_moved(kit);
    // Hovering opens only when no submenu is recorded. interact_menu_row has already run by now,
    // and its hover handling may have closed a sibling's submenu, which it keeps while the pointer
    // heads for it.
    if (r.hovered && r.enabled && !resting_after_key_close &&
        read_menu_state(kit, scope_.parent).open_submenu == KitId{}) {
        set_open_submenu(kit, scope_.parent, scope_.menu);
    }
    if (r.clicked) {
        activated_by_key_ = r.simulated_click;
        // Only a key click toggles. A pointer click leaves the submenu open, since hovering the
        // button opens it anyway.
        if (r.simulated_click && was_open_) {
            close_submenu(kit, scope_.parent, scope_.menu);
        } else {
            set_open_submenu(kit, scope_.parent, scope_.menu);
            if (r.simulated_click) {
                set_menu_pending_focus(kit, scope_.menu, MenuStep::First);
            }
        }
    }
    if (const auto key_mode = menu_button_open_key(kit, r, true)) {
        set_menu_pending_focus(kit, scope_.menu, *key_mode);
        open_menu_by_key(kit, r, true, scope_.menu);
    }

    // Read after hover, click and keys have been handled, so the painting and the popup below see
    // this pass's result.
    const bool open = read_menu_state(kit, scope_.parent).open_submenu == scope_.menu;
    kit.report_access_node({r.id, AccessRole::Menu, std::string(display_label(label)), "", open, r.enabled, r.rect});
    if (row.visible) {
        paint_menu_row_hover(kit, palette_, r, false, open);
        const Color ink = r.enabled ? palette_.text : scale_opacity(palette_.weak_text, 0.5f);
        const float cy = (r.rect.top + r.rect.bottom) / 2.0f;
        paint_text_galley(painter, r.rect.left + 30.0f, cy - text.height / 2.0f, text, ink);
        // The submenu marker: a small right-pointing triangle at the row's right.
        const float right = r.rect.right - 9.0f;
        const MeshVertex marker[] = {
            {{right - 5.0f, cy - 4.5f}, ink}, {{right, cy}, ink}, {{right - 5.0f, cy + 4.5f}, ink}};
        const std::uint32_t indices[] = {0, 1, 2};
        painter.mesh(marker, indices);
    }

    // ImGui's popup follows the kit's record of the open submenu.
    const ImGuiContext& g = *GImGui;
    // BeginPopupStack holds the popups being drawn now, so its size is the index the next nested
    // popup has in OpenPopupStack. Directly inside one root menu the size is 1 and the submenu
    // sits at entry 1.
    const int level = g.BeginPopupStack.Size;
    const bool imgui_open = level < g.OpenPopupStack.Size && g.OpenPopupStack[level].PopupId == scope_.menu.imgui_id();
    if (open && !imgui_open) {
        ImGui::OpenPopupEx(scope_.menu.imgui_id(), ImGuiPopupFlags_None);
    } else if (!open && imgui_open) {
        // false keeps ImGui from handing the focus to the window under the popup.
        ImGui::ClosePopupToLevel(level, false);
    }
    if (!open) {
        return;
    }
    // At this point the current window is still the parent menu; after a successful begin it is
    // the submenu.
    began_ = begin_menu_popup(kit, scope_, palette_, {r.rect, current_window_rect(), std::nullopt});
    if (began_) {
        // note_menu_row_hover tests the pointer's path against this rectangle before it closes the
        // submenu.
        set_submenu_rect(kit, scope_.parent, current_window_rect());
        // A press on the button raises the parent popup; the submenu stays above it.
        if (r.held || r.clicked) {
            ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        }
    }
}

MenuButtonResult MenuButtonPass::finish() {
    if (began_) {
        end_menu_popup(context_);
    }
    // keep_keyboard_submenu_open records the submenu on the innermost menu, so it has to wait
    // until end_menu_popup has run.
    if (inside_menu_) {
        if (began_) {
            keep_keyboard_submenu_open(context_, scope_.menu, activated_by_key_, was_open_);
        }
    } else if (!popup_is_open(scope_.menu)) {
        paint_menu_focus_ring(context_, response_, palette_, was_open_);
    }
    return {response_, began_};
}

// Opens the menu when the right button is released over the target. Call end_context_menu only
// after a true result, as finish() does with began_. The parent and bar ids stay empty, so Left
// and Right do not lead from its root menu to any heading.
bool begin_context_menu(KitContext& context, const KitResponse& target, MenuScope& scope) {
    scope = MenuScope{target.id, popup_of(target.id), KitId{}, KitId{}};
    const KitId at_id = scope.menu.with("kavri-context-at");
    if (target.hovered && target.pointer && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        open_popup(context, scope.menu);
        write_ui_state(context, at_id, *target.pointer);
    }
    // The stored point keeps the menu where it was opened while the pointer moves on. Without one,
    // the target's lower left corner is used.
    const Point at = read_ui_state<Point>(context, at_id).value_or(Point{target.rect.left, target.rect.bottom});
    return begin_menu_popup(context, scope, resolve_ui_theme(context), {target.rect, std::nullopt, at});
}

void end_context_menu(KitContext& context) { end_menu_popup(context); }

}  // namespace kavri::detail
