/*
 * Pins the conversion from pcm source pass errors to EngineFault by comparing variant index and
 * message on both sides of to_engine_fault. One test runs faults of the pass itself through a
 * table; the other takes errors the source raised, held in the second alternative of
 * SourcePassError. No state is carried from one case to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/service/engine_fault.hpp"

namespace engine {
namespace {

// The variant index of an engine case, from a sample value of it.
template <class Case>
std::size_t case_of() {
    // Reading the index from a value-initialised Case keeps hard-coded positions out of the table,
    // so reordering the variant's alternatives needs no change here.
    return EngineFault{Case{}}.value.index();
}

// Every fault of the source passes keeps its case and its text in the engine.
TEST(SourcePassFault, ConvertsWithoutRewording) {
    using F = pcm::SourcePassFault;
    struct Case {
        std::string name;
        F fault;
        std::size_t engine_case;
    };
    const Case cases[] = {
        {"format", {F::InvalidInput{pcm::SourceInputError::Format}}, case_of<EngineFault::InvalidInput>()},
        {"packet", {F::InvalidInput{pcm::SourceInputError::Packet}}, case_of<EngineFault::InvalidInput>()},
        {"overflow", {F::InvalidInput{pcm::SourceInputError::FrameOverflow}}, case_of<EngineFault::InvalidInput>()},
        {"no frames", {F::InvalidInput{pcm::SourceInputError::NoFrames}}, case_of<EngineFault::InvalidInput>()},
        {"cancelled", {F::Cancelled{}}, case_of<EngineFault::Cancelled>()},
        {"import limit beyond 64 bits", {F::ImportLimit{static_cast<unsigned __int128>(5) << 64, 4000}}, case_of<EngineFault::ImportLimit>()},
        {"import allocation", {F::ImportAllocation{2000}}, case_of<EngineFault::ImportAllocation>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineFault converted = to_engine_fault(pcm::SourcePassError<EngineFault>(c.fault));
        EXPECT_EQ(converted.value.index(), c.engine_case);
        // The expected text comes from the original fault, so a change of wording in pcm passes as
        // long as the engine follows it.
        EXPECT_EQ(converted.message(), c.fault.message());
    }
}

TEST(SourcePassFault, SourceFaultPassesUnchanged) {
    const EngineFault source = to_engine_fault(pcm::PcmError::NonfiniteSample);
    const EngineFault converted = to_engine_fault(pcm::SourcePassError<EngineFault>(std::in_place_index<1>, source));
    EXPECT_EQ(converted.value.index(), source.value.index());
    EXPECT_EQ(converted.message(), source.message());

    // Here the second alternative holds a PcmError, not an EngineFault, so to_engine_fault has to
    // convert the value as well as unwrap it.
    const EngineFault via_conversion =
        to_engine_fault(pcm::SourcePassError<pcm::PcmError>(std::in_place_index<1>, pcm::PcmError::Capacity));
    EXPECT_EQ(via_conversion.message(), "edited PCM does not fit in memory");
}

}  // namespace
}  // namespace engine
