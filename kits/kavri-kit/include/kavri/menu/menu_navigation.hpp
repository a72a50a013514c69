#pragma once
// The keyboard and layout state of open kit menus, kept in UI memory, and the
// operations the menu code applies it with. A menu is known by its popup id
// (`MenuScope::menu`); a bar by the id of its region.
//
// Index: records · ids · stepping and keys · rows of a menu · opening and
// closing by key · the bar's neighbour · the submenu chain.
//
// [UI thread] Every record access takes the UI memory's lock for that access only.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kavri/input_event.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

// The ids with which an open menu body knows its surroundings; 0 is "none".
struct MenuScope {
    KitId anchor;  // heading or submenu button that opened the menu
    KitId menu;    // popup id: a heading's id with "popup", a submenu button's with "submenu"
    KitId parent;  // for a submenu: the menu that holds its button
    KitId bar;     // the bar of the chain
    friend bool operator==(const MenuScope&, const MenuScope&) = default;
};

// One row of a menu or one heading of a bar.
struct MenuEntry {
    KitId id;
    bool enabled = true;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The pending-focus value that means "nothing pending".
inline constexpr std::uint8_t kNoPending = 2;

// Which row a keyboard step or an opening focuses.
enum class MenuStep : std::uint8_t { First = 0, Last = 1, Next = 2 };

// Per open menu, under menu_navigation_id(menu). A missing record reads as this default.
struct MenuNavigation {
    std::vector<MenuEntry> rows;  // this pass's rows in drawing order
    std::uint64_t pass = 0;       // rows and widths count only while this is the current pass
    KitId bar;
    float measured_width = 0.0f;  // widest row reported this pass, points
    float applied_width = 0.0f;   // width the rows are laid out at, points
    bool keyboard_active = false;
    bool closed_by_key = false;
    std::uint8_t pending_focus = 2;  // 0 first row, 1 last row, 2 none
};

// Per bar, under menu_bar_navigation_id(bar).
struct MenuBarNavigation {
    std::vector<MenuEntry> headings;  // refilled by the headings every pass
    KitId hover_target;               // heading the pointer switched to this pass
    std::uint8_t switch_state = 2;    // 1 switched before the contents, 2 no switch
    std::uint64_t last_pass = 0;
    KitId open_next;     // heading whose menu opens when it is next drawn
    KitId focus_check;   // after a rollback: once this heading's menu is open again,
    KitId focus_target;  // this id gets the focus
    std::optional<Point> last_pointer;
    KitId switched_from;          // the heading whose menu the switch closed
    KitId switched_from_submenu;  // and the submenu that was open in it
};

// The smallest width of a menu's rows, points.
inline constexpr float kMenuMinWidth = 232.0f;

KitId menu_navigation_id(KitId menu);
KitId menu_bar_navigation_id(KitId bar);

// Consumes a press of `key` made without Ctrl held (Shift, Alt and Super do
// not matter); true when there was one.
bool consume_menu_key(KitContext& context, Key key);

// Among the enabled entries: the first, the last, or the one after `current`
// (before it when `backwards`), wrapping; a `current` that is not among them
// gives the first (the last when backwards). None without enabled entries.
std::optional<KitId> step_menu_bar_index(std::span<const MenuEntry> entries, KitId current, MenuStep mode,
                                         bool backwards);

// Moves the kit focus to `id` and asks for a repaint.
void focus_menu_row(KitContext& context, KitId id);

// The record of `menu` (the default when absent).
MenuNavigation read_menu_navigation(const KitContext& context, KitId menu);

// Inside a kit menu whose record is of this pass: registers the row (an id
// already there only takes the new enabled flag). Elsewhere nothing.
void with_menu_navigation(KitContext& context, const KitResponse& row);
// Inside a kit menu whose record is of this pass, for a finite width: raises
// the measured width to `width`. Elsewhere nothing.
void record_menu_row_position(KitContext& context, float width);
// max(applied width, kMenuMinWidth); kMenuMinWidth without a record.
float menu_row_width(const KitContext& context, KitId menu);

// For an enabled, focused heading (Up: last row, else Down: first row) or
// submenu button (Right: first row): consumes the key and says which row the
// opened menu focuses; none when no key opened it.
std::optional<MenuStep> menu_button_open_key(KitContext& context, const KitResponse& button, bool inside_menu);
// Focuses the button, asks for a repaint and opens `menu`: a root menu's
// popup, or a submenu as the open submenu of the enclosing menu.
void open_menu_by_key(KitContext& context, const KitResponse& button, bool inside_menu, KitId menu);
// Keyboard mode on and `mode` pending for `menu`; the record's other fields stay.
void set_menu_pending_focus(KitContext& context, KitId menu, MenuStep mode);
// Closes one level (a submenu from its parent, a root menu's popup), marks it
// closed by key, gives the focus back to its anchor and asks for a repaint.
void close_menu_by_key(KitContext& context, const MenuScope& scope);
// Marks a submenu in keyboard mode (and not closed by key) open again in its
// parent, unless both flags are set.
void keep_keyboard_submenu_open(KitContext& context, KitId submenu, bool activated_by_key, bool was_open);

// The root heading of the chain `menu` belongs to (0 when none is stored).
KitId load_menu_root_heading(const KitContext& context, KitId menu);
void store_menu_root_heading(KitContext& context, KitId navigation_id, KitId heading);

// From a menu of a bar: closes the chain and opens the previous or next
// enabled heading's menu (through the bar's `open_next`), focusing that heading.
void menu_navigation_state(KitContext& context, const MenuScope& scope, bool backwards);

// Walks the open submenus below `menu` (stopping at a repeat) and keeps each
// registered as open and its window on top.
void raise_open_submenu_chain(KitContext& context, KitId menu);

}  // namespace kavri
