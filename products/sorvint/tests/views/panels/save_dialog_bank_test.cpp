// The save-voice dialog and the confirmations on a whole editor over a
// private data folder: clicks go through the shell and the editor state
// carries out what they queue.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/state/preset_bank.hpp"
#include "state/editor/bank_bench.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// The user voice "My Lead" in the bank.
class SaveDialogBank : public BankBenchTest {
protected:
    // The base fixture comes first because the save needs its bank. The voice list is refreshed by
    // hand since saving to the bank directly does not go through the editor.
    void SetUp() override {
        BankBenchTest::SetUp();
        ASSERT_TRUE(save_preset_to_bank("My Lead", rack::rack_default()).has_value());
        refresh_voice_list(state().bank);
    }

    // One editor frame with `events` as its input.
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        // The state prepares itself before the frame opens and updates inside it, where the input
        // events are available. Tests use this for real input, and the bench's own frame when they
        // hand over actions directly.
        kavri::KitContext& kit = bench().headless.kit();
        state().before_frame(kit);
        bench().headless.frame(events, [&] { state().update(kit); });
    }
    // Called after a dialog opens or closes, so that its nodes are read and clicked at their final
    // places and a closed one has left the screen.
    void settle() {
        for (int i = 0; i < 20; ++i) frame();
    }
    // The last node of the last frame with `role` and `label` inside the
    // window node `window_id`; null when none.
    std::optional<kavri::AccessNode> node_in(kavri::KitId window_id, AccessRole role, std::string_view label) {
        // The result is a copy of the node, so it stays usable after later frames replace this
        // list.
        const std::vector<kavri::AccessNode>& all = bench().headless.kit().access_nodes();
        std::optional<kavri::Rect> window;
        for (const kavri::AccessNode& n : all) {
            if (n.role == AccessRole::Window && n.id == window_id) window = n.rect;
        }
        std::optional<kavri::AccessNode> found;
        if (!window) return found;
        for (const kavri::AccessNode& n : all) {
            // Membership is judged by geometry: all four edges must lie within the window's
            // rectangle, so a node that sticks out is not found. With several matches the later
            // one in the list wins.
            if (n.role == role && n.label == label && n.rect.left >= window->left && n.rect.right <= window->right &&
                n.rect.top >= window->top && n.rect.bottom <= window->bottom) {
                found = n;
            }
        }
        return found;
    }
    // Returns false without sending input when the window or the button is absent, so callers
    // assert on the result before they check any effect.
    bool click_in(kavri::KitId window_id, std::string_view label) {
        const std::optional<kavri::AccessNode> n = node_in(window_id, AccessRole::Button, label);
        if (!n) return false;
        click_at(centre(n->rect));
        return true;
    }
    // The frame's only button labelled `label`.
    bool click_button(std::string_view label) {
        std::optional<kavri::Rect> found;
        for (const kavri::AccessNode& n : bench().headless.kit().access_nodes()) {
            if (n.role != AccessRole::Button || n.label != label) continue;
            // Two buttons with the same label make the target ambiguous, so nothing is clicked.
            // This matters for "Save", which can label both the toolbar's button and the one in
            // the dialog.
            if (found) return false;
            found = n.rect;
        }
        if (!found) return false;
        click_at(centre(*found));
        return true;
    }
    // Move, press and release each get their own frame, as a real pointer would deliver them. The
    // last frame has no input, so callers read state and nodes from after the release.
    void click_at(kavri::Point at) {
        frame({move_to(at)});
        frame({press_at(at)});
        frame({release_at(at)});
        frame();
    }
    // The labels of the frame's headings and buttons, in drawing order.
    std::vector<std::string> labels_and_buttons() {
        std::vector<std::string> out;
        for (const kavri::AccessNode& n : bench().headless.kit().access_nodes()) {
            if (n.role == AccessRole::Label || n.role == AccessRole::Button) out.push_back(n.label);
        }
        return out;
    }
    // The current voice "My Lead", the live rack changed after loading it.
    void load_and_change() {
        // Loading comes first, in its own frame, so the change lands on the loaded voice. The live
        // rack then differs from the file, which lets a test tell a real write from a skipped one.
        bench().frame({action::LoadVoice{{"My Lead", std::string(kUserBank)}}});
        bench().frame({action::SetModuleControl{0, -30.0f, rack::ModuleKind::Comp}});
    }
    // Goes through the file on disk instead of the editor's state, so a comparison with the live
    // rack proves what was written.
    rack::RackState saved_rack(const std::string& stem) {
        auto document = read_preset_file(voice_file(stem));
        EXPECT_TRUE(document.has_value());
        auto rack = rack::rack_from_preset_document(*document);
        EXPECT_TRUE(rack.has_value());
        return *rack;
    }

    // Matched against the ids of the window nodes in node_in, so these names have to equal the
    // ones the dialogs are opened under.
    const kavri::KitId dialog_ = kavri::KitId::of("sorvint-save-voice");
    const kavri::KitId confirm_ = kavri::KitId::of("sorvint-confirm");
};

TEST_F(SaveDialogBank, ASpacesOnlyNameWithAUserVoiceCurrentUpdatesThatVoice) {
    load_and_change();
    bench().frame({action::OpenSaveDialog{}});
    settle();
    // No click on the field is needed: the dialog gives it the focus on opening, so typed text
    // arrives there.
    frame({kavri::TextEvent{"   "}});
    EXPECT_EQ(state().view.voice_name_input, "   ");
    // The label is "Save", not "Save voice", because a name of spaces counts as empty while a user
    // voice is current.
    ASSERT_TRUE(click_in(dialog_, "Save"));
    EXPECT_EQ(state().status_line.english(), "Saved My Lead");
    // Still one file, so the spaces did not become a second voice; the comparison after it shows
    // that the changed rack replaced the stored one.
    EXPECT_EQ(names_in(bank_), std::vector<std::string>{"My Lead.zqpreset.json"});
    EXPECT_TRUE(rack::rack_state_equal(saved_rack("My Lead"), bench().live()));
    EXPECT_FALSE(state().view.save_dialog_open);
}

TEST_F(SaveDialogBank, DeleteThisVoiceClosesTheDialogAndAsksBeforeDeleting) {
    bench().frame({action::LoadVoice{{"My Lead", std::string(kUserBank)}}});
    bench().frame({action::OpenSaveDialog{}});
    settle();
    ASSERT_TRUE(click_in(dialog_, "Delete this voice"));
    settle();
    // The state flag and the drawn nodes are both checked, since a dialog can be closed in the
    // state and still be on screen for a while.
    EXPECT_FALSE(state().view.save_dialog_open);
    EXPECT_FALSE(node_in(dialog_, AccessRole::TextInput, "Voice name"));
    ASSERT_TRUE(std::holds_alternative<DeleteVoice>(state().view.pending_confirm));
    EXPECT_TRUE(fs::exists(voice_file("My Lead"))) << "nothing is deleted before the answer";
    // Only this answer removes the file; it also clears the current voice, which was the deleted
    // one, and the pending question.
    ASSERT_TRUE(click_in(confirm_, "Delete"));
    EXPECT_FALSE(fs::exists(voice_file("My Lead")));
    EXPECT_EQ(state().status_line.english(), "Deleted My Lead");
    EXPECT_FALSE(state().bank.current_voice);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(state().view.pending_confirm));
    settle();
    EXPECT_FALSE(node_in(confirm_, AccessRole::Button, "Delete"));
}

TEST_F(SaveDialogBank, DismissingAConfirmationLeavesTheBankAndClearsThePendingState) {
    struct Case {
        const char* name;
        EditorAction ask;
        bool escape;  // else the cancel button
    };
    // The replace cases use other letter case and outer spaces: both "MY LEAD" and " my lead "
    // meet the stored "My Lead" and so ask, where a new name would be saved at once.
    const Case cases[] = {
        {"delete, Escape", action::AskDeleteVoice{"My Lead"}, true},
        {"delete, Keep it", action::AskDeleteVoice{"My Lead"}, false},
        {"replace, Escape", action::SaveVoiceAs{"MY LEAD"}, true},
        {"replace, Keep it", action::SaveVoiceAs{" my lead "}, false},
    };
    load_and_change();
    // Taken once, before the loop, so each case is held against the original file. The live rack
    // was changed beforehand, so an unwanted overwrite would alter these bytes.
    const std::string bytes = read(voice_file("My Lead"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker text: if asking or dismissing wrote any status message, the later comparison
        // would fail.
        state().status_line = "before";
        bench().frame({c.ask});
        settle();
        ASSERT_FALSE(std::holds_alternative<std::monostate>(state().view.pending_confirm));
        ASSERT_TRUE(node_in(confirm_, AccessRole::Button, "Keep it"));
        if (c.escape) {
            // The extra frame matches the one that click_at adds after a release, so both ways of
            // dismissing are checked at the same stage.
            frame({key_press(kavri::Key::Escape)});
            frame();
        } else {
            ASSERT_TRUE(click_in(confirm_, "Keep it"));
        }
        EXPECT_TRUE(std::holds_alternative<std::monostate>(state().view.pending_confirm));
        EXPECT_EQ(read(voice_file("My Lead")), bytes);
        EXPECT_EQ(names_in(bank_), std::vector<std::string>{"My Lead.zqpreset.json"});
        EXPECT_EQ(state().status_line.english(), "before");
        settle();
        EXPECT_FALSE(node_in(confirm_, AccessRole::Button, "Keep it")) << "the dialog is gone";
    }
}

TEST_F(SaveDialogBank, ASavedVoiceAppearsUnderYoursAndItsNameInOtherCaseAsksToReplace) {
    settle();
    // The search demands a unique label, which holds here because the dialog, with its own save
    // button, is not open yet.
    ASSERT_TRUE(click_button("Save")) << "the browser's toolbar opens the dialog";
    settle();
    ASSERT_TRUE(node_in(dialog_, AccessRole::TextInput, "Voice name"));
    frame({kavri::TextEvent{"Night Drive"}});
    ASSERT_TRUE(click_in(dialog_, "Save voice"));
    EXPECT_EQ(names_in(bank_), (std::vector<std::string>{"My Lead.zqpreset.json", "Night Drive.zqpreset.json"}));
    EXPECT_EQ(state().status_line.english(), "Saved Night Drive");
    EXPECT_FALSE(node_in(dialog_, AccessRole::TextInput, "Voice name")) << "saving closes the dialog";
    const std::vector<std::string> shown = labels_and_buttons();
    const auto yours = std::find(shown.begin(), shown.end(), "YOURS (2)");
    const auto factory = std::find(shown.begin(), shown.end(), "FACTORY (28)");
    // The next search starts at this heading, so it has to exist first.
    ASSERT_NE(yours, shown.end());
    // Limited to the stretch between the two headings, so a "Night Drive" label elsewhere in the
    // window does not count as the row.
    const auto row = std::find(yours, factory, "Night Drive");
    EXPECT_NE(row, factory) << "the new voice's row is under YOURS";

    const std::string bytes = read(voice_file("Night Drive"));
    ASSERT_TRUE(click_button("Save"));
    settle();
    frame({kavri::TextEvent{"NIGHT DRIVE"}});
    ASSERT_TRUE(click_in(dialog_, "Save voice"));
    settle();
    // The pointer refers into the pending state itself and is valid only while that state holds
    // this question, so it is read at once.
    const auto* replace = std::get_if<ReplaceVoice>(&state().view.pending_confirm);
    ASSERT_NE(replace, nullptr);
    // The stored spelling, not the typed "NIGHT DRIVE", is what the question names.
    EXPECT_EQ(replace->name, "Night Drive");
    EXPECT_TRUE(node_in(confirm_, AccessRole::Button, "Replace"));
    EXPECT_EQ(read(voice_file("Night Drive")), bytes) << "nothing is written before the answer";
    EXPECT_EQ(names_in(bank_).size(), 2u);
}

TEST_F(SaveDialogBank, AnImportOverAVoiceAsksInTheSameDialogAndReplacingImportsIt) {
    rack::RackState imported = rack::rack_default();
    // One value away from the default that SetUp stored, so the file and the live rack can each be
    // told apart from the old voice.
    imported.master_level_db = -6.0f;
    const fs::path source = home_ / "outside.zqpreset.json";
    ASSERT_TRUE(export_preset_file(source, "MY LEAD", imported).has_value());
    // Scripted before the import is queued, so the file dialog already has its answer when the
    // editor asks for one.
    bench().dialogs->script(source);
    bench().frame({action::ImportVoice{}});
    // The import may take more than one frame, so frames run until the question is pending instead
    // of a fixed number.
    ASSERT_TRUE(
        bench().frames_until([&] { return std::holds_alternative<ReplaceVoice>(state().view.pending_confirm); }));
    settle();
    EXPECT_TRUE(node_in(confirm_, AccessRole::Button, "Keep it"));
    ASSERT_TRUE(click_in(confirm_, "Replace"));
    EXPECT_EQ(state().status_line.english(), "Imported My Lead");
    // The file written as "MY LEAD" replaces "My Lead" under the stored spelling, leaving one
    // voice and not two that differ in case.
    EXPECT_EQ(names_in(bank_), std::vector<std::string>{"My Lead.zqpreset.json"});
    EXPECT_TRUE(rack::rack_state_equal(saved_rack("My Lead"), imported));
    EXPECT_FLOAT_EQ(bench().live().master_level_db, -6.0f) << "the imported rack is live";
    EXPECT_TRUE(std::holds_alternative<std::monostate>(state().view.pending_confirm));
}

}  // namespace
}  // namespace sorvint::testing
