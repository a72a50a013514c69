#include "platform/x11_window.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace platform::x11 {
namespace {

TEST(X11TopLevelWindow, AMissingDisplayIsAnError) {
    ::setenv("DISPLAY", ":65000", 1);  // no server listens there
    const auto window = TopLevelWindow::open({"Editor", "QuelorVst3HostEditor", {320, 200}});
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error().message(), "could not open the X display");
}

}  // namespace
}  // namespace platform::x11
