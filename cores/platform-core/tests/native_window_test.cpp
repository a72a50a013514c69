/*
 * Checks the parts of the window hand-over that need no X server: the codes for the resize
 * directions, and the refusal of handles without a display.
 */
#include "platform/native_window.hpp"

#include <gtest/gtest.h>

namespace {

using platform::ResizeDirection;

TEST(NativeWindow, DirectionsMapToTheManagersSizeCodes) {
    struct Case {
        ResizeDirection direction;
        long code;
    };
    // TOPLEFT 0, TOP 1, TOPRIGHT 2, RIGHT 3, BOTTOMRIGHT 4, BOTTOM 5, BOTTOMLEFT 6, LEFT 7.
    const Case cases[] = {
        {ResizeDirection::North, 1},     {ResizeDirection::South, 5},     {ResizeDirection::East, 3},
        {ResizeDirection::West, 7},      {ResizeDirection::NorthEast, 2}, {ResizeDirection::SouthEast, 4},
        {ResizeDirection::NorthWest, 0}, {ResizeDirection::SouthWest, 6},
    };
    for (const Case& c : cases) {
        // Shows the direction's numeric value when a case fails.
        SCOPED_TRACE(static_cast<int>(c.direction));
        EXPECT_EQ(platform::detail::moveresize_code(c.direction), c.code);
    }
}

TEST(NativeWindow, AnEmptyHandleSendsNothing) {
    EXPECT_FALSE(platform::begin_window_resize({}, ResizeDirection::North));
    // A window id alone is not enough: with a null display the call must return before using the
    // connection.
    EXPECT_FALSE(platform::begin_window_resize({nullptr, 42}, ResizeDirection::East));
}

}  // namespace
