/*
 * Tests stem_settings_valid with values on and past its limits, NaN and infinity included.
 */
#include "mix/stem_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mix {
namespace {

TEST(StemSettings, Limits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row breaks at most one of the two controls, so a wrong result points to the check at
    // fault.
    const struct {
        float fader;
        float pan;
        bool valid;
    } cases[] = {{0.0f, 0.0f, true}, {16.0f, -1.0f, true}, {1.0f, 1.0f, true},   {16.01f, 0.0f, false},
                 {-0.1f, 0.0f, false}, {1.0f, 1.5f, false}, {nan, 0.0f, false}, {1.0f, nan, false},
                 {inf, 0.0f, false}};
    for (const auto& c : cases) EXPECT_EQ(stem_settings_valid(c.fader, c.pan), c.valid) << c.fader << " " << c.pan;
}

}  // namespace
}  // namespace mix
