/*
 * Checks the decision dialog from its wording to its answers, and the latch that carries a choice
 * over a discarded pass. The wording tests call decision_texts directly and need no context. The
 * behaviour tests go through DecisionScene, which shows the dialog in each pass and collects its
 * nonzero outcomes. They settle the scene, send input, then settle again, so comparing the whole
 * list checks both the outcome and that it came once. In these tests outcome 1 means save and 3
 * means keep editing.
 */
#include "kavri/dialogs/decision_dialog.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "kavri/dialogs/pending_choice.hpp"
#include "kavri/ui_language.hpp"
#include "menu/menu_fixture.hpp"

namespace kavri {
namespace {

// The meaning of text depends on the kind: the product's name for CloseProduct, the item's name
// for SwitchItem, the whole title for Custom. OpenFile and NewDocument are given an empty one.
// Fields not set here keep their defaults.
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
        // The item name “Lead {vocal}” must appear in the title unchanged, so braces inside a name
        // are not taken for a placeholder.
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
    // With no save_label set, save_as alone switches the button's text to “Save As…”.
    custom.save_as = true;
    EXPECT_EQ(decision_texts(english, custom).title, "Leave the take?");
    EXPECT_EQ(decision_texts(english, custom).body, "The take is still recording.");
    EXPECT_EQ(decision_texts(english, custom).save, "Save As…");

    DecisionDialog labelled = decision_with_body(of_kind(DecisionKind::CloseProduct, "Melvane", true), "Own body");
    // An empty body leaves the dialog as it was, so “Own body” from the call above has to survive.
    labelled = decision_with_body(std::move(labelled), "");
    labelled.save_label = "Save Project";
    labelled.discard_label = "Throw Away";
    labelled.keep_label = "Back";
    // Set together with save_label to show which wins: the caller's label is used and “Save As…”
    // is not.
    labelled.save_as = true;
    const DecisionTexts texts = decision_texts(english, labelled);
    EXPECT_EQ(texts.body, "Own body");
    EXPECT_EQ(texts.save, "Save Project");
    EXPECT_EQ(texts.discard, "Throw Away");
    EXPECT_EQ(texts.keep, "Back");
    // An empty detail becomes no detail at all, not an empty string.
    EXPECT_EQ(decision_with_detail(labelled, "").detail, std::nullopt);
}

// The dialog over an optional text field that holds keyboard focus.
struct DecisionScene {
    testing::HeadlessContext headless{800.0f, 600.0f};
    DecisionDialog dialog = of_kind(DecisionKind::OpenFile, "", true);
    bool typing = false;
    std::vector<std::uint8_t> reported;
    std::string field;

    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            if (typing) {
                // Focuses the widget submitted next, so it must come right before InputText.
                // Repeating it in each pass keeps the field focused while the dialog is open.
                ImGui::SetKeyboardFocusHere();
                char buffer[16] = {};
                ImGui::InputText("##field", buffer, sizeof buffer);
            }
            dialog.id = KitId::of("test-decision");
            const std::uint8_t outcome = show_decision_dialog(dialog, headless.kit());
            // Zero means no decision in this pass and is left out, so the list's length is the
            // number of outcomes given.
            if (outcome != 0) reported.push_back(outcome);
        });
    }
    void settle() {
        // Run before the input, these passes let the dialog finish appearing. Run after it, they
        // give a late or repeated outcome time to land in the list.
        for (int i = 0; i < 40; ++i) frame();
    }
};

TEST(DecisionDialog, KeysAndDismissalGiveTheirOutcomeOnce) {
    using menu_test::key_press;
    const Modifiers ctrl = Modifiers::Ctrl;
    struct Case {
        const char* name;
        bool can_save;
        bool busy;
        bool typing;
        InputEvent event;
        std::vector<std::uint8_t> expected;
    } const cases[] = {
        {"Enter with can_save saves", true, false, false, key_press(Key::Enter), {1}},
        {"Ctrl+S with can_save saves", true, false, false, key_press(Key::S, ctrl), {1}},
        {"Enter without can_save keeps editing", false, false, false, key_press(Key::Enter), {3}},
        {"Ctrl+S without can_save does nothing", false, false, false, key_press(Key::S, ctrl), {}},
        {"Escape keeps editing", true, false, false, key_press(Key::Escape), {3}},
        {"busy: Enter does nothing", true, true, false, key_press(Key::Enter), {}},
        {"busy: Escape does nothing", true, true, false, key_press(Key::Escape), {}},
        {"typing: Enter belongs to the field", true, false, true, key_press(Key::Enter), {}},
        {"typing: Ctrl+S belongs to the field", true, false, true, key_press(Key::S, ctrl), {}},
        {"typing: Escape still dismisses", true, false, true, key_press(Key::Escape), {3}},
    };
    // Enter follows can_save, giving 1 with it and 3 without, while Ctrl+S has no fallback. A
    // focused field takes both keys but not Escape, and a busy dialog ignores Enter and Escape
    // alike.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecisionScene scene;
        scene.dialog.can_save = c.can_save;
        scene.dialog.busy = c.busy;
        scene.typing = c.typing;
        scene.settle();
        scene.frame({c.event});
        scene.settle();
        EXPECT_EQ(scene.reported, c.expected);
    }
}

TEST(DecisionDialog, ItsWidthReachesTheSheet) {
    // The footer's last button sits at the card's right edge; the card is centred.
    const auto right_edge = [](std::optional<float> width) {
        DecisionScene scene;
        scene.dialog.width = width;
        scene.settle();
        float right = 0.0f;
        for (const AccessNode& n : scene.headless.kit().access_nodes()) {
            // The card's edge is not read directly. The rightmost button stands in for it, which
            // works as long as the footer ends at a fixed distance from that edge.
            if (n.role == AccessRole::Button) right = std::max(right, n.rect.right);
        }
        return right;
    };
    const float standard = right_edge(std::nullopt);
    // The scene is 800 wide, so 400 is its centre. This also fails if no button was found, because
    // right would still be 0.
    ASSERT_GT(standard, 400.0f);
    // A centred card grows equally on both sides, so going from the standard 496 to 600 moves the
    // right edge by half the difference, 52 points.
    EXPECT_FLOAT_EQ(right_edge(600.0f) - standard, (600.0f - 496.0f) / 2.0f);
}

TEST(DecisionDialog, ABackdropClickIsIgnoredWhileBusy) {
    using namespace menu_test;
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        DecisionScene scene;
        scene.dialog.busy = busy;
        scene.settle();
        // A centred card 496 wide starts at x = 152 in this 800-point scene, so x = 20 is on the
        // backdrop.
        const Point outside{20.0f, 20.0f};
        // Move, press and release each get their own pass, so the dialog sees the pointer arrive
        // before the button goes down and comes up.
        scene.frame({move_to(outside)});
        scene.frame({press_at(outside)});
        scene.frame({release_at(outside)});
        scene.settle();
        EXPECT_EQ(scene.reported, busy ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>{3});
    }
}

TEST(PendingChoice, AChoiceOfADiscardedPassArrivesInTheNextPassOnce) {
    testing::HeadlessContext headless;
    const KitId dialog = KitId::of("latched");
    std::vector<std::uint8_t> reported;
    std::uint8_t choice = 0;
    // Reads choice by reference, so setting it between calls decides what the next pass latches.
    // The latch's return value is recorded in every pass, zeros included.
    const auto pass = [&] {
        headless.frame([&] { reported.push_back(latch_pending_choice<std::uint8_t>(headless.kit(), dialog, choice)); });
    };
    pass();  // pass 1: nothing
    // Passes are numbered from 1, so this picks the second and fourth calls of pass.
    headless.discard_passes({2, 4});
    choice = 5;
    pass();  // pass 2, discarded: stored
    choice = 0;
    pass();  // pass 3: the stored choice
    pass();  // pass 4, discarded, nothing new
    pass();  // pass 5: nothing left
    choice = 4;
    headless.discard_passes({6});
    pass();  // pass 6, discarded: 4 stored
    choice = 1;
    pass();  // pass 7: the new choice wins, the stored one is gone
    choice = 0;
    pass();
    // A discarded pass reports 0 even when it stores a choice: 5 is set in pass 2 and comes out in
    // pass 3. The last 0 shows that the stored 4, beaten by 1 in pass 7, does not turn up later.
    EXPECT_EQ(reported, (std::vector<std::uint8_t>{0, 0, 5, 0, 0, 0, 1, 0}));
}

}  // namespace
}  // namespace kavri
