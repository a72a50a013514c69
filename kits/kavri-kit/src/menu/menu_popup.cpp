/*
 * Runs the kit's menus on ImGui's popup stacks, with two records of its own in UI state: a
 * MenuPopupState per menu, which links it to its open submenu, and one stack of regions for the
 * bars and menus being drawn. A menu is first put on ImGui's open stack by open_popup. In a pass,
 * begin_menu_popup then swaps in the popup theme, begins the window and pushes a region, and
 * end_menu_popup undoes those steps. Closing a whole chain is deferred: a flag is set on the
 * root's region and acted on when that root ends, after the submenus drawn inside it have ended.
 */
#include "menu/menu_popup.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "kavri/menu/menu_style.hpp"
#include "kavri/surface_paint.hpp"

namespace kavri::detail {

namespace {

KitId state_id(KitId menu) { return menu.with("kavri-menu-state"); }
// The key is fixed, unlike state_id, so all bars and menus of a context share one stack.
KitId regions_id() { return KitId::of("kavri-menu-regions"); }

using RegionStack = std::vector<MenuRegion>;

// With AlwaysAutoResize the window follows its content, so its size is known only from an earlier
// pass; begin_popup_window places it by that size.
constexpr ImGuiWindowFlags kPopupFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoFocusOnAppearing;

Rect window_rect(const ImGuiWindow& w) { return {w.Pos.x, w.Pos.y, w.Pos.x + w.Size.x, w.Pos.y + w.Size.y}; }

// The top-left corner of a popup of `size`, kept inside the display.
Point place_popup(const PopupPlacement& placement, ImVec2 size) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    Point at;
    if (placement.at) {
        at = *placement.at;
    } else if (placement.parent_window) {
        // The menu popup style pads its window by the same kMenuMargin, so raising the popup by it
        // puts the first row level with the anchor's top.
        at = {placement.parent_window->right + kSubmenuGap, placement.anchor.top - kMenuMargin};
        if (at.x + size.x > display.x) {
            at.x = placement.parent_window->left - kSubmenuGap - size.x;
        }
    } else {
        at = {placement.anchor.left, placement.anchor.bottom};
        // Flips only when the popup fits above. With a display 600 high, an anchor from 560 to 580
        // and a popup 200 high, 580 + 200 passes 600 and 560 - 200 = 360 is not negative, so y
        // becomes 360.
        if (placement.flip_above && at.y + size.y > display.y && placement.anchor.top - size.y >= 0.0f) {
            at.y = placement.anchor.top - size.y;
        }
    }
    // The max with zero is applied last, so a popup larger than the display keeps its top-left
    // corner visible: width 900 on a display of 800 gives min(x, -100), then 0.
    at.x = std::max(0.0f, std::min(at.x, display.x - size.x));
    at.y = std::max(0.0f, std::min(at.y, display.y - size.y));
    return at;
}

}  // namespace

MenuPopupState read_menu_state(const KitContext& context, KitId menu) {
    return read_ui_state<MenuPopupState>(context, state_id(menu)).value_or(MenuPopupState{});
}

void set_open_submenu(KitContext& context, KitId menu, KitId submenu) {
    update_ui_state<MenuPopupState>(context, state_id(menu), {}, [&](MenuPopupState& s) {
        // The stored rectangle belongs to the previous submenu, so a change drops it; setting the
        // same submenu again keeps it.
        if (s.open_submenu != submenu) {
            s.submenu_rect = {};
        }
        s.open_submenu = submenu;
    });
}

void set_submenu_rect(KitContext& context, KitId menu, const Rect& rect) {
    update_ui_state<MenuPopupState>(context, state_id(menu), {}, [&](MenuPopupState& s) { s.submenu_rect = rect; });
}

void clear_menu_chain(KitContext& context, KitId menu) {
    std::vector<KitId> seen;
    // The list of visited menus ends the walk if the links ever form a loop.
    for (KitId m = menu; m != KitId{} && std::find(seen.begin(), seen.end(), m) == seen.end();) {
        seen.push_back(m);
        // The link is read before the record is cleared, because clearing removes the only way to
        // the next menu.
        const KitId next = read_menu_state(context, m).open_submenu;
        clear_ui_state<MenuPopupState>(context, state_id(m));
        m = next;
    }
}

int popup_level(KitId menu) {
    const ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
        if (g.OpenPopupStack[i].PopupId == menu.imgui_id()) {
            return i;
        }
    }
    return -1;
}

// BeginPopupEx names the window after the id.
ImGuiWindow* popup_window(KitId menu) {
    // The prefix takes 8 characters, the hex digits 8 and the terminator 1, so 17 of the 20 are
    // used.
    char name[20];
    ImFormatString(name, IM_ARRAYSIZE(name), "##Popup_%08x", menu.imgui_id());
    return ImGui::FindWindowByName(name);
}

// The null test comes first because popup_level dereferences GImGui.
bool popup_is_open(KitId menu) { return GImGui != nullptr && popup_level(menu) >= 0; }

void open_popup(KitContext& context, KitId menu) {
    const ImGuiContext& g = *GImGui;
    // The number of popups begun so far is the index a popup opened here would take: 0 outside
    // popups, 1 while drawing inside a root menu.
    const int level = g.BeginPopupStack.Size;
    if (level < g.OpenPopupStack.Size && g.OpenPopupStack[level].PopupId == menu.imgui_id()) {
        return;
    }
    // Drops links left from an earlier opening, which would otherwise name a submenu as open in
    // the new menu.
    clear_menu_chain(context, menu);
    ImGui::OpenPopupEx(menu.imgui_id(), ImGuiPopupFlags_None);
}

void close_popup(KitContext& context, KitId menu) {
    const int level = popup_level(menu);
    if (level >= 0) {
        ImGui::ClosePopupToLevel(level, true);
    }
    // Runs even when the popup is no longer on ImGui's stack, since ImGui can close popups itself
    // and the record would then outlive them.
    clear_menu_chain(context, menu);
}

void close_submenu(KitContext& context, KitId parent, KitId submenu) {
    // The parent lets go only of this submenu; if it already names a sibling, that link stays.
    if (read_menu_state(context, parent).open_submenu == submenu) {
        set_open_submenu(context, parent, KitId{});
    }
    if (const int level = popup_level(submenu); level >= 0) {
        ImGui::ClosePopupToLevel(level, false);
    }
    clear_menu_chain(context, submenu);
}

void push_menu_region(KitContext& context, MenuRegion region) {
    update_ui_state<RegionStack>(context, regions_id(), {}, [&](RegionStack& s) { s.push_back(std::move(region)); });
}

void pop_menu_region(KitContext& context) {
    update_ui_state<RegionStack>(context, regions_id(), {}, [](RegionStack& s) {
        if (!s.empty()) {
            s.pop_back();
        }
    });
}

std::optional<MenuRegion> innermost_region(const KitContext& context) {
    const auto stack = read_ui_state<RegionStack>(context, regions_id());
    if (!stack || stack->empty()) {
        return std::nullopt;
    }
    // The result is a copy, so changes to it don't reach the stack; use update_innermost_region
    // for those.
    return stack->back();
}

std::optional<MenuRegion> innermost_menu(const KitContext& context) {
    auto region = innermost_region(context);
    if (!region || region->is_bar) {
        return std::nullopt;
    }
    return region;
}

void update_innermost_region(KitContext& context, const std::function<void(MenuRegion&)>& step) {
    update_ui_state<RegionStack>(context, regions_id(), {}, [&](RegionStack& s) {
        if (!s.empty()) {
            step(s.back());
        }
    });
}

void request_chain_close(KitContext& context) {
    update_ui_state<RegionStack>(context, regions_id(), {}, [](RegionStack& s) {
        // The root of the innermost chain: the nearest menu below the top without a parent.
        for (auto it = s.rbegin(); it != s.rend() && !it->is_bar; ++it) {
            if (it->scope.parent == KitId{}) {
                it->close_chain = true;
                return;
            }
        }
    });
}

bool begin_popup_window(KitId id, const PopupPlacement& placement, const Shadow& shadow) {
    const ImGuiContext& g = *GImGui;
    const int level = g.BeginPopupStack.Size;
    // Tested before any style push or SetNextWindow call, so a popup that isn't open leaves
    // nothing pending for the next window.
    if (!(level < g.OpenPopupStack.Size && g.OpenPopupStack[level].PopupId == id.imgui_id())) {
        return false;
    }
    const ImGuiWindow* earlier = popup_window(id);
    // Without an earlier window the size counts as zero, so the checks for room can't take the
    // popup's extent into account until a later pass.
    const Point at = place_popup(placement, earlier != nullptr ? earlier->Size : ImVec2(0.0f, 0.0f));
    // The kit paints the frame (with its shadow) itself.
    const ImGuiStyle& style = ImGui::GetStyle();
    // These are read before the pushes below, which make ImGui's own popup fill transparent and
    // its border zero.
    const Color fill = style_color(style, ImGuiCol_PopupBg);
    const Color border = style_color(style, ImGuiCol_Border);
    const CornerRadius radius = CornerRadius::same(static_cast<std::uint8_t>(style.PopupRounding));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
    ImGui::SetNextWindowPos({at.x, at.y});
    if (placement.width) {
        ImGui::SetNextWindowSizeConstraints({*placement.width, 0.0f}, {*placement.width, FLT_MAX});
    }
    const bool began = ImGui::BeginPopupEx(id.imgui_id(), kPopupFlags);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    // BeginPopupEx ends the popup itself when it returns false, so the caller must not call
    // EndPopup.
    if (!began) {
        return false;
    }

    // A reopened popup window keeps its old place in the display order: bring it above.
    if (ImGui::IsWindowAppearing()) {
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    }
    const Painter painter = Painter::for_current_window();
    const Rect frame = current_window_rect();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The shadow reaches beyond the window, so the clip is widened to the display without
    // intersecting the window's own. Painting before the rows are added keeps the frame beneath
    // them.
    painter.draw_list().PushClipRect({0.0f, 0.0f}, display, false);
    paint_shadow(painter, frame, radius, shadow);
    painter.fill_rect(frame, radius, fill);
    painter.stroke_rect(frame, radius, {1.0f, border}, StrokeSide::Inside);
    painter.draw_list().PopClipRect();
    return true;
}

bool begin_menu_popup(KitContext& context, const MenuScope& scope, const ThemePalette& palette,
                      const PopupPlacement& placement) {
    const KitId menu = scope.menu;
    // A closed menu has level -1, which never equals a stack size, so this leaves before the style
    // is copied or a scope pushed.
    if (popup_level(menu) != GImGui->BeginPopupStack.Size) {
        return false;
    }
    // Copied before the popup theme goes on; both a failed begin and end_menu_popup write it back.
    auto saved = std::make_shared<const ImGuiStyle>(ImGui::GetStyle());
    const auto style = menu_popup_style(context, menu_style_modifier(palette));
    context.push_scope(ThemeScope{style, KitTheme{style, palette}});
    context.set_region_style(style);
    if (!begin_popup_window(menu, placement, style->kit.popup_shadow)) {
        context.pop_scope();
        ImGui::GetStyle() = *saved;
        return false;
    }

    MenuRegion region;
    region.id = menu;
    region.scope = scope;
    // The popup is on the begin stack by now, so its own index is one less than the size: 0 for a
    // root.
    region.popup_level = GImGui->BeginPopupStack.Size - 1;
    region.saved_style = std::move(saved);
    push_menu_region(context, std::move(region));
    return true;
}

void end_menu_popup(KitContext& context) {
    const std::optional<MenuRegion> region = innermost_menu(context);
    // The two hover flags keep the test true while a submenu popup is open above or the pressed
    // row is still the active item.
    if (region && !region->over_submenu_button && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup |
                               ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        request_chain_close(context);
    }
    // Read again because the request above may have just flagged this very region, which the
    // earlier copy doesn't show. It must also happen before the pop.
    const std::optional<MenuRegion> closing = innermost_menu(context);
    pop_menu_region(context);
    // A submenu only passes here; its root, still on the stack, carries the flag and closes the
    // chain at its own end.
    if (closing && closing->close_chain && closing->scope.parent == KitId{}) {
        close_popup(context, closing->scope.menu);
        context.request_repaint();
    }
    ImGui::EndPopup();
    context.pop_scope();
    if (closing && closing->saved_style) {
        ImGui::GetStyle() = *closing->saved_style;
    }
}

bool popup_sizing_pass() {
    const ImGuiWindow* w = ImGui::GetCurrentWindowRead();
    return w != nullptr && (w->Hidden || w->HiddenFramesCannotSkipItems > 0);
}

Rect current_window_rect() { return window_rect(*ImGui::GetCurrentWindowRead()); }

bool pointer_moved(KitContext& context) {
    struct PointerTrack {
        std::uint64_t pass = 0;
        std::optional<Point> last;
        bool moved = false;
    };
    const ImVec2 m = ImGui::GetIO().MousePos;
    const std::optional<Point> now = ImGui::IsMousePosValid(&m) ? std::optional(Point{m.x, m.y}) : std::nullopt;
    return update_ui_state<PointerTrack>(context, KitId::of("kavri-menu-pointer"), {}, [&](PointerTrack& t) {
        if (t.pass != context.pass()) {
            // Appearing counts as movement and vanishing doesn't. A pointer at (10, 10) that
            // leaves and returns to the same point counts as moved, because the pass without it
            // reset the last position.
            t.moved = now && (!t.last || *t.last != *now);
            t.last = now;
            t.pass = context.pass();
        }
        return t.moved;
    });
}

}  // namespace kavri::detail
