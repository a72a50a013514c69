/*
 * Tests the upper parts of the about dialog: the identity block with name, caption, badge and copy
 * button, the header around it, and the body with its fact rows. Each test draws one piece in a
 * NoticeScene, then finds the drawn parts by label or records the cursor position inside a
 * callback. Positions are checked against the scene's origin at 20 points, so the expected numbers
 * start from there. Nodes are looked up after the frame that drew them, since a label can change
 * between frames.
 */
#include "kavri/dialogs/about_identity.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>

#include "components/notice_scene.hpp"
#include "kavri/dialogs/about_body.hpp"
#include "kavri/dialogs/about_dialog.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "platform/os_machine.hpp"

namespace {

// The build's channel as the dialog names it in English.
const std::string kChannel(kavri::about_build_channel(kavri::hosted_chrome_strings(kavri::UiLanguage::English)));

using notice_test::centre;
using notice_test::node_labelled;
using notice_test::NoticeScene;

const kavri::KitDialogTexts& english() { return kavri::hosted_chrome_strings(kavri::UiLanguage::English); }

// The name "Melvane" is also the label by which the identity test finds the name's node.
kavri::AboutDialog melvane() {
    kavri::AboutDialog dialog = kavri::new_about_dialog(
        "Melvane", "Melvane", "0.1.0", "Offline vocal pitch, timing, vibrato & formant sculpting workstation.");
    return kavri::about_with_summary(std::move(dialog), "Everything runs locally on your machine.");
}

TEST(AboutPieces, IdentityCentresNameVersionLineThenCopyInfo) {
    struct Case {
        const char* build;
        const char* platform;
        std::string caption;
    };
    // The caption joins build and platform with " · ". An empty build falls back to the channel
    // name, and an empty platform drops the separator too, so the last two cases show one part
    // alone.
    const Case cases[] = {
        {"", "Linux · x86_64", kChannel + " · Linux · x86_64"},
        {"build 2026-12-17", "Linux · x86_64", "build 2026-12-17 · Linux · x86_64"},
        {"", "", kChannel},
        {"build 2026-12-17", "", "build 2026-12-17"},
    };
    constexpr float kWidth = 420.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        NoticeScene scene;
        // Set by the identity block when its button is clicked. The test never resets it, so it
        // still holds after the click's frames have passed.
        bool copy = false;
        const kavri::AboutDialog dialog = melvane();
        const auto draw = [&] {
            ImGui::BeginChild("column", {kWidth, 400.0f});
            kavri::show_about_identity(dialog, english(), scene.palette, {scene.palette.text, scene.palette.weak_text},
                                       c.build, c.platform, copy);
            ImGui::EndChild();
        };
        scene.frame(draw);
        const kavri::AccessNode* name = node_labelled(scene.kit(), "Melvane");
        const kavri::AccessNode* caption = node_labelled(scene.kit(), c.caption);
        const kavri::AccessNode* button = node_labelled(scene.kit(), "Copy Info");
        ASSERT_NE(name, nullptr);
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(button, nullptr);
        // The column starts at 20 and is 420 wide, so its centre is at 20 + 210 = 230.
        const float column_centre = 20.0f + kWidth / 2.0f;
        EXPECT_NEAR((name->rect.left + name->rect.right) / 2.0f, column_centre, 1.0f);
        EXPECT_LT(name->rect.bottom, caption->rect.top);
        EXPECT_LT(caption->rect.bottom, button->rect.top);
        // "Copy Info", and "Copied" after the click, centred under the column.
        EXPECT_NEAR((button->rect.left + button->rect.right) / 2.0f, column_centre, 1.0f);
        // Drawing alone must not ask for a copy; only the click below may set the flag.
        EXPECT_FALSE(copy);
        scene.click(centre(button->rect), draw);
        EXPECT_TRUE(copy);
        scene.frame(draw);
        // The button is looked up again under its new label. The new label has another width, so
        // the centring is checked a second time.
        const kavri::AccessNode* copied = node_labelled(scene.kit(), "Copied");
        ASSERT_NE(copied, nullptr);
        EXPECT_NEAR((copied->rect.left + copied->rect.right) / 2.0f, column_centre, 1.0f);
    }
}

TEST(AboutPieces, IdentityShowsTheBadgeCentredUnderTheVersionLine) {
    constexpr float kWidth = 420.0f;
    for (const std::string& badge : {std::string(), std::string("VST3 / AU")}) {
        SCOPED_TRACE(badge);
        NoticeScene scene;
        bool copy = false;
        const kavri::AboutDialog dialog = kavri::about_with_platforms(melvane(), badge);
        scene.frame([&] {
            ImGui::BeginChild("column", {kWidth, 400.0f});
            // With build and platform empty the caption is just the channel name, which is how it
            // is found below.
            kavri::show_about_identity(dialog, english(), scene.palette, {scene.palette.text, scene.palette.weak_text},
                                       "", "", copy);
            ImGui::EndChild();
        });
        const kavri::AccessNode* shown = node_labelled(scene.kit(), "VST3 / AU");
        // The badge's node must exist exactly when the badge has text. The empty case ends here,
        // because there is no position left to check.
        ASSERT_EQ(shown != nullptr, !badge.empty());
        if (shown == nullptr) continue;
        const kavri::AccessNode* caption = node_labelled(scene.kit(), kChannel);
        const kavri::AccessNode* button = node_labelled(scene.kit(), "Copy Info");
        ASSERT_TRUE(caption && button);
        EXPECT_NEAR((shown->rect.left + shown->rect.right) / 2.0f, 20.0f + kWidth / 2.0f, 1.0f);
        // At least 8 points separate the badge from the caption, and the button follows below the
        // badge.
        EXPECT_GE(shown->rect.top, caption->rect.bottom + 8.0f);
        EXPECT_LT(shown->rect.bottom, button->rect.top);
    }
}

TEST(AboutPieces, HeaderShowsThisMachinesPlatform) {
    NoticeScene scene;
    const kavri::AboutDialog dialog = melvane();
    // "b1" is passed in as the build, but the platform is not, so the header has to ask the
    // machine for it.
    scene.frame([&] { (void)kavri::show_about_header(dialog, english(), scene.palette, "b1"); });
    EXPECT_NE(node_labelled(scene.kit(), "b1 · " + platform::os_machine_text()), nullptr);
}

TEST(AboutPieces, BodyRunsFactsThenFollowingThenExtraBelowARule) {
    struct Case {
        bool following, extra;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << c.following << c.extra);
        NoticeScene scene;
        kavri::AboutDialog dialog = melvane();
        dialog.facts = {{"Pitch Analysis", "SwiftF0 Neural ONNX + Vocal YIN", false},
                        {"Vocal Companion", "Sorvint.vst3", false}};
        const float facts_end = 20.0f + 2.0f * 28.0f;  // two rows of 28 below the scene's origin
        // Screen positions here are not negative, so -1 marks a callback that did not run.
        float following_at = -1.0f, extra_at = -1.0f;
        scene.frame([&] {
            const auto following = [&] { following_at = ImGui::GetCursorScreenPos().y; };
            const auto extra = [&] { extra_at = ImGui::GetCursorScreenPos().y; };
            // A null function stands for a section that is absent. The callbacks draw nothing and
            // only note where the cursor stands when their turn comes.
            kavri::show_about_body(dialog, scene.palette, c.following ? std::function<void()>(following) : nullptr,
                                   c.extra ? std::function<void()>(extra) : nullptr);
        });
        EXPECT_EQ(following_at >= 0.0f, c.following);
        EXPECT_EQ(extra_at >= 0.0f, c.extra);
        if (c.following) {
            // The fact rows end at 20 + 56 = 76, so the following rows start at 90 or lower.
            EXPECT_GE(following_at, facts_end + 14.0f);
        }
        if (c.extra) {
            // The extra part comes after 14 points of space, a rule of 1 and 12 more points: at
            // least 76 + 27 = 103 without following rows, or 90 + 27 = 117 with them. The maximum
            // also covers the -1 of following rows that did not run.
            EXPECT_GE(extra_at, std::max(following_at, facts_end) + 14.0f + 1.0f + 12.0f);
        }
    }
}

TEST(AboutPieces, BodyWithoutFactsDrawsNoCardAndStartsWithTheFollowingRows) {
    NoticeScene scene;
    // The dialog has a detail but no facts. The body must not draw a card for the detail by
    // itself.
    const kavri::AboutDialog dialog = kavri::about_with_detail(melvane(), "Preset folder", "/tmp/presets");
    float following_at = -1.0f;
    scene.frame([&] {
        kavri::show_about_body(dialog, scene.palette, [&] { following_at = ImGui::GetCursorScreenPos().y; }, nullptr);
    });
    // Without a card there is no gap before the following rows either, so they begin at the
    // scene's origin.
    EXPECT_FLOAT_EQ(following_at, 20.0f);
    EXPECT_TRUE(scene.headless.drawn().vertices.empty());
}

}  // namespace
