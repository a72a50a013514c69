// Showing the saved installer: the checks before the file manager starts,
// and what the opener is given.
#include "update/ui/reveal_installer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/user_folders.hpp"

namespace update {
namespace {

namespace fs = std::filesystem;

// Runs the reveal function against real files in a temporary folder, with a small shell script in
// place of the desktop's opener. Each test passes an opener and a path to
// reveal_downloaded_installer_with, then checks either the returned error or the arguments the
// script wrote to args_. The script runs as a separate process, so a test that expects output
// reads it through recorded(), which waits for the file.
class RevealInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        installer_ = folders_.root() / "saved" / "melvane-1.2.0-linux-x64.AppImage";
        testing::write_file(installer_, "installer");
        // A stand-in opener that records its arguments, one a line, published whole.
        opener_ = folders_.root() / "opener";
        const fs::path part = folders_.root() / "args.part";
        // printf repeats its format for each argument, so the first line is the argument count:
        // one argument /a gives "1\n/a\n". The mv within one folder is a rename, so once args_
        // exists it is complete. The temporary stream closes at the end of this statement, before
        // the script can be executed.
        std::ofstream(opener_) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << part.string() << "'\nmv '"
                               << part.string() << "' '" << args_.string() << "'\n";
        ::chmod(opener_.c_str(), 0755);
    }

    std::string recorded() const {
        // Polls up to 500 times at 10 ms, so a script that never runs costs about five seconds
        // instead of a hang.
        for (int i = 0; i < 500 && !fs::exists(args_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testing::read_file(args_);
    }

    testing::UserFolders folders_;
    fs::path installer_;
    fs::path opener_;
    // Initialised from folders_, which must therefore stay declared above it.
    fs::path args_ = folders_.root() / "args";
};

TEST_F(RevealInstallerTest, BadPathsGiveTheirTexts) {
    // A file deleted while held open: its /proc link exists but names no path.
    const fs::path doomed = folders_.root() / "doomed";
    testing::write_file(doomed, "x");
    const int fd = ::open(doomed.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Must follow the open: the descriptor keeps the file alive, so a status query through the
    // link still sees a regular file and only resolving the name fails.
    fs::remove(doomed);
    const fs::path unresolvable = "/proc/self/fd/" + std::to_string(fd);

    const fs::path missing = folders_.root() / "missing.AppImage";
    struct Case {
        const char* name;
        fs::path path;
        RevealError::Kind kind;
        std::string prefix;
    } const cases[] = {
        {"missing", missing, RevealError::Kind::NotFound,
         "desktop delivery path does not exist: " + missing.string()},
        {"a folder", folders_.root(), RevealError::Kind::NotAFile,
         "desktop delivery path is not a file: " + folders_.root().string()},
        {"unresolvable", unresolvable, RevealError::Kind::CannotResolve,
         "could not resolve desktop delivery path " + unresolvable.string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = detail::reveal_downloaded_installer_with(opener_, c.path);
        ASSERT_FALSE(shown);
        EXPECT_EQ(shown.error().kind, c.kind);
        EXPECT_EQ(shown.error().message().substr(0, c.prefix.size()), c.prefix);
        // The comparison adds 1 only for CannotResolve, whose message must carry some text after
        // the prefix.
        EXPECT_GE(shown.error().message().size(), c.prefix.size() + (c.kind == RevealError::Kind::CannotResolve));
    }
    ::close(fd);
    EXPECT_FALSE(fs::exists(args_)) << "the opener ran for a bad path";
}

TEST_F(RevealInstallerTest, TheOpenerGetsTheResolvedFolderAsItsOnlyArgument) {
    // Through a link and a dot segment: the opener sees the canonical folder.
    const fs::path link = folders_.root() / "link";
    fs::create_directory_symlink(installer_.parent_path(), link);
    const auto shown = detail::reveal_downloaded_installer_with(opener_, link / "." / installer_.filename());
    ASSERT_TRUE(shown) << shown.error().message();
    EXPECT_EQ(recorded(), "1\n" + fs::canonical(installer_.parent_path()).string() + "\n");
}

TEST_F(RevealInstallerTest, AnOpenerThatCannotStartGivesCannotReveal) {
    const fs::path none = folders_.root() / "no-opener";
    const auto shown = detail::reveal_downloaded_installer_with(none, installer_);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().kind, RevealError::Kind::CannotReveal);
    const std::string resolved = fs::canonical(installer_).string();
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // failure's own text open.
    EXPECT_EQ(shown.error().message().rfind("could not reveal desktop delivery " + resolved + ": ", 0), 0u)
        << shown.error().message();
}

}  // namespace
}  // namespace update
