/*
 * Checks how the presets folder is shown on the desktop: the folder is created if needed, then an
 * opener program is started with its path. The fixture puts a recording shell script in the
 * opener's place, and as that runs in its own process, the tests wait for its record. A failure in
 * either step comes back as a PresetError.
 */
#include "sorvint/state/presets_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "state/data_home.hpp"

namespace sorvint {
namespace {

using testing::DataHomeTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PresetsFolderRevealTest : public DataHomeTest {
protected:
    void SetUp() override {
        DataHomeTest::SetUp();
        tools_ = home_ / "tools";
        fs::create_directories(tools_);
        opener_ = tools_ / "opener";
        record_ = tools_ / "arguments";
        // Writes its argument count and arguments, one a line, then marks itself done.
        write(opener_, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record_.string() + ".part'\nmv '" +
                           record_.string() + ".part' '" + record_.string() + "'\n");
        fs::permissions(opener_, fs::perms::owner_all);
    }
    // Polling for existence is enough: the script renames a finished `.part` file into place, so a
    // half-written record is not seen.
    std::string wait_for_record() const {
        while (!fs::exists(record_)) std::this_thread::sleep_for(5ms);
        return read(record_);
    }

    fs::path tools_;
    fs::path opener_;
    fs::path record_;
};

TEST_F(PresetsFolderRevealTest, CreatesTheFolderAndPassesItAsTheOnlyArgument) {
    ASSERT_FALSE(fs::exists(data_));
    const auto opened = detail::open_presets_folder_with(opener_, "opener");
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_TRUE(fs::is_directory(bank_));
    // The leading 1 is the argument count, so the space in the path did not split it.
    EXPECT_EQ(wait_for_record(), "1\n" + bank_.string() + "\n");
}

TEST_F(PresetsFolderRevealTest, AnUncreatableFolderStartsNothing) {
    write(home_ / "Quelor Software", "a file where the data folder would go");
    const auto opened = detail::open_presets_folder_with(opener_, "opener");
    ASSERT_FALSE(opened.has_value());
    const auto* io = std::get_if<PresetError::Io>(&opened.error().value);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->operation, rack::IoOperation::Create);
    EXPECT_EQ(io->path, bank_.string());
    // Gives a wrongly started opener time to leave its record.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(PresetsFolderRevealTest, AnOpenerThatCannotStartIsTheOpenError) {
    // The program's path and its display name are separate; the error shows the name.
    const auto opened = detail::open_presets_folder_with(tools_ / "missing", "xdg-open");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message(), "could not open `" + bank_.string() +
                                            "`: the desktop could not start `xdg-open`: No such file or directory");
}

TEST(RevealFolderCommand, StartsTheDesktopOpenerWithTheFolderAlone) {
    // Arguments are passed as a list, so the path needs no quoting.
    const ShellCommand command = reveal_folder_command("/data/with space/presets");
    EXPECT_EQ(command.program, fs::path("/usr/bin/xdg-open"));
    EXPECT_EQ(command.name, "xdg-open");
    EXPECT_EQ(command.arguments, std::vector<std::string>{"/data/with space/presets"});
}

}  // namespace
}  // namespace sorvint
