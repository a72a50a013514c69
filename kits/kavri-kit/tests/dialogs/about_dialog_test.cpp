#include "kavri/dialogs/about_dialog.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kavri/ui_language.hpp"
#include "platform/os_machine.hpp"

namespace kavri {
namespace {

AboutDialog sample() { return new_about_dialog("melvane", "Melvane", "2.4.1", "Pitch and timing editor"); }

TEST(AboutDialog, MinWidthIsAtLeast320AndIgnoresNonFiniteWidths) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float width;
        float expected;
    } const cases[] = {
        {"narrow is raised to 320", 200.0f, 320.0f},
        {"wide is kept", 600.0f, 600.0f},
        {"infinity keeps the default", inf, 424.0f},
        {"minus infinity keeps the default", -inf, 424.0f},
        {"NaN keeps the default", std::numeric_limits<float>::quiet_NaN(), 424.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(about_dialog_with_min_width(sample(), c.width).min_width, c.expected);
    }
}

TEST(AboutDialog, EmptyTextsKeepTheBadgeAndNote) {
    AboutDialog dialog = about_with_summary(about_with_platforms(sample(), "VST3 · Linux"), "Drop a file to start");
    dialog = about_dialog_with_text_b(about_dialog_with_text_a(std::move(dialog), ""), "");
    EXPECT_EQ(dialog.badge, "VST3 · Linux");
    EXPECT_EQ(dialog.note, "Drop a file to start");
    const AboutDialog fresh = about_dialog_with_text_a(sample(), "");
    EXPECT_TRUE(fresh.badge.empty());
    EXPECT_EQ(std::get<IconId>(fresh.mark), 132);
}

TEST(AboutDialog, IdDependsOnTheProduct) {
    EXPECT_EQ(sample().id, KitId::of("kavri-kit-dialogs-about").with("melvane"));
    EXPECT_NE(sample().id, new_about_dialog("sorvint", "Sorvint", "1.0", "").id);
}

TEST(AboutDialog, CopyInfoHasOneLinePerFactAfterTheRunTimePlatform) {
    const KitDialogTexts& english = hosted_chrome_strings(UiLanguage::English);
    AboutDialog dialog = sample();
    dialog.facts = {{"Engine", "pitch 3.2", true}, {"Audio", "48 kHz", false}};
    const std::string head = "Melvane v2.4.1\nBuild: Official Direct Release\nPlatform: " +
                             platform::os_machine_text();
    EXPECT_EQ(build_about_info_text(english, dialog), head + "\nEngine: pitch 3.2\nAudio: 48 kHz");
    dialog.extra = AboutExtra{"Session", "take 7"};
    EXPECT_EQ(build_about_info_text(english, dialog), head + "\nEngine: pitch 3.2\nAudio: 48 kHz\nSession: take 7");
    dialog.facts.clear();
    dialog.extra.reset();
    EXPECT_EQ(build_about_info_text(english, dialog), head);
}

TEST(AboutDialog, CopyInfoUsesTheLanguagesLabels) {
    const KitDialogTexts& japanese = hosted_chrome_strings(UiLanguage::Japanese);
    const std::string text = build_about_info_text(japanese, sample());
    EXPECT_NE(text.find(std::string(japanese.build()) + ": " + std::string(japanese.release_channel())),
              std::string::npos);
    EXPECT_NE(text.find(std::string(japanese.platform()) + ": "), std::string::npos);
}

}  // namespace
}  // namespace kavri
