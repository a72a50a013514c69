/*
 * Shows a menu bar with three menus and a hover area with a context menu, and names the row chosen
 * last. The menus are described again on every frame by callbacks, and a click comes back as the
 * response to adding a row. Clicks end up in one static record, which also holds the two check
 * marks. The closing line and the accessor for the last label read that same record.
 */
#include "menus_section.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "kavri/buttons.hpp"
#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/menu/menu.hpp"

namespace gallery {

namespace {

// What the section keeps between frames.
struct MenusState {
    std::string last = "none";
    bool grid = true;
    bool ghosts = false;
};

// Created on first use and kept until the program ends, so check marks and the last label outlive
// the frame that set them.
MenusState& state() {
    static MenusState s;
    return s;
}

kavri::MenuItem row(std::string_view label) { return kavri::new_text_label(label); }

// Works on its own copy of the item and returns it, so calls can be nested around `row`. It only
// fills in the field; nothing in this section acts on the key press.
kavri::MenuItem with_shortcut(kavri::MenuItem item, kavri::Modifiers modifiers, kavri::Key key) {
    item.shortcut = kavri::Shortcut{modifiers, key};
    return item;
}

// Adds a row and, if it was clicked in this frame, records its label. Rows that must do more on a
// click call add_menu_item themselves, as the view menu does.
void add(kavri::KitContext& kit, const kavri::MenuItem& item) {
    if (kavri::add_menu_item(kit, item).clicked) {
        state().last = item.label;
    }
}

void file_menu(kavri::KitContext& kit) {
    using kavri::Key;
    using kavri::Modifiers;
    kavri::MenuItem create = with_shortcut(row("New Project"), Modifiers::Ctrl, Key::N);
    create.icon = 55;  // new document
    add(kit, create);
    kavri::MenuItem open = with_shortcut(row("Open…"), Modifiers::Ctrl, Key::O);
    open.icon = 51;  // open folder
    add(kit, open);
    // The submenu is a menu button nested inside the menu's own callback; its rows report through
    // `add` like any others.
    kavri::show_menu_button("Open Recent", [&] {
        add(kit, row("lead-vocal.melvane"));
        add(kit, row("harmony-take-3.melvane"));
        add(kit, row("chorus-doubles.melvane"));
    });
    ImGui::Separator();
    kavri::MenuItem export_midi = row("Export MIDI…");
    // Must be set before the row is added, because the item is handed over as it stands at that
    // moment.
    export_midi.enabled = false;
    add(kit, export_midi);
    add(kit, with_shortcut(row("Save"), Modifiers::Ctrl, Key::S));
}

void edit_menu(kavri::KitContext& kit) {
    using kavri::Key;
    using kavri::Modifiers;
    kavri::MenuItem undo = with_shortcut(row("Undo"), Modifiers::Ctrl, Key::Z);
    undo.icon = 77;
    add(kit, undo);
    add(kit, with_shortcut(row("Redo"), Modifiers::Ctrl | Modifiers::Shift, Key::Z));
    add(kit, row("Select every note in the current take"));
    ImGui::Separator();
    kavri::MenuItem remove = with_shortcut(row("Delete Notes"), Modifiers::None, Key::Delete);
    remove.destructive = true;
    remove.icon = 81;  // trash can
    add(kit, remove);
}

void view_menu(kavri::KitContext& kit) {
    kavri::MenuItem grid = row("Show Grid");
    // The mark is read from the state before the row is shown, so a click that flips it below is
    // seen from the next frame on.
    grid.checked = state().grid;
    if (kavri::add_menu_item(kit, grid).clicked) {
        state().grid = !state().grid;
        state().last = grid.label;
    }
    kavri::MenuItem ghosts = row("Show Harmony Ghosts");
    ghosts.checked = state().ghosts;
    // Asks for the response directly because a click has two effects here: it flips the flag and
    // records the label.
    if (kavri::add_menu_item(kit, ghosts).clicked) {
        state().ghosts = !state().ghosts;
        state().last = ghosts.label;
    }
    ImGui::Separator();
    kavri::MenuItem pro = row("Try the Studio Voices");
    pro.accent = true;
    pro.icon = 217;  // sparkle with a plus
    add(kit, pro);
}

}  // namespace

// The reference stays valid for the life of the program, but its text changes with the next
// choice; copy it to compare before and after.
const std::string& last_chosen_menu_row() { return state().last; }

float draw_menus_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return 0.0f;
    }
    painter.text(origin, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 "Menu bar: click a heading, hover across, or focus it and use the arrow keys");
    ImGui::SetCursorScreenPos({origin.x, origin.y + kMenusBarOffset});
    // The callbacks capture the local `kit` pointer by reference, so they must run before this
    // function returns.
    kavri::show_menu_bar([&] {
        kavri::show_menu_button("File", [&] { file_menu(*kit); });
        kavri::show_menu_button("Edit", [&] { edit_menu(*kit); });
        kavri::show_menu_button("View", [&] { view_menu(*kit); });
    });

    const float area_top = origin.y + kMenusBarOffset + 300.0f;
    ImGui::SetCursorScreenPos({origin.x, area_top});
    // By ImGui's convention the part after ## belongs to the ID and is not shown.
    kavri::ButtonSpec target = kavri::ghost_button("Right-click here for a context menu##menus-context");
    target.sense = kavri::ButtonSense::Hover;
    target = kavri::set_button_width(target, 360.0f);
    // Shown before the context menu, which is attached to this response.
    const kavri::KitResponse area = kavri::show_text_button(target);
    kavri::show_context_menu(area, [&] {
        add(*kit, row("Split Note Here"));
        add(*kit, row("Glue to Next Note"));
        kavri::MenuItem reset = row("Reset Pitch");
        reset.destructive = true;
        add(*kit, reset);
    });
    // Painted after the menus, so a label recorded by the callbacks above is already in it.
    painter.text({origin.x, area_top + 44.0f}, kavri::FontFamily::Proportional, 13.0f, palette.text,
                 fmt::format("Last chosen: {}", state().last));
    // 30 to the bar, 300 down to the hover area and 64 for the area and the last line: 394 points
    // in all.
    return kMenusBarOffset + 300.0f + 64.0f;
}

}  // namespace gallery
