/*
 * Finds the folder for a user's roaming settings, tested on two levels. The choice among the
 * sources is checked as a function of plain values, without touching the process. A second test
 * changes the real environment and calls the public function, inside a fixture that saves the
 * variables and puts them back.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace platform {
namespace {

using std::nullopt;

// The sources are tried in the order XDG value, home, passwd entry, and one that is not absolute
// is passed over. An XDG folder is used as it stands; the other two get ".config" appended, so
// "/home/u" gives "/home/u/.config".
TEST(RoamingDataFolder, TakesTheFirstAbsoluteSource) {
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<std::string> passwd;
        std::optional<std::string> expected;
    } const cases[] = {
        {"xdg wins", "/x/config", "/home/u", "/home/p", "/x/config"},
        {"relative xdg ignored", "config", "/home/u", "/home/p", "/home/u/.config"},
        {"empty xdg ignored", "", "/home/u", nullopt, "/home/u/.config"},
        {"home", nullopt, "/home/u", "/home/p", "/home/u/.config"},
        {"relative home ignored", nullopt, "u", "/home/p", "/home/p/.config"},
        {"passwd entry", nullopt, nullopt, "/home/p", "/home/p/.config"},
        {"nothing absolute", "a", "", "relative", nullopt},
        {"nothing at all", nullopt, nullopt, nullopt, nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = detail::roaming_data_folder_of(c.xdg, c.home, c.passwd);
        // Ends the test on a mismatch, so c.expected is only dereferenced below when it holds a
        // value.
        ASSERT_EQ(folder.has_value(), c.expected.has_value());
        if (folder) {
            EXPECT_EQ(folder->string(), *c.expected);
        }
    }
}

class RoamingEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        save("XDG_CONFIG_HOME", xdg_);
        save("HOME", home_);
    }
    void TearDown() override {
        restore("XDG_CONFIG_HOME", xdg_);
        restore("HOME", home_);
    }
    static void save(const char* name, std::optional<std::string>& slot) {
        // Copies the text at once, because the pointer from getenv may not survive a later setenv.
        // An unset variable leaves the slot empty.
        if (const char* v = std::getenv(name)) slot = v;
    }
    static void restore(const char* name, const std::optional<std::string>& slot) {
        // Keeps set-but-empty apart from missing: a saved "" is set again, an empty slot unsets
        // the variable.
        if (slot) {
            ::setenv(name, slot->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::optional<std::string> xdg_;
    std::optional<std::string> home_;
};

TEST_F(RoamingEnvironment, ReadsTheProcessEnvironment) {
    ::setenv("XDG_CONFIG_HOME", "/tmp/roaming-test", 1);
    EXPECT_EQ(roaming_data_folder(), std::filesystem::path("/tmp/roaming-test"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::setenv("HOME", "/tmp/home-test", 1);
    // The relative XDG value is passed over, so HOME decides.
    EXPECT_EQ(roaming_data_folder(), std::filesystem::path("/tmp/home-test/.config"));
    // Without either, the passwd entry of this user answers with an absolute folder.
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    const auto folder = roaming_data_folder();
    // A user without a usable passwd entry gets no folder, and that is accepted here.
    if (folder) {
        EXPECT_TRUE(folder->is_absolute());
    }
}

}  // namespace
}  // namespace platform
