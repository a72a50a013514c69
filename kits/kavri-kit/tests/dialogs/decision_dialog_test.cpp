#include "kavri/dialogs/decision_dialog.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kavri/ui_language.hpp"

namespace kavri {
namespace {

DecisionDialog of_kind(DecisionKind kind, std::string text, bool can_save) {
    DecisionDialog dialog;
    dialog.kind = kind;
    dialog.text = std::move(text);
    dialog.can_save = can_save;
    return dialog;
}

TEST(DecisionDialog, TitleBodyAndSaveLabelPerKind) {
    const KitDialogTexts& english = hosted_chrome_strings(UiLanguage::English);
    const std::string lost = "Your edits will be permanently lost if you continue without saving.";
    const std::string workspace = "This workspace has unsaved edits. Continuing will discard them permanently.";
    struct Case {
        const char* name;
        DecisionDialog dialog;
        std::string title;
        std::string body;
        std::string save;
    } const cases[] = {
        {"closing the product", of_kind(DecisionKind::CloseProduct, "Melvane", true),
         "Save changes before closing Melvane?", lost, "Save & Close"},
        {"opening another file", of_kind(DecisionKind::OpenFile, "", true),
         "Save changes before opening another file?", lost, "Save & Continue"},
        {"a new document, nothing to save", of_kind(DecisionKind::NewDocument, "", false),
         "Save changes before starting a new document?", workspace, "Save & Continue"},
        {"switching", of_kind(DecisionKind::SwitchItem, "Lead {vocal}", true),
         "Save changes before switching to “Lead {vocal}”?", lost, "Save & Continue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecisionTexts texts = decision_texts(english, c.dialog);
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.body, c.body);
        EXPECT_EQ(texts.save, c.save);
        EXPECT_EQ(texts.discard, "Discard Changes");
        EXPECT_EQ(texts.keep, "Keep Editing");
    }
}

TEST(DecisionDialog, CallersTextsWin) {
    const KitDialogTexts& english = hosted_chrome_strings(UiLanguage::English);
    DecisionDialog custom = of_kind(DecisionKind::Custom, "Leave the take?", true);
    custom.custom_body = "The take is still recording.";
    custom.save_as = true;
    EXPECT_EQ(decision_texts(english, custom).title, "Leave the take?");
    EXPECT_EQ(decision_texts(english, custom).body, "The take is still recording.");
    EXPECT_EQ(decision_texts(english, custom).save, "Save As…");

    DecisionDialog labelled = decision_with_body(of_kind(DecisionKind::CloseProduct, "Melvane", true), "Own body");
    labelled = decision_with_body(std::move(labelled), "");
    labelled.save_label = "Save Project";
    labelled.discard_label = "Throw Away";
    labelled.keep_label = "Back";
    labelled.save_as = true;
    const DecisionTexts texts = decision_texts(english, labelled);
    EXPECT_EQ(texts.body, "Own body");
    EXPECT_EQ(texts.save, "Save Project");
    EXPECT_EQ(texts.discard, "Throw Away");
    EXPECT_EQ(texts.keep, "Back");
    EXPECT_EQ(decision_with_detail(labelled, "").detail, std::nullopt);
}

}  // namespace
}  // namespace kavri
