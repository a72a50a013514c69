/*
 * Tests the about dialog from its plain data up to its drawn and clicked pieces. The first tests
 * call the builder functions and the info text builder without a window. AboutScene then draws the
 * whole dialog frame by frame in a headless context, feeds it input events and records non-zero
 * outcomes and launched addresses. The remaining tests draw single pieces, such as a link or a
 * separator, in a headless context of their own. Clicks need a frame drawn first, because a
 * control's rectangle is known only after it has been drawn.
 */
#include "kavri/dialogs/about_dialog.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <limits>
#include <string>
#include <vector>

#include "../components/notice_scene.hpp"
#include "kavri/dialogs/about_pieces.hpp"
#include "kavri/dialogs/about_sheet.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

#include "kavri/ui_language.hpp"
#include "platform/os_machine.hpp"

namespace kavri {
namespace {

// The expected texts below repeat these values: the first argument goes into the id, and the
// second and third make the line "Melvane v2.4.1".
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
    // 424 is the min_width that sample() starts with, so the three non-finite cases show that the
    // setter returns the dialog unchanged instead of clamping to 320. The comparison is exact
    // because no arithmetic touches the kept value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(about_dialog_with_min_width(sample(), c.width).min_width, c.expected);
    }
}

TEST(AboutDialog, EmptyTextsKeepTheBadgeAndNote) {
    // Both texts get a value first, so an empty text that overwrote either of them would show up
    // as an empty badge or note.
    AboutDialog dialog = about_with_summary(about_with_platforms(sample(), "VST3 · Linux"), "Drop a file to start");
    dialog = about_dialog_with_text_b(about_dialog_with_text_a(std::move(dialog), ""), "");
    EXPECT_EQ(dialog.badge, "VST3 · Linux");
    EXPECT_EQ(dialog.note, "Drop a file to start");
    // The same call on a dialog without a badge must leave it empty and must not disturb the
    // default icon.
    const AboutDialog fresh = about_dialog_with_text_a(sample(), "");
    EXPECT_TRUE(fresh.badge.empty());
    EXPECT_EQ(std::get<IconId>(fresh.mark), 132);
}

TEST(AboutDialog, IdDependsOnTheProduct) {
    // The id is a fixed prefix extended with the product key. Two products therefore keep separate
    // per-id state, while two calls for the same product agree.
    EXPECT_EQ(sample().id, KitId::of("kavri-kit-dialogs-about").with("melvane"));
    EXPECT_NE(sample().id, new_about_dialog("sorvint", "Sorvint", "1.0", "").id);
}

TEST(AboutDialog, CopyInfoHasOneLinePerFactAfterTheRunTimePlatform) {
    const KitDialogTexts& english = hosted_chrome_strings(UiLanguage::English);
    AboutDialog dialog = sample();
    // The two facts differ in their last flag, and both still give a plain "label: value" line, so
    // the flag has no effect on the copied text.
    dialog.facts = {{"Engine", "pitch 3.2", true}, {"Audio", "48 kHz", false}};
    // The platform is asked for at run time and the channel comes from the build, so the expected
    // head fits whatever machine and build run the test.
    const std::string head = "Melvane v2.4.1\nBuild: " + std::string(about_build_channel(english)) +
                             "\nPlatform: " + platform::os_machine_text();
    EXPECT_EQ(build_about_info_text(english, dialog), head + "\nEngine: pitch 3.2\nAudio: 48 kHz");
    // The extra record adds one line of the same form after the facts.
    dialog.extra = AboutExtra{"Session", "take 7"};
    EXPECT_EQ(build_about_info_text(english, dialog), head + "\nEngine: pitch 3.2\nAudio: 48 kHz\nSession: take 7");
    // With no facts and no extra the text ends right after the platform, without a trailing
    // newline.
    dialog.facts.clear();
    dialog.extra.reset();
    EXPECT_EQ(build_about_info_text(english, dialog), head);
}

TEST(AboutDialog, CopyInfoUsesTheLanguagesLabels) {
    const KitDialogTexts& japanese = hosted_chrome_strings(UiLanguage::Japanese);
    const std::string text = build_about_info_text(japanese, sample());
    // The label is matched together with ": " and its value, so a label that merely occurs
    // somewhere in the text does not pass. The platform's value is left out below because only its
    // label depends on the language.
    EXPECT_NE(text.find(std::string(japanese.build()) + ": " + std::string(kavri::about_build_channel(japanese))),
              std::string::npos);
    EXPECT_NE(text.find(std::string(japanese.platform()) + ": "), std::string::npos);
}

using namespace menu_test;

// The about dialog with a recording launcher and an optional body that
// reports `body_choice`.
struct AboutScene {
    testing::HeadlessContext headless{800.0f, 600.0f};
    AboutDialog dialog = sample();
    AboutSheetParts parts;
    std::vector<std::string> launched;
    // One entry per frame whose outcome was not 0, in frame order. Comparing the whole list
    // therefore checks both the code and that it came once.
    std::vector<std::uint8_t> reported;
    // Read by the body callback while it draws, so a change takes effect in the next frame.
    std::uint8_t body_choice = 0;
    bool own_body = false;

    AboutScene() {
        // Captures the scene's own address, as the body callback below does, so a scene must not
        // be copied or moved once it is built. Returning true tells the caller that the address
        // was opened.
        parts.launch = [this](std::string_view url) {
            launched.emplace_back(url);
            return true;
        };
        parts.website_url = "https://example.com/site";
        parts.privacy_url = "http://example.com/privacy";
    }
    void frame(const std::vector<InputEvent>& events = {}) {
        // Installed at frame time and not in the constructor, because tests set own_body after the
        // scene is built.
        if (own_body) parts.body = [this] { return body_choice; };
        headless.frame(events, [&] {
            const std::uint8_t outcome = show_about_dialog(dialog, headless.kit(), parts);
            if (outcome != 0) reported.push_back(outcome);
        });
    }
    // Runs 40 frames without input, so that the dialog has come to rest before a test reads
    // rectangles or sends events. It also gives a repeated outcome many chances to appear in the
    // record.
    void settle() {
        for (int i = 0; i < 40; ++i) frame();
    }
    // Each event gets its own frame: the control must see the pointer over it before the press,
    // and the press before the release. The last frame without input collects an outcome that
    // arrives one frame late.
    void click(Point p) {
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
        frame();
    }
    // A missing label gives an empty rectangle, so callers check that the width is above 0 before
    // they use the position.
    Rect node(const std::string& label) {
        const AccessNode* n = notice_test::node_labelled(headless.kit(), label);
        return n != nullptr ? n->rect : Rect{};
    }
};

TEST(AboutDialog, OutcomesOfItsButtonsDismissalAndBody) {
    {
        SCOPED_TRACE("Escape dismisses: 1");
        AboutScene scene;
        scene.settle();
        scene.frame({key_press(Key::Escape)});
        EXPECT_EQ(scene.reported, std::vector<std::uint8_t>{1});
    }
    for (const auto& [label, code] : {std::pair{"Shortcuts", 5}, std::pair{"Notices", 4}}) {
        SCOPED_TRACE(label);
        AboutScene scene;
        scene.settle();
        const Rect button = scene.node(label);
        // Without this check a missing button would turn into a click at the origin, and the
        // failure would look like a wrong outcome.
        ASSERT_GT(button.width(), 0.0f);
        scene.click(centre(button));
        EXPECT_EQ(scene.reported, std::vector<std::uint8_t>{static_cast<std::uint8_t>(code)});
    }
    {
        SCOPED_TRACE("a body choice passes through once");
        AboutScene scene;
        scene.own_body = true;
        scene.settle();
        // The body returns 7 during one frame and 0 in the 40 after it. A single 7 in the record
        // shows that the dialog passes the value on unchanged and does not hold or repeat it.
        scene.body_choice = 7;
        scene.frame();
        scene.body_choice = 0;
        scene.settle();
        EXPECT_EQ(scene.reported, std::vector<std::uint8_t>{7});
    }
}

// On one footer row the links and the buttons share their middle line.
TEST(AboutDialog, TheFootersLinksAndButtonsShareTheirMiddleLine) {
    AboutScene scene;
    scene.parts.offer_shortcuts = true;
    scene.parts.offer_notices = true;
    scene.settle();
    const Rect website = scene.node("Website");
    const Rect shortcuts = scene.node("Shortcuts");
    ASSERT_GT(website.width(), 0.0f);
    ASSERT_GT(shortcuts.width(), 0.0f);
    // The middle lines are comparable only in a row layout. In a column the links and buttons
    // stand on different lines, and this check then stops the test with a clearer message.
    ASSERT_NEAR(website.top, shortcuts.top, 20.0f) << "the footer is one row";
    EXPECT_NEAR((website.top + website.bottom) / 2, (shortcuts.top + shortcuts.bottom) / 2, 1.0f);
    EXPECT_NEAR((scene.node("Notices").top + scene.node("Notices").bottom) / 2, (shortcuts.top + shortcuts.bottom) / 2,
                0.5f);
}

TEST(AboutDialog, CopyInfoPutsTheInfoTextOnTheClipboard) {
    AboutScene scene;
    // The expected text below is built from this same dialog, so the fact has to be set before the
    // first frame is drawn.
    scene.dialog.facts = {{"Engine", "pitch 3.2", true}};
    scene.settle();
    const Rect copy = scene.node("Copy Info");
    ASSERT_GT(copy.width(), 0.0f);
    scene.click(centre(copy));
    EXPECT_EQ(scene.headless.kit().clipboard_text(),
              build_about_info_text(hosted_chrome_strings(UiLanguage::English), scene.dialog));
}

// A link at a known place, clicked; what the launcher saw.
std::vector<std::string> click_link(std::string_view url) {
    testing::HeadlessContext headless;
    std::vector<std::string> launched;
    // The launcher only records the address, so no browser is started. It captures a local by
    // reference and must not outlive this function.
    const LinkLauncher launch = [&](std::string_view u) {
        launched.emplace_back(u);
        return true;
    };
    Rect rect;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({40.0f, 40.0f});
        rect = show_link_text(headless.kit(), resolve_context_theme(headless.kit()), "Website", url, launch).rect;
    };
    // The first frame exists to learn the link's rectangle. The click is then played one event per
    // frame, and a last frame lets a late launch reach the list.
    headless.frame(draw);
    const Point p = centre(rect);
    for (const auto& e : std::vector<InputEvent>{move_to(p), press_at(p), release_at(p)}) headless.frame({e}, draw);
    headless.frame(draw);
    return launched;
}

TEST(AboutDialog, LinksOpenOnlyHttpsAddresses) {
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> expected;
    } const cases[] = {
        {"https", "https://example.com/site", {"https://example.com/site"}},
        {"http", "http://example.com", {}},
        {"file", "file:///etc/passwd", {}},
        {"none set by the build", "", {}},
    };
    // An empty expected list means that the launcher was not called at all. Besides https, the
    // table covers another web scheme, a local file and an empty address.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(click_link(c.url), c.expected);
    }
}

TEST(AboutDialog, AFactThatDoesNotFitIsElidedWithItsFullValueOnHover) {
    for (const bool long_value : {false, true}) {
        SCOPED_TRACE(long_value ? "long value" : "short value");
        testing::HeadlessContext headless;
        // 120 characters cannot fit a child window 240 points wide, while "48 kHz" fits easily.
        const AboutFact fact{"Path", long_value ? std::string(120, 'x') : "48 kHz", false};
        const auto draw = [&] {
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            ImGui::BeginChild("narrow", {240.0f, 60.0f});
            show_fact_row(headless.kit(), resolve_context_theme(headless.kit()), KitId::of("fact"), fact);
            ImGui::EndChild();
        };
        headless.frame(draw);
        // The point lies inside the child, which spans 20 to 260 across and 20 to 80 down. The
        // frame after the move gives the tooltip time to appear.
        headless.frame({move_to({100.0f, 34.0f})}, draw);
        headless.frame(draw);
        // The tooltip must appear exactly when the value was cut, so a value that is fully visible
        // gets none.
        EXPECT_EQ(notice_test::shown_tooltip(headless.kit()).has_value(), long_value);
    }
}

TEST(AboutDialog, TheInsetSeparatorKeeps12PointsFromEachEnd) {
    struct Case {
        const char* name;
        float width;
        bool drawn;
    } const cases[] = {{"wide", 200.0f, true}, {"24 points: no length", 24.0f, false}, {"narrow", 10.0f, false}};
    // The line's length is the width less 12 points at each end: 200 leaves 176, 24 leaves 0 and
    // 10 would be negative, so the last two draw nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::HeadlessContext headless;
        Rect strip;
        headless.frame([&] {
            ImGui::SetCursorScreenPos({100.0f, 100.0f});
            ImGui::BeginChild("strip", {c.width, 20.0f});
            strip = add_inset_separator(resolve_context_theme(headless.kit()));
            ImGui::EndChild();
        });
        // The returned strip is one point high in all three cases, so the layout below does not
        // shift when the line itself is left out.
        EXPECT_FLOAT_EQ(strip.height(), 1.0f);
        // Both boxes meet 11 points in from the end, one point before the line should start, which
        // leaves room for its soft edge.
        const auto inside = headless.drawn().vertices_in({strip.left + 11.0f, strip.top - 1.0f, strip.right - 11.0f,
                                                          strip.bottom + 1.0f});
        const auto outside_left = headless.drawn().vertices_in({strip.left - 1.0f, strip.top - 1.0f,
                                                                strip.left + 11.0f, strip.bottom + 1.0f});
        EXPECT_EQ(!inside.empty(), c.drawn);
        if (c.width > 24.0f) {
            EXPECT_TRUE(outside_left.empty());
        }
    }
}

TEST(AboutDialog, APathChipReportsItsClick) {
    testing::HeadlessContext headless;
    Rect chip;
    bool clicked = false;
    const auto draw = [&] {
        ImGui::SetCursorScreenPos({40.0f, 40.0f});
        // The chip has to stand on the left of the "or". With the flag first, a click already seen
        // would skip the call, and the chip would no longer be drawn. Keeping the old value makes
        // a click from one frame last until the check at the end.
        clicked = show_path_chip(headless.kit(), resolve_context_theme(headless.kit()), "/home/ana/takes/a.melvane") ||
                  clicked;
        // ImGui reports the rectangle of the last item, so this must come straight after the chip.
        chip = ImGui::GetCurrentContext() != nullptr ? Rect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                                            ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}
                                                     : Rect{};
    };
    headless.frame(draw);
    EXPECT_GT(chip.width(), 20.0f);
    const Point p = centre(chip);
    for (const auto& e : std::vector<InputEvent>{move_to(p), press_at(p), release_at(p)}) headless.frame({e}, draw);
    EXPECT_TRUE(clicked);
}

TEST(AboutDialog, FooterIsAColumnOnlyWhenItsPartsDoNotFit) {
    testing::HeadlessContext headless;
    const KitDialogTexts& texts = hosted_chrome_strings(UiLanguage::English);
    struct Case {
        const char* name;
        bool shortcuts, notices;
        float available;
        AboutFooterLayout layout;
    };
    const Case cases[] = {
        {"wide", true, true, 2000.0f, AboutFooterLayout::Row},
        {"narrow", true, true, 200.0f, AboutFooterLayout::Column},
        {"no buttons", false, false, 2000.0f, AboutFooterLayout::Row},
    };
    // Text is measured with the painter of the current window, so the measuring and the checks run
    // inside a frame.
    headless.frame([&] {
        const Painter painter = Painter::for_current_window();
        // The width of the three footer texts at size 11, with a gap of 18 points between
        // neighbours. The exact limits below are built from this sum.
        const float text = measure_text_width(painter, "© Maker", {FontFamily::Proportional, 11.0f}) + 18.0f +
                           measure_text_width(painter, texts.privacy_policy(), {FontFamily::Proportional, 11.0f}) +
                           18.0f + measure_text_width(painter, texts.website(), {FontFamily::Proportional, 11.0f});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(layout_about_footer(painter, texts, "© Maker", c.shortcuts, c.notices, c.available), c.layout);
        }
        // Without buttons the texts and 16 points are the whole need.
        EXPECT_EQ(layout_about_footer(painter, texts, "© Maker", false, false, text + 16.0f), AboutFooterLayout::Row);
        // One point less than the need already changes to a column, so the limit itself still
        // counts as fitting.
        EXPECT_EQ(layout_about_footer(painter, texts, "© Maker", false, false, text + 15.0f),
                  AboutFooterLayout::Column);
        // A button needs its label at size 12 plus 40 points, added on top of the texts and the 16
        // points.
        const float shortcuts = measure_text_width(painter, texts.shortcuts(), {FontFamily::Proportional, 12.0f}) + 40.0f;
        EXPECT_EQ(layout_about_footer(painter, texts, "© Maker", true, false, text + shortcuts + 16.0f),
                  AboutFooterLayout::Row);
        EXPECT_EQ(layout_about_footer(painter, texts, "© Maker", true, false, text + shortcuts + 15.0f),
                  AboutFooterLayout::Column);
    });
}

TEST(AboutDialog, FactCardRunsItsRowsOnlyWithFactsOrExtra) {
    struct Case {
        const char* name;
        bool fact, extra;
        std::uint8_t result;
    };
    // Either a fact or the extra alone is enough to run the rows. Their return value, 7 here,
    // comes back from the card, and a card without content returns 0.
    for (const Case& c : {Case{"empty", false, false, 0}, Case{"fact", true, false, 7}, Case{"extra", false, true, 7}}) {
        SCOPED_TRACE(c.name);
        testing::HeadlessContext headless;
        AboutDialog dialog = new_about_dialog("P", "P", "1", "");
        if (c.fact) dialog.facts = {{"Engine", "v3", false}};
        if (c.extra) dialog.extra = AboutExtra{"Path", "/tmp"};
        // Kept apart from the result, so that rows that never ran can be told from rows that
        // returned 0.
        bool ran = false;
        std::uint8_t result = 0;
        headless.frame([&] {
            result = show_fact_card(resolve_context_theme(headless.kit()), dialog, [&] {
                ran = true;
                return std::uint8_t{7};
            });
        });
        EXPECT_EQ(ran, c.fact || c.extra);
        EXPECT_EQ(result, c.result);
    }
}

}  // namespace
}  // namespace kavri
