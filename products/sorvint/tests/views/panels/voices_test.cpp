/*
 * Draws the save-voice modal and the voices rail on headless frames and reads back their
 * accessibility nodes, returned rectangles and queued actions. A test sets up the view state,
 * assigns `draw`, then runs frames, since the draw callback looks at that state anew whenever it
 * runs. Closing the dialog ends as an entry in `actions`, while focus and typed search text land
 * directly in `view`. Expected wordings are literals, so a changed catalogue text for a listed
 * language has to be changed here too.
 */
#include "sorvint/views/panels/voices.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/i18n/language_state.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

TEST(SaveVoiceModal, TheOriginChoosesTheTitleAndHint) {
    struct Case {
        VoiceOrigin origin;
        kavri::UiLanguage language;
        const char* title;
        const char* hint;
        const char* cancel;
    };
    constexpr auto kEnglish = kavri::UiLanguage::English;
    constexpr auto kChinese = kavri::UiLanguage::SimplifiedChinese;
    // The value 5 lies outside the three origins listed with it. It takes the title of Factory and
    // None but the hint of User, so the title singles out User, while the hint falls to the User
    // wording for a value that is neither Factory nor None.
    const Case cases[] = {
        {VoiceOrigin::Factory, kEnglish, "Save voice", "Factory voice · read-only; enter a name for your copy",
         "Cancel"},
        {VoiceOrigin::User, kEnglish, "Update voice", "Your save · overwrite with Save or enter a new name", "Cancel"},
        {VoiceOrigin::None, kEnglish, "Save voice", "Not saved yet · name this voice and press Save voice", "Cancel"},
        {static_cast<VoiceOrigin>(5), kEnglish, "Save voice", "Your save · overwrite with Save or enter a new name",
         "Cancel"},
        {VoiceOrigin::Factory, kChinese, "保存音色", "原厂音色（只读）；请输入新名称保存副本", "取消"},
        {VoiceOrigin::User, kChinese, "更新音色", "自定义音色 · 可直接覆盖保存或输入新名称另存", "取消"},
        {VoiceOrigin::None, kChinese, "保存音色", "尚未保存 · 命名后点击保存音色", "取消"},
        {static_cast<VoiceOrigin>(5), kChinese, "保存音色", "自定义音色 · 可直接覆盖保存或输入新名称另存", "取消"},
        {VoiceOrigin::User, kavri::UiLanguage::Spanish, "Actualizar voz",
         "Tu voz · sobrescríbela con Guardar o escribe un nombre nuevo", "Cancelar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        const SaveVoiceTexts texts = save_voice_texts(c.origin, text_catalog_for(c.language));
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.hint, c.hint);
        // The modal frame carries the same title and its close button the language's "Cancel".
        ViewFrames f;
        kavri::store_active_language(f.kit(), c.language);
        f.view.save_dialog_open = true;
        const CurrentVoice voice{c.origin, "Lead", false};
        f.draw = [&] { show_save_voice_modal(f.kit(), voice, f.view, f.actions, [] {}); };
        f.settle(3);
        EXPECT_NE(f.node(AccessRole::Window, c.title), nullptr);
        EXPECT_NE(f.node(AccessRole::Button, c.cancel), nullptr);
    }
}

// The modal over an empty form that counts its runs.
struct ModalFrames : ViewFrames {
    // The dialog starts open, so a test of the closed state clears the flag before its first
    // frame. `draw` keeps `this`: a copy of the fixture would go on drawing the original.
    ModalFrames() {
        view.save_dialog_open = true;
        draw = [this] { shown = show_save_voice_modal(kit(), voice, view, actions, [this] { ++form_runs; }); };
    }
    CurrentVoice voice{VoiceOrigin::Factory, "Studio Lead", false};
    std::optional<kavri::Rect> shown;
    int form_runs = 0;
};

TEST(SaveVoiceModal, NothingIsDrawnWhileTheDialogIsClosed) {
    ModalFrames f;
    f.view.save_dialog_open = false;
    f.settle(3);
    EXPECT_FALSE(f.shown);
    EXPECT_EQ(f.form_runs, 0);
    EXPECT_EQ(f.node(AccessRole::Window), nullptr);
    f.view.save_dialog_open = true;
    f.settle(3);
    ASSERT_TRUE(f.shown);
    EXPECT_FLOAT_EQ(f.shown->width(), 450.0f);
    // `settle(3)` ran three frames with the dialog open, and the form runs once in each. The
    // closed frames before them added nothing, or the count would be higher.
    EXPECT_EQ(f.form_runs, 3);
    EXPECT_TRUE(f.actions.empty());
}

TEST(SaveVoiceModal, EachWayOfClosingQueuesOneClose) {
    struct Case {
        const char* name;
        // An ASSERT macro does a plain `return`, so the callback has to give void. A failure there
        // leaves just the callback, and the loop body goes on to compare the actions.
        std::function<void(ModalFrames&)> close;
    };
    const Case cases[] = {
        {"Cancel", [](ModalFrames& f) { ASSERT_TRUE(f.click_node(AccessRole::Button, "Cancel")); }},
        {"Escape", [](ModalFrames& f) { f.frame({key_press(kavri::Key::Escape)}); }},
        {"a press on the backdrop",
         [](ModalFrames& f) {
             // This point must miss the 450-wide modal; a changed frame size or modal position
             // could put it inside, and the case would no longer test the backdrop.
             f.click({40.0f, 720.0f});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalFrames f;
        f.settle();
        c.close(f);
        // The whole queue is compared, so a close queued again during these three frames would
        // fail the case.
        f.settle(3);
        EXPECT_EQ(f.actions, (EditorActionList{action::SetSaveDialogOpen{false}}));
    }
}

TEST(VoicesRail, TheListAreaIsAtLeast120HighAndKeepsATallRailsHeight) {
    struct Case {
        const char* name;
        float rail_height;
        bool at_least;  // the list is exactly 120 high, else it takes the rest of the rail
    };
    const Case cases[] = {{"a low rail", 100.0f, true}, {"a tall rail", 600.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFrames f;
        kavri::Rect list;
        float rail_bottom = 0.0f;
        f.draw = [&] {
            ImGui::BeginChild("rail", {220.0f, c.rail_height});
            rail_bottom = ImGui::GetWindowPos().y + c.rail_height;
            // The two blocks are 24 and 27 high, 51 together, so content cannot account for a
            // height of 120 or more. The low rail is just 100 high, which means the list there
            // reaches past the rail's end instead of shrinking.
            list = show_voices_rail(f.kit(), f.view,
                                    {[] {
                                         ImGui::Dummy({60.0f, 24.0f});
                                     },
                                     [] {
                                         ImGui::Dummy({60.0f, 27.0f});
                                     }});
            ImGui::EndChild();
        };
        f.frame();
        if (c.at_least) {
            EXPECT_FLOAT_EQ(list.height(), kVoicesListMinHeight);
        } else {
            EXPECT_GT(list.height(), kVoicesListMinHeight);
            EXPECT_NEAR(list.bottom, rail_bottom, 0.5f) << "a short list does not shrink the area";
        }
    }
}

TEST(VoicesRail, TheSearchFieldReadsInTheLanguageAndItsFocusRaisesTheTextFocusFlag) {
    struct Case {
        kavri::UiLanguage language;
        const char* hint;
    };
    const Case cases[] = {{kavri::UiLanguage::English, "Find a vocal preset"},
                          {kavri::UiLanguage::SimplifiedChinese, "搜索人声预设"},
                          {kavri::UiLanguage::French, "Rechercher un preset vocal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        ViewFrames f;
        kavri::store_active_language(f.kit(), c.language);
        f.draw = [&] { show_voices_rail(f.kit(), f.view, {[] {}, [] {}}); };
        f.frame();
        const char* hint = c.hint;
        const kavri::AccessNode* field = f.node(AccessRole::TextInput, hint);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->hint, hint);
        EXPECT_FALSE(f.view.text_focus);
        ASSERT_TRUE(f.click_node(AccessRole::TextInput, hint));
        EXPECT_TRUE(f.view.text_focus);
        // Typing works because the click left the field focused. The text goes to
        // `view.voice_search` without passing through the action queue.
        f.frame({kavri::TextEvent{"pop"}});
        EXPECT_EQ(f.view.voice_search, "pop");
        EXPECT_TRUE(f.actions.empty());
    }
}

}  // namespace
}  // namespace sorvint::testing
