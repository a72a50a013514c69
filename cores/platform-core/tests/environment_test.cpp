/*
 * Reads variables and the running program's path through the platform layer and compares them with
 * what the test itself set or knows.
 */
#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform {
namespace {

TEST(EnvironmentTest, VariablesAreReadAsSetEmptyOrMissing) {
    ASSERT_EQ(::setenv("MELVANE_TEST_VALUE", "a b", 1), 0);
    EXPECT_EQ(environment_variable("MELVANE_TEST_VALUE"), OsString("a b"));
    ASSERT_EQ(::setenv("MELVANE_TEST_VALUE", "", 1), 0);
    // Set but empty gives an empty string, not nullopt, so callers can tell it from a missing
    // variable.
    EXPECT_EQ(environment_variable("MELVANE_TEST_VALUE"), OsString());
    ASSERT_EQ(::unsetenv("MELVANE_TEST_VALUE"), 0);
    EXPECT_EQ(environment_variable("MELVANE_TEST_VALUE"), std::nullopt);
}

TEST(EnvironmentTest, ExecutablePathNamesThisTestProgram) {
    const auto path = executable_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_absolute());
    // Tied to the name of the test binary; renaming that target breaks this check.
    EXPECT_EQ(path->filename(), "platform-core-tests");
}

}  // namespace
}  // namespace platform
