/*
 * Covers both halves of the zenity file dialog: turning a request into command-line arguments, and
 * running the program and reading its answer. The first half is a plain table of requests and
 * argument lists. The second replaces zenity with a small shell script per case, so output and
 * exit status can be chosen without a display. The script also records the arguments it was given,
 * which ties the two halves together.
 */
#include "platform/file_dialog.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(ZenityDialogArguments, ModesNamesAndFilters) {
    struct Case {
        const char* name;
        FileDialogRequest request;
        std::vector<OsString> expected;
    };
    // Request fields in order: mode, filters, default name, title, start folder. A start folder
    // ends in exactly one slash before the name: "/home/u/Takes" gains one, while
    // "/home/u/Projects/" joined with "Song.melvane" does not get a second.
    const Case cases[] = {
        {"open with one filter",
         {FileDialogMode::Open, {{"Audio", {"wav", "flac"}}}, "", ""},
         {"--file-selection", "--file-filter=Audio | *.wav *.flac"}},
        {"save with a default name",
         {FileDialogMode::Save, {{"Melvane Project", {"melvane"}}}, "Song.melvane", ""},
         {"--file-selection", "--save", "--confirm-overwrite", "--filename=Song.melvane",
          "--file-filter=Melvane Project | *.melvane"}},
        {"folder", {FileDialogMode::Folder, {}, "", ""}, {"--file-selection", "--directory"}},
        {"a title",
         {FileDialogMode::Open, {{"Sorvint Preset", {"json"}}}, "", "Import Sorvint Preset"},
         {"--file-selection", "--title=Import Sorvint Preset", "--file-filter=Sorvint Preset | *.json"}},
        {"a name with shell characters stays one argument",
         {FileDialogMode::Save, {}, "a b;$(x).mid", ""},
         {"--file-selection", "--save", "--confirm-overwrite", "--filename=a b;$(x).mid"}},
        {"open in a start folder",
         {FileDialogMode::Open, {}, "", "", "/home/u/Takes"},
         {"--file-selection", "--filename=/home/u/Takes/"}},
        {"save in a start folder",
         {FileDialogMode::Save, {}, "Song.melvane", "", "/home/u/Projects/"},
         {"--file-selection", "--save", "--confirm-overwrite", "--filename=/home/u/Projects/Song.melvane"}},
        {"a folder dialog in a start folder",
         {FileDialogMode::Folder, {}, "", "", "/media/stems"},
         {"--file-selection", "--directory", "--filename=/media/stems/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares whole vectors, so the order of the arguments counts too; the filter comes last
        // wherever there is one.
        EXPECT_EQ(zenity_dialog_arguments(c.request), c.expected);
    }
}

class ZenityRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "file-dialog-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A stand-in dialog program: prints its arguments to a file, then `body`.
    fs::path program(const std::string& body) {
        // One fixed path, so each call replaces the script of the previous case. The recorded
        // arguments are replaced as well, since the shell's > truncates.
        const fs::path path = dir_ / "zenity";
        // The stream is a temporary that closes at the end of this statement. The script is
        // therefore complete on disk before it runs, and Linux may refuse to execute a file still
        // open for writing.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args").string() << "'\n"
                            << body << "\n";
        ::chmod(path.c_str(), 0700);
        return path;
    }

    fs::path dir_;
};

// A cancel is not an error: exit status 1 gives a result that holds nullopt. Status 0 counts as an
// answer only with one absolute path on one line; other output, other statuses and death by signal
// are errors.
TEST_F(ZenityRunnerTest, AnswersCancelsAndFailures) {
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        std::optional<fs::path> answer;
    };
    const Case cases[] = {
        {"a path on one line", "echo /home/u/take.melvane; exit 0", true, fs::path("/home/u/take.melvane")},
        {"a path without line break", "printf /a/b; exit 0", true, fs::path("/a/b")},
        {"cancel", "exit 1", true, std::nullopt},
        {"another status", "exit 5", false, std::nullopt},
        {"a relative path", "echo take.wav; exit 0", false, std::nullopt},
        {"two lines", "printf '/a\\n/b\\n'; exit 0", false, std::nullopt},
        {"nothing answered", "exit 0", false, std::nullopt},
        {"killed", "kill -9 $$", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = new_zenity_dialog_runner(program(c.body));
        auto result = runner->run({FileDialogMode::Save, {}, "x.wav", ""});
        // error() may only be read when there is no value, hence the choice inside the message.
        ASSERT_EQ(result.has_value(), c.ok) << (result ? "" : result.error().message());
        if (c.ok) {
            EXPECT_EQ(*result, c.answer);
        }
    }
    // Holds the arguments of the last case, "killed". They are there although that shell kills
    // itself, because the script records them before it runs the body.
    std::ifstream in(dir_ / "args");
    const std::string args{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(args, "--file-selection\n--save\n--confirm-overwrite\n--filename=x.wav\n");
}

TEST_F(ZenityRunnerTest, MissingProgramIsAnError) {
    auto result = new_zenity_dialog_runner(dir_ / "no-such-zenity")->run({});
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message().find("no-such-zenity"), std::string::npos) << result.error().message();
}

}  // namespace
}  // namespace platform
