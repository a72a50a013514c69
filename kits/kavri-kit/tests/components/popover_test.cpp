/*
 * Checks where a popover's card lands, how wide and tall it gets, and which input closes it. The
 * placement and width tests call plain functions on a spec from spec_at and need no ImGui pass.
 * The others draw through PopoverScene, whose frame() installs the theme, shows the card and
 * records what the body saw, so a test reads the scene's fields after a pass. Geometry and input
 * tests call settle() first, because the card's size depends on content measured in an earlier
 * pass.
 */
#include "kavri/components/popover.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kavri/components/modal.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::PopoverPlacement;
using kavri::PopoverSpec;
using kavri::Rect;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The last member, the height cap, stays empty here; PopoverScene fills it when a test sets
// max_height.
PopoverSpec spec_at(Rect anchor, PopoverPlacement placement, float width = 280.0f) {
    return {KitId::of("test-popover"), anchor, width, placement, {}};
}

// The numbers in the table come from three sums. Below adds 6 to the anchor's bottom, so 128 gives
// 134. Above takes 180 from its top, so 300 gives 120, and the result stops at the screen's edge:
// 50 - 180 gives 0. Left needs the width and 8 points more before the anchor: 600 - 280 - 8 = 312.
TEST(Popover, PlacementOnTheScreen) {
    const Rect screen{0.0f, 0.0f, 1000.0f, 700.0f};
    struct Case {
        const char* name;
        Rect anchor;
        PopoverPlacement placement;
        float width;
        float x, y, w;
    };
    // The card changes sides only when the other side has more room; a tie, such as 140 points
    // both above and below, keeps the side asked for. A card starting at 900 with width 280 would
    // end at 1180, so it moves left to 720.
    const Case cases[] = {
        {"below with room", {100, 100, 180, 128}, PopoverPlacement::Below, 280, 100, 134, 280},
        {"below near the bottom, more room above", {100, 500, 180, 600}, PopoverPlacement::Below, 280, 100, 320, 280},
        {"below, equal small room stays below", {100, 140, 180, 560}, PopoverPlacement::Below, 280, 100, 566, 280},
        {"above with room", {100, 300, 180, 330}, PopoverPlacement::Above, 280, 100, 120, 280},
        {"above near the top, more room below", {100, 40, 180, 60}, PopoverPlacement::Above, 280, 100, 66, 280},
        {"above, equal small room stays above", {100, 50, 180, 650}, PopoverPlacement::Above, 280, 100, 0, 280},
        {"left of the anchor", {600, 200, 680, 228}, PopoverPlacement::Left, 280, 312, 200, 280},
        {"left without room falls back below", {100, 200, 180, 228}, PopoverPlacement::Left, 280, 100, 234, 280},
        {"far right is pulled in", {900, 100, 980, 128}, PopoverPlacement::Below, 280, 720, 134, 280},
        {"a width that is not a number takes the screen's", {100, 100, 180, 128}, PopoverPlacement::Below, kNaN, 0, 134,
         1000},
        {"wider than the screen", {100, 100, 180, 128}, PopoverPlacement::Below, 1400, 0, 134, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kavri::PopoverPlace place = kavri::place_popover(spec_at(c.anchor, c.placement, c.width), screen);
        EXPECT_FLOAT_EQ(place.x, c.x);
        EXPECT_FLOAT_EQ(place.y, c.y);
        EXPECT_FLOAT_EQ(place.width, c.w);
    }
}

TEST(Popover, AnchorLowOnTheScreenOpensAboveItsAssumedHeight) {
    // 100 points below the anchor and 300 above: the card goes 180 above it.
    const Rect screen{0.0f, 0.0f, 800.0f, 600.0f};
    // 470 - 180 puts the card's top at 290.
    const Rect anchor{50.0f, 470.0f, 130.0f, 500.0f};
    const auto place = kavri::place_popover(spec_at(anchor, PopoverPlacement::Below), screen);
    EXPECT_FLOAT_EQ(place.y, anchor.top - 180.0f);
}

TEST(Popover, WidthSetterKeepsAFloor) {
    const PopoverSpec base = spec_at({}, PopoverPlacement::Below);
    EXPECT_FLOAT_EQ(kavri::popover_with_width(base, 100.0f).width, 140.0f);
    EXPECT_FLOAT_EQ(kavri::popover_with_width(base, 320.0f).width, 320.0f);
    // Widths that are not finite give 280, the width the base spec already has, rather than the
    // floor of 140.
    EXPECT_FLOAT_EQ(kavri::popover_with_width(base, kNaN).width, 280.0f);
    EXPECT_FLOAT_EQ(kavri::popover_with_width(base, std::numeric_limits<float>::infinity()).width, 280.0f);
}

// A popover under a button-sized anchor at (100, 100) on an 800 x 600 screen.
struct PopoverScene {
    kavri::testing::HeadlessContext headless{800.0f, 600.0f};
    Rect anchor{100.0f, 100.0f, 180.0f, 128.0f};
    bool open = true;
    bool with_list = false;
    float rows = 3;
    std::optional<Rect> card;
    float content_width = 0.0f;
    float spacing = 0.0f;
    Rect last_row;
    bool scroll_bar = false;
    float scroll_bar_width = 0.0f;  // the style's, read inside the pass
    std::optional<float> max_height;   // set: a card of that height at most instead of the guard's

    kavri::KitContext& kit() { return headless.kit(); }

    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::ThemeRequest request{true, false, kavri::Appearance::Dark, {}};
            kavri::install_kit_theme(kavri::theme_for_appearance(request, kit()), kit());
            // Both ways of showing the card below share this body. It keeps its findings in the
            // scene, so after a pass without the body they still hold the earlier values.
            const auto body = [&](float width, KitId) {
                content_width = width;
                spacing = ImGui::GetStyle().ItemSpacing.y;
                scroll_bar_width = ImGui::GetStyle().ScrollbarSize;
                for (int i = 0; i < rows; ++i) {
                    ImGui::Dummy({width, 30.0f});
                }
                // ImGui reports the item submitted last, so this has to follow the loop directly,
                // before the list is begun, and needs at least one row.
                last_row = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                            ImGui::GetItemRectMax().y};
                scroll_bar = ImGui::GetCurrentWindow()->ScrollbarY;
                if (with_list) {
                    // Asked for in each pass, so the list is already open when the Escape press
                    // arrives.
                    ImGui::OpenPopup("list");
                    if (ImGui::BeginPopup("list")) {
                        ImGui::EndPopup();
                    }
                }
            };
            if (max_height) {
                // The width matches the guard's card, so tests can expect 302 whichever way the
                // card is shown.
                const PopoverSpec spec{KitId::of("capped"), anchor, 302.0f, PopoverPlacement::Below, max_height};
                card = kavri::show_popover(kit(), spec, open, [&](float width) { body(width, spec.id); });
            } else {
                card = kavri::show_peak_guard_popover(kit(), anchor, open, body);
            }
        });
    }
    void settle() {
        frame();
        frame();
    }
    // The move and the press share one pass, and no release follows: the press alone must decide
    // whether the card closes.
    void press(kavri::Point p) {
        frame({kavri::PointerMoved{p.x, p.y}, kavri::ButtonEvent{kavri::PointerButton::Primary, true, p.x, p.y}});
    }
};

TEST(Popover, CardSitsBelowTheAnchorAtItsWidth) {
    PopoverScene scene;
    scene.settle();
    ASSERT_TRUE(scene.card.has_value());
    EXPECT_FLOAT_EQ(scene.card->left, 100.0f);
    EXPECT_FLOAT_EQ(scene.card->top, 134.0f);
    EXPECT_FLOAT_EQ(scene.card->width(), 302.0f);
    EXPECT_FLOAT_EQ(scene.content_width, 302.0f - 2.0f * kavri::kPopoverMarginX);
    // Three rows have two gaps between them, hence two spacings, plus the margin at the top and
    // bottom.
    EXPECT_FLOAT_EQ(scene.card->height(), 3 * 30.0f + 2.0f * scene.spacing + 2.0f * kavri::kPopoverMarginY);
}

TEST(Popover, TheGuardsCardFitsContentTallerThanItsOldCap) {
    // Four rows of dials and the switch, mode and note above them: taller than 280.
    PopoverScene scene;
    // Ten rows of 30 make 300 points before any spacing, already past 280.
    scene.rows = 10;
    scene.settle();
    scene.frame();
    ASSERT_TRUE(scene.card.has_value());
    EXPECT_GT(scene.card->height(), 280.0f);
    EXPECT_FALSE(scene.scroll_bar);
    EXPECT_LE(scene.last_row.bottom, scene.card->bottom - kavri::kPopoverMarginY + 0.5f) << "the last row shows";
}

TEST(Popover, TallContentStopsAtTheMaximumHeightAndScrolls) {
    PopoverScene scene;
    scene.rows = 20;
    scene.max_height = 280.0f;
    scene.settle();
    // One pass more than settle(), so that the width recorded by the body already leaves out the
    // scroll bar.
    scene.frame();
    ASSERT_TRUE(scene.card.has_value());
    EXPECT_FLOAT_EQ(scene.card->height(), 280.0f);
    EXPECT_TRUE(scene.scroll_bar);
    EXPECT_FLOAT_EQ(scene.content_width, 302.0f - 2.0f * kavri::kPopoverMarginX - scene.scroll_bar_width)
        << "the content keeps clear of the bar";
    EXPECT_GT(scene.last_row.bottom, scene.card->bottom);

    // The wheel over the card scrolls its content until the last row shows.
    const kavri::Point at{scene.card->left + 40.0f, scene.card->top + 40.0f};
    // ImGui sends the wheel to the window under the pointer, so the pointer reaches the card in a
    // pass of its own first.
    scene.frame({kavri::PointerMoved{at.x, at.y}});
    for (int i = 0; i < 20; ++i) scene.frame({kavri::WheelEvent{0.0f, -1.0f}});
    scene.frame();
    ASSERT_TRUE(scene.card.has_value());
    EXPECT_LE(scene.last_row.bottom, scene.card->bottom - kavri::kPopoverMarginY + 0.5f);
    // With the check above, this holds the whole last row inside the card, so the content has not
    // scrolled past its end.
    EXPECT_GE(scene.last_row.top, scene.card->top);
}

TEST(Popover, ContentThatFitsHasNoScrollBar) {
    PopoverScene scene;
    scene.settle();
    EXPECT_FALSE(scene.scroll_bar);
}

TEST(Popover, ClosedShowsNothing) {
    PopoverScene scene;
    scene.open = false;
    scene.frame();
    EXPECT_FALSE(scene.card.has_value());
}

TEST(Popover, EscapeClosesUnlessAListIsOpenInside) {
    for (const bool with_list : {false, true}) {
        SCOPED_TRACE(with_list ? "list open" : "no list");
        PopoverScene scene;
        scene.with_list = with_list;
        scene.settle();
        scene.frame({key_press(Key::Escape)});
        // Escape goes to the innermost open popup: with the list open the popover stays, without
        // it the popover closes.
        EXPECT_EQ(scene.open, with_list);
        // The card is still reported in the pass that closes it.
        EXPECT_TRUE(scene.card.has_value());
    }
}

TEST(Popover, PressOutsideCardAndAnchorCloses) {
    struct Case {
        const char* name;
        kavri::Point at;
        bool stays_open;
    };
    // The card spans 100 to 402 across and starts at 134, so (150, 150) lies in it. The anchor
    // counts as inside too, although the card does not cover it.
    const Case cases[] = {
        {"inside the card", {150.0f, 150.0f}, true},
        {"on the anchor", {120.0f, 110.0f}, true},
        {"elsewhere", {600.0f, 500.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopoverScene scene;
        scene.settle();
        scene.press(c.at);
        EXPECT_EQ(scene.open, c.stays_open);
        EXPECT_TRUE(scene.card.has_value());
    }
}

}  // namespace
