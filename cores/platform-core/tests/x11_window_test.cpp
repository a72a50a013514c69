/*
 * Checks how opening a top-level or a child window fails when no X server answers. DISPLAY is set
 * for the whole process and stays set after each test.
 */
#include "platform/x11_window.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/x11_child_window.hpp"

namespace platform::x11 {
namespace {

TEST(X11TopLevelWindow, AMissingDisplayIsAnError) {
    ::setenv("DISPLAY", ":65000", 1);  // no server listens there
    const auto window = TopLevelWindow::open({"Editor", "QuelorVst3HostEditor", {320, 200}});
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error().message(), "could not open the X display");
}

TEST(X11ChildWindow, AMissingDisplayIsTheFailedCall) {
    ::setenv("DISPLAY", ":65000", 1);
    // The parent id is never looked up, because connecting fails first.
    const auto window = ChildWindow::open({.parent = 1, .width = 320, .height = 200, .instance_name = "QuelorChild.1"});
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error().kind, ChildWindowFailure::Kind::CallFailed);
    // The message names the failed call and the null it returned, as 0.
    EXPECT_EQ(window.error().message(), "XOpenDisplay: 0");
    EXPECT_FALSE(ChildWindow::request_close(1));
}

}  // namespace
}  // namespace platform::x11
