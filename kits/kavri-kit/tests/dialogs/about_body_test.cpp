/*
 * Tests the separate pieces of the about dialog, each drawn on its own in a headless notice scene
 * rather than through the whole dialog. A test wraps the piece in a draw callback, runs it once to
 * lay it out, finds its nodes by label, then passes the same callback to click(). Results come
 * back through variables the callback captures: a decision byte, a requested flag or a list of
 * opened addresses. The copy button also depends on the scene's clock, so its test sets the time
 * of each pass itself.
 */
#include "kavri/dialogs/about_body.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "components/notice_scene.hpp"
#include "kavri/dialogs/about_sheet.hpp"
#include "kavri/dialogs/motion_effects.hpp"

namespace {

using kavri::KitId;
using notice_test::centre;
using notice_test::node_labelled;
using notice_test::NoticeScene;

// Fixing the language lets the tests find nodes by literal English labels.
const kavri::KitDialogTexts& english() { return kavri::hosted_chrome_strings(kavri::UiLanguage::English); }

TEST(AboutPieces, VersionLineIsCentredByItsIndent) {
    struct Case {
        float available, badge_text, caption, indent;
    };
    // The badge is its text plus 16, with a gap of 8 before the caption. First row: 40 + 16 = 56,
    // 56 + 8 + 180 = 244, and (452 - 244) / 2 = 104. In the second, 4 + 16 = 20 is raised to 28,
    // which gives an indent of 158. The last needs 244 of 120 points, so the indent stops at 0
    // instead of going negative.
    const Case cases[] = {
        {452.0f, 40.0f, 180.0f, (452.0f - (56.0f + 8.0f + 180.0f)) / 2.0f},
        {452.0f, 4.0f, 100.0f, (452.0f - (28.0f + 8.0f + 100.0f)) / 2.0f},  // a narrow badge is 28 wide
        {120.0f, 40.0f, 180.0f, 0.0f},                                       // wider than the room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_FLOAT_EQ(kavri::about_version_line_indent(c.available, c.badge_text, c.caption), c.indent);
    }
}

TEST(AboutPieces, FooterButtonsByFlag) {
    struct Case {
        bool notices, shortcuts;
    };
    // All four combinations, so that each button is shown to depend on its own flag alone.
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.notices << c.shortcuts);
        NoticeScene scene;
        std::uint8_t decision = kavri::kAboutNothing;
        // Captures decision by reference, so a click made through this callback leaves its outcome
        // there.
        const auto draw = [&] { kavri::show_about_footer_buttons({c.notices, c.shortcuts}, english(), decision); };
        scene.frame(draw);
        const kavri::AccessNode* notices = node_labelled(scene.kit(), "Notices");
        const kavri::AccessNode* shortcuts = node_labelled(scene.kit(), "Shortcuts");
        EXPECT_EQ(notices != nullptr, c.notices);
        EXPECT_EQ(shortcuts != nullptr, c.shortcuts);
        if (notices != nullptr) {
            const kavri::Rect r = notices->rect;
            scene.click(centre(r), draw);
            EXPECT_EQ(decision, kavri::kAboutOpenNotices);
        }
        if (shortcuts != nullptr) {
            const kavri::Rect r = shortcuts->rect;
            scene.click(centre(r), draw);
            // With both buttons shown, decision still holds the notices value from the click
            // above, so this also proves that it was overwritten.
            EXPECT_EQ(decision, kavri::kAboutOpenShortcuts);
        }
        if (notices != nullptr && shortcuts != nullptr) {
            EXPECT_FLOAT_EQ(shortcuts->rect.left - notices->rect.right, 6.0f);
        }
        if (!c.notices && !c.shortcuts) {
            EXPECT_EQ(decision, kavri::kAboutNothing);
        }
    }
}

TEST(AboutPieces, CopyInfoShowsCopiedForItsTime) {
    NoticeScene scene;
    bool requested = false;
    // The copy feedback is stored under this id extended with "copy-info", so the lookup below
    // must build the same id.
    const KitId dialog = KitId::of("melvane-about-modal");
    const auto draw = [&] { kavri::show_copy_info_button(dialog, english(), "Melvane v0.1.0", requested); };
    scene.frame_at(1.0, draw);
    const kavri::AccessNode* button = node_labelled(scene.kit(), "Copy Info");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(requested);
    scene.click(centre(button->rect), draw);
    EXPECT_TRUE(requested);
    EXPECT_EQ(scene.kit().clipboard_text(), "Melvane v0.1.0");
    // The start is read back from the kit instead of assumed, because the click runs at times the
    // test does not set.
    const auto start = kavri::read_copy_feedback_start(scene.kit(), dialog.with("copy-info"));
    ASSERT_TRUE(start.has_value());
    // The label reads "Copied" at 1.7 seconds and is back at 1.9, so the switch falls between
    // them. At either time exactly one of the two labels may be present.
    for (const auto& [after, copied] : {std::pair{1.7, true}, std::pair{1.9, false}}) {
        SCOPED_TRACE(after);
        scene.frame_at(*start + after, draw);
        EXPECT_EQ(node_labelled(scene.kit(), "Copied") != nullptr, copied);
        EXPECT_EQ(node_labelled(scene.kit(), "Copy Info") != nullptr, !copied);
    }
}

TEST(AboutPieces, DetailRowKeepsTheValueOnOneLine) {
    struct Case {
        const char* name;
        std::string value;
        bool cut;
    };
    const Case cases[] = {
        {"short", "Sorvint.vst3", false},
        {"long", "/home/someone/.vst3/" + std::string(200, 'x') + "/Sorvint.vst3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        bool cut = false;
        float height = 0.0f;
        float width = 0.0f;
        scene.frame([&] {
            // The child window limits the room to 240 points, which the long path far exceeds.
            ImGui::BeginChild("row", {240.0f, 80.0f});
            cut = kavri::show_about_detail_row("Vocal Companion", c.value, scene.palette.weak_text, scene.palette.text,
                                               c.value);
            // These calls describe the item submitted last, so they must directly follow the row,
            // before EndChild() submits another.
            height = ImGui::GetItemRectSize().y;
            width = ImGui::GetItemRectSize().x;
            ImGui::EndChild();
        });
        EXPECT_EQ(cut, c.cut);
        EXPECT_LE(width, 240.0f);
        // Two lines, label and value, 2 points apart.
        EXPECT_LT(height, 11.2f + 11.3f + 2.0f + 10.0f);
    }
}

TEST(AboutPieces, DetailActionSetsItsFlag) {
    NoticeScene scene;
    bool requested = false;
    const auto draw = [&] { kavri::show_about_detail_action("Show in Folder", requested); };
    scene.frame(draw);
    const kavri::AccessNode* button = node_labelled(scene.kit(), "Show in Folder");
    ASSERT_NE(button, nullptr);
    scene.click(centre(button->rect), draw);
    EXPECT_TRUE(requested);
}

TEST(AboutPieces, LinksLineWithAndWithoutWebsite) {
    struct Case {
        const char* website;
        int separators;
        bool web_link;
        bool web_opens;
    };
    // Privacy and rights notice need one separator between them, and a website adds a second. A
    // plain http website is still shown as a link, but clicking it must open nothing.
    for (const Case& c : {Case{"", 1, false, false}, Case{"https://melvane.example/", 2, true, true},
                          Case{"http://melvane.example/", 2, true, false}}) {
        SCOPED_TRACE(c.website);
        NoticeScene scene;
        std::vector<std::string> opened;
        const auto draw = [&] {
            kavri::show_about_links(KitId::of("melvane-about-modal"), c.website, english(), scene.palette.weak_text,
                                    [&](std::string_view address) { opened.emplace_back(address); });
        };
        scene.frame(draw);
        EXPECT_EQ(node_labelled(scene.kit(), "Website") != nullptr, c.web_link);
        const kavri::AccessNode* privacy = node_labelled(scene.kit(), "Privacy Policy");
        ASSERT_NE(privacy, nullptr);
        // Copied because it is still needed after the click has drawn further passes.
        const kavri::Rect privacy_rect = privacy->rect;
        int separators = 0;
        // Each separator is an accessibility node of its own, so the labels can be counted.
        for (const auto& n : scene.kit().access_nodes()) separators += n.label == "·" ? 1 : 0;
        EXPECT_EQ(separators, c.separators);
        EXPECT_NE(node_labelled(scene.kit(), english().rights_notice()), nullptr);
        scene.click(centre(privacy_rect), draw);
        // Exactly one entry means that the click reached the privacy link alone and opened it
        // once.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], kavri::kAboutPrivacyAddress);
        if (c.web_link) {
            const kavri::Rect web = node_labelled(scene.kit(), "Website")->rect;
            EXPECT_LT(web.right, privacy_rect.left);
            scene.click(centre(web), draw);
            // Only an https address reaches the opener.
            ASSERT_EQ(opened.size(), c.web_opens ? 2u : 1u);
            if (c.web_opens) {
                EXPECT_EQ(opened[1], c.website);
            }
        }
    }
}

TEST(AboutPieces, PrivacyPageIsTheKitsUnlessTheBuildSetsOne) {
    // The links test expects this same constant from the opener, so the two checks have to change
    // together.
    EXPECT_EQ(kavri::about_privacy_url(), kavri::kAboutPrivacyAddress);
}

}  // namespace
