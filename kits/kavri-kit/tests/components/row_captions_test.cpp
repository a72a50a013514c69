/*
 * Checks the captions, row headers, toolbar frames and fixed panels of an inspector by their drawn
 * shapes and reported rectangles. Each part gets its own colour, so bounds_of can find it in the
 * drawn mesh and measure its box. The components are drawn through RegionScene at (20, 20) in a
 * region of known width, which is where the 20 and, for a 300-point region, the 320 in the
 * expected values come from. Parts placed by their last measured size need several passes before
 * they are measured; clicks then use the rectangles reported by those passes.
 */
#include "kavri/components/row_captions.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "components/region_scene.hpp"
#include "kavri/components/toolbar_frames.hpp"
#include "kavri/text_layout.hpp"

namespace {

using kavri::Color;
using kavri::Rect;

// These must stay more than 1 apart in some channel, from each other and from the theme's colours
// on screen, or bounds_of would merge two parts into one box.
constexpr Color kCaption{200, 40, 40, 255};
constexpr Color kHighlight{40, 200, 40, 255};
constexpr Color kResetIcon{40, 40, 200, 255};
constexpr Color kHoverFill{200, 200, 0, 255};
constexpr Color kFirst{10, 220, 220, 255};
constexpr Color kSecond{220, 10, 220, 255};
constexpr Color kDot{250, 120, 10, 255};

// Within 1 per channel: read back from the draw list's straight alpha, colours come rounded.
bool near(Color a, Color b) {
    const auto close = [](int x, int y) { return std::abs(x - y) <= 1; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// The box around the drawn vertices near `color`; none when there are none.
std::optional<Rect> bounds_of(const kavri::testing::DrawnMesh& mesh, Color color) {
    // The box starts empty and takes the first match as a point, so a colour that was not drawn
    // gives no value rather than an empty rectangle. Tests use this to check that a part is
    // absent.
    std::optional<Rect> b;
    for (const auto& v : mesh.vertices) {
        if (!near(v.color, color)) continue;
        const kavri::Point p = v.position;
        b = b ? Rect{std::min(b->left, p.x), std::min(b->top, p.y), std::max(b->right, p.x), std::max(b->bottom, p.y)}
              : Rect{p.x, p.y, p.x, p.y};
    }
    return b;
}

// The caption and highlight colours both go in whatever the flag, so a test can tell from the
// drawn colour which one the control chose.
kavri::ControlCaption caption_of(bool changed) {
    return {.caption = "+1.5 dB",
            .changed = changed,
            .reset_hint = "Follow global setting",
            .caption_color = kCaption,
            .reset_color = kResetIcon,
            .hover_fill = kHoverFill,
            .highlight = kHighlight};
}

// An unchanged control draws its caption at the left edge in the plain colour and has no button. A
// changed one puts a 16-point button first and the caption after a gap of 5, in the highlight: 20
// + 16 + 5 = 41.
TEST(ControlCaption, AChangedControlShowsItsResetButtonFiveBeforeTheCaption) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        region_test::RegionScene scene(600.0f, 400.0f, 300.0f);
        bool reset = false;
        const auto draw = [&] { kavri::show_control_caption(scene.kit(), caption_of(changed), reset); };
        scene.frame(draw);
        const kavri::AccessNode* button = scene.node(kavri::AccessRole::Button, "Follow global setting");
        // The reset icon has a colour of its own while not hovered, so this box holds the text
        // alone.
        const auto text = bounds_of(scene.headless.drawn(), changed ? kHighlight : kCaption);
        ASSERT_TRUE(text);
        EXPECT_FALSE(bounds_of(scene.headless.drawn(), changed ? kCaption : kHighlight));
        if (!changed) {
            EXPECT_EQ(button, nullptr);
            EXPECT_NEAR(text->left, 20.0f, 1.5f);  // glyphs start a little inside their advance
            continue;
        }
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->rect.left, 20.0f);
        EXPECT_EQ(button->rect.width(), 16.0f);
        EXPECT_EQ(button->rect.height(), 16.0f);
        EXPECT_NEAR(text->left, 20.0f + 16.0f + 5.0f, 1.5f);
        const auto icon = bounds_of(scene.headless.drawn(), kResetIcon);
        ASSERT_TRUE(icon);
        // The icon keeps 2.5 points from the button's edges, which leaves it 11 points wide; the
        // extra point allows for edges drawn without anti-aliasing.
        EXPECT_GE(icon->left, button->rect.left + 2.5f - 1.0f);
        EXPECT_LE(icon->right, button->rect.right - 2.5f + 1.0f);

        // Hovered: the fill at 0.22 and the icon in the highlight; a click asks for the reset.
        const kavri::Point centre{(button->rect.left + button->rect.right) / 2,
                                  (button->rect.top + button->rect.bottom) / 2};
        // The pointer arrives in one pass and the look is read after a second, by when the hover
        // has taken effect.
        scene.frame({kavri::PointerMoved{centre.x, centre.y}}, draw);
        scene.frame(draw);
        // At 0.22 the fill's red and green go from 200 to 44, which is the colour to look for.
        EXPECT_TRUE(bounds_of(scene.headless.drawn(), kavri::scale_channels(kHoverFill, 0.22f)));
        EXPECT_FALSE(bounds_of(scene.headless.drawn(), kResetIcon));
        // Hovering alone must not ask for the reset; the click below does.
        EXPECT_FALSE(reset);
        scene.click(centre, draw);
        EXPECT_TRUE(reset);
    }
}

// Draws a whole row header and notes whether its chip callback ran. The reset flag is left alone
// between draws, so a test that needs it false starts with a new scene.
struct HeaderScene {
    region_test::RegionScene scene{600.0f, 400.0f, 300.0f};
    bool chip_ran = false;
    bool reset = false;

    void draw(std::uint8_t mode, bool changed) {
        const kavri::InspectorRowHeader header{.id = "gain",
                                               .caption = "Note Gain",
                                               .mode = mode,
                                               .first_caption = kFirst,
                                               .second_caption = kSecond,
                                               .dot = kDot};
        // Cleared before the three passes, so afterwards it tells whether the callback ran in at
        // least one of them.
        chip_ran = false;
        for (int pass = 0; pass < 3; ++pass) {  // parts placed by their last size settle
            scene.frame([&] {
                kavri::show_inspector_row_header(
                    scene.kit(), header, scene.palette(),
                    [&] {
                        chip_ran = true;
                        ImGui::Dummy({30.0f, 10.0f});
                    },
                    caption_of(changed), reset);
            });
        }
    }
};

// Mode 1 shows the dot and the first caption colour, mode 0 the chip and the second colour, and
// mode 2 neither mark but still the second colour.
TEST(InspectorRowHeader, TheModeChoosesTheDotOrTheChipAndTheCaptionColour) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool dot;
        bool chip;
        Color caption;
    };
    const Case cases[] = {{"overridden", 1, true, false, kFirst},
                          {"inherited", 0, false, true, kSecond},
                          {"plain", 2, false, false, kSecond}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderScene h;
        // Only the overridden row carries a changed value, so the highlight and the reset button
        // appear in that case alone.
        h.draw(c.mode, c.mode == 1);
        const auto mesh = h.scene.headless.drawn();
        // The cell begins at 20 and is 6 wide, so its centre is at 23; half of the 18-point row
        // puts it at 29 down. A radius of 2.8 gives the width of 5.6.
        const auto dot = bounds_of(mesh, kDot);
        EXPECT_EQ(dot.has_value(), c.dot);
        if (dot) {
            // Radius 2.8 at the centre of the 6 x 12 cell, centred on the 18-point row.
            EXPECT_NEAR((dot->left + dot->right) / 2, 23.0f, 0.5f);
            EXPECT_NEAR((dot->top + dot->bottom) / 2, 29.0f, 0.5f);
            EXPECT_NEAR(dot->width(), 5.6f, 1.2f);  // a polygon without anti-aliasing, inside the circle
        }
        const auto caption = bounds_of(mesh, c.caption);
        ASSERT_TRUE(caption);
        // With a dot the caption starts after its 6-point cell and a gap of 5, at 31; otherwise it
        // starts at the row's left edge.
        EXPECT_NEAR(caption->left, c.dot ? 20.0f + 6.0f + 5.0f : 20.0f, 1.5f);
        EXPECT_FALSE(bounds_of(mesh, c.caption == kFirst ? kSecond : kFirst));
        EXPECT_EQ(h.chip_ran, c.chip);
        // The chip is found by the theme's surface colour, so nothing else in this scene may be
        // drawn in it.
        const auto chip = bounds_of(mesh, h.scene.palette().surface);
        EXPECT_EQ(chip.has_value(), c.chip);
        if (chip) {
            // The chip follows the caption after a gap of 5. Its fill reaches 4 points past the
            // contents on each side and 2 above and below, so contents of 30 x 10 make 38 x 14.
            EXPECT_NEAR(chip->left, caption->right + 5.0f, 1.5f);
            // Fills without anti-aliasing cover a point less than their rectangle.
            EXPECT_NEAR(chip->width(), 30.0f + 8.0f, 1.01f);
            EXPECT_NEAR(chip->height(), 10.0f + 4.0f, 1.01f);
        }
        // The value caption ends at the row's right end.
        const auto value = bounds_of(mesh, c.mode == 1 ? kHighlight : kCaption);
        ASSERT_TRUE(value);
        EXPECT_NEAR(value->right, 320.0f, 1.5f);
    }
}

TEST(InspectorRowHeader, TheResetSitsBeforeTheValueAndRequestsTheReset) {
    HeaderScene h;
    h.draw(1, true);
    const kavri::AccessNode* button = h.scene.node(kavri::AccessRole::Button, "Follow global setting");
    ASSERT_NE(button, nullptr);
    const auto value = bounds_of(h.scene.headless.drawn(), kHighlight);
    ASSERT_TRUE(value);
    EXPECT_NEAR(button->rect.right + 5.0f, value->left, 1.5f);
    EXPECT_NEAR((button->rect.top + button->rect.bottom) / 2, 29.0f, 0.5f);
    // Copied out, because click() runs three more passes and each reports its nodes anew.
    const Rect r = button->rect;
    h.scene.click({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, [&] {
        // The same id, mode and value caption as in draw() keep the button where it was measured.
        // The chip callback can be empty, since mode 1 does not run it, and the dot and caption
        // colours do not affect the layout.
        kavri::show_inspector_row_header(
            h.scene.kit(),
            {.id = "gain", .caption = "Note Gain", .mode = 1, .first_caption = {}, .second_caption = {}, .dot = {}},
            h.scene.palette(), {}, caption_of(true), h.reset);
    });
    EXPECT_TRUE(h.reset);
}

TEST(CaptionWithTrailing, TheTrailingContentsEndAtTheRowsRightEnd) {
    region_test::RegionScene scene(600.0f, 400.0f, 300.0f);
    Rect trailing;
    Rect row;
    // The trailing contents are placed by the width they had in the pass before, so the first pass
    // cannot yet put them at the right end.
    for (int pass = 0; pass < 3; ++pass) {
        scene.frame([&] {
            kavri::show_caption_with_trailing(scene.kit(), "row", "Pitch Offset", kCaption, 18.0f, [&] {
                ImGui::Dummy({40.0f, 10.0f});
                trailing = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                            ImGui::GetItemRectMax().y};
            });
            row = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                   ImGui::GetItemRectMax().y};
        });
    }
    // Contents 40 wide end at 320 and so start at 280; 10 high in a row of 18 leaves 4 above, from
    // 24 to 34.
    EXPECT_EQ(trailing, (Rect{280.0f, 24.0f, 320.0f, 34.0f}));
    EXPECT_EQ(row, (Rect{20.0f, 20.0f, 320.0f, 38.0f}));  // the whole row, 18 high
    const auto caption = bounds_of(scene.headless.drawn(), kCaption);
    ASSERT_TRUE(caption);
    EXPECT_NEAR(caption->left, 20.0f, 1.5f);
}

// Text inside the group is laid on whole points: at a fractional row the
// measured height used to swing with the place, and every pass asked for another.
TEST(CaptionWithTrailing, AGroupOfTextSettlesAtAFractionalRowAndStopsAskingForPasses) {
    for (const float top : {20.0f, 20.25f, 20.5f, 20.75f}) {
        SCOPED_TRACE(top);
        region_test::RegionScene scene(600.0f, 400.0f, 300.0f);
        std::optional<double> asked;
        for (int pass = 0; pass < 4; ++pass) {
            scene.frame([&] {
                ImGui::SetCursorScreenPos({20.0f, top});
                kavri::show_caption_with_trailing(scene.kit(), "row", "Pitch Offset", kCaption, 17.0f,
                                                  [] { ImGui::TextUnformatted("+0.00 st"); });
            });
            // Overwritten after each pass, so only the fourth counts: earlier passes may ask for
            // another while the group settles.
            asked = scene.kit().repaint_deadline();
        }
        EXPECT_FALSE(asked.has_value());
    }
}

// The rule takes what is left in the row after a gap of 6, so 17 points leave 11 and 100 leave 94.
// At exactly 16 it is not drawn.
TEST(SectionCaption, TheRuleNeedsMoreThanSixteenPointsAfterTheCaption) {
    struct Case {
        float room;  // left in the row after the caption
        std::optional<float> rule;
    };
    const Case cases[] = {{16.0f, std::nullopt}, {17.0f, 11.0f}, {100.0f, 94.0f}};
    constexpr Color rule{100, 150, 200, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        float caption_width = 0.0f;
        {
            // The caption is measured in a scene of its own, since its width has to be known
            // before the real region can be made. The font and size here must match the ones the
            // section caption uses, or the room left for the rule would be wrong.
            region_test::RegionScene probe(600.0f, 400.0f, 300.0f);
            probe.frame([&] {
                caption_width = kavri::measure_text_width(kavri::Painter::for_current_window(), "Selected Note",
                                                          {kavri::FontFamily::Proportional, 10.5f});
            });
        }
        region_test::RegionScene scene(600.0f, 400.0f, caption_width + c.room);
        scene.frame([&] { kavri::show_section_caption("Selected Note", kCaption, rule); });
        // The rule is drawn at 0.75 of the colour passed in, so the search uses the scaled colour.
        const auto line = bounds_of(scene.headless.drawn(), kavri::scale_channels(rule, 0.75f));
        ASSERT_EQ(line.has_value(), c.rule.has_value());
        if (line) {
            // Drawn without anti-aliasing, the line's ends snap to within a point.
            EXPECT_NEAR(line->width(), *c.rule, 1.0f);
            EXPECT_NEAR(line->right, 20.0f + caption_width + c.room, 1.0f);
        }
    }
}

// Tools of 100 x 24 with 2 points around them give a frame of 104 x 28, from (20, 20) to (124,
// 48).
TEST(ToolbarGroup, TheFrameHoldsItsToolsTwoPointsInOnTheSurface) {
    region_test::RegionScene scene(600.0f, 400.0f, 300.0f);
    Rect frame;
    kavri::Point tools;
    const Color surface = scene.palette().surface;
    scene.frame([&] {
        frame = kavri::fill_toolbar_group(surface, [&] {
            tools = {ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y};
            ImGui::Dummy({100.0f, 24.0f});
        });
    });
    EXPECT_EQ(frame, (Rect{20.0f, 20.0f, 124.0f, 48.0f}));
    EXPECT_EQ(tools, (kavri::Point{22.0f, 22.0f}));
    const auto fill = bounds_of(scene.headless.drawn(), surface);
    ASSERT_TRUE(fill);
    // A fill without anti-aliasing covers a point less than its rectangle.
    EXPECT_NEAR(fill->width(), 104.0f, 1.01f);
    EXPECT_NEAR(fill->height(), 28.0f, 1.01f);
}

// The side margin goes from 10 to 12 once the width reaches 312, while the top margin stays at 10.
// The two cases sit on either side of that step.
TEST(FixedSizePanel, MarginsByWidthAndTheSizeHeldWhateverTheContents) {
    struct Case {
        float width;
        kavri::Point contents;
    };
    const Case cases[] = {{311.0f, {30.0f, 30.0f}}, {312.0f, {32.0f, 30.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        region_test::RegionScene scene(800.0f, 600.0f, 500.0f);
        kavri::Point at;
        float available = 0.0f;
        Rect item;
        scene.frame([&] {
            (void)kavri::show_fixed_size_panel(c.width, 120.0f, [&] {
                at = {ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y};
                available = ImGui::GetContentRegionAvail().x;
                // These contents would stretch a panel that grew to fit, so the item's rectangle
                // below shows that the size holds.
                ImGui::Dummy({600.0f, 400.0f});  // larger than the panel
            });
            item = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                    ImGui::GetItemRectMax().y};
        });
        EXPECT_EQ(at, c.contents);
        // The margin counts on both sides: 311 - 20 leaves 291 and 312 - 24 leaves 288.
        EXPECT_EQ(available, c.width - 2.0f * (c.contents.x - 20.0f));
        EXPECT_EQ(item, (Rect{20.0f, 20.0f, 20.0f + c.width, 140.0f}));
    }
}

}  // namespace
