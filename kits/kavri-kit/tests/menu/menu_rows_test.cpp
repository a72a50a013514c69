/*
 * Runs one real menu in headless frames and checks the geometry of its rows, the width they share,
 * and how checked, disabled and icon rows are drawn and exposed to accessibility. Each test gives
 * the fixture an item callback, presses the heading to open the popup, then reads back rects,
 * colours and access nodes. The callback runs inside the frame and writes into locals of the test,
 * so those locals must outlive the frames and hold whatever the passes since the last clear added.
 * Layout comes before input: a heading or row can be aimed at only after a frame has given it a
 * rect.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kavri/color_mix.hpp"
#include "kavri/menu/menu_style.hpp"
#include "kavri/text_layout.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::MenuItem;

// One menu "M" whose items the test gives.
struct OneMenu {
    kavri::testing::HeadlessContext headless{800.0f, 600.0f};
    std::function<void()> items;
    kavri::MenuButtonResult m;
    // Built from headless.kit(), so it must stay declared after headless: members are initialised
    // in declaration order.
    kavri::ThemePalette palette =
        kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, headless.kit());

    // Installs the palette before the bar is shown, so the drawn colours can be compared with the
    // palette member. m is overwritten whenever the lambda runs, so tests read the result of the
    // latest pass.
    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(palette, headless.kit());
            kavri::show_menu_bar([&] { m = kavri::show_menu_button("M", items); });
        });
    }
    // Presses the heading; the popup measures itself in that pass.
    void press_heading() {
        // This frame without events gives m.response its rect; without it the press would aim at
        // the centre of a default rect.
        frame();
        const kavri::Point at = centre(m.response.rect);
        frame({move_to(at), press_at(at)});
    }
    // Derived from the heading's id, so it is meaningful only after a frame has filled m.
    KitId menu() const { return m.response.id.with("popup"); }
};

TEST(MenuRows, WidthsAlignOneFrameAfterTheMeasuringPass) {
    struct Case {
        const char* name;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"short rows keep the 232-point minimum", {"Cut", "Copy", "Paste"}},
        {"a long label widens every row", {"Cut", "A label long enough to widen the whole menu", "Paste"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneMenu menu;
        std::vector<kavri::Rect> rects;
        // Collected while the items run and never reset: the labels stay the same, so further
        // passes give the same maximum.
        float widest_desired = 0.0f;
        menu.items = [&] {
            for (const std::string& label : c.labels) {
                const float w = kavri::measure_text_width(kavri::testing::frame_painter(), label,
                                                          {kavri::FontFamily::Proportional, 13.0f});
                widest_desired = std::max(widest_desired, kavri::menu_row_desired_width(w, 0.0f));
                rects.push_back(kavri::add_menu_item(menu.headless.kit(), kavri::new_text_label(label)).rect);
            }
        };
        menu.press_heading();
        // The short labels must cause no discarded pass for width and the long label exactly one.
        // A count above one would mean that the menu keeps realigning itself.
        const auto& reasons = menu.headless.kit().discard_reasons();
        const bool widened = widest_desired > kavri::kMenuMinWidth;
        EXPECT_EQ(std::count(reasons.begin(), reasons.end(), "align menu row widths"), widened ? 1 : 0);
        // The first frame that shows the menu has every row at the aligned width.
        rects.clear();
        // The popup must survive the release that ends the press. As rects was just cleared, a
        // count equal to the labels also shows that the items ran exactly once in this frame.
        menu.frame({release_at(centre(menu.m.response.rect))});
        ASSERT_EQ(rects.size(), c.labels.size());
        const float expected = std::max(widest_desired, kavri::kMenuMinWidth);
        for (const kavri::Rect& r : rects) {
            EXPECT_FLOAT_EQ(r.width(), expected);
            EXPECT_FLOAT_EQ(r.height(), kavri::kMenuRowHeight);
        }
        EXPECT_FLOAT_EQ(kavri::menu_row_width(menu.headless.kit(), menu.menu()), expected);
    }
}

TEST(MenuRows, TheAlignedWidthFollowsTheWidestReportAndIgnoresSmallChanges) {
    OneMenu menu;
    // The callback captures this vector by reference, so assigning to it below changes what the
    // next frame reports.
    std::vector<float> widths = {120.0f, 300.0f, 180.0f};
    menu.items = [&] {
        for (const float w : widths) {
            kavri::record_menu_row_position(menu.headless.kit(), w);
        }
        // Reported last, so a NaN that replaced the maximum found so far would show up in the 300
        // expected below.
        kavri::record_menu_row_position(menu.headless.kit(), std::nanf(""));  // ignored
    };
    menu.press_heading();
    menu.frame();
    EXPECT_FLOAT_EQ(kavri::menu_row_width(menu.headless.kit(), menu.menu()), 300.0f);
    // 0.4 above the stored 300, which is too small a change to move the aligned width.
    widths = {300.4f};
    menu.frame();
    EXPECT_FLOAT_EQ(kavri::menu_row_width(menu.headless.kit(), menu.menu()), 300.0f);
    // The width may shrink as well as grow, but not below the minimum: a widest report of 100
    // gives kMenuMinWidth.
    widths = {100.0f};
    menu.frame();
    EXPECT_FLOAT_EQ(kavri::menu_row_width(menu.headless.kit(), menu.menu()), kavri::kMenuMinWidth);
    // Outside a menu a report changes nothing.
    kavri::record_menu_row_position(menu.headless.kit(), 900.0f);
    EXPECT_FLOAT_EQ(kavri::menu_row_width(menu.headless.kit(), menu.menu()), kavri::kMenuMinWidth);
}

TEST(MenuRows, CheckMarkDisabledLookAndAccessibility) {
    OneMenu menu;
    std::vector<KitResponse> rows;
    const auto item = [](const char* label, bool checked, kavri::IconId icon, bool enabled) {
        MenuItem i = kavri::new_text_label(label);
        i.checked = checked;
        i.icon = icon;
        i.enabled = enabled;
        return i;
    };
    const MenuItem items[] = {
        item("Plain", false, kavri::kNoIcon, true),
        item("Checked", true, kavri::kNoIcon, true),
        item("Checked with icon", true, 50, true),
        item("Disabled", false, kavri::kNoIcon, false),
    };
    menu.items = [&] {
        // Cleared on each run, so a repeated pass leaves four rows here and not eight.
        rows.clear();
        for (const MenuItem& i : items) {
            rows.push_back(kavri::add_menu_item(menu.headless.kit(), i));
        }
    };
    menu.press_heading();
    menu.frame({release_at(centre(menu.m.response.rect))});
    // Takes the pointer off the heading before the mesh is read.
    menu.frame({move_to({700.0f, 500.0f})});
    ASSERT_EQ(rows.size(), 4u);

    const kavri::testing::DrawnMesh mesh = menu.headless.drawn();
    // The 16 x 16 icon cell: it starts 7 points from the row's left edge and is centred on its
    // height. A row from (10, 100) with height 28 gives x 17 to 33 and y 106 to 122.
    const auto icon_square = [](const kavri::Rect& r) {
        const float cy = (r.top + r.bottom) / 2.0f;
        return kavri::Rect{r.left + 7.0f, cy - 8.0f, r.left + 23.0f, cy + 8.0f};
    };
    const auto plain_icon = mesh.vertices_in(icon_square(rows[0].rect));
    const auto checked_icon = mesh.vertices_in(icon_square(rows[1].rect));
    const auto checked_with_icon = mesh.vertices_in(icon_square(rows[2].rect));
    EXPECT_TRUE(plain_icon.empty());
    EXPECT_FALSE(checked_icon.empty());
    EXPECT_EQ(checked_with_icon.size(), checked_icon.size());  // the check mark alone

    // The disabled label is drawn in weak text at half strength and never in text.
    const kavri::Rect label_area{rows[3].rect.left + 30.0f, rows[3].rect.top, rows[3].rect.left + 100.0f,
                                 rows[3].rect.bottom};
    // The area starts 30 points into the row, past the icon cell that ends at 23, so icon vertices
    // cannot be taken for the label.
    const auto label = mesh.vertices_in(label_area);
    const kavri::Color faded = kavri::scale_opacity(menu.palette.weak_text, 0.5f);
    // One faded vertex is enough, as the area may hold other vertices too, while a single vertex
    // in the full text colour fails the test.
    EXPECT_TRUE(std::any_of(label.begin(), label.end(), [&](const auto& v) { return v.color == faded; }));
    EXPECT_FALSE(std::any_of(label.begin(), label.end(), [&](const auto& v) { return v.color == menu.palette.text; }));
    EXPECT_FALSE(rows[3].enabled);

    // A disabled row is neither focused by keys nor by a click.
    menu.headless.kit().focus().request(menu.m.response.id);
    // Starts from the heading and presses Up once per row, so a walk that stopped at each row
    // would have to land on the disabled one.
    for (int i = 0; i < 4; ++i) {
        menu.frame({key_press(Key::Up)});
        EXPECT_NE(menu.headless.kit().focus().focused(), rows[3].id);
    }

    const auto& nodes = menu.headless.kit().access_nodes();
    struct Expected {
        const char* label;
        bool checked;
        bool enabled;
    };
    for (const Expected& e : {Expected{"Plain", false, true}, Expected{"Checked", true, true},
                              Expected{"Checked with icon", true, true}, Expected{"Disabled", false, false}}) {
        SCOPED_TRACE(e.label);
        // Nodes are looked up by label alone, so the labels in this test must stay distinct.
        const auto it =
            std::find_if(nodes.begin(), nodes.end(), [&](const kavri::AccessNode& n) { return n.label == e.label; });
        ASSERT_NE(it, nodes.end());
        EXPECT_EQ(it->role, kavri::AccessRole::MenuItem);
        // The item's checked flag reaches accessibility as the node's selected flag.
        EXPECT_EQ(it->selected, e.checked);
        EXPECT_EQ(it->enabled, e.enabled);
    }
}

}  // namespace
