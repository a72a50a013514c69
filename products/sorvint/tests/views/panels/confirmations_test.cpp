/*
 * Checks the confirmation dialogs from pending state to answer. The texts are first built directly
 * for each kind of pending state and language; then the dialogs are drawn over the view's pending
 * state and answered by button or key. An answer only queues an action to confirm or cancel, and
 * the tests compare the whole queue. The language comes from a catalogue in the direct calls and
 * from the kit's stored language when drawn, so it has to be stored before the first frame.
 */
#include "sorvint/views/panels/confirmations.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/support/view_frames.hpp"
#include "kavri/i18n/language_state.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/shell/regions.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

TEST(ConfirmationTexts, EachPendingStateInEachLanguage) {
    struct Case {
        PendingConfirm pending;
        kavri::UiLanguage language;
        kavri::ConfirmKind kind;
        const char* title;
        const char* body;
        const char* confirm;
        const char* cancel;
    };
    // Replacing gives the same wording whether or not the pending state carries a rack: only the
    // name enters the body. Quotation marks belong to each language's text, as the German low
    // opening mark shows. The name is put in once and not expanded again, so braces inside it come
    // out unchanged.
    const Case cases[] = {
        {ReplaceVoice{"My Lead", std::nullopt}, kavri::UiLanguage::English, kavri::ConfirmKind::Replace,
         "Replace this voice?", "“My Lead” is already in your bank. Saving replaces it.", "Replace", "Keep it"},
        {ReplaceVoice{"My Lead", std::nullopt}, kavri::UiLanguage::SimplifiedChinese, kavri::ConfirmKind::Replace,
         "覆盖已有音色？", "音色库中已存在“My Lead”。继续保存将覆盖它。", "覆盖", "取消"},
        {ReplaceVoice{"Imported", rack::rack_default()}, kavri::UiLanguage::English, kavri::ConfirmKind::Replace,
         "Replace this voice?", "“Imported” is already in your bank. Saving replaces it.", "Replace", "Keep it"},
        {DeleteVoice{"My Lead"}, kavri::UiLanguage::English, kavri::ConfirmKind::Delete, "Delete this voice?",
         "“My Lead” will be removed from your bank. This cannot be undone.", "Delete", "Keep it"},
        {DeleteVoice{"My Lead"}, kavri::UiLanguage::SimplifiedChinese, kavri::ConfirmKind::Delete, "删除音色？",
         "将从音色库永久删除“My Lead”，此操作无法撤销。", "删除", "取消"},
        {DeleteVoice{"My Lead"}, kavri::UiLanguage::German, kavri::ConfirmKind::Delete, "Diese Stimme löschen?",
         "„My Lead“ wird aus Ihrer Bank entfernt. Das lässt sich nicht rückgängig machen.", "Löschen", "Behalten"},
        {ResetRack{}, kavri::UiLanguage::English, kavri::ConfirmKind::Reset, "Reset the vocal chain?",
         "Every module returns to the Studio Lead chain. Changes not saved as a voice are lost.", "Reset", "Keep it"},
        {ResetRack{}, kavri::UiLanguage::SimplifiedChinese, kavri::ConfirmKind::Reset, "重置人声效果链？",
         "所有模块将恢复为 Studio Lead 效果链，未保存为音色的修改将丢失。", "重置", "取消"},
        // A name that looks like a placeholder is shown as it is.
        {DeleteVoice{"{name} {{x}}"}, kavri::UiLanguage::English, kavri::ConfirmKind::Delete, "Delete this voice?",
         "“{name} {{x}}” will be removed from your bank. This cannot be undone.", "Delete", "Keep it"},
    };
    for (const Case& c : cases) {
        // The body names the case in a failure message, since it holds both the voice name and the
        // language.
        SCOPED_TRACE(c.body);
        const std::optional<ConfirmationTexts> texts = confirmation_texts(c.pending, text_catalog_for(c.language));
        // Has to stop the test on failure, because the lines below dereference the optional.
        ASSERT_TRUE(texts);
        EXPECT_EQ(texts->kind, c.kind);
        EXPECT_EQ(texts->title, c.title);
        EXPECT_EQ(texts->body, c.body);
        EXPECT_EQ(texts->confirm, c.confirm);
        EXPECT_EQ(texts->cancel, c.cancel);
    }
    // With nothing pending there are no texts at all, rather than a set of empty strings.
    EXPECT_FALSE(confirmation_texts(std::monostate{}, text_catalog_for(kavri::UiLanguage::English)));
}

// The confirmations alone over the view's pending state.
struct ConfirmFrames : ViewFrames {
    ConfirmFrames() {
        // Language isn't passed in here, so the dialogs have to find it through the kit.
        draw = [this] { show_confirm_dialogs(kit(), model, view, actions); };
    }
    ShellModel model;
};

TEST(ConfirmDialogs, ShownOnlyWhilePendingInTheLanguageOfTheUi) {
    struct Case {
        PendingConfirm pending;
        kavri::UiLanguage language;
        const char* name;  // null: no dialog
        const char* confirm;
        const char* cancel;
    };
    const Case cases[] = {
        {std::monostate{}, kavri::UiLanguage::English, nullptr, nullptr, nullptr},
        {DeleteVoice{"My Lead"}, kavri::UiLanguage::SimplifiedChinese, "deleting, in Chinese", "删除", "取消"},
        {DeleteVoice{"My Lead"}, kavri::UiLanguage::English, "deleting", "Delete", "Keep it"},
        {ReplaceVoice{"My Lead", std::nullopt}, kavri::UiLanguage::Japanese, "replacing, in Japanese", "置き換え",
         "そのままにする"},
    };
    for (const Case& c : cases) {
        // The name is null in the case without a dialog, so the trace needs other text there.
        SCOPED_TRACE(c.name != nullptr ? c.name : "nothing pending");
        ConfirmFrames f;
        kavri::store_active_language(f.kit(), c.language);
        f.view.pending_confirm = c.pending;
        f.settle();
        // Neither a window nor a button may exist when nothing is pending. The remaining checks
        // need a dialog and are skipped.
        if (c.name == nullptr) {
            EXPECT_EQ(f.node(AccessRole::Window), nullptr);
            EXPECT_TRUE(f.nodes(AccessRole::Button).empty());
            continue;
        }
        const kavri::AccessNode* window = f.node(AccessRole::Window);
        ASSERT_NE(window, nullptr);
        // Deleting and replacing are expected to share this one window id, in every language
        // tried.
        EXPECT_EQ(window->id, kavri::KitId::of("sorvint-confirm"));
        EXPECT_NE(f.node(AccessRole::Button, c.confirm), nullptr);
        EXPECT_NE(f.node(AccessRole::Button, c.cancel), nullptr);
        // Merely showing the dialog must not queue an answer.
        EXPECT_TRUE(f.actions.empty());
    }
}

// The list is compared as a whole, so each answer has to queue exactly one action. Escape counts
// as a refusal, the same as the cancel button.
TEST(ConfirmDialogs, ConfirmingQueuesConfirmPendingAndEveryOtherAnswerCancelPending) {
    struct Case {
        const char* name;
        // A failed ASSERT inside one of these functions returns only from that function. The test
        // then goes on and also fails at the comparison of the queue.
        std::function<void(ConfirmFrames&)> answer;
        EditorActionList queued;
    };
    const Case cases[] = {
        {"Delete",
         [](ConfirmFrames& f) { ASSERT_TRUE(f.click_node(AccessRole::Button, "Delete")); },
         {action::ConfirmPending{}}},
        {"Keep it",
         [](ConfirmFrames& f) { ASSERT_TRUE(f.click_node(AccessRole::Button, "Keep it")); },
         {action::CancelPending{}}},
        {"Escape", [](ConfirmFrames& f) { f.frame({key_press(kavri::Key::Escape)}); }, {action::CancelPending{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfirmFrames f;
        f.view.pending_confirm = DeleteVoice{"My Lead"};
        f.settle();
        c.answer(f);
        // One more frame after the answer would reveal an action that is queued a second time or
        // arrives late.
        f.frame();
        EXPECT_EQ(f.actions, c.queued);
    }
}

}  // namespace
}  // namespace sorvint::testing
