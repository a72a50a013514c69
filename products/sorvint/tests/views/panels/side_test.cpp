/*
 * Checks the layout and behaviour of the editor's side regions: the tabbed side panel, the studio
 * rail, the rack region, the list for adding effects and the effect screen. Most tests put one of
 * these functions in a frame callback, run one or more frames, and compare the returned rectangle
 * or the record their content callbacks leave behind. The callbacks capture test locals by
 * reference, so frames have to run while those locals are alive. Size rules are mostly tested at
 * their edges, where a minimum or maximum takes over.
 */
#include "sorvint/views/panels/side.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/i18n/language_state.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// The child window of this frame whose name holds `id`; null when none.
ImGuiWindow* child_window(std::string_view id) {
    // ImGui builds a child's name from its parent's name and its own id, hence the search for a
    // part of the name. It sets WasActive at the start of a frame from the frame before, so a
    // window is first found in the second frame that draws it.
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(window->Name).find(id) != std::string_view::npos && window->WasActive) return window;
    }
    return nullptr;
}

TEST(SidePanel, ASmallRegionStillLaysOut80By80) {
    struct Case {
        const char* name;
        float width;
        float height;
        kavri::Point expected;
    };
    // The minimum of 80 applies to each axis by itself: 60 by 300 becomes 80 by 300, with the
    // height untouched.
    const Case cases[] = {
        {"smaller both ways", 50.0f, 40.0f, {80.0f, 80.0f}},
        {"narrow but tall", 60.0f, 300.0f, {80.0f, 300.0f}},
        {"large", 240.0f, 500.0f, {240.0f, 500.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFrames f;
        kavri::Rect side;
        kavri::Rect rail;
        rack::RackState rack = rack::rack_default();
        // Both views are drawn in one frame, each in a region of the same size, so one expectation
        // serves the two rectangles.
        f.draw = [&] {
            ImGui::BeginChild("region", {c.width, c.height});
            side = show_side_panel_tabs(
                f.kit(), f.view, [] {}, [] {});
            ImGui::EndChild();
            ImGui::BeginChild("rail-region", {c.width, c.height});
            rail = show_right_studio_rail(f.kit(), rack, true, f.view, f.actions, {});
            ImGui::EndChild();
        };
        f.frame();
        for (const kavri::Rect& r : {side, rail}) {
            EXPECT_FLOAT_EQ(r.width(), c.expected.x);
            EXPECT_FLOAT_EQ(r.height(), c.expected.y);
        }
    }
}

TEST(SidePanel, EachTabStoresItsOwnChoiceAndShowsItsRail) {
    struct Case {
        const char* name;
        bool modules_before;
        const char* tab;
        bool modules_after;
    };
    // The first two cases start from the other tab and need the stored value to change; the last
    // two click the selected tab and need it to stay, where a plain toggle would flip it.
    const Case cases[] = {
        {"Modules", false, "Modules", true},
        {"Voices", true, "Voices", false},
        {"the selected Modules again", true, "Modules", true},
        {"the selected Voices again", false, "Voices", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFrames f;
        f.view.modules_view = c.modules_before;
        // Overwritten on each pass, so after the click it names the rail drawn last.
        std::string shown;
        f.draw = [&] {
            show_side_panel_tabs(
                f.kit(), f.view, [&] { shown = "modules"; }, [&] { shown = "voices"; });
        };
        f.frame();
        ASSERT_TRUE(f.click_node(AccessRole::RadioButton, c.tab));
        EXPECT_EQ(f.view.modules_view, c.modules_after);
        EXPECT_EQ(shown, c.modules_after ? "modules" : "voices");
        // The choice is stored straight in the view state, without passing through the action
        // queue.
        EXPECT_TRUE(f.actions.empty());
    }
}

TEST(SidePanel, TheTabLabelsAreInTheActiveLanguage) {
    struct Case {
        kavri::UiLanguage language;
        const char* voices;
        const char* modules;
    };
    const Case cases[] = {
        {kavri::UiLanguage::English, "Voices", "Modules"},       {kavri::UiLanguage::SimplifiedChinese, "音色", "模块"},
        {kavri::UiLanguage::TraditionalChinese, "音色", "模組"}, {kavri::UiLanguage::Japanese, "ボイス", "モジュール"},
        {kavri::UiLanguage::Korean, "보이스", "모듈"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voices);
        ViewFrames f;
        kavri::store_active_language(f.kit(), c.language);
        f.draw = [&] {
            show_side_panel_tabs(
                f.kit(), f.view, [] {}, [] {});
        };
        f.frame();
        EXPECT_NE(f.node(AccessRole::RadioButton, c.voices), nullptr);
        EXPECT_NE(f.node(AccessRole::RadioButton, c.modules), nullptr);
    }
    // The segments can be built from a catalog alone, so German is checked without a frame. The
    // voices tab comes first, which is also the order the indices below rely on.
    const auto tabs = side_panel_tab_segments(text_catalog_for(kavri::UiLanguage::German));
    EXPECT_EQ(tabs[0].label, "Stimmen");
    EXPECT_EQ(tabs[0].icon, 73);
    EXPECT_EQ(tabs[1].icon, 100);
}

TEST(RackRegion, TheLimitIsNeverNegativeAndThePageAlwaysShows) {
    // The larger region loses 24 in width and 20 in height: 500 by 300 gives 476 by 280. The same
    // taken from 20 by 10 would be -4 by -10, and zero is expected for both.
    EXPECT_EQ(rack_region_limit(20.0f, 10.0f), (kavri::Point{0.0f, 0.0f}));
    EXPECT_EQ(rack_region_limit(500.0f, 300.0f), (kavri::Point{476.0f, 280.0f}));
    struct Case {
        const char* name;
        std::optional<std::string> message;
        std::vector<std::string> shown;
    };
    // An empty message counts as no message: no alert is drawn for it.
    const std::vector<Case> cases = {
        {"no message", std::nullopt, {"page"}},
        {"an empty message", std::string(), {"page"}},
        {"a message", std::string("Device lost"), {"alert: Device lost", "page"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The smaller size has a limit of zero both ways, and the page callback must run even
        // there.
        for (const kavri::Point size : {kavri::Point{20.0f, 10.0f}, kavri::Point{500.0f, 300.0f}}) {
            ViewFrames f;
            std::vector<std::string> shown;
            kavri::Rect region;
            f.draw = [&] {
                // Starts the record afresh on each pass, so that it describes a single frame
                // however many are run.
                shown.clear();
                region = show_rack_region(
                    size.x, size.y, c.message,
                    {[&](const std::string& m) { shown.push_back("alert: " + m); }, [&] { shown.push_back("page"); }});
            };
            f.frame();
            EXPECT_EQ(shown, c.shown);
            const kavri::Point limit = rack_region_limit(size.x, size.y);
            EXPECT_NEAR(region.width(), limit.x, 1e-3f);
            EXPECT_NEAR(region.height(), limit.y, 1e-3f);
        }
    }
}

TEST(RightStudioRail, TallContentScrollsWithoutAScrollBar) {
    ViewFrames f;
    rack::RackState rack = rack::rack_default();
    // These starting values would fail both expectations, so the test cannot pass when the rail's
    // window is not found.
    bool scrollbar = true;
    float scroll_max = 0.0f;
    f.draw = [&] {
        ImGui::BeginChild("rail-region", {200.0f, 120.0f});
        show_right_studio_rail(f.kit(), rack, true, f.view, f.actions, {});
        if (ImGuiWindow* rail = child_window("right-studio-rail")) {
            scrollbar = rail->ScrollbarY;
            scroll_max = rail->ScrollMax.y;
        }
        ImGui::EndChild();
    };
    f.frame();
    // The second frame is needed: the window lookup depends on the frame before, and ImGui derives
    // the scroll range from content measured earlier.
    f.frame();
    EXPECT_GT(scroll_max, 0.0f) << "the rail's content is taller than the rail";
    EXPECT_FALSE(scrollbar);
}

TEST(AddFxList, TheListIsAtLeast80WideAndScrollsBeyond340) {
    struct Case {
        const char* name;
        float content_width;
        int rows;  // 20 points high each
        float width;
        float height;
        bool scrolls;
    };
    // The width is the content width less 24, with 80 as the minimum: 230 gives 206, while 100
    // would give 76 and is raised to 80. Three rows of 20 with two gaps of 2 make 64 points; forty
    // rows would need 40 * 20 + 39 * 2 = 878 and are cut to 340.
    const Case cases[] = {
        {"a 100-point popover with a long list", 100.0f, 40, 80.0f, 340.0f, true},
        {"a wide popover with a short list", 230.0f, 3, 206.0f, 3 * 20.0f + 2 * 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFrames f;
        kavri::Rect area;
        float scroll_max = -1.0f;
        f.draw = [&] {
            area = show_add_fx_list(c.content_width, [&] {
                for (int i = 0; i < c.rows; ++i) ImGui::Dummy({40.0f, 20.0f});
                // Read inside the callback, where the list is ImGui's current window; after the
                // call it would describe another one.
                scroll_max = ImGui::GetScrollMaxY();
            });
        };
        // ImGui sizes a window from content measured in an earlier frame, so the height and scroll
        // range need several frames to settle.
        f.frame();
        f.frame();
        f.frame();
        EXPECT_FLOAT_EQ(add_fx_list_width(c.content_width), c.width);
        EXPECT_FLOAT_EQ(area.width(), c.width);
        EXPECT_FLOAT_EQ(area.height(), c.height);
        EXPECT_EQ(scroll_max > 0.0f, c.scrolls);
    }
}

TEST(EffectScreenLayout, WideFromTheScreenWidthPlus250AndANarrowScreenAtMost60High) {
    struct Case {
        const char* name;
        float available;
        float screen_height;
        bool wide;
        float height;  // of the narrow screen
    };
    // With a screen 200 wide the limit is 200 + 250 = 450, which itself counts as wide. A narrow
    // screen's height is held between 24 and 60: 84 becomes 60, 40 stays and 10 becomes 24.
    const Case cases[] = {
        {"just below", 449.9f, 84.0f, false, 60.0f},
        {"exactly at", 450.0f, 84.0f, true, 0.0f},
        {"narrow and low", 300.0f, 40.0f, false, 40.0f},
        {"narrow with a tiny height", 300.0f, 10.0f, false, 24.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(effect_screen_is_wide(c.available, 200.0f), c.wide);
        ViewFrames f;
        std::vector<std::string> shown;
        // Filled by the screen callback, which the wide layout does not call.
        std::optional<kavri_studio::OledScreenSpec> screen;
        f.draw = [&] {
            shown.clear();
            ImGui::BeginChild("screen-region", {c.available, 400.0f});
            show_effect_screen_layout({kavri::Color::rgb(0x22d3ee), 0.5f, 200.0f, c.screen_height, false},
                                      kavri::Color::rgb(0xf472b6),
                                      {[&] { shown.push_back("title"); }, [&] { shown.push_back("wide"); },
                                       [&](const kavri_studio::OledScreenSpec& s) {
                                           screen = s;
                                           shown.push_back("screen");
                                       },
                                       [&] { shown.push_back("controls"); }});
            ImGui::EndChild();
        };
        f.frame();
        if (c.wide) {
            EXPECT_EQ(shown, (std::vector<std::string>{"title", "wide"}));
            // The wide layout gets no screen description, so the checks below have nothing to
            // read.
            continue;
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"title", "screen", "controls"}));
        ASSERT_TRUE(screen);
        EXPECT_FLOAT_EQ(screen->height, c.height);
        // The second colour is passed beside the screen description, and the layout has to put it
        // into the one it hands on.
        EXPECT_EQ(screen->second_color, kavri::Color::rgb(0xf472b6));
        EXPECT_FALSE(screen->lit);
        EXPECT_EQ(screen->grid_rows, 3);
        EXPECT_EQ(screen->grid_columns, 5);
    }
}

}  // namespace
}  // namespace sorvint::testing
