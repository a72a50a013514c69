// The delay-line processors that keep a left and a right echo history refuse
// a layout they cannot read or address, and otherwise get zeroed histories of
// the layout's length.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "fx/contract_failure.hpp"
#include "fx/modulation/flanger.hpp"
#include "fx/modulation/stereo_detune.hpp"
#include "fx/spatial/pattern_delay.hpp"
#include "fx/spatial/studio_stereo_delay.hpp"
#include "studio_test_support.hpp"

namespace fx {
namespace {

// The lengths of the processor's left and right histories, and how many
// of their samples are not zero.
struct Lengths {
    // Both lengths are kept apart so that a processor which sizes only one side correctly still
    // fails, while one summed count is enough for the zero check.
    std::size_t left, right;
    std::size_t nonzero;
};

// Works for any processor whose left and right members offer length() and nonzero. The nonzero
// figure is the count each history keeps as it is written, so no samples are scanned here.
template <class Processor>
Lengths lengths_of(const Processor& p) {
    return {p.left.length(), p.right.length(), p.left.nonzero + p.right.nonzero};
}

// Hides the processors' different types behind one signature, so both tests can loop over a single
// table. A refused layout leaves build as an exception.
struct Processor {
    const char* name;
    double maximum_ms;
    std::function<Lengths(const DelayLineLayout&)> build;
};

// The template argument differs per processor (8, 17, 38 and 15), which is why each row needs its
// own lambda. A row added here is covered by both tests.
const Processor kProcessors[] = {
    {"flanger", kFlangerMaximumMs,
     [](const DelayLineLayout& layout) {
         return lengths_of(flanger_new(layout, fx_test::catalogue_defaults<8>(GraphNodeKind::Flanger)));
     }},
    {"stereo detune", kStereoDetuneMaximumMs,
     [](const DelayLineLayout& layout) {
         return lengths_of(stereo_detune_new(layout, fx_test::catalogue_defaults<17>(GraphNodeKind::StereoDetune)));
     }},
    {"pattern delay", kPatternDelayMaximumMs,
     [](const DelayLineLayout& layout) {
         return lengths_of(new_pattern_delay(layout, fx_test::catalogue_defaults<38>(GraphNodeKind::PatternDelay)));
     }},
    {"studio stereo delay", kStudioStereoDelayMaximumMs,
     [](const DelayLineLayout& layout) {
         return lengths_of(
             new_studio_stereo_delay(layout, fx_test::catalogue_defaults<15>(GraphNodeKind::StereoDelay)));
     }},
};

TEST(EchoHistories, LayoutsTooShortOrTooLongAreRefused) {
    struct Case {
        const char* name;
        std::uint64_t frames;
    };
    // Three frames is what delay_line_layout gives for a delay of 0 ms, so a layout that forms
    // without error can still be refused here. At four bytes a sample, 2^62 frames need 2^64
    // bytes, which wraps to 0 in 64 bits.
    const Case cases[] = {
        {"no frames", 0},
        {"three frames", 3},
        {"more frames than can be addressed", std::uint64_t{1} << 62},
    };
    for (const Processor& p : kProcessors) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << p.name << ", " << c.name);
            try {
                p.build(DelayLineLayout{c.frames, 48000.0});
                // Reached only when build returns. The failure is not fatal, so the remaining
                // cases still run.
                ADD_FAILURE() << "no ContractFailure";
            } catch (const ContractFailure& failure) {
                EXPECT_EQ(std::string(failure.what()), "echo histories must have an addressable storage layout");
            }
        }
    }
}

TEST(EchoHistories, BothHistoriesTakeTheLayoutsLengthZeroed) {
    for (const Processor& p : kProcessors) {
        SCOPED_TRACE(p.name);
        const auto layout = delay_line_layout(p.maximum_ms, 44100.0);
        // Must stop the test here, because the lines below dereference the layout.
        ASSERT_TRUE(layout.has_value());
        const Lengths lengths = p.build(*layout);
        EXPECT_EQ(lengths.left, layout->frames);
        EXPECT_EQ(lengths.right, layout->frames);
        // The sum of two unsigned counts is zero only if both are.
        EXPECT_EQ(lengths.nonzero, 0u);
    }
}

}  // namespace
}  // namespace fx
