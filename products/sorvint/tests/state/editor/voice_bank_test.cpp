/*
 * Drives the voice bank the way the editor does, by handing actions to bench frames, and checks
 * the status line, the bank state and the preset files on disk. A save or import that would
 * replace a user voice, and a delete, first leave a question in view.pending_confirm, which
 * ConfirmPending carries out and CancelPending drops. Import and export wait for a file dialog
 * whose answer is scripted beforehand and arrives in a later frame, so those tests run frames
 * until the result shows. Files written or removed directly are unknown to the listed voices until
 * something refreshes them.
 */
#include "sorvint/state/editor/voice_bank.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/state/preset_bank.hpp"
#include "state/editor/bank_bench.hpp"

namespace sorvint::testing {
namespace {

using rack::ModuleKind;

class VoiceBank : public BankBenchTest {
protected:
    std::string status() { return state().status_line.english(); }
    // Looks in the list held by the state, not in the folder, and needs the exact letter case and
    // bank, so it also shows when the list is out of step with the disk.
    bool listed(const std::string& name, std::string_view bank) {
        const auto& voices = state().bank.voices;
        return std::find(voices.begin(), voices.end(), StoredVoice{name, std::string(bank)}) != voices.end();
    }
    // Sets the compressor's first control, so that the live rack differs.
    void change_live_rack(float plain) { bench().frame({action::SetModuleControl{0, plain, ModuleKind::Comp}}); }
    // A preset file outside the bank holding the default rack under `name`.
    fs::path outside_preset(const std::string& file_name, const std::string& name) {
        // The file name and the name stored inside are independent, which lets the import tests
        // check which of the two is used.
        const fs::path path = home_ / file_name;
        EXPECT_TRUE(export_preset_file(path, name, rack::rack_default()).has_value());
        return path;
    }
    bool pending_replace(const std::string& name) {
        // get_if gives null both when nothing is pending and when the question is of another kind,
        // such as a delete, so either one counts as false.
        const auto* replace = std::get_if<ReplaceVoice>(&state().view.pending_confirm);
        return replace != nullptr && replace->name == name;
    }
};

TEST_F(VoiceBank, AVoiceIsSavedUnderItsTrimmedName) {
    // The dialog fields are filled first so that the checks below can see the save empty them and
    // close the dialog.
    state().view.voice_name_input = "  My Lead  ";
    state().view.voice_search = "lead";
    state().view.save_dialog_open = true;
    bench().frame({action::SaveVoiceAs{"  My Lead  "}});
    EXPECT_EQ(status(), "Saved My Lead");
    EXPECT_EQ(names_in(bank_), std::vector<std::string>{"My Lead.zqpreset.json"});
    EXPECT_EQ(state().bank.current_voice, (StoredVoice{"My Lead", "user"}));
    EXPECT_TRUE(listed("My Lead", kUserBank));
    // The list holds the factory voices as well, and they come before the user's.
    EXPECT_EQ(state().bank.voices.size(), rack::kFactoryPresetCount + 1);
    EXPECT_EQ(state().bank.voices.front(), (StoredVoice{"Studio Lead", "factory"}));
    EXPECT_TRUE(state().view.voice_name_input.empty());
    EXPECT_TRUE(state().view.voice_search.empty());
    EXPECT_FALSE(state().view.save_dialog_open);

    // Trimming leaves nothing of a space, a tab and a space, so this counts as no name at all.
    bench().frame({action::SaveVoiceAs{" \t "}});
    EXPECT_EQ(status(), "Give this voice a name before saving");
}

TEST_F(VoiceBank, ANameThatWouldReplaceAFileAsksFirstWhateverItsLetterCase) {
    bench().frame({action::SaveVoiceAs{"Studio Lead 2"}});
    const std::string saved = read(voice_file("Studio Lead 2"));
    for (const char* typed : {"Studio Lead 2", " studio lead 2 ", "STUDIO LEAD 2"}) {
        SCOPED_TRACE(typed);
        // Makes the live rack differ from the saved one; without it an overwrite that skipped the
        // question would write the same text and go unnoticed.
        change_live_rack(-30.0f);
        bench().frame({action::SaveVoiceAs{typed}});
        // The question names the voice as it is stored, not as it was typed.
        EXPECT_TRUE(pending_replace("Studio Lead 2"));
        EXPECT_EQ(read(voice_file("Studio Lead 2")), saved);
        bench().frame({action::CancelPending{}});
        EXPECT_TRUE(std::holds_alternative<std::monostate>(state().view.pending_confirm));
    }
    // Confirming keeps the stored spelling too: the file is rewritten under its old name and no
    // second one in lower case appears beside it.
    bench().frame({action::SaveVoiceAs{"studio lead 2"}});
    bench().frame({action::ConfirmPending{}});
    EXPECT_EQ(status(), "Saved Studio Lead 2");
    EXPECT_TRUE(read(voice_file("Studio Lead 2")) != saved);
    EXPECT_EQ(names_in(bank_), std::vector<std::string>{"Studio Lead 2.zqpreset.json"});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(state().view.pending_confirm));
}

TEST_F(VoiceBank, AFactoryNameIsRefusedAndTheBankStaysAsItWas) {
    bench().frame({action::SaveVoiceAs{"Studio Lead"}});
    EXPECT_EQ(status(), "Could not save Studio Lead: Choose a name other than a factory preset name.");
    EXPECT_TRUE(names_in(bank_).empty());
    // A refused save must not make the name current either.
    EXPECT_FALSE(state().bank.current_voice);
}

TEST_F(VoiceBank, LoadingVoicesAndTheirFailures) {
    bench().frame({action::LoadVoice{{"Chart Topper", "factory"}}});
    EXPECT_EQ(status(), "Loaded Chart Topper");
    EXPECT_TRUE(rack::rack_chain_equal(bench().live(), *rack::factory_preset_rack("Chart Topper")));
    // Factory names are matched with their letter case, unlike the names checked on saving: a
    // small t is enough to miss.
    bench().frame({action::LoadVoice{{"Chart topper", "factory"}}});
    EXPECT_EQ(status(), "Loaded Chart Topper");  // no factory voice of that name: nothing changes
    EXPECT_EQ(state().bank.current_voice, (StoredVoice{"Chart Topper", "factory"}));

    bench().frame({action::SaveVoiceAs{"Gone"}});
    // The file goes behind the bank's back, so the list still has the voice until the load fails
    // and drops it. The current voice stays "Gone", since a failed load does not change it.
    fs::remove(voice_file("Gone"));
    bench().frame({action::LoadVoice{{"Gone", "user"}}});
    EXPECT_EQ(status(), "Gone was not found in the preset folder");
    EXPECT_FALSE(listed("Gone", kUserBank));
    EXPECT_EQ(state().bank.current_voice, (StoredVoice{"Gone", "user"}));

    // The load goes by name to the file, so the voice need not have been listed first.
    write(voice_file("Broken"), "{ not json");
    bench().frame({action::LoadVoice{{"Broken", "user"}}});
    EXPECT_TRUE(status().starts_with("Could not load Broken: ")) << status();

    bench().frame({action::SaveVoiceAs{"Mine"}});
    change_live_rack(-30.0f);
    bench().frame({action::LoadVoice{{"Mine", "user"}}});
    EXPECT_EQ(status(), "Loaded Mine");
    // Loading a voice leaves no slot active.
    EXPECT_FALSE(state().active_slot);
}

TEST_F(VoiceBank, UnreadableFilesAreMarkedInTheList) {
    bench().frame({action::SaveVoiceAs{"Good"}});
    write(voice_file("Junk"), "{ not json");
    // Valid JSON this time, but with a module the rack does not know, which makes the file
    // unreadable just as broken text does.
    write(voice_file("Strange Module"),
          R"({"schemaVersion":1,"name":"Strange Module","author":"","modules":{"flanger":{"enabled":true,"controls":{}}},)"
          R"("master":{"level_db":0,"limiter":false}})");
    // The two files were written directly, so the list has to be read again before it can mark
    // them.
    refresh_voice_list(state().bank);
    std::vector<std::string> marked;
    for (const UnreadableVoice& u : state().bank.unreadable) {
        marked.push_back(u.name);
        EXPECT_FALSE(u.error.empty()) << u.name;
    }
    EXPECT_EQ(marked, (std::vector<std::string>{"Junk", "Strange Module"}));
    EXPECT_TRUE(listed("Junk", kUserBank)) << "still listed, to be deleted or replaced";
    // The mark goes with the file.
    write(voice_file("Junk"), read(voice_file("Good")));
    // Saving any voice reads the list again. Junk now holds a good preset and loses its mark,
    // which leaves only Strange Module.
    bench().frame({action::SaveVoiceAs{"Another"}});
    EXPECT_EQ(state().bank.unreadable.size(), 1u);
}

TEST_F(VoiceBank, ALoadNamesTheValuesItReplaced) {
    bench().frame({action::SaveVoiceAs{"Huge Gain"}});
    std::string text = read(voice_file("Huge Gain"));
    // The compressor's threshold and the master level far out of range.
    const auto replace_value = [&](std::string_view key, std::string_view value) {
        // Replaces the text between the colon after the first match of the key and the next comma
        // or closing brace: in "level_db":0,"limiter" that is the 0. It suits plain numbers only,
        // as a string or an object could hold those characters itself.
        const std::size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        const std::size_t start = text.find(':', at) + 1;
        const std::size_t end = text.find_first_of(",}", start);
        text.replace(start, end - start, value);
    };
    const std::size_t comp = text.find("\"comp\"");
    ASSERT_NE(comp, std::string::npos);
    // Another module may have a threshold too, so the search for that key starts at the
    // compressor's part and the text before it is put back unchanged.
    const std::string before = text.substr(0, comp);
    std::string after = text.substr(comp);
    {
        const std::size_t at = after.find("\"threshold\"");
        ASSERT_NE(at, std::string::npos);
        const std::size_t start = after.find(':', at) + 1;
        // 1e309 is a proper JSON number but lies beyond the largest double, about 1.8e308, so it
        // cannot be kept as read.
        after.replace(start, after.find_first_of(",}", start) - start, "1e309");
    }
    text = before + after;
    replace_value("\"level_db\"", "-1e309");
    write(voice_file("Huge Gain"), text);
    bench().frame({action::LoadVoice{{"Huge Gain", "user"}}});
    EXPECT_EQ(status(), "Loaded Huge Gain; values out of range replaced: Opto Comp Threshold, Master Level");

    // The live rack now holds the replacements, so a voice saved from it loads without the notice.
    // It also shows that the notice belongs to one load and does not carry over.
    bench().frame({action::SaveVoiceAs{"Plain"}});
    bench().frame({action::LoadVoice{{"Plain", "user"}}});
    EXPECT_EQ(status(), "Loaded Plain");
}

TEST_F(VoiceBank, ASaveThatFailsSaysWhyInTheDialogAndKeepsItOpen) {
    // The data folder's place holds a file.
    fs::remove_all(data_);
    // With a file where the folder should be, the bank's folder cannot be created and the save has
    // to fail.
    write(data_, "in the way");
    bench().frame({action::OpenSaveDialog{}, action::EditVoiceName{"Walk Lead 1"}});
    bench().frame({action::SaveVoiceAs{"Walk Lead 1"}});
    ASSERT_TRUE(state().view.save_error.has_value());
    EXPECT_TRUE(state().view.save_dialog_open);
    const std::string cause = "“" + data_.string() + "” is a file, not a folder";
    EXPECT_NE(state().view.save_error->english().find(cause), std::string::npos) << state().view.save_error->english();
    // The status line and the dialog carry the same message, so neither can drift from the other.
    EXPECT_EQ(status(), state().view.save_error->english());
    // The open dialog shows it.
    for (int i = 0; i < 20; ++i) bench().frame();
    bool shown = false;
    for (const kavri::AccessNode& n : bench().headless.kit().access_nodes()) {
        shown |= n.role == kavri::AccessRole::Label && n.label.find(cause) != std::string::npos;
    }
    EXPECT_TRUE(shown) << "the dialog names the cause";
    // Editing the name clears it; a save that works closes the dialog.
    bench().frame({action::EditVoiceName{"Walk Lead 2"}});
    EXPECT_FALSE(state().view.save_error.has_value());
    // Removing the file clears the way, and the next save creates the missing folders itself.
    fs::remove(data_);
    bench().frame({action::SaveVoiceAs{"Walk Lead 2"}});
    EXPECT_FALSE(state().view.save_error.has_value());
    EXPECT_FALSE(state().view.save_dialog_open);
    EXPECT_EQ(status(), "Saved Walk Lead 2");
}

TEST_F(VoiceBank, DeletingAndUpdatingVoices) {
    bench().frame({action::SaveVoiceAs{"Keep"}});
    bench().frame({action::SaveVoiceAs{"Other"}});
    bench().frame({action::AskDeleteVoice{"Keep"}});
    bench().frame({action::SaveVoiceAs{"Other"}});  // a new question replaces the pending one
    EXPECT_TRUE(pending_replace("Other"));
    // Actions of one frame are handled in order, so the confirmation already meets the question
    // asked just before it.
    bench().frame({action::AskDeleteVoice{"Keep"}, action::ConfirmPending{}});
    EXPECT_EQ(status(), "Deleted Keep");
    EXPECT_EQ(state().bank.current_voice, (StoredVoice{"Other", "user"}));  // another voice stays current
    EXPECT_FALSE(listed("Keep", kUserBank));

    change_live_rack(-25.0f);
    const std::string before = read(voice_file("Other"));
    // Updating the current voice asks nothing, even though it replaces a file; compare saving
    // under an existing name above.
    bench().frame({action::UpdateCurrentVoice{}});
    EXPECT_EQ(status(), "Saved Other");
    EXPECT_TRUE(read(voice_file("Other")) != before);

    bench().frame({action::AskDeleteVoice{"Other"}, action::ConfirmPending{}});
    EXPECT_EQ(status(), "Deleted Other");
    // Deleting the current voice leaves none current, whereas deleting Keep left Other in place.
    EXPECT_FALSE(state().bank.current_voice);
    EXPECT_TRUE(names_in(bank_).empty());

    bench().frame({action::AskDeleteVoice{"Nobody"}, action::ConfirmPending{}});
    EXPECT_EQ(status(), "Deleted Other");  // no such voice: no status

    // A folder with something in it stands where the preset file would be, and a plain remove
    // refuses it, which brings about the failure.
    fs::create_directories(voice_file("Folder") / "inside");
    bench().frame({action::AskDeleteVoice{"Folder"}, action::ConfirmPending{}});
    EXPECT_TRUE(status().starts_with("Could not delete Folder: could not delete")) << status();

    bench().frame({action::LoadVoice{{"Studio Lead", "factory"}}});
    // A factory voice cannot be updated: the status stays that of the load and no file is written.
    bench().frame({action::UpdateCurrentVoice{}});
    EXPECT_EQ(status(), "Loaded Studio Lead");
    bench().frame({action::ResetChain{}});
    // The reset happens only once confirmed. The update after it in the same frame again does
    // nothing, or its own status would replace the reset's.
    bench().frame({action::ConfirmPending{}, action::UpdateCurrentVoice{}});
    EXPECT_EQ(status(), "Vocal chain reset to Studio Lead");
    EXPECT_EQ(names_in(bank_), std::vector<std::string>{"Folder.zqpreset.json"});
}

TEST_F(VoiceBank, ImportAndExportThroughTheDialogs) {
    // The name stored inside is blank, so the import falls back on the file name without its
    // .zqpreset.json ending.
    const fs::path source = outside_preset("Airy Take.zqpreset.json", "  ");
    bench().dialogs->script(source);
    bench().frame({action::ImportVoice{}});
    // The bench starts with kHostedStatus, so a different status means that the import has
    // finished, well or badly.
    ASSERT_TRUE(bench().frames_until([&] { return status() != std::string(kHostedStatus); }));
    EXPECT_EQ(status(), "Imported Airy Take");
    EXPECT_EQ(state().bank.current_voice, (StoredVoice{"Airy Take", "user"}));
    EXPECT_TRUE(listed("Airy Take", kUserBank));
    const auto asked = bench().dialogs->asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].mode, platform::FileDialogMode::Open);
    EXPECT_EQ(asked[0].title, "Import Sorvint Preset");
    EXPECT_EQ(asked[0].filters, (std::vector<platform::FileDialogFilter>{{"Sorvint Preset", {"json"}}}));

    // A cancel changes nothing and says nothing.
    bench().dialogs->script(std::nullopt);
    bench().frame({action::ImportVoice{}});
    // A cancel leaves the status alone, so the end of the job is the only thing to wait for.
    ASSERT_TRUE(bench().frames_until([&] { return std::holds_alternative<std::monostate>(state().bank.file_dialog); }));
    EXPECT_EQ(status(), "Imported Airy Take");

    bench().dialogs->script(std::unexpected(platform::IoError::other("zenity went away")));
    bench().frame({action::ImportVoice{}});
    ASSERT_TRUE(bench().frames_until([&] { return status() != "Imported Airy Take"; }));
    EXPECT_EQ(status(), "Import failed: zenity went away");

    bench().dialogs->script(home_ / "missing.json");
    bench().frame({action::ImportVoice{}});
    // Waits for the whole beginning of the message, because the status left by the failure before
    // also starts with "Import failed: ".
    ASSERT_TRUE(bench().frames_until([&] { return status().starts_with("Import failed: could not read"); }));

    const fs::path exported = home_ / "out.json";
    bench().dialogs->script(exported);
    bench().frame({action::ExportVoice{}});
    ASSERT_TRUE(bench().frames_until([&] { return status() == "Exported Airy Take"; }));
    EXPECT_TRUE(fs::exists(exported));
    // The failed imports left Airy Take current, and the export offers its name as the file name.
    EXPECT_EQ(bench().dialogs->asked().back().file_name, "Airy Take.zqpreset.json");
    EXPECT_EQ(bench().dialogs->asked().back().title, "Export Sorvint Preset");
    EXPECT_EQ(bench().dialogs->asked().back().mode, platform::FileDialogMode::Save);

    // After a confirmed reset there is no voice name to offer, so the export below proposes
    // "Custom Vocal" instead.
    bench().frame({action::ResetChain{}});
    bench().frame({action::ConfirmPending{}});
    // A destination that is a folder holding a file cannot be written.
    fs::create_directories(home_ / "taken.json" / "inside");
    bench().dialogs->script(home_ / "taken.json");
    bench().frame({action::ExportVoice{}});
    ASSERT_TRUE(bench().frames_until([&] { return std::holds_alternative<std::monostate>(state().bank.file_dialog); }));
    EXPECT_TRUE(status().starts_with("Export failed: ")) << status();
    EXPECT_EQ(bench().dialogs->asked().back().file_name, "Custom Vocal.zqpreset.json");
}

TEST_F(VoiceBank, OneDialogAtATime) {
    // The answer is held back before the first request, so that the dialog is sure to be open
    // still when the next two arrive.
    bench().dialogs->hold(true);
    bench().dialogs->script(std::nullopt);
    bench().frame({action::ImportVoice{}});
    bench().frame({action::ImportVoice{}, action::ExportVoice{}});
    EXPECT_TRUE(std::holds_alternative<ImportJob>(state().bank.file_dialog));
    bench().dialogs->hold(false);
    ASSERT_TRUE(bench().frames_until([&] { return std::holds_alternative<std::monostate>(state().bank.file_dialog); }));
    // The second import and the export were dropped, not queued; otherwise they would have been
    // asked once the first dialog ended.
    EXPECT_EQ(bench().dialogs->asked().size(), 1u);
    EXPECT_EQ(status(), kHostedStatus);
}

TEST_F(VoiceBank, AnImportOverAnExistingVoiceAsksFirst) {
    change_live_rack(-30.0f);
    bench().frame({action::SaveVoiceAs{"My Lead"}});
    const std::string saved = read(voice_file("My Lead"));
    // A name inside the preset wins over the file name, and "my lead" meets "My Lead" without
    // regard to letter case.
    const fs::path source = outside_preset("anything.json", "my lead");
    // Cancelling has to come first: it leaves the saved file as it was for the second round, while
    // confirming replaces it.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        bench().dialogs->script(source);
        bench().frame({action::ImportVoice{}});
        ASSERT_TRUE(bench().frames_until([&] { return pending_replace("My Lead"); }));
        EXPECT_EQ(read(voice_file("My Lead")), saved);
        // The live rack changes while the question is open, so the last check can tell the
        // imported rack from this one.
        change_live_rack(-20.0f);
        bench().frame({confirm ? EditorAction(action::ConfirmPending{}) : EditorAction(action::CancelPending{})});
    }
    EXPECT_EQ(status(), "Imported My Lead");
    EXPECT_TRUE(read(voice_file("My Lead")) != saved);
    EXPECT_EQ(names_in(bank_), std::vector<std::string>{"My Lead.zqpreset.json"});
    EXPECT_EQ(state().bank.current_voice, (StoredVoice{"My Lead", "user"}));
    // The imported rack (the default one) is live, not the rack changed meanwhile.
    EXPECT_EQ(bench().live().modules[4].values[0], rack::rack_default().modules[4].values[0]);
}

TEST_F(VoiceBank, AMissingDialogProgramSaysWhy) {
    // Swaps the scripted dialogs for the real runner with a program path that does not exist. The
    // failed start has to reach the status line as an import error that names the path.
    bench().state.bank.dialogs = platform::new_zenity_dialog_runner(home_ / "no-zenity-here");
    bench().frame({action::ImportVoice{}});
    ASSERT_TRUE(bench().frames_until([&] { return status() != std::string(kHostedStatus); }));
    EXPECT_TRUE(status().starts_with("Import failed: ")) << status();
    EXPECT_NE(status().find("no-zenity-here"), std::string::npos) << status();
}

}  // namespace
}  // namespace sorvint::testing
