/*
 * Checks the text file that holds a user's presets: parsing and formatting its lines, loading and
 * saving it on disk, and the folders it belongs in. A line is a name and eight knob values
 * separated by tabs, below a first line that is skipped when reading. The file cases run once per
 * locale, since number formatting in C follows the process locale and the file must not. Each of
 * them works in a temporary folder that SetUp makes and TearDown removes.
 */
#include "app/state/custom_presets/custom_presets.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/io_error.hpp"
#include "scoped_environment.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

// The values have at most four decimals, so writing them as text and reading them back gives the
// same floats and the tests can compare with equality.
const KnobValues kSomeKnobs{0.5f, 120.0f, 0.25f, 12.0f, 1.0f, 0.1f, 0.75f, -2.5f};
// The same eight values as the file holds them. It starts with the tab that ends the name and has
// no line end, so a test puts a name before it and the line end it wants after it.
constexpr const char* kSomeLine = "\t0.5000\t120.0000\t0.2500\t12.0000\t1.0000\t0.1000\t0.7500\t-2.5000";

// A German locale compiled from Debian's locale sources into a folder of the
// test's own (LOCPATH), once per run; false when it cannot be made.
bool prepare_german_locale() {
    // A static local, so the work is done on the first call and its outcome, failure included, is
    // remembered for the rest of the process.
    static const bool prepared = [] {
        // Kept in the build tree for the next test process; made under a
        // unique name and renamed, as several may run at once.
        const fs::path folder = fs::absolute("test-locales");
        const fs::path german = folder / "de_DE.UTF-8";
        if (!fs::exists(german / "LC_NUMERIC")) {
            const fs::path part = folder / ("de_DE.part-" + std::to_string(::getpid()));
            fs::create_directories(folder);
            const std::string command = "localedef -i de_DE -f UTF-8 '" + part.string() + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) return false;
            std::error_code ignored;
            // The error is ignored on purpose. If another process put its locale there first, the
            // rename onto that filled folder fails, the leftover part is removed, and the check at
            // the end accepts the other's copy.
            fs::rename(part, german, ignored);
            fs::remove_all(part, ignored);
        }
        ::setenv("LOCPATH", folder.c_str(), 1);
        // LC_NUMERIC is the category that holds the decimal point, the part these tests depend on.
        return fs::exists(german / "LC_NUMERIC");
    }();
    return prepared;
}

// Every case runs under the C locale and again under a German one, whose
// decimal comma must not reach the file.
class CustomPresetsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::string locale = GetParam();
        // The C locale needs no preparation, so its cases run even where localedef is absent; just
        // the German ones are skipped.
        if (locale != "C" && !prepare_german_locale()) GTEST_SKIP() << "localedef could not make " << locale;
        ASSERT_NE(std::setlocale(LC_ALL, locale.c_str()), nullptr) << locale;
        if (locale != "C") {
            // Without a real decimal comma the German run would pass and prove nothing.
            ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        }
        std::string pattern = (fs::temp_directory_path() / "melvane-presets-XXXXXX").string();
        // mkdtemp writes the name it chose over the X characters, so it needs the string's own
        // writable buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Set only after the folder exists. TearDown also runs after a skipped or failed SetUp,
        // and an empty dir_ tells it that there is nothing to remove.
        dir_ = pattern;
        path_ = dir_ / "Quelor Software" / "Melvane" / "custom-presets.tsv";
    }
    void TearDown() override {
        // The locale belongs to the whole process and would otherwise carry over into the next
        // test.
        std::setlocale(LC_ALL, "C");
        if (!dir_.empty()) {
            fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(dir_);
        }
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed when this statement ends
        // and can be read right away.
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path dir_;
    fs::path path_;
};

TEST_P(CustomPresetsTest, ReadsTheLinesThatHoldAPreset) {
    // Follows each faulty line below, to show that the parser drops that line alone and goes on.
    // The same line in first place gives no preset, because the first line is skipped whatever it
    // holds.
    const std::string good = std::string("Warm Lead") + kSomeLine + "\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;  // each with kSomeKnobs
    } const cases[] = {
        {"any first line", "whatever comes first\n" + good, {"Warm Lead"}},
        {"only a first line", good, {}},
        {"seven values", "melvane-presets-v1\nShort\t1\t2\t3\t4\t5\t6\t7\n" + good, {"Warm Lead"}},
        {"an infinite value", "melvane-presets-v1\nInf\t1\t2\t3\tinf\t5\t6\t7\t8\n" + good, {"Warm Lead"}},
        {"a value that is not a number", "melvane-presets-v1\nNaN\t1\t2\t3\tnan\t5\t6\t7\t8\n" + good,
         {"Warm Lead"}},
        {"a decimal comma", "melvane-presets-v1\nComma\t0,5\t2\t3\t4\t5\t6\t7\t8\n" + good, {"Warm Lead"}},
        {"an empty name", "melvane-presets-v1\n  \t0.5\t120\t0.25\t12\t1\t0.1\t0.75\t-2.5\n" + good, {"Warm Lead"}},
        {"CRLF lines",
         "melvane-presets-v1\r\nWarm Lead" + std::string(kSomeLine) + "\r\n  Spaced  " + kSomeLine + "\r\n",
         {"Warm Lead", "Spaced"}},
        {"extra fields and a repeated name",
         "melvane-presets-v1\n" + good + "Warm Lead" + kSomeLine + "\textra\n",
         {"Warm Lead", "Warm Lead"}},
        {"a last line without a line feed", "melvane-presets-v1\nWarm Lead" + std::string(kSomeLine), {"Warm Lead"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Names are trimmed, repeated names are both kept, and fields after the eighth value are
        // ignored. "0,5" has to be refused under the German locale too, where a parser that
        // follows the locale would accept it.
        const auto presets = parse_custom_presets(c.text);
        ASSERT_EQ(presets.size(), c.names.size());
        for (std::size_t i = 0; i < presets.size(); ++i) {
            EXPECT_EQ(presets[i].name, c.names[i]);
            EXPECT_EQ(presets[i].knobs, kSomeKnobs);
        }
    }
}

TEST_P(CustomPresetsTest, WritesFixedPointWithFourDecimalsAndCleanNames) {
    // Four presets give three lines: the second name is blank once cleaned and its preset is left
    // out. Tabs and line feeds within a name become spaces, as they would split the line, and the
    // byte that is not UTF-8 becomes U+FFFD. Values are rounded but not limited: 0.00006 becomes
    // 0.0001, and 1e9 is written out without an exponent.
    const std::vector<CustomPreset> presets{
        {"  Soft\tVoice  ", {1.0f, -2.5f, 250.0f, 0.0f, 0.00006f, 1e9f, -0.0f, 12.0f}},
        {"\t\r\n ", kSomeKnobs},
        {"Line\nBreak", kSomeKnobs},
        {"S\xe4nger", kSomeKnobs},
    };
    EXPECT_EQ(format_custom_presets(presets),
              "melvane-presets-v1\n"
              "Soft Voice\t1.0000\t-2.5000\t250.0000\t0.0000\t0.0001\t1000000000.0000\t-0.0000\t12.0000\n"
              "Line Break" + std::string(kSomeLine) + "\n" + "S\uFFFDnger" + kSomeLine + "\n");
}

TEST_P(CustomPresetsTest, SaveLoadSaveGivesIdenticalBytes) {
    const std::vector<CustomPreset> presets{{"Warm Lead", kSomeKnobs}, {"Über Tight", {0, 5, 0, 0, 0, 0, 1, 12}}};
    // The folders above path_ do not exist yet, so saving has to create them.
    ASSERT_TRUE(save_custom_presets(path_, presets).has_value());
    const std::string first = read(path_);
    const auto loaded = load_custom_presets(path_);
    EXPECT_EQ(loaded, presets);
    ASSERT_TRUE(save_custom_presets(path_, loaded).has_value());
    EXPECT_EQ(read(path_), first);
    // Only the file itself is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(path_.parent_path()), fs::directory_iterator()), 1);
}

TEST_P(CustomPresetsTest, FilesThatAreNotPlainPresetsReadAsNone) {
    const std::string good = "melvane-presets-v1\nWarm Lead" + std::string(kSomeLine) + "\n";
    write(dir_ / "real.tsv", good);
    // The target loads as one preset by itself, so an empty result for the link comes from its
    // being a link.
    fs::create_symlink(dir_ / "real.tsv", dir_ / "link.tsv");
    fs::create_directories(dir_ / "folder.tsv");
    // Starts with a valid preset and exceeds the limit by the length of that text, so only the
    // size can be the reason for refusing it.
    write(dir_ / "large.tsv", good + std::string(kMaxCustomPresetsBytes, '\n'));
    // One byte that is not UTF-8 makes the whole file read as none, unlike formatting, which
    // replaces such a byte.
    write(dir_ / "latin1.tsv", "melvane-presets-v1\nS\xe4nger" + std::string(kSomeLine) + "\n");
    ASSERT_EQ(load_custom_presets(dir_ / "real.tsv").size(), 1u);
    for (const char* name : {"missing.tsv", "link.tsv", "folder.tsv", "large.tsv", "latin1.tsv"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(load_custom_presets(dir_ / name).empty());
    }
}

TEST_P(CustomPresetsTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
    const std::string old_text = "melvane-presets-v1\nOld" + std::string(kSomeLine) + "\n";
    write(path_, old_text);
    const fs::path folder = path_.parent_path();
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    std::string error;
    // Permission bits do not stop root, so the save would succeed there. An ordinary user can try
    // it directly.
    if (::geteuid() != 0) {
        const auto saved = save_custom_presets(path_, std::vector<CustomPreset>{{"New", kSomeKnobs}});
        ASSERT_FALSE(saved.has_value());
        error = saved.error();
    } else {
        // The superuser writes anywhere: save as an unprivileged user in a child.
        fs::permissions(dir_, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
        // After the fork the child has its own memory, so its error text comes back through a pipe
        // and its outcome through the exit status: 0 when the save failed as wanted, 1 when it
        // succeeded, 2 when it could not change user.
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_ends[0]);
            // The group goes first: once the user id is given up, the process may no longer change
            // its group.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            const auto saved = save_custom_presets(path_, std::vector<CustomPreset>{{"New", kSomeKnobs}});
            const std::string text = saved ? std::string() : saved.error();
            (void)!::write(pipe_ends[1], text.data(), text.size());
            ::_exit(saved ? 1 : 0);
        }
        ::close(pipe_ends[1]);
        char buffer[256];
        // The loop ends when the last write end is closed. The parent closed its own copy before,
        // or it would wait here for ever.
        for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) error.append(buffer, n);
        ::close(pipe_ends[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not fail as it should";
    }
    // The system's own words, in the locale's language.
    EXPECT_EQ(error, platform::IoError::from_errno(EACCES, "").system_text());
    EXPECT_EQ(read(path_), old_text);
    // One entry in the folder means that the old file is there and no temporary file was left
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// Test names may hold only letters, digits and underscores, so "de_DE.UTF-8" cannot serve as a
// suffix and a plain word is made from the index.
INSTANTIATE_TEST_SUITE_P(Locales, CustomPresetsTest, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) { return info.index == 0 ? std::string("C") : std::string("German"); });

TEST(CustomPresetsKnobs, ClampKeepsEachKnobInItsRange) {
    // Values beyond a range go to its nearer end, such as 900 to 250 and -40 to -12. NaN has no
    // nearer end and becomes 0.
    const KnobValues wild{-1.0f, 900.0f, 2.0f, 31.0f, 2.5f, std::nanf(""), 0.5f, -40.0f};
    EXPECT_EQ(clamp_knob_set(wild), (KnobValues{0.0f, 250.0f, 1.0f, 30.0f, 2.0f, 0.0f, 0.5f, -12.0f}));
    EXPECT_EQ(clamp_knob_set(kSomeKnobs), kSomeKnobs);
}

// The XDG folders win when they are given. With HOME alone, presets go below .config and
// recordings below .local/share.
TEST(CustomPresetsFolders, FollowTheUsersFolders) {
    struct Case {
        const char* name;
        std::optional<std::string> config, data, home, runtime;
        std::optional<std::string> presets, recordings;
    } const cases[] = {
        {"the user's folders", "/u/config", "/u/data", "/u", "/run/user/7",
         "/u/config/Quelor Software/Melvane/custom-presets.tsv", "/u/data/Quelor Software/Melvane/Recordings"},
        {"home only", std::nullopt, std::nullopt, "/u", std::nullopt,
         "/u/.config/Quelor Software/Melvane/custom-presets.tsv", "/u/.local/share/Quelor Software/Melvane/Recordings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedEnvironment environment;
        environment.set("XDG_CONFIG_HOME", c.config);
        environment.set("XDG_DATA_HOME", c.data);
        environment.set("HOME", c.home);
        environment.set("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(custom_presets_path(), c.presets);
        EXPECT_EQ(recordings_folder(), c.recordings);
    }
}

}  // namespace
}  // namespace app
