/*
 * Checks how the appearance and accent texts in settings.json become a theme choice.
 * load_theme_choice reads the file again at each call, while plugin_startup keeps the choice of
 * its first run, so a later startup with a changed file leaves it alone. Both halves work on the
 * settings file in the fixture's data_ folder.
 */
#include "sorvint/plugin/abi/plugin_startup.hpp"

#include <gtest/gtest.h>

#include "state/data_home.hpp"

namespace sorvint {
namespace {

// Both arguments go in as raw JSON, so a text brings its own quotes and null stays bare.
std::string settings_with(const std::string& appearance, const std::string& accent) {
    return R"({"schemaVersion": 1, "audio": {"input": null, "output": null, "sampleRate": 48000, "bufferFrames": 256},)"
           R"( "lastPreset": null, "appearance": {"appearance": )" +
           appearance + R"(, "accent": )" + accent + "}}";
}

using PluginStartup = testing::DataHomeTest;

TEST_F(PluginStartup, ReadsTheThemeOnEveryCallAndKeepsTheFirst) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::uint8_t look, tint;
    };
    // The row without a file must stay first: the loop never deletes settings.json, so further
    // down it would read the previous row's file.
    const Case cases[] = {
        {"no file", std::nullopt, 2, 3},
        {"light teal", settings_with(R"("light")", R"("teal")"), 1, 1},
        {"unset", settings_with("null", "null"), 2, 3},
        {"not settings", std::string("{"), 2, 3},
        {"system amber", settings_with(R"("system")", R"("amber")"), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file) write(data_ / "settings.json", *c.file);
        const ThemeChoice t = load_theme_choice();
        EXPECT_EQ(t.appearance(), c.look);
        EXPECT_EQ(t.accent(), c.tint);
    }

    write(data_ / "settings.json", settings_with(R"("light")", R"("blue")"));
    plugin_startup();
    ASSERT_TRUE(startup_theme_choice());
    const ThemeChoice first = *startup_theme_choice();
    write(data_ / "settings.json", settings_with(R"("dark")", R"("amber")"));
    plugin_startup();
    EXPECT_EQ(startup_theme_choice(), first);
}

}  // namespace
}  // namespace sorvint
