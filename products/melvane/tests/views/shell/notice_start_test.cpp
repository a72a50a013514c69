/*
 * Checks the floating notice and the start screen at two levels. Plain functions such as
 * notice_opacity and start_screen_action are called with tables of inputs, while the drawn views
 * run on a headless context and are judged by the vertices, access nodes, state flags and queued
 * actions they leave behind. The interaction tests draw, send input and let a few passes settle
 * before they read the scene's state or action list. Each table row that draws builds its own
 * scene, so nothing carries over from the row before.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "app/views/shell/start_status_notice.hpp"
#include "kavri/components/notice_card.hpp"
#include "kavri/testing/headless_context.hpp"
#include "views/shell/shell_scene.hpp"

namespace {

using shell_test::ShellScene;

// The expected values fit a straight fade that starts at 4.65 s, would reach 0 at 5 s and has a
// floor of 0.15: at 4.8 s that is 0.2 / 0.35 = 0.5714, and at 6 s the floor holds. Hover at 6 s
// brings back full opacity, and a negative age counts as fresh.
TEST(Notice, OpacityFadesOverTheLastMomentsAndHoverRestoresIt) {
    struct Case {
        float age;
        bool hovered;
        float expected;
    };
    const Case cases[] = {{0.0f, false, 1.0f},  {4.65f, false, 1.0f}, {4.8f, false, 0.5714f},
                          {6.0f, false, 0.15f}, {6.0f, true, 1.0f},   {-2.0f, false, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        EXPECT_NEAR(app::views::notice_opacity(c.age, c.hovered), c.expected, 1e-4f);  // four decimals
    }
}

// The card at (40, 40) with a fill, border and tone of their own colours.
struct CardScene {
    kavri::testing::HeadlessContext headless{400.0f, 300.0f};
    kavri::Rect rect;

    // Stores the rectangle of the card just drawn, which shadow_vertices() needs, so draw() has to
    // run before the counters are read.
    void draw(float width, float fade) {
        headless.frame([&] {
            ImGui::SetCursorScreenPos({40.0f, 40.0f});
            kavri::NoticeCardLook look;
            look.width = width;
            look.fade = fade;
            // The three colours differ in which channels are zero, so the counters can tell the
            // parts apart by vertex colour alone: only the tone has no red and no blue but some
            // green, and none of them is black.
            look.fill = kavri::Color{30, 30, 200, 255};
            look.border = kavri::Color{200, 200, 200, 255};
            look.tone = kavri::Color{0, 255, 0, 255};
            rect = kavri::show_notice_card(look, [] { ImGui::Dummy({10.0f, 20.0f}); }).rect;
        });
    }
    // Vertices of the shadow: black with some alpha, outside the card.
    int shadow_vertices() const {
        // Vertices with alpha 0 are left out, which is how a card drawn with fade 0 counts as
        // having no shadow.
        int n = 0;
        for (const auto& v : headless.drawn().vertices)
            if (v.color.r == 0 && v.color.g == 0 && v.color.b == 0 && v.color.a > 0 && !rect.contains(v.position)) ++n;
        return n;
    }
    // Vertices in the tone's colour.
    int bar_vertices() const {
        // Any green above 0 counts, so a tone drawn darker or half transparent is still found.
        int n = 0;
        for (const auto& v : headless.drawn().vertices)
            if (v.color.r == 0 && v.color.b == 0 && v.color.g > 0 && v.color.a > 0) ++n;
        return n;
    }
};

TEST(Notice, TheCardDrawsShadowAndBarByFadeAndWidth) {
    struct Case {
        const char* name;
        float width;
        float fade;
        bool shadow;
        bool bar;
    };
    const Case cases[] = {{"full", 300.0f, 1.0f, true, true},
                          {"faded out", 300.0f, 0.0f, false, false},
                          {"narrower than 21", 20.0f, 1.0f, true, false},
                          {"21 wide", 22.0f, 1.0f, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardScene scene;
        scene.draw(c.width, c.fade);
        EXPECT_EQ(scene.rect.width(), c.width);
        // The 20 is the height of the dummy content; the card adds 17 around it, giving 37
        // whatever the width or fade.
        EXPECT_EQ(scene.rect.height(), 8.0f + 20.0f + 9.0f);
        EXPECT_EQ(scene.shadow_vertices() > 0, c.shadow);
        EXPECT_EQ(scene.bar_vertices() > 0, c.bar);
    }
}

TEST(Notice, TheCardSitsAboveTheStageAndReportsHover) {
    ShellScene scene;
    scene.draw = [&](app::AppActionList& actions) {
        app::views::show_floating_notice(scene.kit(), scene.view, scene.state, actions);
    };
    scene.notice = app::Notice{"Saved take", app::NoticeKind::Success, {}};
    // At 6 s an unhovered notice is already at its lowest opacity, so the checks below also show
    // that a faded card still takes hover.
    scene.view.notice_age_seconds = 6.0f;
    // 1200 wide, inspector 344: 520 wide, centred at 600 − 172; the lane
    // panel (112, raised to 132) puts its bottom 170 above the window's.
    scene.frame({shell_test::move_to({428.0f, 620.0f})});
    scene.settle();
    EXPECT_TRUE(scene.state.notice_hovered);
    // The card's bottom edge is at 800 − 170 = 630, so 640 is 10 below it, where 620 was 10
    // inside.
    scene.frame({shell_test::move_to({428.0f, 640.0f})});
    scene.settle();
    EXPECT_FALSE(scene.state.notice_hovered);
    // The left edge is at 428 − 260 = 168, so x = 160 misses the card by 8 at a height that did
    // hit it.
    scene.frame({shell_test::move_to({160.0f, 620.0f})});
    scene.settle();
    EXPECT_FALSE(scene.state.notice_hovered);

    scene.frame({shell_test::move_to({428.0f, 620.0f})});
    scene.settle();
    // The pointer stays where the card was, so only the removal of the notice can clear the hover
    // flag.
    scene.notice.reset();
    scene.settle();
    EXPECT_FALSE(scene.state.notice_hovered);
}

TEST(StartScreen, TheRecentListKeepsOnlyUtf8Paths) {
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, but a full stop follows it here, so the
    // second path is not valid text and drops out while the other two keep their order.
    const std::vector<std::filesystem::path> paths = {"/takes/lead.wav", "/takes/caf\xe9.wav", "/songs/chorus.melvane"};
    app::ViewContext view;
    view.recent_paths = paths;
    EXPECT_EQ(app::views::start_screen_recent(view),
              (std::vector<std::string>{"/takes/lead.wav", "/songs/chorus.melvane"}));
}

TEST(StartScreen, EachChoiceQueuesItsAction) {
    using Kind = kavri::StartupDecision::Kind;
    // The third path ends in capitals and is expected to import as audio, which pins the project
    // extension as case sensitive.
    const std::vector<std::filesystem::path> paths = {"/takes/lead.wav", "/songs/chorus.melvane",
                                                      "/songs/OLD.MELVANE"};
    app::ViewContext view;
    view.recent_paths = paths;
    struct Case {
        const char* name;
        kavri::StartupDecision decision;
        std::optional<app::AppAction> expected;
    };
    const Case cases[] = {
        {"audio tile", {Kind::Action, "audio"}, app::action::ChooseFile{app::FileDialogKind::VocalAudio}},
        {"project tile", {Kind::Action, "project"}, app::action::ChooseFile{app::FileDialogKind::Project}},
        {"mic tile", {Kind::Action, "mic"}, app::action::ToggleRecording{}},
        {"unknown tile", {Kind::Action, "video"}, std::nullopt},
        {"a take", {Kind::Recent, "/takes/lead.wav"}, app::action::RunFileCommand{app::ImportAudio{paths[0]}}},
        {"a project", {Kind::Recent, "/songs/chorus.melvane"}, app::action::RunFileCommand{app::OpenProject{paths[1]}}},
        {"capitals import", {Kind::Recent, "/songs/OLD.MELVANE"}, app::action::RunFileCommand{app::ImportAudio{paths[2]}}},
        {"no such entry", {Kind::Recent, "/gone.wav"}, std::nullopt},
        {"the demo", {Kind::Secondary, ""}, app::action::RunFileCommand{app::LoadDemo{}}},
        {"clear recent", {Kind::ClearRecent, ""}, std::nullopt},
        {"closed", {Kind::Primary, ""}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<app::AppAction> got = app::views::start_screen_action(view, c.decision);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        // Both sides must hold the same alternative before the std::get calls below, which throw
        // on a mismatch. Actions without a branch below, such as ToggleRecording, are compared by
        // alternative alone.
        ASSERT_EQ(got->index(), c.expected->index());
        if (const auto* run = std::get_if<app::action::RunFileCommand>(&*got)) {
            const auto& want = std::get<app::action::RunFileCommand>(*c.expected).command;
            ASSERT_EQ(run->command.index(), want.index());
            if (const auto* import = std::get_if<app::ImportAudio>(&run->command)) {
                EXPECT_EQ(import->path, std::get<app::ImportAudio>(want).path);
            }
            if (const auto* open = std::get_if<app::OpenProject>(&run->command)) {
                EXPECT_EQ(open->path, std::get<app::OpenProject>(want).path);
            }
        }
        if (const auto* choose = std::get_if<app::action::ChooseFile>(&*got)) {
            EXPECT_EQ(choose->kind, std::get<app::action::ChooseFile>(*c.expected).kind);
        }
    }
}

// The base constructor closes the start screen, so it is opened again here, after the base is
// built. The draw callback holds this, so a copied scene would go on drawing the state of the
// first one.
struct StartScene : ShellScene {
    StartScene() {
        state.start_screen_open = true;
        draw = [this](app::AppActionList& queued) { app::views::show_start_screen(kit(), view, state, queued); };
    }
};

TEST(StartScreen, TheDemoButtonLoadsTheDemoAndClosesTheScreen) {
    StartScene scene;
    scene.settle();
    EXPECT_TRUE(scene.shown("melvane-start"));
    scene.click_button("Explore Vuvizavir Demo");
    EXPECT_FALSE(scene.state.start_screen_open);
    // The list gathers the actions of every pass, so a size of one also shows that the passes
    // after the click queue nothing more.
    ASSERT_EQ(scene.actions.size(), 1u);
    const auto& run = std::get<app::action::RunFileCommand>(scene.actions[0]);
    EXPECT_TRUE(std::holds_alternative<app::LoadDemo>(run.command));
    EXPECT_FALSE(scene.shown("melvane-start"));
}

TEST(StartScreen, EscapeAndCloseLeaveWithoutAnAction) {
    for (const bool by_escape : {true, false}) {
        SCOPED_TRACE(by_escape ? "Escape" : "Close");
        StartScene scene;
        scene.settle();
        if (by_escape) scene.press(kavri::Key::Escape);
        else scene.click_button("Close");
        EXPECT_FALSE(scene.state.start_screen_open);
        EXPECT_TRUE(scene.actions.empty());
    }
}

TEST(StartScreen, TheRecentListHasNoClearButtonThatWouldDoNothing) {
    StartScene scene;
    const std::filesystem::path paths[] = {"/takes/lead.wav", "/songs/chorus.melvane"};
    scene.view.recent_paths = paths;
    scene.settle();
    ASSERT_TRUE(scene.shown("melvane-start"));
    // Finding a row of the list first proves that the list was drawn, so the missing Clear button
    // below cannot be put down to an empty screen.
    EXPECT_NE(scene.node(kavri::KitId::of("melvane-start").with("recent").with(std::uint64_t{1})), nullptr);
    EXPECT_EQ(scene.node(kavri::AccessRole::Button, "Clear"), nullptr);
}

}  // namespace
