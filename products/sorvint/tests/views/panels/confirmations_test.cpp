#include "sorvint/views/panels/confirmations.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/support/view_frames.hpp"
#include "kavri/i18n/language_state.hpp"
#include "sorvint/views/shell/regions.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

TEST(ConfirmationTexts, EachPendingStateInEachLanguage) {
    struct Case {
        PendingConfirm pending;
        bool chinese;
        kavri::ConfirmKind kind;
        const char* title;
        const char* body;
        const char* confirm;
        const char* cancel;
    };
    const Case cases[] = {
        {ReplaceVoice{"My Lead", std::nullopt}, false, kavri::ConfirmKind::Replace, "Replace this voice?",
         "“My Lead” is already in your bank. Saving replaces it.", "Replace", "Keep it"},
        {ReplaceVoice{"My Lead", std::nullopt}, true, kavri::ConfirmKind::Replace, "覆盖已有音色？",
         "音色库中已存在“My Lead”。继续保存将覆盖它。", "覆盖", "取消"},
        {ReplaceVoice{"Imported", rack::rack_default()}, false, kavri::ConfirmKind::Replace, "Replace this voice?",
         "“Imported” is already in your bank. Saving replaces it.", "Replace", "Keep it"},
        {DeleteVoice{"My Lead"}, false, kavri::ConfirmKind::Delete, "Delete this voice?",
         "“My Lead” will be removed from your bank. This cannot be undone.", "Delete", "Keep it"},
        {DeleteVoice{"My Lead"}, true, kavri::ConfirmKind::Delete, "删除音色？",
         "将从音色库永久删除“My Lead”，此操作无法撤销。", "删除", "取消"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::optional<ConfirmationTexts> texts = confirmation_texts(c.pending, c.chinese);
        ASSERT_TRUE(texts);
        EXPECT_EQ(texts->kind, c.kind);
        EXPECT_EQ(texts->title, c.title);
        EXPECT_EQ(texts->body, c.body);
        EXPECT_EQ(texts->confirm, c.confirm);
        EXPECT_EQ(texts->cancel, c.cancel);
    }
    EXPECT_FALSE(confirmation_texts(std::monostate{}, false));
}

// The confirmations alone over the view's pending state.
struct ConfirmFrames : ViewFrames {
    ConfirmFrames() {
        draw = [this] { show_confirm_dialogs(kit(), model, view, actions); };
    }
    ShellModel model;
};

TEST(ConfirmDialogs, ShownOnlyWhilePendingInTheLanguageOfTheUi) {
    struct Case {
        PendingConfirm pending;
        bool chinese;
        const char* name;  // null: no dialog
        const char* confirm;
        const char* cancel;
    };
    const Case cases[] = {
        {std::monostate{}, false, nullptr, nullptr, nullptr},
        {DeleteVoice{"My Lead"}, true, "deleting, in Chinese", "删除", "取消"},
        {DeleteVoice{"My Lead"}, false, "deleting", "Delete", "Keep it"},
        {ReplaceVoice{"My Lead", std::nullopt}, false, "replacing", "Replace", "Keep it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "nothing pending");
        ConfirmFrames f;
        if (c.chinese) kavri::store_active_language(f.kit(), kavri::UiLanguage::SimplifiedChinese);
        f.view.pending_confirm = c.pending;
        f.settle();
        if (c.name == nullptr) {
            EXPECT_EQ(f.node(AccessRole::Window), nullptr);
            EXPECT_TRUE(f.nodes(AccessRole::Button).empty());
            continue;
        }
        const kavri::AccessNode* window = f.node(AccessRole::Window);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->id, kavri::KitId::of("sorvint-confirm"));
        EXPECT_NE(f.node(AccessRole::Button, c.confirm), nullptr);
        EXPECT_NE(f.node(AccessRole::Button, c.cancel), nullptr);
        EXPECT_TRUE(f.actions.empty());
    }
}

TEST(ConfirmDialogs, ConfirmingQueuesConfirmPendingAndEveryOtherAnswerCancelPending) {
    struct Case {
        const char* name;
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
        f.frame();
        EXPECT_EQ(f.actions, c.queued);
    }
}

}  // namespace
}  // namespace sorvint::testing
