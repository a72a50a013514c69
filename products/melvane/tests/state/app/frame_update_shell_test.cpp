/*
 * Checks what a frame does at the edges of the window: close requests, the language, notices,
 * dropped-file hints and the start of a newly installed session. The tests put a request or action
 * in place, run a frame and then read both the application state and the kit, since a change often
 * has to reach the two of them. One test calls the notice text function directly, and another
 * draws the real root view and counts its vertices.
 */
#include "app/state/frame_update.hpp"

#include "app/i18n/app_texts.hpp"
#include "app/state/analysis/demo_session.hpp"
#include "app/views/shell/root_view.hpp"
#include "app/window/frame_pass.hpp"
#include "state/app/app_fixtures.hpp"

#include "engine/edits/edit_op.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/window_requests.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::AppFixture;
using testing::silent_render;
using testing::stand_in_views;

class FrameUpdateShell : public AppFixture {};

// A close is held back only if the session is dirty and the user has not confirmed. In the unsaved
// case the frame withdraws the request, keeps Quit as the pending command and opens the dialog; in
// the other two the request stays standing.
TEST_F(FrameUpdateShell, ACloseRequestWaitsForTheAnswerOnlyOverUnsavedChanges) {
    struct Case {
        const char* name;
        bool dirty;
        bool confirmed;
        bool intercepted;
    };
    for (const Case& c : {Case{"clean", false, false, false}, Case{"unsaved", true, false, true},
                          Case{"confirmed", true, true, false}}) {
        SCOPED_TRACE(c.name);
        auto state = build_untitled();
        ASSERT_TRUE(state);
        if (c.dirty) {
            // A fresh untitled project is clean, so one rename is applied to make it dirty.
            ASSERT_TRUE(engine::apply_edit_batch(state->session, {std::nullopt, {engine::edit::SetProjectName{"Edited"}},
                                                                  std::nullopt}));
        }
        state->close_confirmed = c.confirmed;
        kavri::record_close_request(ui_.kit());
        frame(*state);
        EXPECT_EQ(kavri::is_close_requested(ui_.kit()), !c.intercepted);
        EXPECT_EQ(state->pending_command.has_value(), c.intercepted);
        if (c.intercepted) {
            EXPECT_TRUE(std::holds_alternative<Quit>(*state->pending_command));
        }
        EXPECT_EQ(state->ui.close_confirm_open, c.intercepted);
        // The kit outlives the state of each case, so a request left standing by the clean or
        // confirmed case is withdrawn before the next state is built.
        kavri::cancel_close_request(ui_.kit());
    }
}

// The limit is inclusive: 0.45 names the key and 0.44 falls back to the short text. Without a
// chosen key the first alternative is named, and the percentage comes from the estimate's
// confidence, not the candidate's own score: G major scores 0.9 but the text says 80%.
TEST_F(FrameUpdateShell, TheAnalysedNoticeNamesTheKeyFromTheConfidenceOn) {
    const kavri::TextCatalog english = app_text_catalog(kavri::UiLanguage::English);
    const tonality::KeyCandidate a_minor{1.0f, 9, tonality::KeyMode::Minor};
    const tonality::KeyCandidate g_major{0.9f, 7, tonality::KeyMode::Major};
    struct Case {
        const char* name;
        tonality::KeyEstimate key;
        std::string expected;
    };
    const Case cases[] = {
        {"confident key", {{a_minor}, a_minor, 0.45f}, "Analyzed Take · 12 notes · Auto-Key: A Minor (45%)"},
        {"below 0.45", {{a_minor}, a_minor, 0.44f}, "Analyzed Take (12 notes)"},
        {"no key: the first alternative", {{g_major, a_minor}, std::nullopt, 0.8f},
         "Analyzed Take · 12 notes · Auto-Key: G Major (80%)"},
        {"no key and no alternative", {{}, std::nullopt, 0.8f}, "Analyzed Take (12 notes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analyzed_notice_text(english, "Take", 12, c.key), c.expected);
    }
}

TEST_F(FrameUpdateShell, AnInstalledSessionStartsOverAndItsRenderLoadsTheAudition) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    auto demo = build_demo_session(*state->engine, folder_ / "demo", concurrency::new_cancel_token());
    ASSERT_TRUE(demo) << demo.error().message();
    ASSERT_FALSE(demo->correction.notes.empty());
    // Read before the install, which moves the session out of demo.
    const kavri_pitch::NoteId first = demo->correction.notes.front().id;
    state->ui.pending_text = "typing";
    state->ui.note_selection = {12345};
    state->ui.canvas_viewport.initial_scrolled = true;
    // The blank project has no audition, so the flag is raised by hand to give the install
    // something to unload.
    state->audio.available->store(true);
    const std::uint64_t sequence = state->job_hub.render_sequence;

    install_loaded_session(*state, *std::move(demo));
    EXPECT_FALSE(is_audio_loaded(state->audio)) << "the audition is unloaded first";
    EXPECT_EQ(read_session_status(state->session).project->name, kDemoProjectName);
    EXPECT_EQ(state->ui.note_selection, std::set<kavri_pitch::NoteId>{first});
    EXPECT_FALSE(state->ui.pending_text);
    EXPECT_FALSE(state->ui.canvas_viewport.initial_scrolled);
    // The install starts exactly one render; its overview stays empty until a later frame takes
    // the result.
    EXPECT_EQ(state->job_hub.render_sequence, sequence + 1);
    EXPECT_FALSE(state->preview_overview);

    EXPECT_TRUE(frames_until(*state, [&] { return is_audio_loaded(state->audio); }));
    EXPECT_TRUE(state->preview_overview);
}

// One pass queues four actions and a single frame must apply them all. The notice is set first so
// that its dismissal can be seen.
TEST_F(FrameUpdateShell, ThePreferenceActionsAndTheNoticeDismissal) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    set_notice(state->notice, NoticeKind::Info, "note", now_);
    state->views = stand_in_views([](ViewState&) -> AppActionList {
        return {action::SetAppearance{1}, action::SetAccent{0}, action::SetLanguage{kavri::UiLanguage::German},
                action::DismissNotice{}};
    });
    frame(*state);
    EXPECT_EQ(state->ui.appearance, 1);
    EXPECT_EQ(state->ui.accent, 0);
    EXPECT_EQ(state->ui.ui_language, kavri::UiLanguage::German);
    // The language has to reach the kit as well as the state.
    EXPECT_EQ(kavri::read_active_language(ui_.kit()), kavri::UiLanguage::German);
    EXPECT_FALSE(state->notice.notice);
}

TEST_F(FrameUpdateShell, TheRootViewShowsTheDropHintOnlyWhileFilesAreOverTheWindow) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    state->views = show_main_window;
    state->ui.start_screen_open = false;  // it would fill the centre too
    // The centre also holds the empty canvas's hint: the pill adds to what it draws there.
    const kavri::Rect centre{520.0f, 400.0f, 920.0f, 500.0f};
    // Vertex counts indexed by the hover flag, 0 for not hovered and 1 for hovered. Zero means not
    // yet measured, so the third frame is compared with the first and shows that the hint returns
    // unchanged after being hidden.
    std::size_t drawn[2] = {};
    for (const bool hovered : {true, false, true}) {
        SCOPED_TRACE(hovered);
        kavri::set_files_hovered(ui_.kit(), hovered);
        frame(*state);
        const std::size_t now = ui_.drawn().vertices_in(centre).size();
        if (drawn[hovered] != 0) {
            EXPECT_EQ(now, drawn[hovered]) << "the same frame again";
        }
        drawn[hovered] = now;
    }
    EXPECT_GT(drawn[1], drawn[0] + 20) << "the pill's fill, outline and text";
}

}  // namespace
}  // namespace app
