#pragma once
// Whole event lists compared kind by kind and field by field, floats within
// stated tolerances, with a readable text of both lists on failure.

#include <gtest/gtest.h>

#include <string>

#include "kavri_pitch/canvas_events.hpp"

namespace kavri_pitch::testing {

struct EventTolerance {
    float pitch = 1e-4f;  // semitones, lane values
    double time = 1e-9;   // seconds
};

// One line per event: kind and fields.
std::string describe(const CanvasEventList& events);

::testing::AssertionResult events_match(const CanvasEventList& got, const CanvasEventList& want,
                                        EventTolerance tolerance = {});

}  // namespace kavri_pitch::testing
