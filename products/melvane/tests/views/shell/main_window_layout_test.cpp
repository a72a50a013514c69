// The whole main window on the analysed demo take, headless: what a user
// reaches at the window's minimum size, a notice's card, and the wheel under
// an open sheet.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <optional>
#include <string>

#include "actions/handler_fixtures.hpp"
#include "app/views/shell/root_view.hpp"
#include "app/views/shell/start_status_notice.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace app::views {
namespace {

// The main window with its view and state, redrawn by frame(). Tests change the public members
// between passes and read back what the window wrote into the state, such as the canvas rectangle
// and viewport.
struct MainWindow {
    explicit MainWindow(float width = 1440.0f, float height = 900.0f) : headless(width, height) {
        state.start_screen_open = false;
    }

    kavri::KitContext& kit() { return headless.kit(); }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        headless.frame(events, [&] {
            // The headless frame's own window goes behind the main window, as
            // in the real window, where there is none.
            ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
            kavri::install_kit_theme(kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, kit()),
                                     kit());
            // The queued actions are dropped and no handler runs, so the tests see only the
            // changes the views make to the state themselves.
            AppActionList actions = show_main_window(kit(), view, state);
            (void)actions;
        });
    }
    // Runs passes without input, so that whatever depends on an earlier pass can catch up. Tests
    // that open a sheet or the start screen ask for more passes than the default.
    void settle(int passes = 6) {
        for (int i = 0; i < passes; ++i) frame();
    }
    // The lowest node of `role` and `label` this pass; null when none.
    const kavri::AccessNode* node(kavri::AccessRole role, std::string_view label) {
        const kavri::AccessNode* found = nullptr;
        // A label can occur more than once. With >= a later node at the same height replaces the
        // earlier one.
        for (const kavri::AccessNode& n : kit().access_nodes())
            if (n.role == role && n.label == label && (!found || n.rect.top >= found->rect.top)) found = &n;
        return found;
    }
    static kavri::Point centre(const kavri::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    kavri::testing::HeadlessContext headless;
    // Must stay above `view`: members are initialised in the order they are declared, and
    // demo_view takes the notice. Tests assign it later and the card appears without the view
    // being rebuilt.
    std::optional<Notice> notice;
    ViewContext view = app::testing::demo_view(notice);
    ViewState state = init_view_state();
};

// After a failed open the project is empty: the canvas says what to do.
TEST(MainWindowLayout, WithoutAClipTheCanvasShowsItsHint) {
    MainWindow w;
    w.view.clip = nullptr;
    w.view.take_overview = nullptr;
    w.view.clip_view.reset();
    w.settle();
    EXPECT_GT(w.state.canvas_body.width(), 100.0f) << "the canvas is drawn";
    EXPECT_TRUE(w.state.canvas_viewport.view_height > 0.0f);
}

// While an import analyses its take the canvas shows the take's overview and
// the progress over its hint; once ready, or without the overview, only the hint.
TEST(MainWindowLayout, WhileATakeIsAnalysedTheCanvasShowsItsOverviewAndProgress) {
    struct Case {
        const char* name;
        AppStatus status;
        bool incoming;
        bool overlay;
    };
    // The overlay needs both a busy status and an overview. The third case lacks the overview; the
    // last has one, but its status is Ready.
    const Case cases[] = {
        {"analysing with the overview", AppStatus::Analyzing, true, true},
        {"importing with the overview", AppStatus::Importing, true, true},
        {"analysing before the overview", AppStatus::Analyzing, false, false},
        {"ready", AppStatus::Ready, true, false},
    };
    const app::testing::DemoTake& take = app::testing::demo_take();
    std::size_t hint_only = 0;
    {
        MainWindow w;
        w.view.clip = nullptr;
        w.view.take_overview = nullptr;
        w.view.clip_view.reset();
        w.settle();
        // The number of vertices the hint alone puts on the canvas, as the base for the cases
        // below. If it were 500, a case with the overlay would need more than 900 and one without
        // it fewer than 600.
        hint_only = w.headless.drawn().vertices_in(w.state.canvas_body).size();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow w;
        w.view.clip = nullptr;
        w.view.take_overview = nullptr;
        w.view.clip_view.reset();
        w.view.status = c.status;
        // Set in every case, so the Ready case also shows that a progress value alone draws no
        // overlay.
        w.view.progress = 0.4f;
        if (c.incoming) w.view.incoming_overview = &take.overview;
        w.settle();
        const std::size_t drawn = w.headless.drawn().vertices_in(w.state.canvas_body).size();
        if (c.overlay) {
            EXPECT_GT(drawn, hint_only + 400) << "the overview's bars and the progress bar";
        } else {
            EXPECT_LT(drawn, hint_only + 100);
        }
    }
}

TEST(MainWindowLayout, AtTheMinimumSizeTheInspectorScrollsToItsLastControl) {
    MainWindow w(990.0f, 690.0f);
    w.state.note_selection = {w.view.clip_view->rows.front().id};
    w.settle();
    const kavri::AccessNode* drift = w.node(kavri::AccessRole::Slider, "Drift Fix");
    ASSERT_NE(drift, nullptr);
    // The inspector can be seen only down to the status bar, so a control reaching below this line
    // counts as out of view.
    const float visible_bottom = 690.0f - kStatusBarHeight;
    ASSERT_GT(drift->rect.bottom, visible_bottom) << "the test needs the control out of view at first";

    // The wheel over the inspector brings it into view.
    const kavri::Point over{drift->rect.left + 20.0f, visible_bottom - 80.0f};
    // The point lies within the slider's width and 80 points above the visible bottom, so the
    // wheel lands on the inspector. Twenty passes of three steps make 60 steps downwards.
    for (int i = 0; i < 20; ++i) w.frame({kavri::PointerMoved{over.x, over.y}, kavri::WheelEvent{0.0f, -3.0f}});
    w.settle();
    // Looked up again because scrolling moved the control and the earlier node describes an older
    // pass.
    drift = w.node(kavri::AccessRole::Slider, "Drift Fix");
    ASSERT_NE(drift, nullptr);
    EXPECT_LE(drift->rect.bottom, visible_bottom);
}

TEST(MainWindowLayout, TheLanePanelShowsItsFiveLanesAtTheDefaultSize) {
    MainWindow w;
    w.settle();
    for (const char* lane : {"Gain", "Formant", "Vibrato", "Drift", "Fine ¢"}) {
        SCOPED_TRACE(lane);
        const kavri::AccessNode* tab = w.node(kavri::AccessRole::Button, lane);
        ASSERT_NE(tab, nullptr);
        EXPECT_LE(tab->rect.bottom, 900.0f - kStatusBarHeight);
    }
}

TEST(MainWindowLayout, AnOpenSheetTakesTheWheel) {
    // The run without a sheet is the control: it proves that these wheel events do move the
    // canvas, so a still canvas in the other run is due to the sheet.
    for (const bool sheet : {false, true}) {
        SCOPED_TRACE(sheet ? "shortcuts sheet open" : "no sheet");
        MainWindow w;
        w.state.shortcuts_open = sheet;
        w.settle(30);
        const kavri::Rect canvas = w.state.canvas_body;
        ASSERT_GT(canvas.width(), 0.0f);
        const kavri_pitch::CanvasViewport before = w.state.canvas_viewport;
        const kavri::Point at = MainWindow::centre(canvas);
        // The pointer gets a pass of its own, so that the canvas, or the sheet above it, is
        // already under it when the first wheel event comes.
        w.frame({kavri::PointerMoved{at.x, at.y}});
        for (int i = 0; i < 3; ++i) w.frame({kavri::WheelEvent{0.0f, 2.0f}});
        for (int i = 0; i < 3; ++i) w.frame({kavri::WheelEvent{2.0f, 0.0f}});
        w.settle(2);
        // A change of offset, start or zoom counts as movement, so the test does not fix which of
        // them a wheel direction acts on.
        const bool moved = w.state.canvas_viewport.offset != before.offset ||
                           w.state.canvas_viewport.scroll_start != before.scroll_start ||
                           w.state.canvas_viewport.time_zoom != before.time_zoom;
        EXPECT_EQ(moved, !sheet);
    }
}

TEST(MainWindowLayout, ANoticeCardGrowsWithItsLines) {
    const auto card_height = [](const std::string& text) {
        MainWindow w;
        w.notice = Notice{text, NoticeKind::Error, {}};
        w.settle();
        // The card's node carries the whole notice as its label. If no node matches, the height is
        // 0, which fails the checks below.
        for (const kavri::AccessNode& n : w.kit().access_nodes())
            if (n.label == text) return n.rect.height();
        return 0.0f;
    };
    const float one = card_height("Saved.");
    const float two = card_height(
        "x.melvane is not a Melvane project: the file is a plain text file, not a project bundle with its "
        "manifest, document and audio");
    ASSERT_GT(one, 0.0f);
    // The margin of 8 points asks for real growth: a short card of 35 points would need a long one
    // above 43.
    EXPECT_GT(two, one + 8.0f);
}

TEST(MainWindowLayout, ALongNoticeIsCutAtItsLastLineAndAShortOneIsWhole) {
    MainWindow w;
    std::string long_text;
    for (int i = 0; i < 40; ++i) long_text += "take-" + std::to_string(i) + ".wav could not be read. ";
    std::string cut, whole;
    // Both texts are fitted inside a pass, where an ImGui font is current.
    w.headless.frame([&] {
        cut = notice_card_text(long_text, 300.0f);
        whole = notice_card_text("Saved.", 300.0f);
    });
    EXPECT_EQ(whole, "Saved.");
    ASSERT_LT(cut.size(), long_text.size());
    EXPECT_TRUE(cut.ends_with("\u2026"));
    // The ellipsis takes three bytes in UTF-8, so dropping three bytes leaves the kept text, which
    // must be an unchanged beginning of the long one.
    EXPECT_TRUE(long_text.starts_with(cut.substr(0, cut.size() - 3)));
    // The card shows the cut text and grows no further.
    w.notice = Notice{long_text, NoticeKind::Error, {}};
    w.settle();
    // The node is found by the full text, although what is drawn is cut.
    const kavri::AccessNode* card = w.node(kavri::AccessRole::Label, long_text);
    ASSERT_NE(card, nullptr);
    // The limit allows one line more than the maximum: were kNoticeMaxLines 5, it would be 17 + 6
    // * 18 = 125 points.
    EXPECT_LT(card->rect.height(), 8.0f + 9.0f + (kNoticeMaxLines + 1) * 18.0f);
}

TEST(MainWindowLayout, ANoticeShowsAboveTheStartScreen) {
    MainWindow w;
    // Both from the first pass, as when a path given at start-up fails to open.
    w.state.start_screen_open = true;
    w.notice = Notice{"some-folder is not an audio file this program can read", NoticeKind::Error, {}};
    w.settle(20);
    const kavri::AccessNode* card = w.node(kavri::AccessRole::Label, w.notice->text);
    ASSERT_NE(card, nullptr);
    // The pointer over the card hovers the notice, not the start screen's scrim.
    w.frame({kavri::PointerMoved{MainWindow::centre(card->rect).x, MainWindow::centre(card->rect).y}});
    // Two passes without input leave the pointer where it is, over the card, and give the window
    // time to record the hover in the state.
    w.settle(2);
    EXPECT_TRUE(w.state.notice_hovered);
    EXPECT_TRUE(w.state.start_screen_open);
}

}  // namespace
}  // namespace app::views
