/*
 * Checks that to_engine_fault keeps both the variant case and the message text when it converts a
 * pcm::SourcePassError. The first test covers faults of the pass itself, the second an error
 * carried over from the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_fault.hpp"

namespace engine {
namespace {

// Every fault of the source passes keeps its case and its text in the engine.
TEST(SourcePassFault, ConvertsWithoutRewording) {
    using F = pcm::SourcePassFault;
    struct Case {
        std::string name;
        F fault;
        // Expected index() of the converted fault's value, so it depends on the order of that
        // variant's alternatives.
        std::size_t engine_case;
    };
    // The four input errors share case 0, so only the message check tells them apart. The import
    // limit 5 << 64 has all its low 64 bits clear: narrowed to 64 bits it would read 0 and change
    // the text.
    const Case cases[] = {
        {"format", {F::InvalidInput{pcm::SourceInputError::Format}}, 0},
        {"packet", {F::InvalidInput{pcm::SourceInputError::Packet}}, 0},
        {"overflow", {F::InvalidInput{pcm::SourceInputError::FrameOverflow}}, 0},
        {"no frames", {F::InvalidInput{pcm::SourceInputError::NoFrames}}, 0},
        {"cancelled", {F::Cancelled{}}, 3},
        {"import limit beyond 64 bits", {F::ImportLimit{static_cast<unsigned __int128>(5) << 64, 4000}}, 4},
        {"import allocation", {F::ImportAllocation{2000}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineFault converted = to_engine_fault(pcm::SourcePassError<EngineFault>(c.fault));
        EXPECT_EQ(converted.value.index(), c.engine_case);
        EXPECT_EQ(converted.message(), c.fault.message());
    }
}

TEST(SourcePassFault, SourceFaultPassesUnchanged) {
    const EngineFault source = to_engine_fault(pcm::PcmError::NonfiniteSample);
    // Index 1 holds the source's own error, here already an EngineFault.
    const EngineFault converted = to_engine_fault(pcm::SourcePassError<EngineFault>(std::in_place_index<1>, source));
    EXPECT_EQ(converted.value.index(), source.value.index());
    EXPECT_EQ(converted.message(), source.message());

    const EngineFault via_conversion =
        to_engine_fault(pcm::SourcePassError<pcm::PcmError>(std::in_place_index<1>, pcm::PcmError::Capacity));
    EXPECT_EQ(via_conversion.message(), "edited PCM does not fit in memory");
}

}  // namespace
}  // namespace engine
