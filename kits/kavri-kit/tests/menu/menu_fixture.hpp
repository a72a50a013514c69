#pragma once
// A bar of menus driven frame by frame: A (A1, A2 disabled, A3), B (disabled
// heading, B1) and C (C1, the submenu "More" with S1 and S2, C3), with the
// chosen rows, every row's last response and what a widget drawn after the
// bar still sees of the keys.

#include <imgui.h>

#include <map>
#include <string>
#include <vector>

#include "kavri/menu/menu.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace menu_test {

using kavri::InputEvent;
using kavri::Key;
using kavri::KitId;
using kavri::KitResponse;

inline InputEvent move_to(kavri::Point p) { return kavri::PointerMoved{p.x, p.y}; }
inline InputEvent press_at(kavri::Point p, kavri::PointerButton b = kavri::PointerButton::Primary) {
    return kavri::ButtonEvent{b, true, p.x, p.y};
}
inline InputEvent release_at(kavri::Point p, kavri::PointerButton b = kavri::PointerButton::Primary) {
    return kavri::ButtonEvent{b, false, p.x, p.y};
}
inline InputEvent key_press(Key k, kavri::Modifiers m = kavri::Modifiers::None) {
    return kavri::KeyEvent{k, true, false, m};
}
inline kavri::Point centre(const kavri::Rect& r) { return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f}; }

struct MenuBarFixture {
    kavri::testing::HeadlessContext headless{800.0f, 600.0f};
    bool b_enabled = false;
    bool a_rows_enabled = true;
    std::vector<std::string> chosen;
    std::map<std::string, KitResponse> rows;  // last response of each row this frame
    std::map<std::string, KitId> ids;         // every row and heading id seen
    kavri::MenuButtonResult a, b, c, more;
    std::vector<Key> seen_after_bar;  // keys still unconsumed after the bar

    kavri::KitContext& kit() { return headless.kit(); }

    void row(const std::string& label, bool enabled = true) {
        kavri::MenuItem item = kavri::new_text_label(label);
        item.enabled = enabled;
        const KitResponse r = kavri::add_menu_item(kit(), item);
        rows[label] = r;
        ids[label] = r.id;
        if (r.clicked) {
            chosen.push_back(label);
        }
    }

    void draw() {
        kavri::install_kit_theme(kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, kit()), kit());
        rows.clear();
        a = b = c = more = {};
        kavri::show_menu_bar([&] {
            a = kavri::show_menu_button("A", [&] {
                row("A1", a_rows_enabled);
                row("A2", false);
                row("A3", a_rows_enabled);
            });
            ImGui::BeginDisabled(!b_enabled);
            b = kavri::show_menu_button("B", [&] { row("B1"); });
            ImGui::EndDisabled();
            c = kavri::show_menu_button("C", [&] {
                row("C1");
                more = kavri::show_menu_button("More", [&] {
                    row("S1");
                    row("S2");
                });
                ids["More"] = more.response.id;
                row("C3");
            });
        });
        ids["A"] = a.response.id;
        ids["B"] = b.response.id;
        ids["C"] = c.response.id;
        seen_after_bar.clear();
        for (const Key k : {Key::Down, Key::Up, Key::Left, Key::Right, Key::Home, Key::End, Key::Escape}) {
            if (kit().events().key_pressed(k)) {
                seen_after_bar.push_back(k);
            }
        }
    }

    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] { draw(); });
    }
    // A frame, then `settle` empty frames (popups measure themselves in their first one).
    void frames(const std::vector<InputEvent>& events, int settle = 2) {
        frame(events);
        for (int i = 0; i < settle; ++i) {
            frame();
        }
    }
    void click(kavri::Point p) {
        frame({move_to(p), press_at(p)});
        frame({release_at(p)});
        frame();
        frame();
    }

    const kavri::MenuButtonResult& heading(const std::string& label) const {
        return label == "A" ? a : label == "B" ? b : label == "C" ? c : more;
    }
    // A first frame that places the bar, then a click on the heading.
    void open_by_click(const std::string& label) {
        frame();
        click(centre(heading(label).response.rect));
    }
    // A first frame that places the bar, then the focus on `label` ("" nothing).
    void focus_on(const std::string& label) {
        frame();
        if (!label.empty()) {
            kit().focus().request(ids.at(label));
        }
        frame();
    }

    // "A", "B", "C", "More" or "" for the innermost open menu.
    std::string open_menu() const {
        if (more.shown) return "More";
        if (a.shown) return "A";
        if (b.shown) return "B";
        if (c.shown) return "C";
        return "";
    }
    std::string focused_label() {
        const auto f = kit().focus().focused();
        if (!f) return "";
        for (const auto& [label, id] : ids) {
            if (id == *f) return label;
        }
        return "?";
    }
};

}  // namespace menu_test
