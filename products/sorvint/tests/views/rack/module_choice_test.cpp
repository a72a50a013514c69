/*
 * Checks a module's choice control in its two forms, chips and segments, on headless frames. A
 * frame runs the `draw` callback, and the tests then read the accessibility nodes, the drawn
 * vertices and the queued actions. The two forms hand back a choice differently: chips queue an
 * action themselves, while segments write the caller's index and report the change in their
 * result. Each test therefore draws a frame before it looks for a node or clicks one.
 */
#include "sorvint/views/rack/module_choice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

constexpr std::array<std::string_view, 6> kSixOptions = {"Lo", "Mid", "Hi", "Air", "X", "Wide"};
// Differs from white and from the colours below, so finding it among the vertices points to the
// light appearance's selected text.
constexpr kavri::Color kSelectedTextLight = kavri::Color::rgb(0xc02040);

// The colours are the same for both values of `dark`, so a difference between the appearances does
// not come from this palette.
ChoiceChipColors chip_colors(bool dark) {
    return {kavri::Color::rgb(0x4f5df0), dark,
            kavri::Color::rgb(0x202430), kavri::Color::rgb(0x2a2f3c),
            kavri::Color::rgb(0x3a3f4c), kavri::Color::rgb(0x9ca2b2),
            kSelectedTextLight};
}

// Six chips of the pitch module's control 3 with option 2 current.
struct ChipFrames : ViewFrames {
    // The callback captures `this`, so the object has to stay where it was built; a copied
    // callback would still draw into the first one.
    explicit ChipFrames(bool enabled = true, bool dark = true) {
        theme = dark ? kDarkTheme : kLightTheme;
        draw = [this, enabled, dark] {
            show_module_choice_chips(kit(), text_catalog_for(kavri::UiLanguage::English),
                                     {enabled, "Range", rack::ModuleKind::Pitch, 3}, kSixOptions, 2, chip_colors(dark),
                                     actions);
        };
    }
};

TEST(ModuleChoiceChips, AChipIsNarrowForATwoByteTextAndWideFromThreeBytes) {
    ChipFrames f;
    f.frame();
    const std::vector<kavri::AccessNode> chips = f.nodes(AccessRole::Button);
    // The loop indexes kSixOptions by chip, so a differing count has to stop the test here.
    ASSERT_EQ(chips.size(), kSixOptions.size());
    for (std::size_t i = 0; i < chips.size(); ++i) {
        SCOPED_TRACE(kSixOptions[i]);
        EXPECT_EQ(chips[i].label, kSixOptions[i]);
        // "Lo", "Hi" and "X" have fewer than three bytes and get 25 points; "Mid", "Air" and
        // "Wide" get 32.
        EXPECT_FLOAT_EQ(chips[i].rect.width(), kSixOptions[i].size() < 3 ? 25.0f : 32.0f);
        EXPECT_FLOAT_EQ(chips[i].rect.height(), 20.0f);
        EXPECT_EQ(chips[i].selected, i == 2);
    }
    EXPECT_FLOAT_EQ(choice_chip_width("ab"), 25.0f);
    EXPECT_FLOAT_EQ(choice_chip_width("abc"), 32.0f);
}

TEST(ModuleChoiceChips, OnlyAClickOnAnotherChipOfAnEnabledControlQueuesItsIndex) {
    struct Case {
        const char* name;
        bool enabled;
        std::string_view chip;
        EditorActionList expected;
    };
    // "Wide" is option 5, hence the value 5.0 for control 3. An empty list means that the click
    // must queue nothing.
    const std::vector<Case> cases = {
        {"the current chip", true, "Hi", {}},
        {"another chip", true, "Wide", {action::SetModuleControl{3, 5.0f, rack::ModuleKind::Pitch}}},
        {"another chip of a disabled control", false, "Wide", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChipFrames f(c.enabled);
        f.frame();
        ASSERT_NE(f.node(AccessRole::Button, c.chip), nullptr) << "a disabled control still draws its chips";
        // The click has to find its chip in the disabled case too; otherwise an empty queue would
        // prove nothing.
        ASSERT_TRUE(f.click_node(AccessRole::Button, c.chip));
        EXPECT_EQ(f.actions, c.expected);
    }
}

// Whether a vertex of `colour` lies inside `rect`.
bool drawn_in(const ViewFrames& f, const kavri::Rect& rect, kavri::Color colour) {
    // One vertex of exactly this colour is enough; a blended or faded shade does not count.
    const std::vector<kavri::testing::DrawnVertex> inside = f.headless.drawn().vertices_in(rect);
    return std::any_of(inside.begin(), inside.end(), [&](const auto& v) { return v.color == colour; });
}

TEST(ModuleChoiceChips, TheCurrentChipsTextIsPureWhiteInTheDarkAppearanceOnly) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ChipFrames f(true, dark);
        f.frame();
        const kavri::AccessNode* current = f.node(AccessRole::Button, "Hi");
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(drawn_in(f, current->rect, kWhite), dark);
        EXPECT_EQ(drawn_in(f, current->rect, kSelectedTextLight), !dark);
        // An unselected chip as the counter-check: white must mark the current chip, not chips in
        // general.
        const kavri::AccessNode* other = f.node(AccessRole::Button, "Air");
        EXPECT_FALSE(drawn_in(f, other->rect, kWhite));
    }
}

TEST(ModuleChoiceSegments, TheCallerSeesTheChangeAndADisabledControlTakesNoClick) {
    constexpr std::array<std::string_view, 5> kFive = {"Off", "Soft", "Medium", "Hard", "Max"};
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        ViewFrames f;
        // Starts on "Soft", so that the click on "Hard" has to move it from 1 to 3.
        std::size_t index = 1;
        int changes = 0;
        // `index` is passed by reference and changed in place, so later frames draw the new
        // choice. `changed` must be true for one frame per click, or the count would pass 1.
        f.draw = [&] {
            if (show_module_choice_segments(f.kit(), {enabled, "Knee", rack::ModuleKind::Comp, 4}, index, kFive)
                    .changed) {
                ++changes;
            }
        };
        f.frame();
        EXPECT_EQ(f.nodes(AccessRole::RadioButton).size(), kFive.size());
        ASSERT_TRUE(f.click_node(AccessRole::RadioButton, "Hard"));
        EXPECT_EQ(index, enabled ? 3u : 1u);
        EXPECT_EQ(changes, enabled ? 1 : 0);
        EXPECT_TRUE(f.actions.empty()) << "the segments leave queueing to their caller";
    }
}

}  // namespace
}  // namespace sorvint::testing
