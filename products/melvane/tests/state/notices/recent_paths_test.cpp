/*
 * Checks the recent list by pushing one path into a prepared list and comparing the whole result,
 * order included.
 */
#include "app/state/notices/recent_paths.hpp"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

// The front is the newest entry, so /takes/1.wav is the newest here and the highest number the
// oldest. With count 8, a ninth path pushes out /takes/8.wav.
RecentPaths numbered(int count) {
    RecentPaths paths;
    for (int i = 1; i <= count; ++i) paths.push_back("/takes/" + std::to_string(i) + ".wav");
    return paths;
}

TEST(RecentPaths, KeepsTheNewestEightWithoutRepeats) {
    struct Case {
        const char* name;
        RecentPaths before;
        std::filesystem::path pushed;
        RecentPaths expected;
    } const cases[] = {
        {"into an empty list", {}, "/a.wav", {"/a.wav"}},
        {"a ninth distinct path drops the oldest",
         numbered(8),
         "/new.wav",
         {"/new.wav", "/takes/1.wav", "/takes/2.wav", "/takes/3.wav", "/takes/4.wav", "/takes/5.wav", "/takes/6.wav",
          "/takes/7.wav"}},
        {"the third again moves to the front",
         numbered(5),
         "/takes/3.wav",
         {"/takes/3.wav", "/takes/1.wav", "/takes/2.wav", "/takes/4.wav", "/takes/5.wav"}},
        {"a trailing separator names the same folder", {"/a/b", "/c"}, "/a/b/", {"/a/b/", "/c"}},
        {"a doubled separator names the same file", {"/a/b.wav"}, "/a//b.wav", {"/a//b.wav"}},
        {"a different case is another file", {"/a/B.wav"}, "/a/b.wav", {"/a/b.wav", "/a/B.wav"}},
    };
    // The name in the trace tells which row failed. Each row works on its own copy because the
    // push changes the list in place and the table is const.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecentPaths paths = c.before;
        push_recent_path(paths, c.pushed);
        EXPECT_EQ(paths, c.expected);
    }
}

}  // namespace
}  // namespace app
