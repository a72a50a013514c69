/*
 * Checks how the current voice is summed up: its title and edited chip, the active module count
 * and the master level line. Most rules are tested on the plain text and width functions first and
 * then once more in a drawn card, where the title's rectangle, the access nodes or the drawn text
 * are read back. Each draw callback captures the test's locals by reference, so frames may only
 * run while those locals are alive.
 */
#include "sorvint/views/panels/current_voice.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "editor/support/view_frames.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/text_layout.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

CurrentVoice voice(bool edited, std::string name = "Studio Lead") {
    return {VoiceOrigin::Factory, std::move(name), edited};
}

// An edited voice gives up 64 points of the card for the chip, and the title never gets less than
// 80 in these cases. For example, 300 - 64 = 236, while 120 - 64 = 56 is raised to 80. The floor
// holds without a chip too: a 60-point card still gets an 80-point title.
TEST(VoiceSummaryHeader, AnEditedVoiceLeaves64PointsForItsStaticChip) {
    struct Case {
        const char* name;
        float width;
        bool edited;
        kavri::UiLanguage language;
        float title_width;
        const char* chip;  // null: none
    };
    const Case cases[] = {
        {"not edited", 300.0f, false, kavri::UiLanguage::English, 300.0f, nullptr},
        {"not edited and narrow", 60.0f, false, kavri::UiLanguage::English, 80.0f, nullptr},
        {"edited", 300.0f, true, kavri::UiLanguage::English, 236.0f, "edited"},
        {"edited and narrow", 120.0f, true, kavri::UiLanguage::English, 80.0f, "edited"},
        {"edited in Chinese", 300.0f, true, kavri::UiLanguage::SimplifiedChinese, 236.0f, "已修改"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(voice_title_width(c.width, c.edited), c.title_width);
        ViewFrames f;
        kavri::store_active_language(f.kit(), c.language);
        kavri::Rect title;
        f.draw = [&] {
            ImGui::BeginChild("card", {c.width, 200.0f});
            // The rectangle is the only thing handed back by the header, so it is kept outside the
            // callback for the checks after the frame.
            title = show_voice_summary_header(f.kit(), voice(c.edited));
            ImGui::EndChild();
        };
        f.frame();
        EXPECT_FLOAT_EQ(title.width(), c.title_width);
        EXPECT_FLOAT_EQ(title.height(), kVoiceTitleHeight);
        const std::vector<kavri::AccessNode> labels = f.nodes(AccessRole::Label);
        if (c.chip == nullptr) {
            // The title itself makes no label node, so an unedited voice leaves the list empty and
            // the chip is the only label otherwise.
            EXPECT_TRUE(labels.empty());
            EXPECT_TRUE(f.nodes(AccessRole::Button).empty());
            continue;
        }
        ASSERT_EQ(labels.size(), 1u) << "the chip is static: a label, not a button";
        EXPECT_EQ(labels[0].label, c.chip);
        EXPECT_TRUE(labels[0].selected);
        EXPECT_TRUE(f.nodes(AccessRole::Button).empty()) << "no remove button";
        // The chip has to start at or after the title's right edge, so the two can't overlap.
        EXPECT_GE(labels[0].rect.left, title.right);
    }
}

TEST(VoiceSummaryHeader, ALongNameIsCutOnOneLine) {
    const std::string name = "An Extremely Long Vocal Chain Name That Cannot Fit";
    kavri::testing::HeadlessContext headless;
    headless.frame([&] {
        const kavri::Painter painter = kavri::testing::frame_painter();
        const std::string shown = voice_title_text(painter, name, 100.0f);
        EXPECT_NE(shown, name);
        // The ellipsis is one character but three bytes in UTF-8, hence the last three bytes of
        // the string.
        EXPECT_EQ(shown.substr(shown.size() - 3), "…");
        // Measured in the emphasis font at 15.5 points. The extra half point allows for rounding
        // in the measured width.
        EXPECT_LE(kavri::measure_text_width(painter, shown, {kavri::FontFamily::Emphasis, 15.5f}), 100.5f);
        EXPECT_EQ(voice_title_text(painter, "Pop", 100.0f), "Pop");
    });
    ViewFrames f;
    kavri::Rect title;
    f.draw = [&] {
        // An edited voice in 164 points leaves 164 - 64 = 100 for the title, the same width as in
        // the direct call above.
        ImGui::BeginChild("card", {164.0f, 200.0f});
        title = show_voice_summary_header(f.kit(), voice(true, name));
        ImGui::EndChild();
    };
    f.frame();
    // The height of a single line: a name that wrapped would make the title taller.
    EXPECT_FLOAT_EQ(title.height(), 24.0f);
}

// The number of active modules is passed in, while the total of 21 comes from the function. Word
// order differs by language: Korean puts the total first, so the two numbers can't simply be
// joined around a fixed word.
TEST(VoiceSummaryCard, TheLinesReadInTheCataloguesLanguage) {
    struct Case {
        kavri::UiLanguage language;
        std::size_t active;
        const char* count;
        const char* modules;
        const char* master;
        const char* edited;
    };
    const Case cases[] = {
        {kavri::UiLanguage::English, 21, "21 of 21 active", "Modules", "Master", "edited"},
        {kavri::UiLanguage::English, 0, "0 of 21 active", "Modules", "Master", "edited"},
        {kavri::UiLanguage::SimplifiedChinese, 3, "已启用 3 / 21", "模块", "总输出", "已修改"},
        {kavri::UiLanguage::Korean, 3, "21개 중 3개 활성", "모듈", "마스터", "편집됨"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const kavri::TextCatalog catalog = text_catalog_for(c.language);
        EXPECT_EQ(voice_module_count_text(c.active, catalog), c.count);
        EXPECT_EQ(voice_summary_labels(catalog).modules, c.modules);
        EXPECT_EQ(voice_summary_labels(catalog).master, c.master);
        EXPECT_EQ(voice_edited_label(catalog), c.edited);
    }
}

TEST(VoiceSummaryCard, TheMasterLineHasASignAndNeverANegativeZero) {
    struct Case {
        float level;
        const char* text;
    };
    // The sign is chosen after rounding to one decimal. -0.04 rounds to zero and reads +0.0, as
    // does a negative zero, while -0.06 rounds to -0.1 and keeps its minus.
    const Case cases[] = {
        {0.0f, "+0.0 dB"},  {-0.04f, "+0.0 dB"}, {0.04f, "+0.0 dB"},  {-0.0f, "+0.0 dB"},
        {-3.5f, "-3.5 dB"}, {-0.06f, "-0.1 dB"}, {12.0f, "+12.0 dB"}, {-24.0f, "-24.0 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(voice_master_level_text(c.level), c.text);
    }
}

TEST(VoiceSummaryCard, TheCardDrawsItsLinesFromTheLiveRack) {
    ViewFrames f;
    rack::RackState rack = rack::rack_default();
    rack.master_level_db = -3.5f;
    // Switching every module off first makes the count depend on the two enabled below and not on
    // what the default rack enables.
    for (rack::ModuleState& module : rack.modules) module.enabled = 0;
    rack.modules[rack::kind_index(rack::ModuleKind::Gate)].enabled = 1;
    rack.modules[rack::kind_index(rack::ModuleKind::Comp)].enabled = 1;
    f.draw = [&] {
        ImGui::BeginChild("card", {300.0f, 200.0f});
        show_voice_summary_card(f.kit(), voice(false), rack);
        ImGui::EndChild();
    };
    f.frame();
    // The figures are looked up in the monospace family and the line's name in the default one, so
    // a change of font also fails here.
    EXPECT_TRUE(f.text_origin("-3.5 dB", 12.5f, kavri::FontFamily::Monospace));
    EXPECT_TRUE(f.text_origin("2 of 21 active", 12.5f, kavri::FontFamily::Monospace));
    EXPECT_TRUE(f.text_origin("Master", 12.5f));
}

}  // namespace
}  // namespace sorvint::testing
