/*
 * Checks how a theme name maps to a dark preference, and that an address inside this program leads
 * back to its file.
 */
#include "platform/desktop_theme.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "platform/module_file.hpp"

namespace {

TEST(DesktopTheme, OnlyADarkVariantIsKnown) {
    struct Case {
        const char* name;
        std::optional<std::string_view> value;
        std::optional<bool> expected;
    };
    // Only the ":dark" suffix gives an answer; other names yield no value rather than false,
    // leaving the preference unknown.
    const Case cases[] = {
        {"unset", std::nullopt, std::nullopt},
        {"dark variant", "Adwaita:dark", true},
        {"plain theme", "Adwaita", std::nullopt},
        {"dark in the name only", "Adwaita-dark", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::detail::desktop_prefers_dark_of(c.value), c.expected);
    }
}

TEST(ModuleFile, NamesTheTestProgramForOneOfItsFunctions) {
    // Static storage places the marker in the program's own image, which a stack or heap address
    // would not be.
    static const int marker = 0;
    const auto file = platform::module_file_of(&marker);
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->is_absolute());
    EXPECT_EQ(file->filename(), "platform-core-tests");
}

}  // namespace
