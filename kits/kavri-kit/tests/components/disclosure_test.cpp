/*
 * Draws section headings, chevrons and disclosures through a headless scene and checks them by the
 * results they return, the state the kit stores and the vertices drawn. A test runs a pass that
 * draws the widget, then filters the mesh by colour and compares the box around the matching
 * vertices with the expected points. Section carries the widget's result from one pass to the
 * next, because a click needs the header rectangle of an earlier pass. Colour is what ties a
 * vertex to its part here, so expected colours are built from the scene's own palette.
 */
#include "kavri/components/disclosure.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "kavri/buttons.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/sections.hpp"
#include "kavri/components/widget_info.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/theme.hpp"
#include "components/region_scene.hpp"
#include "menu/menu_fixture.hpp"

namespace kavri {
namespace {

using menu_test::centre;
using menu_test::key_press;
using menu_test::move_to;
using menu_test::press_at;
using menu_test::release_at;
using testing::DrawnMesh;

// The box starts inside out, so the first vertex taken in sets all four sides. If no vertex
// matches, left stays at 1e9 and right at -1e9, which is what empty() detects.
struct Bounds {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    bool empty() const { return left > right; }
};
// The filter sees a vertex's colour and nothing else, so two parts painted in the same colour end
// up in one box.
template <class Keep>
Bounds bounds_of(const DrawnMesh& mesh, Keep&& keep) {
    Bounds b;
    for (const auto& v : mesh.vertices) {
        if (!keep(v.color)) continue;
        b.left = std::min(b.left, v.position.x);
        b.right = std::max(b.right, v.position.x);
        b.top = std::min(b.top, v.position.y);
        b.bottom = std::max(b.bottom, v.position.y);
    }
    return b;
}
// Only the exact colour counts; vertices in a faded or mixed shade of it are left out of the box.
Bounds bounds_in(const DrawnMesh& mesh, Color c) {
    return bounds_of(mesh, [&](Color v) { return v == c; });
}

// The last argument is the region's width of 400 points, and the region starts at (20, 20).
// Expected positions below, such as 20 + 6 + 20, are built up from that corner.
struct Scene : region_test::RegionScene {
    Scene() : RegionScene(800.0f, 600.0f, 400.0f) {}
};

// One plain or framed disclosure; counts its body's runs and keeps its result.
struct Section {
    // Unframed unless a test changes the header before drawing. The number 7 is the salt that goes
    // into the id, so it must stay the same between passes for the open state to be found again.
    DisclosureHeader header = [] {
        DisclosureHeader h = disclosure_header(7, "Sidechain");
        h.framed = false;
        return h;
    }();
    DisclosureLook look;
    // Replaced on each draw. Tests read the header rectangle from here to aim the click of a later
    // pass, so one pass has to be drawn first.
    DisclosureResult last;
    KitId id;
    int body_runs = 0;
    bool button_clicked = false;  // the button after the section

    void draw(KitContext& kit, bool with_button = false) {
        // The count restarts with each draw, so body_runs tells how often the body ran in the
        // latest pass, not in the whole test.
        body_runs = 0;
        // The id depends on the ImGui id stack at the moment of the call, so it is taken inside
        // the pass, right where the section is drawn.
        id = disclosure_id(header);
        last = show_disclosure(kit, header, look, [&] {
            ++body_runs;
            ImGui::Dummy({100.0f, 40.0f});
        });
        // The button call stands left of the ||, so the button is still drawn once button_clicked
        // is true. The flag stays set after a click, which lets a test look at it after many
        // passes.
        if (with_button) button_clicked = show_text_button(ghost_button("After")).clicked || button_clicked;
    }
};

// The section is redrawn in the passes of the click, so afterwards s.last holds the result of the
// latest of them, including its changed flag.
void click(Scene& scene, Section& s, Point p) {
    scene.click(p, [&] { s.draw(scene.kit()); });
}

// Openness 0 points right and 1 points down. Values outside that range must draw the same vertices
// as the nearer end.
TEST(Chevron, PointTableAndClampedOpenness) {
    Scene scene;
    const auto drawn = [&](float openness) {
        scene.frame([&] { paint_chevron(Painter::for_current_window(), {100.0f, 100.0f}, openness, Color::rgb(0xFFFFFF)); });
        return scene.headless.drawn();
    };
    // Closed, the box is 4.2 wide and 8 tall (98 to 102.2 by 96 to 104); open, the two sizes swap.
    // The tolerance of 1.2 leaves room for the stroke's width.
    struct Case {
        float openness;
        Bounds expected;
    };
    // The stroke is 1.5 wide: the points' box grows by up to 0.75 (more at the sharp tip).
    const Case cases[] = {{0.0f, {98.0f, 96.0f, 102.2f, 104.0f}}, {1.0f, {96.0f, 98.0f, 104.0f, 102.2f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openness);
        const Bounds b = bounds_in(drawn(c.openness), Color::rgb(0xFFFFFF));
        EXPECT_NEAR(b.left, c.expected.left, 1.2f);
        EXPECT_NEAR(b.top, c.expected.top, 1.2f);
        EXPECT_NEAR(b.right, c.expected.right, 1.2f);
        EXPECT_NEAR(b.bottom, c.expected.bottom, 1.2f);
    }
    // Positions are compared exactly and in drawing order, so 1.7 has to give the very vertices of
    // 1.0, not just a similar shape.
    const auto positions = [&](float openness) {
        std::vector<std::pair<float, float>> out;
        for (const auto& v : drawn(openness).vertices) out.emplace_back(v.position.x, v.position.y);
        return out;
    };
    EXPECT_EQ(positions(1.7f), positions(1.0f));
    EXPECT_EQ(positions(-0.3f), positions(0.0f));
    EXPECT_TRUE(drawn(0.5f).vertices.size() > 0);
    // A fully transparent colour must add no vertices at all, rather than invisible ones.
    scene.frame([&] { paint_chevron(Painter::for_current_window(), {100.0f, 100.0f}, 1.0f, kTransparent); });
    EXPECT_TRUE(scene.headless.drawn().vertices.empty());
}

// Heights are checked as lower bounds, since the text may make a header taller than 30 points in
// the large layout or 26 in the small one.
TEST(Sections, HeaderHeightsTitleStartAndDivider) {
    for (const auto& [large, height] : {std::pair{true, 30.0f}, std::pair{false, 26.0f}}) {
        SCOPED_TRACE(large);
        Scene scene;
        scene.large = large;
        float h = 0.0f;
        scene.frame([&] {
            show_section_header(scene.kit(), "Gain reduction", "-3.2 dB", false);
            h = ImGui::GetItemRectSize().y;
        });
        EXPECT_GE(h, height);
    }
    Scene scene;
    const ThemePalette p = scene.palette();
    float plain = 0.0f, divided = 0.0f;
    scene.frame([&] {
        show_section_title(scene.kit(), {"Output", kNoIcon, "Metered after the vocal chain", false});
        plain = ImGui::GetItemRectSize().y;
    });
    const Bounds title = bounds_in(scene.headless.drawn(), p.text);
    EXPECT_NEAR(title.left, 20.0f, 1.5f);  // no icon: the title starts at the left edge
    // The divider is found by the edge colour, so without one nothing in the title block may use
    // that colour.
    EXPECT_TRUE(bounds_in(scene.headless.drawn(), p.edge).empty());
    scene.frame([&] {
        show_section_title(scene.kit(), {"Output", kNoIcon, "Metered after the vocal chain", true});
        divided = ImGui::GetItemRectSize().y;
    });
    const Bounds line = bounds_in(scene.headless.drawn(), p.edge);
    ASSERT_FALSE(line.empty());
    // One straight line across the region, 6 points and more below the title block.
    EXPECT_NEAR(line.right - line.left, 400.0f, 1.0f);
    // The middle of the line is used because its vertices lie on both sides of it. The title block
    // starts at 20 and is as high as the undivided one, so the line sits at 20 + plain + 6 or
    // lower.
    EXPECT_GE((line.top + line.bottom) / 2.0f, 20.0f + plain + 6.0f);
    EXPECT_GE(divided - plain, 7.0f);
    scene.frame([&] { show_section_title(scene.kit(), {"Audio", 116, std::nullopt, false}); });
    // With an icon the title moves right by at least 16 points, so its text starts no further left
    // than 36, less half a point of slack.
    EXPECT_GE(bounds_in(scene.headless.drawn(), p.text).left, 20.0f + 16.0f - 0.5f);
}

// Drawing alone must store nothing: the state stays nullopt until the first toggle. After that a
// closed section is stored as false, which is not the same as never having been touched.
TEST(Disclosure, MemoryOnlyOnceToggled) {
    Scene scene;
    Section s;
    scene.frame([&] { s.draw(scene.kit()); });
    scene.frame([&] { s.draw(scene.kit()); });
    EXPECT_EQ(disclosure_open_state(scene.kit(), s.id), std::nullopt);
    EXPECT_EQ(s.body_runs, 0);
    // The same point serves both clicks, because the body opens below the header and leaves the
    // header where it is.
    const Point p = centre(s.last.header.rect);
    click(scene, s, p);
    EXPECT_EQ(disclosure_open_state(scene.kit(), s.id), true);
    EXPECT_TRUE(s.last.header.changed);
    scene.frame([&] { s.draw(scene.kit()); });
    EXPECT_EQ(s.body_runs, 1);  // at most once per pass, while open
    ASSERT_TRUE(s.last.body.has_value());
    click(scene, s, p);
    EXPECT_EQ(disclosure_open_state(scene.kit(), s.id), false);  // back at the default, still stored
    scene.frame([&] { s.draw(scene.kit()); });
    EXPECT_EQ(s.body_runs, 0);
    EXPECT_FALSE(s.last.body.has_value());
}

// Both ids come from one header with salt 3; only the pushed parent differs. Without the parent in
// the id, two such sections would open and close together.
TEST(Disclosure, EqualSaltsUnderDifferentParentsStayApart) {
    Scene scene;
    KitId a, b;
    scene.frame([&] {
        DisclosureHeader h = disclosure_header(3, "A");
        ImGui::PushID("first");
        a = disclosure_id(h);
        ImGui::PopID();
        ImGui::PushID("second");
        b = disclosure_id(h);
        ImGui::PopID();
    });
    EXPECT_NE(a, b);
}

TEST(Disclosure, ADisabledUiIgnoresClicksAndShowsNoHover) {
    Scene scene;
    Section s;
    scene.frame([&] { s.draw(scene.kit()); });
    const Point p = centre(s.last.header.rect);
    // The open state is written straight into the kit's memory under the section's id joined with
    // "open", so the section is open without a click. The first pass is needed for s.id.
    scene.kit().memory().write<bool>(s.id.with("open"), true);
    scene.enabled = false;
    click(scene, s, p);
    scene.frame({move_to(p)}, [&] { s.draw(scene.kit()); });
    EXPECT_EQ(disclosure_open_state(scene.kit(), s.id), true);
    EXPECT_EQ(s.body_runs, 1);  // the stored state still decides
    const ThemePalette pal = scene.palette();
    const Color hover = scale_linear(pal.accent_tint, 0.45f);
    // Alpha is ignored here, so a hover fill that was merely faded by the disabled state would be
    // found too.
    EXPECT_TRUE(bounds_of(scene.headless.drawn(), [&](Color c) { return c.r == hover.r && c.g == hover.g && c.b == hover.b; }).empty());
    // The same pointer position with the UI enabled must show the fill. This proves that the empty
    // result above comes from the disabled state and not from a wrong colour or a missed header.
    scene.enabled = true;
    scene.frame({move_to(p)}, [&] { s.draw(scene.kit()); });
    EXPECT_FALSE(bounds_in(scene.headless.drawn(), hover).empty());
}

// Time is passed in by hand, so the turn can be checked at chosen moments. With reduced motion the
// chevron must reach its end without asking for further repaints.
TEST(Disclosure, ChevronTurnsOverAFifthOfASecondOrJumps) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        Scene scene;
        scene.reduced = reduced;
        Section s;
        scene.headless.frame_at(1.0, [&] {
            install_kit_theme(scene.palette(), scene.kit());
            s.draw(scene.kit());
        });
        bool repaint_while = false, repaint_after = true;
        // Returns whether the kit still wants a repaint after this pass, which is how a running
        // animation shows itself from outside.
        const auto pass = [&](double now, const std::vector<InputEvent>& events) {
            scene.headless.frame_at(now, events, [&] {
                install_kit_theme(scene.palette(), scene.kit());
                ImGui::SetCursorScreenPos({20.0f, 20.0f});
                s.draw(scene.kit());
            });
            return scene.kit().repaint_deadline().has_value();
        };
        const Point p = centre(s.last.header.rect);
        pass(1.1, {move_to(p)});
        pass(1.2, {press_at(p)});
        pass(1.3, {release_at(p)});
        // The release comes at 1.3 and the turn lasts 0.2 seconds: 1.4 falls in the middle of it,
        // and 1.6 is 0.3 seconds later, when it must be over.
        repaint_while = pass(1.4, {});
        repaint_after = pass(1.6, {});
        EXPECT_EQ(repaint_while, !reduced);
        EXPECT_FALSE(repaint_after);
        // The chevron points down: taller than wide no more.
        const ThemePalette pal = scene.palette();
        const Bounds chevron = bounds_in(scene.headless.drawn(), pal.weak_text);
        ASSERT_FALSE(chevron.empty());
        EXPECT_GT(chevron.right - chevron.left, chevron.bottom - chevron.top);
    }
}

// The title starts 20 points after the padding, and an icon adds 22 more, giving 42. A region 60
// wide still gets a header of 80, the minimum width.
TEST(Disclosure, HeaderGeometry) {
    struct Case {
        const char* name;
        bool large;
        float width;
        IconId icon;
        float header_width, header_height, title_offset;
    };
    const Case cases[] = {
        {"comfortable", true, 400, kNoIcon, 400, 36, 20},
        {"compact", false, 400, kNoIcon, 400, 32, 20},
        {"with icon", true, 400, 119, 400, 36, 42},
        {"narrow ui", true, 60, kNoIcon, 80, 36, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.large = c.large;
        scene.width = c.width;
        Section s;
        s.header.icon = c.icon;
        scene.frame([&] { s.draw(scene.kit()); });
        EXPECT_FLOAT_EQ(s.last.header.rect.width(), c.header_width);
        EXPECT_FLOAT_EQ(s.last.header.rect.height(), c.header_height);
        const Bounds title = bounds_in(scene.headless.drawn(), scene.palette().text);
        // Plain: pad 6; the first glyph's ink starts within a point of its origin.
        EXPECT_NEAR(title.left, 20.0f + 6.0f + c.title_offset, 1.5f);
    }
}

// A plain body is placed relative to its header: left is measured from the header's left side and
// top from its bottom. The caller's look must replace both distances and the chevron's colour.
TEST(Disclosure, ALookPlacesThePlainBodyAndColoursTheChevron) {
    struct Case {
        const char* name;
        DisclosureLook look;
        float body_left, body_top;
        bool muted_chevron;
    };
    const Case cases[] = {
        {"the kit's look", {}, 24.0f, 6.0f, true},
        {"a caller's look", {30.0f, -2.0f, 10.0f, 8.0f, true, 1.0f}, 30.0f, 10.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        Section s;
        s.look = c.look;
        scene.frame([&] { s.draw(scene.kit()); });
        // The click opens the section and the extra pass draws it open, so that body has a value
        // and both colours can be read from a settled pass.
        click(scene, s, centre(s.last.header.rect));
        scene.frame([&] { s.draw(scene.kit()); });
        ASSERT_TRUE(s.last.body.has_value());
        EXPECT_FLOAT_EQ(s.last.body->left - s.last.header.rect.left, c.body_left);
        EXPECT_FLOAT_EQ(s.last.body->top - s.last.header.rect.bottom, c.body_top);
        const Bounds muted = bounds_in(scene.headless.drawn(), scene.palette().weak_text);
        EXPECT_EQ(!muted.empty(), c.muted_chevron);
        const Bounds text = bounds_in(scene.headless.drawn(), scene.palette().text);
        // The title itself starts 26 points into the header, so anything in the text colour within
        // the first 20 points has to be the chevron.
        EXPECT_EQ(text.left < s.last.header.rect.left + 20.0f, !c.muted_chevron) << "the chevron in the title's colour";
    }
}

TEST(Disclosure, KeyboardFocusRingAndToggle) {
    Scene scene;
    Section s;
    const auto draw = [&] { s.draw(scene.kit(), true); };
    scene.frame(draw);
    scene.frame({key_press(Key::Tab)}, draw);
    // One more pass without input before the focus is read, so the ring is looked for in a pass
    // that starts out focused.
    scene.frame(draw);
    ASSERT_TRUE(s.last.header.focused);
    const Color ring = scene.palette().accent;
    EXPECT_FALSE(bounds_in(scene.headless.drawn(), ring).empty());
    for (const Key key : {Key::Space, Key::Enter}) {
        SCOPED_TRACE(static_cast<int>(key));
        // Nothing is stored before the first toggle, so a missing state counts as closed. Space
        // therefore opens the section and Enter closes it again.
        const bool before = disclosure_open_state(scene.kit(), s.id).value_or(false);
        scene.frame({key_press(key)}, draw);
        EXPECT_EQ(disclosure_open_state(scene.kit(), s.id), !before);
    }
    EXPECT_FALSE(s.button_clicked);  // the button after it never saw the keys
}

// The expected colours repeat the section's mixing steps: the closed fill is raised mixed with
// surface, and its outline mixes that result with edge. The amounts differ between dark and light.
TEST(Disclosure, FramedSectionColours) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        Scene scene;
        scene.dark = dark;
        const ThemePalette p = scene.palette();
        Section s;
        s.header.framed = true;
        scene.frame([&] { s.draw(scene.kit()); });
        const Color closed = mix_color(p.raised, p.surface, dark ? 0.42f : 0.34f);
        EXPECT_FALSE(bounds_in(scene.headless.drawn(), closed).empty());
        EXPECT_FALSE(bounds_in(scene.headless.drawn(), mix_color(closed, p.edge, dark ? 0.48f : 0.42f)).empty());
        click(scene, s, centre(s.last.header.rect));
        scene.frame([&] { s.draw(scene.kit()); });
        EXPECT_FALSE(bounds_in(scene.headless.drawn(), p.raised).empty());
        // The separator is a mix of its own between raised and edge, which sets it apart from the
        // outline. It starts 10 points in from the header's left side.
        const Bounds separator = bounds_in(scene.headless.drawn(), mix_color(p.raised, p.edge, 0.45f));
        ASSERT_FALSE(separator.empty());
        EXPECT_NEAR(separator.left, s.last.header.rect.left + 10.0f, 0.6f);
    }
}

// A report reaches only a widget drawn in the same pass. For an unknown id it returns false and
// must not create a node.
TEST(WidgetInfo, WritesTheNodeOfThisPassOnly) {
    Scene scene;
    // Both flags start at the opposite of what is expected, so the checks would fail if the
    // callback never ran.
    bool stored = false, missing = true;
    KitResponse button;
    scene.frame([&] {
        button = show_text_button(ghost_button("Remove"));
        stored = report_widget_info(scene.kit(), button,
                                    {WidgetRole::Button, true, true, std::nullopt, std::string("Remove Opto Comp")});
        KitResponse unknown;
        unknown.id = KitId::of("never-drawn");
        missing = report_widget_info(scene.kit(), unknown, {WidgetRole::Slider, true, {}, 0.5, "Level"});
    });
    EXPECT_TRUE(stored);
    EXPECT_FALSE(missing);
    const AccessNode* node = scene.kit().find_access_node(button.id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, AccessRole::Button);
    // The reported label takes the place of the button's visible text, "Remove".
    EXPECT_EQ(node->label, "Remove Opto Comp");
    EXPECT_TRUE(node->selected);
    EXPECT_EQ(scene.kit().find_access_node(KitId::of("never-drawn")), nullptr);

    // The lock reads as false until something is stored under its id, and follows the stored value
    // from then on.
    EXPECT_FALSE(host_language_locked(scene.kit()));
    write_ui_state(scene.kit(), host_language_lock_id(), true);
    EXPECT_TRUE(host_language_locked(scene.kit()));
}

}  // namespace
}  // namespace kavri
