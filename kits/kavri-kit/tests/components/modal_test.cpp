/*
 * Exercises the modal dialog without a real window: passes run on a headless ImGui context, input
 * events are fed in as data, and the tests read back what the passes left behind. ModalScene plays
 * a host that draws a button, shows the modal over it and stops showing it once it reports closed.
 * Interaction tests on that scene settle it first, because the opening pass only measures and the
 * entrance moves the surface. Pointer events then go in one per pass. The setters, chrome, screen
 * area and entrance are tested directly, without the scene.
 */
#include "kavri/components/modal.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kavri/buttons.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::Point;
using kavri::Rect;

// A button at the top-left corner of the screen under an optional modal with
// a body of `body_rows` 30-point rows and an optional footer with one button.
struct ModalScene {
    // Positions in the tests depend on this size: a centred modal has its middle at (400, 300),
    // and the default width of 480 leaves 160 points of backdrop on each side.
    kavri::testing::HeadlessContext headless{800.0f, 600.0f};
    kavri::ModalSpec spec = kavri::new_modal_spec(KitId::of("test-modal"), "Export");
    bool open = true;
    bool with_footer = false;
    bool tall_footer = false;
    bool reduced_motion = false;
    int body_rows = 3;
    int beneath_clicks = 0;
    int footer_clicks = 0;
    int closes = 0;
    kavri::ModalResult result;
    float first_row_y = 0.0f;

    kavri::KitContext& kit() { return headless.kit(); }

    // Runs one pass: theme, then the button beneath, then the modal. The counters add up over
    // passes, while `result` holds only what the latest pass with a modal returned.
    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::ThemeRequest request{true, reduced_motion, kavri::Appearance::Dark, {}};
            kavri::install_kit_theme(kavri::theme_for_appearance(request, kit()), kit());
            ImGui::SetCursorScreenPos({4.0f, 4.0f});
            if (kavri::show_text_button(kavri::secondary_button("Beneath")).clicked) {
                ++beneath_clicks;
            }
            // Passes after closing skip the modal and leave `result` and `first_row_y` at their
            // last values.
            if (!open) {
                return;
            }
            const auto body = [&] {
                // Taken before the rows are laid out, so it moves up when the body scrolls down.
                first_row_y = ImGui::GetCursorScreenPos().y;
                for (int i = 0; i < body_rows; ++i) {
                    ImGui::Dummy({100.0f, 30.0f});
                }
            };
            const auto footer = [&] {
                if (kavri::show_text_button(kavri::primary_button("Save")).clicked) {
                    ++footer_clicks;
                }
                if (tall_footer) {
                    ImGui::Dummy({10.0f, 60.0f});
                }
            };
            result = with_footer ? kavri::show_modal(kit(), spec, body, footer) : kavri::show_modal(kit(), spec, body);
            // The scene reacts to the report as a host does, by no longer showing the modal.
            // Without clearing `open`, later passes would draw it again and could count further
            // closes.
            if (result.closed) {
                ++closes;
                open = false;
            }
        });
    }
    // Runs passes without input so that sizing and the entrance are over before a test measures or
    // clicks.
    void settle(int frames = 30) {
        for (int i = 0; i < frames; ++i) {
            frame();
        }
    }
    // Move, press and release get a pass each, so the widget is hovered before the press and held
    // before the release. The last pass, without input, lets an effect that arrives one pass late
    // still reach the counters.
    void click(Point p) {
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
        frame();
    }
    // Returns the first accessibility node with this label. A missing label marks the test as
    // failed but does not stop it; the caller goes on with an empty rect.
    Rect node_rect(const std::string& label) {
        for (const auto& n : kit().access_nodes()) {
            if (n.label == label) {
                return n.rect;
            }
        }
        ADD_FAILURE() << "no node " << label;
        return {};
    }
};

// Applies each setter to the same default spec. A value that is too low is raised to the minimum
// (a width of 150 becomes 200, a height of 100 becomes 140), while NaN and infinity are ignored,
// which leaves the default width of 480 and no height limit.
TEST(ModalSetters, ClampAndIgnoreNonFiniteValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const kavri::ModalSpec base = kavri::new_modal_spec(KitId::of("m"), "T");
    struct Case {
        const char* name;
        float width_in;
        float width_out;
        float height_in;
        std::optional<float> height_out;
    };
    const Case cases[] = {
        {"below the minimum", 150.0f, 200.0f, 100.0f, 140.0f},
        {"above the minimum", 640.0f, 640.0f, 400.0f, 400.0f},
        {"NaN leaves the spec", nan, 480.0f, nan, std::nullopt},
        {"infinity leaves the spec", inf, 480.0f, -inf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::modal_with_width(base, c.width_in).width, c.width_out);
        EXPECT_EQ(kavri::modal_with_max_height(base, c.height_in).max_height, c.height_out);
    }
}

// Checks the painted backdrop and the separately computed shadow from one table. Alpha scales with
// opacity: the dark fill has 128 at full opacity, 64 at a half, and 1 at 0.01 (1.28 without its
// fraction), while 0.001 gives 0 and nothing is painted. An opacity of 7 must match the row for 1.
TEST(ModalChrome, BackdropAndShadowAtTheirEdgeValues) {
    struct Case {
        const char* name;
        Rect rect;
        bool dark;
        float opacity;
        std::optional<kavri::Color> fill;  // none: nothing painted
        std::optional<kavri::Shadow> shadow;
    };
    const Rect r{100, 100, 300, 250};
    const auto black = [](std::uint8_t a) { return kavri::Color{0, 0, 0, a}; };
    const Case cases[] = {
        {"opacity 0.001 paints nothing", r, true, 0.001f, std::nullopt, std::nullopt},
        {"opacity 0.01 has no shadow", r, true, 0.01f, kavri::color_from_unmultiplied(8, 10, 14, 1), std::nullopt},
        {"dark at full opacity", r, true, 1.0f, kavri::color_from_unmultiplied(8, 10, 14, 128),
         kavri::Shadow{0, 10, 28, 0, black(96)}},
        {"light at full opacity", r, false, 1.0f, kavri::color_from_unmultiplied(15, 20, 30, 52),
         kavri::Shadow{0, 8, 24, 0, black(24)}},
        {"dark at half opacity", r, true, 0.5f, kavri::color_from_unmultiplied(8, 10, 14, 64),
         kavri::Shadow{0, 8, 28, 0, black(48)}},
        {"opacity above 1 is clamped", r, false, 7.0f, kavri::color_from_unmultiplied(15, 20, 30, 52),
         kavri::Shadow{0, 8, 24, 0, black(24)}},
        {"NaN opacity is transparent", r, true, std::numeric_limits<float>::quiet_NaN(), std::nullopt, std::nullopt},
        {"a 2-point-wide rect paints nothing", {100, 100, 102, 250}, true, 1.0f, std::nullopt,
         kavri::Shadow{0, 10, 28, 0, black(96)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context per case keeps the vertices of one case out of the next.
        kavri::testing::HeadlessContext headless;
        headless.frame([&] { kavri::paint_modal_chrome(kavri::testing::frame_painter(), c.rect, 0, c.dark, c.opacity); });
        // Anti-aliased edges fade to transparent; every visible vertex has the fill.
        std::vector<kavri::Color> visible;
        for (const auto& v : headless.drawn().vertices) {
            if (v.color.a != 0) {
                visible.push_back(v.color);
            }
        }
        if (c.fill) {
            // An empty list would pass the loop below without comparing anything, so it has to
            // stop the case here.
            ASSERT_FALSE(visible.empty());
            for (const kavri::Color col : visible) {
                EXPECT_EQ(col, *c.fill);
            }
        } else {
            EXPECT_TRUE(visible.empty());
        }
        // The shadow comes from its own function, not from the painted vertices. That is why the
        // narrow rect can have no fill and still expect a shadow.
        const auto shape = kavri::modal_shadow_shape(c.rect, 12, c.dark, c.opacity);
        // Fatal on a mismatch, because the block below dereferences both optionals after testing
        // only `shape`.
        ASSERT_EQ(shape.has_value(), c.shadow.has_value());
        if (shape) {
            EXPECT_EQ(shape->shadow, *c.shadow);
            EXPECT_EQ(shape->rect, c.rect);
            EXPECT_EQ(shape->radius, kavri::CornerRadius::same(12));
        }
    }
}

// The inset is a tenth of each side, up to 12 across and 8 down: 800 by 600 hits both caps, 100 by
// 50 gives 10 and 5. The area keeps at least 32 points a side, so a 20 by 20 display yields 2 to
// 34, which reaches past its edge.
TEST(ModalScreenArea, InsetsTheDisplayAndKeepsAMinimum) {
    struct Case {
        float w, h;
        Rect expected;
    };
    const Case cases[] = {
        {800, 600, {12, 8, 788, 592}},
        {100, 50, {10, 5, 90, 45}},
        {20, 20, {2, 2, 34, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        kavri::testing::HeadlessContext headless(c.w, c.h);
        Rect area;
        headless.frame([&] { area = kavri::modal_screen_area(headless.kit()); });
        EXPECT_EQ(area, c.expected);
    }
}

// Follows one entrance by explicit pass times, so the result does not depend on real time. A
// default ModalEnter is the settled state.
TEST(ModalEnterProgress, AnimatesSettlesAndRestartsAfterAGap) {
    kavri::testing::HeadlessContext headless;
    const KitId id = KitId::of("enter");
    kavri::ModalEnter at;
    bool repaint = false;
    // Reads the repaint deadline inside the pass, right after the progress call that may request
    // it.
    const auto step = [&](double t) {
        headless.frame_at(t, [&] {
            at = kavri::modal_enter_progress(headless.kit(), id, false);
            repaint = headless.kit().repaint_deadline().has_value();
        });
    };
    step(1.0);
    EXPECT_EQ(at, (kavri::ModalEnter{0.0f, 0.0f, 0.0f, 12.0f}));
    EXPECT_TRUE(repaint);
    step(1.065);  // half of the surface fade: 1 - 0.5^3
    // 0.065 s is half of the fade, which makes the whole fade 0.13 s long. The cubic ease-out is
    // already at 0.875 there, and the lift is still on its way.
    EXPECT_NEAR(at.surface, 0.875f, 1e-4f);
    EXPECT_GT(at.lift, 0.0f);
    EXPECT_LT(at.lift, 12.0f);
    step(1.3);
    EXPECT_EQ(at, kavri::ModalEnter{});
    EXPECT_FALSE(repaint);
    headless.frame_at(1.4, [] {});  // a pass without the modal
    // The pass at 1.4 did not ask for this id, so the modal counts as newly opened and starts from
    // 0, although it had settled at 1.3.
    step(1.5);
    EXPECT_EQ(at.surface, 0.0f);

    // With reduced motion the first call for an id returns the settled state, with no pass in
    // between.
    kavri::ModalEnter now = kavri::modal_enter_progress(headless.kit(), KitId::of("other"), true);
    EXPECT_EQ(now, kavri::ModalEnter{});
}

TEST(Modal, OpensCentredAndSettlesThenStopsRepainting) {
    ModalScene scene;
    scene.frame();  // sizing pass
    // The first pass cannot know the content's size yet, so it asks to be discarded instead of
    // being shown.
    EXPECT_FALSE(scene.kit().discard_reasons().empty());
    scene.settle();
    const Rect r = scene.result.rect;
    EXPECT_FLOAT_EQ(r.width(), 480.0f);
    EXPECT_NEAR((r.left + r.right) / 2.0f, 400.0f, 0.5f);
    EXPECT_NEAR((r.top + r.bottom) / 2.0f, 300.0f, 0.5f);
    // A settled modal must not keep the host drawing; a deadline left here would mean endless
    // passes.
    EXPECT_FALSE(scene.kit().repaint_deadline().has_value());
}

TEST(Modal, ReducedMotionShowsItSettledAndStoresNoEntrance) {
    ModalScene scene;
    scene.reduced_motion = true;
    // The first pass that is not a sizing pass is the first one shown.
    int passes = 0;
    // Stops at the first pass that is not discarded, with a bound of five so that a modal that
    // never settles fails the test instead of hanging it.
    do {
        scene.frame();
        ++passes;
    } while (!scene.kit().discard_reasons().empty() && passes < 5);
    EXPECT_GT(passes, 1);
    EXPECT_LT(passes, 5);
    // Already centred in that very pass, so no entrance offset was applied.
    EXPECT_NEAR((scene.result.rect.top + scene.result.rect.bottom) / 2.0f, 300.0f, 0.5f);
    EXPECT_FALSE(scene.kit().memory().read<kavri::ModalEnterRecord>(scene.spec.id.with("kavri-modal-enter")));
}

// Runs the same key press with the setting on and off, so the close can be put down to the
// setting.
TEST(Modal, EscapeClosesOnlyWhenTheSpecAllows) {
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        ModalScene scene;
        scene.spec = kavri::modal_with_close_on_escape(scene.spec, allowed);
        scene.settle();
        scene.frame({key_press(Key::Escape)});
        EXPECT_EQ(scene.closes, allowed ? 1 : 0);
    }
}

// Escape belongs to the innermost open layer. The popup is opened before show_modal in the pass
// that carries the key, so the modal has to notice it and leave the key alone.
TEST(Modal, EscapeIsLeftToAnOpenPopup) {
    ModalScene scene;
    scene.settle();
    scene.headless.frame({key_press(Key::Escape)}, [&] {
        ImGui::OpenPopup("list");
        if (ImGui::BeginPopup("list")) {
            ImGui::EndPopup();
        }
        scene.result = kavri::show_modal(scene.kit(), scene.spec, [] {});
    });
    EXPECT_FALSE(scene.result.closed);
}

// Closing needs both the press and the release on the backdrop. A drag that begins on the surface,
// such as a text selection, must not dismiss the modal when it ends outside.
TEST(Modal, BackdropPressAndReleaseOutsideCloses) {
    struct Case {
        const char* name;
        bool dismiss;
        bool from_surface;
        int closes;
    };
    const Case cases[] = {
        {"press and release on the backdrop", true, false, 1},
        {"press on the surface dragged outside", true, true, 0},
        {"backdrop dismissal off", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalScene scene;
        scene.spec = kavri::modal_with_dismiss_on_backdrop(scene.spec, c.dismiss);
        scene.settle();
        const Rect r = scene.result.rect;
        // Left of the modal, whose 480 points span x from 160 to 640.
        const Point outside{60.0f, 560.0f};
        const Point start = c.from_surface ? Point{r.left + 30.0f, r.bottom - 10.0f} : outside;
        scene.frame({move_to(start)});
        scene.frame({press_at(start)});
        scene.frame({move_to(outside)});
        scene.frame({release_at(outside)});
        // One more pass, so that a close reported late would also be counted.
        scene.frame();
        EXPECT_EQ(scene.closes, c.closes);
    }
}

TEST(Modal, WidgetsBeneathTheBackdropGetNoClicks) {
    ModalScene scene;
    // Backdrop dismissal is off, otherwise the click would close the modal as well as test the
    // button.
    scene.spec = kavri::modal_with_dismiss_on_backdrop(scene.spec, false);
    scene.settle();
    const Rect beneath = scene.node_rect("Beneath");
    scene.click(centre(beneath));
    EXPECT_EQ(scene.beneath_clicks, 0);
    // The same click on the same rect must count once the modal is gone, which shows that the zero
    // above came from the modal and not from a wrong position.
    scene.open = false;
    scene.frame();
    scene.click(centre(beneath));
    EXPECT_EQ(scene.beneath_clicks, 1);
}

TEST(Modal, CloseButtonAndFooterReport) {
    ModalScene scene;
    scene.with_footer = true;
    scene.tall_footer = true;
    scene.settle();
    scene.click(centre(scene.node_rect("Save")));
    EXPECT_EQ(scene.footer_clicks, 1);
    // Button, spacing and the 60-point row between margins of 12, plus the divider.
    const float stored = scene.kit().memory().read<float>(scene.spec.id.with("footer-height")).value_or(0.0f);
    // The known parts add up to 112 points; the spacing and the divider make the stored height
    // strictly larger.
    EXPECT_GT(stored, 12.0f + 28.0f + 60.0f + 12.0f);
    EXPECT_EQ(scene.closes, 0);
    scene.click(centre(scene.node_rect("Close")));
    EXPECT_EQ(scene.closes, 1);
}

TEST(Modal, ATallBodyIsLimitedByMaxHeightAndScrolls) {
    ModalScene scene;
    // 40 rows of 30 points make 1200, four times the limit set below.
    scene.body_rows = 40;
    scene.spec = kavri::modal_with_max_height(scene.spec, 300.0f);
    scene.settle();
    const Rect r = scene.result.rect;
    EXPECT_LE(r.height(), 300.0f + 0.5f);
    EXPECT_GT(r.height(), 250.0f);
    const float before = scene.first_row_y;
    // The wheel acts on what is under the pointer, so the pointer is moved over the body one pass
    // earlier.
    const Point inside_body{centre(r).x, r.bottom - 40.0f};
    scene.frame({move_to(inside_body)});
    // A negative delta scrolls down, which moves the first row up and makes its y smaller.
    scene.frame({kavri::WheelEvent{0.0f, -2.0f}});
    scene.settle(3);
    EXPECT_LT(scene.first_row_y, before - 10.0f);
}

// Both modals are drawn in every pass, lower first, and the flags are overwritten each time, so
// the final checks see only the pass with Escape.
TEST(Modal, EscapeClosesOnlyTheTopOfTwoStackedModals) {
    kavri::testing::HeadlessContext headless;
    bool lower_open = true, upper_open = false;
    bool lower_closed = false, upper_closed = false;
    const auto frame = [&](const std::vector<InputEvent>& events) {
        headless.frame(events, [&] {
            if (lower_open) {
                lower_closed = kavri::show_modal(headless.kit(), kavri::new_modal_spec(KitId::of("lower"), "Lower"),
                                                 [] {}).closed;
            }
            if (upper_open) {
                upper_closed = kavri::show_modal(headless.kit(), kavri::new_modal_spec(KitId::of("upper"), "Upper"),
                                                 [] {}).closed;
            }
        });
    };
    // The lower modal gets two passes alone, so it is open before the upper one appears.
    frame({});
    frame({});
    upper_open = true;  // opened later, so it stacks above
    for (int i = 0; i < 20; ++i) {
        frame({});
    }
    frame({key_press(Key::Escape)});
    EXPECT_TRUE(upper_closed);
    EXPECT_FALSE(lower_closed);
}

}  // namespace
