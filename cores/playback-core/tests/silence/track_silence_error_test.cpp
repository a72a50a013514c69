/*
 * Pins the exact text that message() gives for seven TrackSilenceError cases, so a change in the
 * wording or in the order of the numbers fails here.
 */
#include "playback/silence/track_silence_error.hpp"

#include <gtest/gtest.h>

namespace playback {
namespace {

TEST(TrackSilenceError, Texts) {
    using E = TrackSilenceError;
    // Within a case the numbers differ, except for the equal bounds of the empty region [10, 10),
    // so two swapped fields would change the text.
    const struct {
        E error;
        const char* text;
    } cases[] = {
        {{E::RatesNotPositive{0, 48000}}, "track silence timeline needs positive rates (source 0, output 48000)"},
        {{E::ConversionOverflow{}}, "track silence timeline conversion overflows"},
        {{E::RepeatedTrack{3}}, "track silence schedule repeats track 3"},
        {{E::SetAfterFirstRender{}}, "track silence regions must be set before the first render"},
        {{E::TrackIndexOutOfRange{5, 2}}, "track silence index 5 is outside the 2 prepared tracks"},
        {{E::TooManyRegions{70000, 65536}}, "track silence has 70000 regions; the maximum is 65536"},
        {{E::InvalidRegion{1, 10, 10, 480000}},
         "track silence region 1 [10, 10) must be nonempty and within 480000 frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace playback
