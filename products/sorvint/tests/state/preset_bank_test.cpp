/*
 * Exercises the preset bank against real files: a name is sanitized, matched against existing
 * stems without regard to case, and stored as `<stem>.zqpreset.json` in the bank folder. The
 * fixture tests act through save, import, export or delete and then inspect the disk with the
 * listing, read_preset_file or names_in, so both the returned value and the files left behind
 * count. Saves share one lock file, `.bank.lock` in the data folder, and the last two tests check
 * that it holds between processes. Racks are compared through their preset documents, not field by
 * field.
 */
#include "sorvint/state/preset_bank.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rack/domain/rack/rack_chain.hpp"
#include "state/data_home.hpp"
#include "state/name_text.hpp"

namespace sorvint {
namespace {

using testing::DataHomeTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a well-formed character
// counts once, at its first byte. For E5 A3 B0 the masked values are C0, 80 and 80, which gives 1.
std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Touches the chain, the master level and one control, so a round trip has to carry all three
// kinds of value to satisfy same_rack.
rack::RackState distinct_rack() {
    rack::RackState rack = rack::rack_default();
    rack::rack_chain_add(rack, rack::ModuleKind::Expander);
    rack.master_level_db = -3.0f;
    rack::rack_control_slot_expect(rack, rack::ModuleKind::Reverb, "mix") = 0.5f;
    return rack;
}

// Both documents get the same empty name, so only the rack contents can make them differ. Rack
// state that the document does not carry is not compared.
bool same_rack(const rack::RackState& a, const rack::RackState& b) {
    return rack::preset_document_from_rack("", a) == rack::preset_document_from_rack("", b);
}

TEST(SanitizePresetName, ReplacesTrimsAndCaps) {
    const std::string letters100 = repeat("a", 100);
    // 96 of these fit the character limit but take 288 bytes. 66 take 198 bytes and a 67th would
    // need 201, so the cut falls at 198, on a whole character, not at byte 200 inside one.
    const std::string cjk96 = repeat("\xE5\xA3\xB0", 96);  // 声, three bytes each
    struct Case {
        const char* name;
        // The NUL case passes a length of 4, because a plain literal would end at the NUL. The
        // ill-formed case is split in two literals so that the `b` is not read as a further hex
        // digit of `\xAF`. Each ill-formed byte there becomes its own dash: a, C0, AF, b, FF gives
        // `a--b-`.
        std::string input;
        // Trimming also has to follow the cap: 95 letters, a space and `b` are cut to 96
        // characters, and the space now at the end is dropped, leaving 95 letters.
        std::string expected;
    } const cases[] = {
        {"kept characters", "Lead Vox-2.final_mix", "Lead Vox-2.final_mix"},
        {"slashes", "///", "---"},
        {"path parts", "../etc/passwd", "..-etc-passwd"},
        {"white space other than spaces", "a\tb\nc\u00A0d", "a-b-c-d"},
        {"other scripts", "Grüße Ωμέγα 声音 ٣", "Grüße Ωμέγα 声音 ٣"},
        {"punctuation and symbols", "a*b?c:d\"e<f>|g€", "a-b-c-d-e-f--g-"},
        {"control and NUL", std::string("a\0b\x7f", 4), "a-b-"},
        {"ill-formed bytes", "a\xC0\xAF" "b\xFF", "a--b-"},
        {"outer spaces", "  Lead  ", "Lead"},
        {"empty", "", "Untitled"},
        {"spaces only", "    ", "Untitled"},
        {"100 letters", letters100, repeat("a", 96)},
        {"space after the 96th", repeat("a", 96) + " tail", repeat("a", 96)},
        {"the 96th a space", repeat("a", 95) + " b", repeat("a", 95)},
        {"96 CJK characters capped at 200 bytes", cjk96, repeat("\xE5\xA3\xB0", 66)},
        {"200 bytes unchanged", repeat("\xE5\xA3\xB0", 66) + "ab", repeat("\xE5\xA3\xB0", 66) + "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sanitized = sanitize_preset_name(c.input);
        EXPECT_EQ(sanitized, c.expected);
        // The two limits are separate, and whichever is reached first decides: 100 letters stop at
        // 96 characters with 96 bytes used, while the CJK name stops at 66 characters because of
        // its bytes.
        EXPECT_LE(sanitized.size(), kMaxNameBytes);
        EXPECT_LE(code_points(sanitized), kMaxNameCharacters);
        // A stem must survive being sanitized again, or saving under a name taken from the listing
        // could land in another file.
        EXPECT_EQ(sanitize_preset_name(sanitized), sanitized);
    }
}

// The dotted capital İ is the telling case: its two bytes fold to `i` plus the combining dot CC
// 87, three bytes in all. A mapping of one character to one character would fail, and callers
// cannot assume that folding keeps the length.
TEST(FoldToLower, UsesTheFullUnicodeMapping) {
    struct Case {
        const char* input;
        const char* expected;
    } const cases[] = {
        {"LEAD Vox", "lead vox"}, {"ÄRGER", "ärger"}, {"ΣΟΦΙΑ", "σοφια"}, {"İ", "i\xCC\x87"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(detail::fold_to_lower(c.input), c.expected);
    }
}

// Adds bank helpers to the data home fixture, whose home_, data_ and bank_ paths the tests build
// on.
class PresetBankTest : public DataHomeTest {
protected:
    // Uses the stem as given, without sanitizing or folding, so expected paths do not depend on
    // the code being tested.
    fs::path file_of(const std::string& stem) const { return bank_ / (stem + ".zqpreset.json"); }
    // Keeps the listing's order, so comparing the result checks the sorting as well as the
    // contents.
    std::vector<std::string> stems() const {
        std::vector<std::string> out;
        for (const auto& entry : list_user_presets()) out.push_back(entry.stem);
        return out;
    }
    // A preset document file with `name`, made from the default rack.
    void plant(const fs::path& path, const std::string& name = "Planted") {
        // Writes directly to the path, past the bank's lock and name handling. Callers leave the
        // document name at `Planted`, so the stems they later find must come from the file names.
        write(path, *rack::preset_document_to_text(rack::preset_document_from_rack(name, rack::rack_default())));
    }
};

TEST_F(PresetBankTest, SavingCreatesTheFolderAndLockAndTheFileReadsBack) {
    EXPECT_TRUE(list_user_presets().empty());
    const auto saved = save_preset_to_bank("  Lead/Vox  ", distinct_rack());
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(*saved, "Lead-Vox");
    EXPECT_TRUE(fs::is_regular_file(data_ / ".bank.lock"));
    // The lock file holds no data; processes lock the file itself, so it stays empty.
    EXPECT_EQ(fs::file_size(data_ / ".bank.lock"), 0u);
    // preset_file_path takes the raw name and sanitizes it, so it must agree with where the save
    // went.
    EXPECT_EQ(preset_file_path("  Lead/Vox  "), file_of("Lead-Vox"));

    const auto document = read_preset_file(file_of("Lead-Vox"));
    ASSERT_TRUE(document.has_value()) << document.error().message();
    EXPECT_EQ(document->name, "Lead-Vox");
    const auto rack = rack::rack_from_preset_document(*document);
    ASSERT_TRUE(rack.has_value());
    EXPECT_TRUE(same_rack(*rack, distinct_rack()));
    // Comparing the whole folder also catches a temporary file left beside the preset.
    EXPECT_EQ(names_in(bank_), std::vector<std::string>{"Lead-Vox.zqpreset.json"});
}

TEST_F(PresetBankTest, ANameDifferingOnlyInCaseReusesTheExistingStem) {
    ASSERT_EQ(save_preset_to_bank("Ärger Lead", rack::rack_default()), "Ärger Lead");
    // Both spellings fold to `ärger lead`, so this save replaces the first file's rack but keeps
    // the first spelling, on disk, in the document and in the returned stem. A caller must use the
    // returned stem, not the name it asked for.
    const auto again = save_preset_to_bank("ÄRGER lead", distinct_rack());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, "Ärger Lead");
    EXPECT_EQ(names_in(bank_), std::vector<std::string>{"Ärger Lead.zqpreset.json"});
    const auto document = read_preset_file(file_of("Ärger Lead"));
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->name, "Ärger Lead");
    EXPECT_TRUE(same_rack(*rack::rack_from_preset_document(*document), distinct_rack()));
}

TEST_F(PresetBankTest, TheListingSortsByFoldedStemAndSkipsOtherNames) {
    for (const char* stem : {"b", "A", "a", "B", "Émile", "zed"}) plant(file_of(stem));
    fs::create_directories(file_of("folder"));  // any kind of entry counts
    // The suffix is matched with case, unlike the stems, so this file is not a preset. The entry
    // with the byte FF below is skipped because its name is not valid UTF-8.
    write(bank_ / "upper.ZQPRESET.JSON", "{}");
    write(bank_ / "notes.txt", "");
    write(bank_ / "Lead.zqpreset.json.bak", "");
    write(bank_ / "bad\xFF.zqpreset.json", "");
    // `A` and `a` fold to the same key, so a tie-break has to put the capital first whatever order
    // the directory returns. `Émile` comes last because the comparison goes by code value, not by
    // a language's alphabet: é lies above z.
    EXPECT_EQ(stems(), (std::vector<std::string>{"A", "a", "B", "b", "folder", "zed", "Émile"}));
    const auto listing = list_user_presets();
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing.front().path, file_of("A"));
}

TEST_F(PresetBankTest, ScanningAMissingFolderFailsButTheListingIsEmpty) {
    // The scan reports the missing folder as an error, while the listing turns the same state into
    // an empty result. Only the start of the message is checked, since the reason after it comes
    // from the system.
    const auto scanned = scan_preset_folder(bank_);
    ASSERT_FALSE(scanned.has_value());
    EXPECT_TRUE(scanned.error().message().starts_with("could not list `" + bank_.string() + "`: "))
        << scanned.error().message();
    EXPECT_TRUE(list_user_presets().empty());
}

TEST_F(PresetBankTest, FindsAnEntryByItsFoldedPath) {
    plant(file_of("Lead"));
    plant(file_of("Backing"));
    const auto listing = list_user_presets();
    // The whole path is folded, folders included, so the lookup has to fold the entries' paths the
    // same way before comparing. preset_file_path has already trimmed ` LEAD ` to `LEAD`.
    const std::string wanted = detail::fold_to_lower(preset_file_path(" LEAD ")->string());
    const auto found = find_bank_entry_by_path(listing, wanted);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->stem, "Lead");
    // One extra letter must miss, so the match covers the full path and not a prefix.
    EXPECT_FALSE(find_bank_entry_by_path(listing, detail::fold_to_lower(preset_file_path("Leads")->string())));
}

TEST_F(PresetBankTest, ImportNamesThePresetAndSavesItIntoTheBank) {
    struct Case {
        const char* name;
        const char* file;
        const char* document_name;
        // The document's name wins unless it is blank. Then the file name without its preset or
        // json suffix is used, and another extension gives the fixed `Imported Voice`. A bare
        // `.json` leaves nothing once the suffix is gone, and sanitizing the empty text gives
        // `Untitled`.
        const char* saved;
    } const cases[] = {
        {"document name kept", "any.zqpreset.json", "My Voice", "My Voice"},
        {"blank name, preset suffix", "Warm Take.zqpreset.json", " \t ", "Warm Take"},
        {"blank name, json suffix", "Breathy.json", "", "Breathy"},
        {"blank name, other extension", "voice.txt", "", "Imported Voice"},
        {"blank name, bare json", ".json", "", "Untitled"},
    };
    const fs::path outside = home_ / "outside";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = outside / c.file;
        write(source, *rack::preset_document_to_text(rack::preset_document_from_rack(c.document_name, distinct_rack())));
        const auto imported = import_preset_file(source);
        ASSERT_TRUE(imported.has_value()) << imported.error().message();
        EXPECT_EQ(imported->name, c.saved);
        EXPECT_TRUE(same_rack(imported->rack, distinct_rack()));
        // The bank is not cleared between cases, but the saved names all differ, so this file must
        // come from the current import.
        EXPECT_TRUE(fs::exists(file_of(c.saved)));
    }
}

TEST_F(PresetBankTest, AFailedImportSavesNothing) {
    const fs::path source = home_ / "bad.zqpreset.json";
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // the whole text, or its start when it ends in ": "
    } const cases[] = {
        {"unknown module",
         R"({"schemaVersion": 1, "name": "X", "modules": {"vocoder": {"enabled": true, "controls": {}}}, "master": {"level_db": 0, "limiter": true}})",
         "unknown rack module `vocoder`"},
        {"schema 3", R"({"schemaVersion": 3, "name": "X", "modules": {}, "master": {"level_db": 0, "limiter": true}})",
         "rack preset schema version 3 is not supported (expected 1)"},
        {"not a document", R"({"schemaVersion": 1})", "the file is not valid rack JSON: `" + source.string() + "`: "},
        {"not UTF-8", "{\"name\": \"\xFF\"}", "could not read `" + source.string() + "`: the file is not valid UTF-8"},
    };
    // The cases fail at different stages: decoding, parsing, the schema version and the module
    // names. All of these have to pass before an import touches the bank.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(source, c.text);
        const auto imported = import_preset_file(source);
        ASSERT_FALSE(imported.has_value());
        const std::string message = imported.error().message();
        if (c.message.ends_with(": ")) {
            EXPECT_TRUE(message.starts_with(c.message)) << message;
        } else {
            EXPECT_EQ(message, c.message);
        }
        // Even the folder and the lock file must be absent, so a rejected file leaves no trace in
        // the data folder.
        EXPECT_FALSE(fs::exists(bank_));
        EXPECT_FALSE(fs::exists(data_ / ".bank.lock"));
    }
    const auto missing = import_preset_file(home_ / "missing.json");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "could not read `" + (home_ / "missing.json").string() + "`: No such file or directory");
}

TEST_F(PresetBankTest, ExportWritesTheNameUnchangedAndCreatesTheBankFolder) {
    const fs::path destination = home_ / "exports" / "Lead-Vox.zqpreset.json";
    // The document keeps `Lead/Vox` with its slash, where a save would store `Lead-Vox`. The
    // caller chooses the file, so the name inside need not match it.
    const auto exported = export_preset_file(destination, "Lead/Vox", distinct_rack());
    ASSERT_TRUE(exported.has_value()) << exported.error().message();
    EXPECT_EQ(*exported, destination);
    EXPECT_TRUE(fs::is_directory(bank_));
    EXPECT_TRUE(names_in(bank_).empty());
    // An export creates the bank folder but does not take the bank lock.
    EXPECT_FALSE(fs::exists(data_ / ".bank.lock"));
    const auto document = read_preset_file(destination);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->name, "Lead/Vox");
    EXPECT_EQ(names_in(destination.parent_path()), std::vector<std::string>{"Lead-Vox.zqpreset.json"});
}

TEST_F(PresetBankTest, DeletingRemovesTheFileAndAMissingFileIsAnError) {
    ASSERT_TRUE(save_preset_to_bank("Lead", rack::rack_default()).has_value());
    EXPECT_TRUE(delete_preset_file(file_of("Lead")).has_value());
    EXPECT_TRUE(stems().empty());
    // Deleting is not idempotent: a file that is already gone is reported with the system's
    // reason.
    const auto again = delete_preset_file(file_of("Lead"));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message(), "could not delete `" + file_of("Lead").string() + "`: No such file or directory");
}

TEST_F(PresetBankTest, SaveFailuresNameTheirStep) {
    struct Case {
        const char* name;
        // Blocks one step of a save, in the order the save takes them: create the folder, open the
        // lock, put the file in place. The error text must name the path of the step that failed.
        std::function<void()> arrange;
        std::string start;  // the error text's start
    };
    const Case cases[] = {
        {"bank folder blocked by a file", [this] { write(bank_, "file"); },
         "could not create `" + bank_.string() + "`: "},
        {"lock file a planted link",
         [this] {
             fs::create_directories(bank_);
             write(home_ / "victim", "v");
             fs::create_symlink(home_ / "victim", data_ / ".bank.lock");
         },
         "could not open `" + (data_ / ".bank.lock").string() + "`: "},
        {"lock file a folder", [this] { fs::create_directories(data_ / ".bank.lock"); },
         "could not open `" + (data_ / ".bank.lock").string() + "`: "},
        {"destination a folder", [this] { fs::create_directories(file_of("Lead") / "x"); },
         "could not save `" + file_of("Lead").string() + "`: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty home. The file left at bank_ by the first case would make the
        // later ones fail at creating the folder, before they reached their own step.
        fs::remove_all(home_);
        fs::create_directories(home_);
        c.arrange();
        const auto saved = save_preset_to_bank("Lead", rack::rack_default());
        ASSERT_FALSE(saved.has_value());
        EXPECT_TRUE(saved.error().message().starts_with(c.start)) << saved.error().message();
        if (fs::exists(home_ / "victim")) {
            EXPECT_EQ(read(home_ / "victim"), "v");  // the link was not followed
        }
    }
}

TEST_F(PresetBankTest, SavesFromTwoProcessesOfNamesDifferingInCaseLeaveOneFile) {
    constexpr int kSaves = 40;
    pid_t children[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        // The child reports through its exit status, because its gtest failures would not reach
        // the parent. Leaving by _exit skips the fixture's teardown, which belongs to the parent
        // alone.
        if (children[i] == 0) {
            int failures = 0;
            for (int n = 0; n < kSaves; ++n) {
                failures += save_preset_to_bank(i == 0 ? "Lead" : "lead", rack::rack_default()).has_value() ? 0 : 1;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto listing = stems();
    ASSERT_EQ(listing.size(), 1u);
    // Whichever process gets the lock first fixes the spelling, and the other reuses it. If the
    // lock did not cover both the search for an existing stem and the write, each could find the
    // bank empty and create its own file.
    EXPECT_TRUE(listing[0] == "Lead" || listing[0] == "lead");
    EXPECT_EQ(names_in(bank_).size(), 1u);  // no temporary file left
}

TEST_F(PresetBankTest, ASaveWaitsWhileTheFlockToolHoldsTheBankLock) {
    // The flock tool creates a missing lock file but not the folder it lies in.
    fs::create_directories(bank_);
    const fs::path ready = home_ / "ready";
    const fs::path go = home_ / "go";
    const std::string holder = "flock '" + (data_ / ".bank.lock").string() + "' sh -c 'touch \"" + ready.string() +
                               "\"; while [ ! -e \"" + go.string() + "\" ]; do sleep 0.01; done' &";
    // The trailing `&` makes system return at once, so its 0 does not show that the lock is held.
    // The `ready` file does, since the inner shell starts only after flock has the lock.
    ASSERT_EQ(std::system(holder.c_str()), 0);
    while (!fs::exists(ready)) std::this_thread::sleep_for(5ms);

    std::atomic<bool> done{false};
    // Starts as an error, so the check after the join passes only if the thread stored a
    // successful save.
    std::expected<std::string, PresetError> saved = std::unexpected(PresetError{PresetError::FactoryName{}});
    std::thread saver([&] {
        saved = save_preset_to_bank("Held", rack::rack_default());
        done = true;
    });
    // Gives a save that ignored the lock time to finish and set `done`.
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(fs::exists(file_of("Held")));
    // Creating `go` ends the holder's loop; its shell exits and the lock is released.
    std::ofstream(go).put('\n');
    // `saved` is a plain variable written by the thread, so it may be read only after the join.
    saver.join();
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_TRUE(fs::exists(file_of("Held")));
}

}  // namespace
}  // namespace sorvint
