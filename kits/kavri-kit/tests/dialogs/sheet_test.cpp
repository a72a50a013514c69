/*
 * Runs complete sheets through headless passes and checks their size, place, dismissal, header,
 * footer and motion. `SheetScene` draws a button and, while `open` is set, a sheet over it; tests
 * change its fields, run passes with `frame`, `settle` or `click`, and read `outcome`. Several
 * rules span passes: the footer's height is measured in one pass and used in the next, outside
 * clicks count from the second pass, and a measure-first sheet spends its first pass invisibly.
 * Tests therefore differ in whether they look at an early pass or let the sheet settle first.
 */
#include "kavri/dialogs/sheet.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kavri/buttons.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/select.hpp"
#include "kavri/dialogs/motion_effects.hpp"
#include "kavri/dialogs/sheet_instances.hpp"
#include "kavri/dialogs/state_records.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::Point;
using kavri::Rect;

// Serves as a width or maximum height that cannot be used, for which the sizing rules have a
// fallback.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A button beneath an optional sheet whose body holds `body_rows` 30-point
// rows (and, when asked, a select) and whose optional footer holds one item
// `footer_content` high.
struct SheetScene {
    explicit SheetScene(float w = 800.0f, float h = 600.0f) : headless(w, h) {}
    kavri::testing::HeadlessContext headless;
    // A sheet with a bare header that can be dismissed; tests that need another kind replace it
    // before their first pass.
    kavri::SheetSpec spec = kavri::confirm_sheet_spec(KitId::of("test-sheet"), "Close", false);
    bool open = true;
    bool dark = true;
    bool with_footer = false;
    bool with_select = false;
    bool plain_popup = false;  // an ImGui popup that leaves Escape alone
    float footer_content = 0.0f;
    int body_rows = 3;
    // Counts the passes that reported a dismissal. The scene does not close the sheet in response,
    // so a report made twice would be seen.
    int dismissals = 0;
    kavri::SheetBodyCodes codes{};  // what the body returns
    kavri::SheetOutcome outcome;
    // The screen position at which the body starts, so it changes when the body is scrolled.
    float first_row_y = 0.0f;
    kavri::SelectSelection selection;
    std::array<kavri::SelectOption, 2> options{{{std::nullopt, "One"}, {std::nullopt, "Two"}}};

    kavri::KitContext& kit() { return headless.kit(); }

    void draw() {
        kavri::ThemeRequest request{dark, false, dark ? kavri::Appearance::Dark : kavri::Appearance::Light, {}};
        // Installed in each pass, before anything is drawn with it.
        kavri::install_kit_theme(kavri::theme_for_appearance(request, kit()), kit());
        ImGui::SetCursorScreenPos({4.0f, 4.0f});
        kavri::show_text_button(kavri::secondary_button("Beneath"));
        // While the sheet is closed `outcome` is left alone and still describes the last pass that
        // drew it.
        if (!open) {
            return;
        }
        const auto body = [&] {
            first_row_y = ImGui::GetCursorScreenPos().y;
            if (with_select) {
                kavri::Select select;
                select.id = "pick";
                kavri::show_select_popup(select, selection, options);
            }
            if (plain_popup) {
                // Asked for in each pass, so the popup is open in the pass in which Escape
                // arrives.
                ImGui::OpenPopup("list");
                if (ImGui::BeginPopup("list")) {
                    ImGui::Dummy({40.0f, 20.0f});
                    ImGui::EndPopup();
                }
            }
            for (int i = 0; i < body_rows; ++i) {
                ImGui::Dummy({100.0f, 30.0f});
            }
            return codes;
        };
        const auto footer = [&] { ImGui::Dummy({10.0f, footer_content}); };
        // Leaving the footer out is a call of its own; passing one with empty content would still
        // give a footer of minimum height.
        outcome = with_footer ? kavri::show_sheet(spec, kit(), body, footer) : kavri::show_sheet(spec, kit(), body);
        if (outcome.dismissed) {
            ++dismissals;
        }
    }
    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] { draw(); });
    }
    // Thirty passes by default, enough for the opening motion and the stored measures to come to
    // rest.
    void settle(int frames = 30) {
        for (int i = 0; i < frames; ++i) {
            frame();
        }
    }
    // The pointer arrives a pass before the press, so the target is already hovered. Press and
    // release come in separate passes, and a last one collects what is reported late.
    void click(Point p) {
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
        frame();
    }
    // Returns each match, which lets a test insist on exactly one button with a label.
    std::vector<Rect> node_rects(const std::string& label) {
        std::vector<Rect> rects;
        for (const auto& n : kit().access_nodes()) {
            if (n.label == label) {
                rects.push_back(n.rect);
            }
        }
        return rects;
    }
    // Empty until a sheet has stored a measure or the test has put one there.
    std::optional<float> stored_footer() {
        return kavri::read_surface_measure(kit(), kavri::footer_height_id(spec.dialog_id));
    }
};

// Calls the size rule directly, without a window.
TEST(DialogSheet, WidthAndHeightRules) {
    struct Case {
        const char* name;
        Rect screen;
        float width;
        std::optional<float> max_height;
        float expected_width;
        float expected_height;
    };
    // 120 / 0.92 is about 130.4; 4 % of that, 5.2 points, goes at the top and again at the bottom.
    const float small_h = 120.0f / 0.92f;  // inset by 4 % top and bottom: 120 available
    // The minimum is applied before the limit of the screen. A width of 100 becomes 200, but on a
    // screen 180 wide the insets of 7.2 leave 165.6, and that wins. A maximum height of 100
    // likewise becomes 140, or 120 when no more is available. At 800 by 600 the insets are 24 on
    // each side, which leaves 752 by 552.
    const Case cases[] = {
        {"a request wider than the screen", {0, 0, 800, 600}, 1000.0f, std::nullopt, 752.0f, 552.0f},
        {"not a number: the available width", {0, 0, 800, 600}, kNaN, std::nullopt, 752.0f, 552.0f},
        {"narrow requests get 200", {0, 0, 800, 600}, 100.0f, std::nullopt, 200.0f, 552.0f},
        {"a screen narrower than 200 and the insets", {0, 0, 180, 600}, 496.0f, std::nullopt, 165.6f, 552.0f},
        {"maximum height 100 on a tall screen", {0, 0, 800, 900}, 496.0f, 100.0f, 496.0f, 140.0f},
        {"maximum height 100 with 120 available", {0, 0, 800, small_h}, 496.0f, 100.0f, 496.0f, 120.0f},
        {"a maximum height that is not a number", {0, 0, 800, 600}, 496.0f, kNaN, 496.0f, 552.0f},
        {"a maximum height below the screen", {0, 0, 800, 600}, 496.0f, 300.0f, 496.0f, 300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kavri::SheetSize size = kavri::sheet_size(c.screen, c.width, c.max_height);
        EXPECT_NEAR(size.width, c.expected_width, 1e-3f);  // float insets of 4 %
        EXPECT_NEAR(size.height, c.expected_height, 1e-3f);
    }
}

TEST(DialogSheet, OpensCentredAtItsWidthAndSettles) {
    SheetScene scene;
    scene.spec.width = 1000.0f;
    scene.codes = {5, 4};
    scene.settle();
    // The body's return value is passed on unchanged in the outcome.
    EXPECT_EQ(scene.outcome.body, (kavri::SheetBodyCodes{5, 4}));
    const Rect r = scene.outcome.surface;
    EXPECT_FLOAT_EQ(r.width(), 752.0f);
    EXPECT_NEAR((r.left + r.right) / 2.0f, 400.0f, 0.5f);
    EXPECT_NEAR((r.top + r.bottom) / 2.0f, 300.0f, 0.5f);
    // A sheet at rest must not ask for further passes, or an idle window would never stop drawing.
    EXPECT_FALSE(scene.kit().repaint_deadline().has_value());
}

// A card whose content changes while it is open keeps its top; opened again
// it is centred with its new height.
TEST(DialogSheet, AnOpenCardKeepsItsTopWhileItsBodyGrowsAndIsCentredWhenReopened) {
    SheetScene scene;
    scene.settle();
    const Rect first = scene.outcome.surface;
    ASSERT_NEAR((first.top + first.bottom) / 2.0f, 300.0f, 0.5f);
    // Grows the body while the sheet is open; the card may only extend downwards.
    scene.body_rows = 6;
    scene.settle();
    const Rect grown = scene.outcome.surface;
    EXPECT_GT(grown.height() - first.height(), 90.0f) << "three more 30-point rows and their spacing";
    EXPECT_FLOAT_EQ(grown.top, first.top);
    scene.open = false;
    // A few passes without the sheet, so that showing it again counts as a new opening and centres
    // it afresh.
    scene.settle(3);
    scene.open = true;
    scene.settle();
    const Rect reopened = scene.outcome.surface;
    EXPECT_NEAR(reopened.height(), grown.height(), 0.5f);
    EXPECT_NEAR((reopened.top + reopened.bottom) / 2.0f, 300.0f, 0.5f);
}

// The first pass has to lay out the body before the footer is measured, so it works with the
// stored height, or with 58 when there is none.
TEST(DialogSheet, TheFooterHeightIsRememberedBetweenPasses) {
    struct Case {
        const char* name;
        std::optional<float> stored_before;
        float content;  // the footer frame: max(28, content) + 26
        std::optional<float> stored_after;
    };
    // Content of 44 gives a frame of 70 and, with the divider, 71. Empty content gives 28 + 26 + 1
    // = 55, which is raised to 58, the height already assumed, so nothing is stored.
    const Case cases[] = {
        {"a 70-high frame stores 71", std::nullopt, 44.0f, 71.0f},
        {"a frame below 57 leaves 58 unstored", std::nullopt, 0.0f, std::nullopt},
        {"a change of 0.4 is not stored", 71.4f, 44.0f, 71.4f},
        {"a change of 0.6 is stored", 71.6f, 44.0f, 71.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetScene scene;
        scene.with_footer = true;
        scene.footer_content = c.content;
        scene.body_rows = 40;  // the body fills its height, so the card shows the footer height used
        if (c.stored_before) {
            // Stored ahead of the first pass, as though an earlier pass had measured it.
            kavri::store_surface_measure(scene.kit(), kavri::footer_height_id(scene.spec.dialog_id), *c.stored_before);
        }
        const float used = c.stored_before.value_or(58.0f);
        EXPECT_FLOAT_EQ(kavri::sheet_footer_height(scene.kit(), scene.spec.dialog_id, true), used);
        scene.frame();
        const std::optional<float> after = scene.stored_footer();
        ASSERT_EQ(after.has_value(), c.stored_after.has_value());
        if (after) {
            EXPECT_FLOAT_EQ(*after, *c.stored_after);
        }
        // Card = 22 + bh + 16 + footer, with bh = H − 22 − 16 − F − 4: H − 4 − F + the footer's
        // divider and frame. ImGui floors the cursor: 1 point of tolerance.
        const float footer = std::max(c.content, 28.0f) + 26.0f + 1.0f;
        // In the first case the pass assumes 58 while the footer takes 71, so the card comes out
        // at 552 - 4 - 58 + 71 = 561.
        EXPECT_NEAR(scene.outcome.surface.height(), 552.0f - 4.0f - used + footer, 1.0f);
        scene.frame();
        const float next = after.value_or(58.0f);
        // One pass later the stored 71 is used and the card is 552 - 4 - 71 + 71 = 548 points
        // high. Where nothing was stored both passes give the same height.
        EXPECT_NEAR(scene.outcome.surface.height(), 552.0f - 4.0f - next + footer, 1.0f);
    }
    // Without a footer no height is set aside, not even the minimum.
    EXPECT_FLOAT_EQ(kavri::sheet_footer_height(SheetScene().kit(), KitId::of("none"), false), 0.0f);
}

TEST(DialogSheet, TheBodyScrollsAndKeepsAtLeast40Points) {
    // 300 - 22 - 20 - 4 leaves 254 for the body. With 80 it would be 34, so the minimum of 40
    // applies.
    EXPECT_FLOAT_EQ(kavri::sheet_body_height(300.0f, 0.0f, 22.0f, 20.0f, 0.0f), 254.0f);
    EXPECT_FLOAT_EQ(kavri::sheet_body_height(80.0f, 0.0f, 22.0f, 20.0f, 0.0f), 40.0f);

    SheetScene tiny(400.0f, 90.0f);  // 82.8 available
    tiny.body_rows = 10;
    tiny.settle();
    // 82.8 would leave the body 36.8 points; it keeps 40 and the card is 82 points high.
    EXPECT_NEAR(tiny.outcome.surface.height(), 22.0f + 40.0f + 20.0f, 0.5f);

    SheetScene scene;
    scene.body_rows = 40;
    scene.spec.max_height = 300.0f;
    scene.settle();
    const Rect r = scene.outcome.surface;
    // Forty rows overflow the body, so the card takes its full height: 22 + 254 + 20 = 296.
    EXPECT_NEAR(r.height(), 300.0f - 4.0f, 0.5f);
    const float before = scene.first_row_y;
    // The wheel acts on what lies under the pointer, so the pointer is put over the body a pass
    // earlier.
    scene.frame({move_to({(r.left + r.right) / 2.0f, r.bottom - 40.0f})});
    scene.frame({kavri::WheelEvent{0.0f, -2.0f}});
    scene.settle(3);
    // Scrolling down moves the first row up, to a smaller y.
    EXPECT_LT(scene.first_row_y, before - 10.0f);
}

// An open popup has the first claim on Escape, and of two sheets the upper one has it.
TEST(DialogSheet, EscapeDismissesOnlyTheTopSheetWithoutAPopup) {
    struct Case {
        const char* name;
        bool allowed;
        bool open_select;
        bool plain_popup;
        int dismissals;
    };
    const Case cases[] = {
        {"Escape dismisses", true, false, false, 1},
        {"switched off", false, false, false, 0},
        {"an open select inside takes it", true, true, false, 0},
        {"any open popup is left the key", true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetScene scene;
        scene.spec.dismiss_on_escape = c.allowed;
        // The select is present in each case, which also shows that a closed one leaves the key to
        // the sheet.
        scene.with_select = true;
        scene.plain_popup = c.plain_popup;
        scene.settle();
        if (c.open_select) {
            // A point inside the select's button, which is the first thing in the body.
            const Point trigger{scene.outcome.surface.left + 40.0f, scene.first_row_y + 10.0f};
            scene.click(trigger);
            scene.settle(3);
            // Makes sure the list is really open, so that a zero count below is due to the list.
            ASSERT_FALSE(scene.node_rects("Two").empty()) << "the select's list is open";
        }
        scene.frame({key_press(Key::Escape)});
        scene.frame();
        EXPECT_EQ(scene.dismissals, c.dismissals);
    }

    // A second sheet above: Escape reaches only that one.
    kavri::testing::HeadlessContext headless;
    bool upper_open = false;
    kavri::SheetOutcome lower, upper;
    // Both sheets are drawn in the same pass, the lower one first, and the key is offered while
    // both are open.
    const auto frame = [&](const std::vector<InputEvent>& events) {
        headless.frame(events, [&] {
            const auto body = [] { return kavri::SheetBodyCodes{}; };
            lower = kavri::show_sheet_about(headless.kit(), KitId::of("lower"), kNaN, body);
            if (upper_open) {
                upper = kavri::show_sheet_about(headless.kit(), KitId::of("upper"), 300.0f, body);
            }
        });
    };
    // The lower sheet gets two passes alone, so that the other one opens above it.
    frame({});
    frame({});
    upper_open = true;
    for (int i = 0; i < 20; ++i) {
        frame({});
    }
    frame({key_press(Key::Escape)});
    // Read straight after the pass with the key, as a further pass would overwrite both outcomes.
    EXPECT_TRUE(upper.dismissed);
    EXPECT_FALSE(lower.dismissed);
}

// The click that opens a sheet can still be in the input of the sheet's first pass and must not
// close it again at once.
TEST(DialogSheet, OutsideClicksDismissFromTheSecondPass) {
    // The card is 496 wide and centred in 800, so it begins at 152; x = 60 lies to the left of it.
    const Point outside{60.0f, 560.0f};
    {
        SCOPED_TRACE("a click in the first pass");
        SheetScene scene;
        scene.open = false;
        scene.frame({move_to(outside)});
        scene.open = true;
        // Press and release both fall into the pass that shows the sheet for the first time.
        scene.frame({press_at(outside), release_at(outside)});
        // One more pass, in case the dismissal were merely reported late.
        scene.frame();
        EXPECT_EQ(scene.dismissals, 0);
    }
    {
        SCOPED_TRACE("a click from the second pass on");
        SheetScene scene;
        // This is the sheet's first pass; the press that follows is in its second and already
        // counts.
        scene.frame({move_to(outside)});
        scene.frame({press_at(outside)});
        scene.frame({release_at(outside)});
        EXPECT_EQ(scene.dismissals, 1);
    }
    {
        SCOPED_TRACE("a click on the card");
        SheetScene scene;
        scene.settle();
        const Rect r = scene.outcome.surface;
        // Near the lower left corner of the card, away from the close button at the top right.
        scene.click({r.left + 30.0f, r.bottom - 10.0f});
        EXPECT_EQ(scene.dismissals, 0);
    }
    {
        SCOPED_TRACE("outside clicks switched off");
        SheetScene scene;
        scene.spec.dismiss_on_outside_click = false;
        scene.settle();
        scene.click(outside);
        EXPECT_EQ(scene.dismissals, 0);
    }
}

// Exactly one close button may exist: floating over a bare sheet, or part of the header row when
// there is a title.
TEST(DialogSheet, CloseButtonsOfBareAndTitledHeaders) {
    {
        SCOPED_TRACE("bare and closable: the floating button");
        SheetScene scene;
        scene.settle();
        const Rect card = scene.outcome.surface;
        const std::vector<Rect> close = scene.node_rects("Close");
        ASSERT_EQ(close.size(), 1u);
        // The button is 30 points wide and sits 10 points in from the card's top and right edges.
        EXPECT_FLOAT_EQ(close[0].right, card.right - 10.0f);
        EXPECT_FLOAT_EQ(close[0].top, card.top + 10.0f);
        EXPECT_FLOAT_EQ(close[0].width(), 30.0f);
        EXPECT_LE(close[0].bottom, card.top + 40.0f);
        scene.click({(close[0].left + close[0].right) / 2.0f, (close[0].top + close[0].bottom) / 2.0f});
        EXPECT_EQ(scene.dismissals, 1);
    }
    {
        SCOPED_TRACE("titled: in the header row, none floating");
        SheetScene scene;
        scene.spec = kavri::shortcuts_sheet_spec(scene.kit(), KitId::of("test-sheet"), "Shortcuts", "All keys", 520.0f);
        scene.settle();
        const Rect card = scene.outcome.surface;
        const std::vector<Rect> close = scene.node_rects("Close");
        ASSERT_EQ(close.size(), 1u);
        EXPECT_LT(close[0].right, card.right - 16.0f + 0.5f);  // inside the header's right margin
        EXPECT_GT(close[0].top, card.top + 16.0f - 1.0f);      // ImGui floors the cursor
        // Rules out the place of the floating button, 10 points below the card's top.
        EXPECT_NE(close[0].top, card.top + 10.0f);
        scene.click({(close[0].left + close[0].right) / 2.0f, (close[0].top + close[0].bottom) / 2.0f});
        EXPECT_EQ(scene.dismissals, 1);
    }
    {
        SCOPED_TRACE("bare, not closable: no button");
        SheetScene scene;
        scene.spec.header = kavri::BareSheetHeader{false};
        scene.settle();
        EXPECT_TRUE(scene.node_rects("Close").empty());
    }
    // A close button takes 38 points from the title's width, but the title never gets less than
    // 60.
    EXPECT_FLOAT_EQ(kavri::sheet_title_width(520.0f, false) - kavri::sheet_title_width(520.0f, true), 38.0f);
    EXPECT_FLOAT_EQ(kavri::sheet_title_width(150.0f, true), 60.0f);
}

// This kind of sheet is laid out once without being seen and the pass is discarded; the next one
// can then be placed with its real size, with no jump or fade.
TEST(DialogSheet, MeasureFirstShowsTheSettledSheetOnItsFirstVisiblePass) {
    SheetScene scene;
    scene.spec = kavri::decision_sheet_spec(scene.kit(), KitId::of("start"), 520.0f);
    scene.body_rows = 5;
    // The sizing pass: it must ask for exactly one discard and draw nothing visible.
    scene.frame();
    const std::vector<std::string> reasons = scene.kit().discard_reasons();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], "measure kavri_kit::dialogs sheet before presenting workspace");
    for (const auto& v : scene.headless.drawn().vertices_in(scene.outcome.surface)) {
        EXPECT_EQ(v.color.a, 0) << "the sizing pass is invisible";
    }
    scene.frame();
    EXPECT_TRUE(scene.kit().discard_reasons().empty());
    const Rect first = scene.outcome.surface;
    // Copied, because the passes that follow replace the drawn mesh.
    const kavri::testing::DrawnMesh first_mesh = scene.headless.drawn();
    scene.settle();
    const Rect settled = scene.outcome.surface;
    EXPECT_EQ(first, settled);
    EXPECT_NEAR((first.top + first.bottom) / 2.0f, 300.0f, 0.5f);
    // Opaque, unshifted, full shadow: the same triangles as once settled.
    const kavri::testing::DrawnMesh settled_mesh = scene.headless.drawn();
    // The comparison below indexes both meshes with one counter, so their sizes have to agree
    // first.
    ASSERT_EQ(first_mesh.vertices.size(), settled_mesh.vertices.size());
    for (std::size_t i = 0; i < first_mesh.vertices.size(); ++i) {
        EXPECT_EQ(first_mesh.vertices[i].color, settled_mesh.vertices[i].color) << i;
    }
}

// In the dark theme header and footer have mixed colours of their own; in the light one they are
// the plain raised and surface colours.
TEST(DialogSheet, HeaderAndFooterFillsAgainstTheCard) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        SheetScene scene;
        scene.dark = dark;
        scene.with_footer = true;
        scene.spec = kavri::shortcuts_sheet_spec(scene.kit(), KitId::of("test-sheet"), "Title", std::nullopt, 520.0f);
        scene.settle();
        // Read after settling, since the scene installs its theme while drawing.
        const kavri::ThemePalette p = kavri::resolve_context_theme(scene.kit());
        const kavri::Color header = dark ? kavri::mix_color(p.raised, p.surface, 0.24f) : p.raised;
        const kavri::Color footer = dark ? kavri::mix_color(p.window, p.surface, 0.48f) : p.surface;
        // If a mix gave the raised colour itself, finding it in the band would no longer prove a
        // separate fill.
        if (dark) {
            EXPECT_NE(header, p.raised);
            EXPECT_NE(footer, p.raised);
        }
        const Rect card = scene.outcome.surface;
        // Looks only at vertices inside the band, so a match elsewhere on the card does not count.
        const auto has_colour = [&](const Rect& band, kavri::Color c) {
            for (const auto& v : scene.headless.drawn().vertices_in(band)) {
                if (v.color == c) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(has_colour({card.left, card.top, card.right, card.top + 30.0f}, header));
        EXPECT_TRUE(has_colour({card.left, card.bottom - 20.0f, card.right, card.bottom}, footer));
    }
}

TEST(DialogSheet, AShakeMovesTheCardSidewaysAndEnds) {
    SheetScene scene;
    scene.spec.shake_id = KitId::of("shake-source");
    scene.settle();
    // Taken at rest, so that the later differences come from the shake and not from the opening
    // motion.
    const Rect rest = scene.outcome.surface;
    // The shake starts within a pass, before the sheet is drawn, under the id the sheet was told
    // to watch.
    scene.headless.frame([&] {
        kavri::trigger_shake(scene.kit(), *scene.spec.shake_id);
        scene.draw();
    });
    float widest = 0.0f;
    for (int i = 0; i < 10; ++i) {
        scene.frame();
        // The card swings to both sides, so the distance is taken without its sign.
        widest = std::max(widest, std::fabs(scene.outcome.surface.left - rest.left));
        EXPECT_FLOAT_EQ(scene.outcome.surface.top, rest.top);
    }
    EXPECT_GT(widest, 2.0f);
    EXPECT_LT(widest, 7.5f + 0.5f);  // the shake's amplitude
    scene.settle();
    // Back in exactly the old place: no remainder of the shake may stay in the position.
    EXPECT_EQ(scene.outcome.surface, rest);
}

TEST(DialogSheet, InstancesFollowTheirTable) {
    // The last argument locks the sheet, which switches off both Escape and outside clicks.
    const kavri::SheetSpec locked = kavri::confirm_sheet_spec(KitId::of("d"), "Close", true);
    EXPECT_FALSE(locked.dismiss_on_escape || locked.dismiss_on_outside_click);
    EXPECT_FLOAT_EQ(locked.width, 496.0f);
    struct Case {
        const char* name;
        float requested;
        float width;
    };
    // Finite widths have a lower limit of 240. Infinity is not treated as a very large width; like
    // a value that is not a number it is replaced by 520.
    const Case cases[] = {{"finite", 424.0f, 424.0f},
                          {"below 240", 100.0f, 240.0f},
                          {"not a number", kNaN, 520.0f},
                          {"infinite", std::numeric_limits<float>::infinity(), 520.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(kavri::sheet_instance_width(c.requested), c.width);
    }
}

}  // namespace
