/*
 * Draws the save-voice form by itself and checks how the typed name, the current voice and the
 * factory list decide its button, note and delete command. A harness holds the shell model; a test
 * sets the view's text or focus request, runs frames, then compares nodes and the queued actions.
 * The queued actions are compared but not carried out, so saving and deleting change no files
 * here. The factory name lookup behind the note is also tested directly, and the name row is drawn
 * alone to measure its layout.
 */
#include "sorvint/views/panels/save_voice.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/i18n/language_state.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "sorvint/views/shell/regions.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// Each name is tagged with the bank "factory", the tag that makes a voice count in the factory
// lookup.
std::vector<StoredVoice> factory_voices() {
    std::vector<StoredVoice> voices;
    for (std::string_view name : rack::factory_preset_names()) voices.push_back({std::string(name), "factory"});
    return voices;
}

// The dialog's form alone, over the factory list and a current voice.
struct SaveBodyFrames : ViewFrames {
    SaveBodyFrames(VoiceOrigin origin, bool chinese) {
        // Stored before the first frame, so the labels of that frame are already in the chosen
        // language.
        if (chinese) kavri::store_active_language(kit(), kavri::UiLanguage::SimplifiedChinese);
        voices = factory_voices();
        model.voices = voices;
        // A factory origin also gets the name "My Lead", which keeps the cases about origin
        // independent of any real factory name. Without a current voice the name is empty.
        model.current = {origin, origin == VoiceOrigin::None ? "" : "My Lead", false};
        draw = [this] { show_save_voice_body(kit(), model, view, actions); };
    }
    std::vector<StoredVoice> voices;
    ShellModel model;
};

TEST(SaveNameRow, TheButtonFollowsTheTrimmedNameAndTheCurrentVoice) {
    struct Case {
        const char* text;
        VoiceOrigin origin;
        bool chinese;
        const char* label;
        bool enabled;
        EditorActionList click;
    };
    // The name is trimmed first. If something is left, the button saves under it whatever the
    // origin: "  My Lead \t" queues "My Lead". If nothing is left, a user voice turns the button
    // into an update, while a factory voice or none disables it.
    const Case cases[] = {
        {"My Lead", VoiceOrigin::None, false, "Save voice", true, {action::SaveVoiceAs{"My Lead"}}},
        {"  My Lead \t", VoiceOrigin::User, false, "Save voice", true, {action::SaveVoiceAs{"My Lead"}}},
        {"   ", VoiceOrigin::User, false, "Save", true, {action::UpdateCurrentVoice{}}},
        {"", VoiceOrigin::Factory, false, "Save voice", false, {}},
        {"  ", VoiceOrigin::None, false, "Save voice", false, {}},
        {"   ", VoiceOrigin::User, true, "保存", true, {action::UpdateCurrentVoice{}}},
        {"", VoiceOrigin::None, true, "保存音色", false, {}},
        {"我的人声", VoiceOrigin::Factory, true, "保存音色", true, {action::SaveVoiceAs{"我的人声"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " → " + c.label);
        SaveBodyFrames f(c.origin, c.chinese);
        f.view.voice_name_input = c.text;
        f.frame();
        // Found by its expected label, so a wrong label fails here as a missing node.
        const kavri::AccessNode* button = f.node(AccessRole::Button, c.label);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->enabled, c.enabled);
        // Clicked even when disabled: those cases expect an empty list, which shows that a
        // disabled button queues nothing.
        f.click(centre(button->rect));
        EXPECT_EQ(f.actions, c.click);
    }
}

TEST(SaveNameRow, TheFieldTakesTheRequestedFocusAndEnterSavesTheTrimmedName) {
    struct Case {
        const char* text;
        EditorActionList enter;
    };
    // A user voice is current, yet Enter on an empty or blank name queues nothing. Updating that
    // voice is left to the button, so a stray Enter cannot overwrite it.
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"  My Lead  ", {action::SaveVoiceAs{"My Lead"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SaveBodyFrames f(VoiceOrigin::User, false);
        f.view.voice_name_input = c.text;
        f.view.save_dialog_requested = true;
        f.frame();
        EXPECT_FALSE(f.view.save_dialog_requested) << "the request is taken in the frame that asks";
        // ImGui gives keyboard focus in the frame after it is asked for, so the field can report
        // it only from this second frame on.
        f.frame();
        EXPECT_TRUE(f.view.text_focus);
        f.frame({key_press(kavri::Key::Enter)});
        // One more frame without input, so the exact comparison also fails if a single Enter were
        // to save twice.
        f.frame();
        EXPECT_EQ(f.actions, c.enter);
    }
}

TEST(SaveNameRow, TypingQueuesTheWholeTextOncePerChangedFrame) {
    SaveBodyFrames f(VoiceOrigin::None, false);
    f.view.save_dialog_requested = true;
    // Lets the requested focus take hold; text sent earlier would not reach the field.
    f.settle(2);
    struct Step {
        kavri::InputEvent input;
        EditorActionList queued;
    };
    // The steps build on each other: "St", then "Stu", a mouse move that queues nothing, back to
    // "St", then "Stu". What is queued is the full text, not the typed piece.
    const Step steps[] = {
        {kavri::TextEvent{"St"}, {action::EditVoiceName{"St"}}},
        {kavri::TextEvent{"u"}, {action::EditVoiceName{"Stu"}}},
        {move_to({5.0f, 5.0f}), {}},
        {key_press(kavri::Key::Backspace), {action::EditVoiceName{"St"}}},
        {kavri::TextEvent{"u"}, {action::EditVoiceName{"Stu"}}},
    };
    for (const Step& step : steps) {
        // Emptied before the frame so that the comparison covers this step alone.
        f.actions.clear();
        f.frame({step.input});
        EXPECT_EQ(f.actions, step.queued);
    }
    // The test ran none of the queued edits, so the view's text was kept up to date by the field
    // itself.
    EXPECT_EQ(f.view.voice_name_input, "Stu");
}

TEST(SaveNameRow, TheFieldLeavesTheButtonItsRoomDownTo160Points) {
    struct Case {
        float row_width;
        bool chinese;
        const char* name;
        const char* hint;
    };
    const Case cases[] = {
        {434.0f, false, "Voice name", "Name this voice…"},
        {300.0f, true, "音色名称", "输入音色名称…"},
        {200.0f, false, "Voice name", "Name this voice…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row_width);
        ViewFrames f;
        if (c.chinese) kavri::store_active_language(f.kit(), kavri::UiLanguage::SimplifiedChinese);
        const CurrentVoice none;
        float available = 0.0f;
        float spacing = 0.0f;
        f.draw = [&] {
            // The child window fixes the row's width regardless of the window around it.
            ImGui::BeginChild("row", {c.row_width, 80.0f});
            // Read before the row is drawn, while the cursor is still at its start; afterwards it
            // would no longer measure the full row.
            available = ImGui::GetContentRegionAvail().x;
            spacing = ImGui::GetStyle().ItemSpacing.x;
            save_name_row(f.kit(), none, f.view, f.actions);
            ImGui::EndChild();
        };
        f.frame();
        const kavri::AccessNode* field = f.node(AccessRole::TextInput, c.name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->hint, c.hint);
        // The button's 128 points and the spacing come off first. A row of 200 leaves at most 72
        // for the field, so the floor of 160 applies; a row of 434 stays well above it.
        EXPECT_FLOAT_EQ(field->rect.width(), std::max(available - 128.0f - spacing, 160.0f));
        const kavri::AccessNode* button = f.node(AccessRole::Button);
        ASSERT_NE(button, nullptr);
        EXPECT_GT(button->rect.left, field->rect.right) << "the button follows the field on its row";
        // Together with the check before it, this rules out a button that wrapped to the next
        // line.
        EXPECT_LT(button->rect.top, field->rect.bottom);
    }
}

TEST(FindFactoryVoice, FoldsAsciiLettersOnlyAndSkipsUserVoices) {
    // "Night Drive" is present twice, once as a user voice and once without a bank, and neither
    // may be found.
    const std::vector<StoredVoice> voices = {
        {"Studio Lead", "factory"}, {"Café Noir", "factory"}, {"Night Drive", "user"}, {"Night Drive", std::nullopt}};
    struct Case {
        const char* text;
        std::optional<std::string> found;
    };
    // Outer blanks are trimmed, but the double space inside "Studio  Lead" is kept and so misses.
    // "CAFé NOIR" matches because é is the same in both, while É would need folding beyond ASCII.
    // The whole name has to match, so "Studio Lead 2" finds nothing.
    const Case cases[] = {
        {"studio lead", "Studio Lead"},  {"  STUDIO LEAD\t", "Studio Lead"},
        {"Studio Lead 2", std::nullopt}, {"Studio  Lead", std::nullopt},
        {"CAFé NOIR", "Café Noir"},      {"CAFÉ NOIR", std::nullopt},
        {"night drive", std::nullopt},   {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(find_factory_voice(voices, c.text), c.found);
    }
    EXPECT_EQ(find_factory_voice({}, "Studio Lead"), std::nullopt);
}

TEST(SaveVoiceBody, AFactoryNameInAnyLetterCaseShowsTheNoteWithTheFactorySpelling) {
    struct Case {
        const char* text;
        bool chinese;
        std::optional<std::string> note;
    };
    // The note quotes the factory's own spelling: "studio lead" is answered with "Studio Lead".
    // The lookup trims and folds case in the same way when the text is Chinese.
    const Case cases[] = {
        {"studio lead", false,
         "Studio Lead is a factory voice — your save is a second voice under Yours, and the factory one stays "
         "read-only."},
        {" DREAM POP ETHER ", true, "“Dream Pop Ether”是原厂音色 — 您的保存将新建为我的音色，原厂音色保持只读。"},
        {"studio lead 2", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SaveBodyFrames f(VoiceOrigin::None, c.chinese);
        f.view.voice_name_input = c.text;
        f.frame();
        const std::vector<kavri::AccessNode> labels = f.nodes(AccessRole::Label);
        if (!c.note) {
            // The note is the form's only label, so an empty list means that no note was drawn.
            EXPECT_TRUE(labels.empty());
            continue;
        }
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels.front().label, *c.note);
        const kavri::AccessNode* field = f.node(AccessRole::TextInput);
        ASSERT_NE(field, nullptr);
        EXPECT_GE(labels.front().rect.top, field->rect.bottom + 6.0f) << "the note goes under the row";
    }
}

TEST(SaveVoiceBody, DeleteThisVoiceOnlyWhileAUserVoiceIsCurrent) {
    struct Case {
        VoiceOrigin origin;
        bool chinese;
        const char* label;
        bool shown;
    };
    const Case cases[] = {
        {VoiceOrigin::Factory, false, "Delete this voice", false},
        {VoiceOrigin::None, false, "Delete this voice", false},
        {VoiceOrigin::User, false, "Delete this voice", true},
        {VoiceOrigin::Factory, true, "删除当前音色", false},
        {VoiceOrigin::User, true, "删除当前音色", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + std::string(c.shown ? " shown" : " absent"));
        SaveBodyFrames f(c.origin, c.chinese);
        f.frame();
        const kavri::AccessNode* remove = f.node(AccessRole::Button, c.label);
        EXPECT_EQ(remove != nullptr, c.shown);
        // The absent cases end here, as there is no node to measure or click.
        if (remove == nullptr) continue;
        const kavri::AccessNode* field = f.node(AccessRole::TextInput);
        ASSERT_NE(field, nullptr);
        EXPECT_GT(remove->rect.top, field->rect.bottom);
        f.click(centre(remove->rect));
        // Order counts in this comparison: the dialog is closed before the question is queued, so
        // the two are not open together. The name comes from the model's current voice, not from
        // the text field.
        const EditorActionList expected = {action::SetSaveDialogOpen{false}, action::AskDeleteVoice{"My Lead"}};
        EXPECT_EQ(f.actions, expected);
    }
}

}  // namespace
}  // namespace sorvint::testing
