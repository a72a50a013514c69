/*
 * Draws the title block inside a child row of fixed height and checks it through its accessibility
 * nodes and the result it returns. Each run of the fixture's draw callback replaces the stored
 * result and counts a reported logo activation, so the tests feed input through frames and then
 * read those members.
 */
#include "sorvint/views/shell/title_brand.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "editor/support/view_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// The block in a 26-point row `width` wide, as the title bar lays it out.
struct BrandFrames : ViewFrames {
    // The callback captures this, so a fixture must stay where it was built: the callback of a
    // copy would still draw into the first object. The width and the room to keep free are
    // captured by value.
    BrandFrames(std::string title_text, float width, float keep_free) : title(std::move(title_text)) {
        draw = [this, width, keep_free] {
            ImGui::BeginChild("row", {width, 26.0f});
            brand = title_brand_show(kit(), title, keep_free);
            ImGui::EndChild();
            if (brand.logo_activated) ++activations;
        };
    }
    std::string title;
    TitleBrand brand;
    int activations = 0;
};

TEST(TitleBrand, WhatTheBlockShowsForTitleAndRoom) {
    struct Case {
        const char* name;
        std::string title;
        float width, keep_free;
        bool title_shown;
        bool hover;  // the full title offered as hover text
    };
    // In the second row 600 - 30 - 60 - 40 = 470 points are kept free, which leaves 130 of the 600
    // for the block.
    const Case cases[] = {
        {"an empty title: the logo and the name only", "", 600.0f, 0.0f, false, false},
        {"under 32 points of room: no separator, no title", "Lead Vocal", 600.0f, 600.0f - 30.0f - 60.0f - 40.0f, false,
         false},
        {"a title that fits: no hover text", "Lead Vocal", 600.0f, 100.0f, true, false},
        {"a long title is elided with its full text on hover",
         "A very long host project title that will never fit into the title bar of a small editor", 400.0f, 100.0f,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrandFrames f(c.title, c.width, c.keep_free);
        f.frame();
        f.frame();
        EXPECT_NE(f.node(AccessRole::Other, "Sorvint · About"), nullptr);
        EXPECT_NE(f.node(AccessRole::Label, "Sorvint"), nullptr);
        EXPECT_EQ(f.node(AccessRole::Label, "·") != nullptr, c.title_shown);
        // The empty title is ruled out first, so that row does not search for a node with an empty
        // name.
        EXPECT_EQ(!c.title.empty() && f.node(AccessRole::Label, c.title) != nullptr, c.title_shown);
        EXPECT_EQ(f.brand.title_hover.has_value(), c.hover);
        if (c.hover) {
            EXPECT_EQ(*f.brand.title_hover, c.title);
        }
        EXPECT_EQ(f.activations, 0);
    }
}

TEST(TitleBrand, AClickAndAKeyboardActivationOfTheLogoBothCount) {
    BrandFrames f("Lead Vocal", 600.0f, 100.0f);
    f.frame();
    const kavri::AccessNode* logo = f.node(AccessRole::Other, "Sorvint · About");
    ASSERT_NE(logo, nullptr);
    // The click is aimed at the rectangle the logo had in the frame before.
    f.click(centre(logo->rect));
    EXPECT_EQ(f.activations, 1);
    // Tab moves the keyboard focus to the logo, the first control; Enter activates it.
    f.frame({move_to({500.0f, 300.0f})});
    f.frame({key_press(kavri::Key::Tab)});
    f.frame({key_press(kavri::Key::Enter)});
    f.frame();
    EXPECT_EQ(f.activations, 2);
}

}  // namespace
}  // namespace sorvint::testing
