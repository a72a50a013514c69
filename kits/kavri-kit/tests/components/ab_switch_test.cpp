/*
 * Drives the two-way switch through headless frames and checks its labels, width, clicks and
 * disabled state. A scene owns the context, the catalog and the selection, and draws the switch
 * with its current fields on each frame. The tests find the segments through the accessibility
 * nodes of the latest frame, so a frame must have run before anything is clicked.
 */
#include "kavri/components/ab_switch.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;

constexpr std::array<kavri::CatalogEntry, 2> kEnglish{
    {{"transport.original", "Original"}, {"transport.edited", "Edited"}}};
// Holds just one of the two keys on purpose, so the other label has to fall back to English.
constexpr std::array<kavri::CatalogEntry, 1> kGerman{{{"transport.edited", "Bearbeitet"}}};
const std::array<kavri::LanguageTable, 1> kLanguages{{{kGerman, kavri::UiLanguage::German}}};

// Fields are set between frames and take effect in the next one. The selection starts on the
// edited side, so a click on the original is a real change.
struct AbScene {
    kavri::testing::HeadlessContext headless{800.0f, 200.0f};
    kavri::TextCatalog catalog{kEnglish, kLanguages, kavri::UiLanguage::English};
    bool enabled = true;
    float width = 130.0f;
    std::size_t selected = kavri::kAbEdited;
    kavri::SegmentedResponse last;
    float widest_label = 0.0f;  // of the two, at the segments' 12.5 points

    kavri::KitContext& kit() { return headless.kit(); }
    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, kit()),
                                     kit());
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            // The selection is passed in and updated by the switch itself, so selected shows the
            // result of a click once the frame is over.
            last = kavri::show_ab_switch(enabled, width, selected, catalog);
            widest_label = 0.0f;
            for (const char* key : {"transport.original", "transport.edited"}) {
                // Measures with the same catalog and the segments' font size, so the expected
                // width follows the active language and the loaded font and is not a fixed number.
                widest_label = std::max(widest_label, kavri::measure_text_width(kavri::testing::frame_painter(),
                                                                               kavri::translate_text(catalog, key),
                                                                               {kavri::FontFamily::Proportional, 12.5f}));
            }
        });
    }
    std::vector<kavri::AccessNode> segments() {
        std::vector<kavri::AccessNode> out;
        for (const auto& node : kit().access_nodes()) {
            // Both segments are exposed as radio buttons; nodes with other roles are left out so
            // that index 0 and 1 match the two sides.
            if (node.role == kavri::AccessRole::RadioButton) {
                out.push_back(node);
            }
        }
        return out;
    }
    void click(std::size_t i) {
        // The centre is taken before the frames below replace the node list. Pointer move, press
        // and release each get their own frame, so last holds the release frame's response
        // afterwards.
        const kavri::Point p = centre(segments().at(i).rect);
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
    }
};

TEST(AbSwitch, TwoTranslatedSegmentsAtTheGivenWidth) {
    struct Case {
        const char* name;
        kavri::UiLanguage language;
        float width;
        const char* edited;
        float want_width;  // the track, from the first segment's left to the last one's right, plus 2 + 2
        bool widened;      // the longer label needs more: two halves of it and 8 points, plus 2 + 2
    };
    // The German row's want_width of 0 is never read, because a widened track is computed from the
    // measured label. A negative width leaves just the 2 + 2 points around the segments.
    const Case cases[] = {
        {"english at 130", kavri::UiLanguage::English, 130.0f, "Edited", 130.0f, false},
        {"german at 108, widened for its label", kavri::UiLanguage::German, 108.0f, "Bearbeitet", 0.0f, true},
        {"negative width: the control's 4-point floor", kavri::UiLanguage::English, -20.0f, "Edited", 4.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AbScene scene;
        scene.catalog.active = c.language;
        scene.width = c.width;
        scene.frame();
        const auto segs = scene.segments();
        ASSERT_EQ(segs.size(), 2u);
        EXPECT_EQ(segs[0].label, "Original");  // the German table lacks it: English
        EXPECT_EQ(segs[1].label, c.edited);
        EXPECT_TRUE(segs[1].selected);
        // Both halves get the longer label's width plus 8 points. A label of 60 points would need
        // 2 * 68 + 4 = 140.
        const float want = c.widened ? 2.0f * (scene.widest_label + 8.0f) + 4.0f : c.want_width;
        if (c.widened) {
            // Makes sure the label really needs more than the 108 points asked for, otherwise the
            // row would not test widening.
            EXPECT_GT(want, c.width);
        }
        EXPECT_NEAR(scene.last.response.rect.width(), want, 0.01f);
        EXPECT_EQ(scene.last.response.rect.height(), 28.0f);  // the Medium size class
    }
}

TEST(AbSwitch, ANonFiniteWidthKeepsTheNaturalWidth) {
    AbScene natural;
    natural.width = std::numeric_limits<float>::infinity();
    natural.frame();
    AbScene nan;
    nan.width = std::numeric_limits<float>::quiet_NaN();
    nan.frame();
    // The natural width depends on the font, so only a loose range is checked; the NaN case must
    // then match the infinite one exactly.
    EXPECT_GT(natural.last.response.rect.width(), 40.0f);
    EXPECT_LT(natural.last.response.rect.width(), 200.0f);
    EXPECT_EQ(nan.last.response.rect.width(), natural.last.response.rect.width());
}

TEST(AbSwitch, AClickReportsAChangeAndLeavesNoFocus) {
    AbScene scene;
    scene.frame();
    scene.click(kavri::kAbOriginal);
    EXPECT_TRUE(scene.last.changed);
    EXPECT_EQ(scene.selected, kavri::kAbOriginal);
    EXPECT_FALSE(scene.kit().focus().focused().has_value());
    // The change is reported for one frame only, although the new selection stays.
    scene.frame();
    EXPECT_FALSE(scene.last.changed);
}

TEST(AbSwitch, DisabledItTakesNoClick) {
    AbScene scene;
    scene.enabled = false;
    scene.frame();
    for (const auto& node : scene.segments()) {
        EXPECT_FALSE(node.enabled);
    }
    // Disabled segments still appear among the nodes, so the click lands on a real rectangle and
    // is turned down by the switch itself.
    scene.click(kavri::kAbOriginal);
    EXPECT_FALSE(scene.last.changed);
    EXPECT_EQ(scene.selected, kavri::kAbEdited);
}

}  // namespace
