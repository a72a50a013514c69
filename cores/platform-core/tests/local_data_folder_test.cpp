/*
 * Checks how the folder for local data is chosen from an XDG value and a home folder, both passed
 * in as plain values, so the process environment plays no part.
 */
#include "platform/local_data_folder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

using std::nullopt;

// An absolute XDG folder is used as it stands. Otherwise an absolute home gets ".local/share"
// appended; if neither is absolute, there is no folder.
TEST(LocalDataFolder, TakesTheFirstAbsoluteSource) {
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<std::string> expected;
    } const cases[] = {
        {"xdg wins", "/x/data", "/home/u", "/x/data"},
        {"relative xdg ignored", "data", "/home/u", "/home/u/.local/share"},
        {"empty xdg ignored", "", "/home/u", "/home/u/.local/share"},
        {"home", nullopt, "/home/u", "/home/u/.local/share"},
        {"nothing absolute", "a", "u", nullopt},
        {"nothing at all", nullopt, nullopt, nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = detail::local_data_folder_of(c.xdg, c.home);
        // Stops on a mismatch before the expected value is dereferenced.
        ASSERT_EQ(folder.has_value(), c.expected.has_value());
        if (folder) {
            EXPECT_EQ(folder->string(), *c.expected);
        }
    }
}

}  // namespace
}  // namespace platform
