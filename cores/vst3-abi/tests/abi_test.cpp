/*
 * Checks the conversion between Result values and binary result codes, and the byte order of
 * interface ids. Codes are first run through the library's own table and then, outside Windows,
 * against numbers written out by hand.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vst3/base.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/factory.h"
#include "vst3/processor.h"
#include "vst3/units.h"

namespace {

TEST(Vst3Results, EveryResultRoundTripsAndTrueSharesOk) {
    using vst3::Result;
    for (const auto& row : vst3::detail::kResultCodes) {
        SCOPED_TRACE(static_cast<int>(row.result));
        EXPECT_EQ(vst3::to_tresult(row.result), row.code);
        // True and Ok share one code, so the way back cannot tell them apart and yields Ok for
        // both.
        EXPECT_EQ(vst3::from_tresult(row.code), row.result == Result::True ? Result::Ok : row.result);
    }
#ifndef _WIN32
    struct Case {
        Result result;
        vst3_tresult code;
    };
    // Literal numbers catch a wrong table entry, which the loop above would accept because it
    // reads its expectations from that table.
    const Case cases[] = {{Result::NoInterface, -1},    {Result::Ok, 0},           {Result::True, 0},
                          {Result::False, 1},           {Result::InvalidArgument, 2}, {Result::NotImplemented, 3},
                          {Result::InternalError, 4},   {Result::NotInitialized, 5},  {Result::OutOfMemory, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(vst3::to_tresult(c.result), c.code);
    }
    // 77 is none of the codes listed above, and such a code reads back as InternalError.
    EXPECT_EQ(vst3::from_tresult(77), Result::InternalError);
#endif
}

TEST(Vst3Ids, LinuxOrderKeepsTheGuidTextsBytes) {
    // "DCD7BBE3-7742-448D-A874-AACC979C759E" read left to right.
    const std::uint8_t text_order[16] = {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D,
                                         0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E};
    EXPECT_EQ(std::memcmp(vst3::kIidIEditController.data(), text_order, 16), 0);
    EXPECT_TRUE(vst3::iid_equal(text_order, vst3::kIidIEditController));
    EXPECT_FALSE(vst3::iid_equal(text_order, vst3::kIidIComponent));
    // A null id compares unequal instead of being read.
    EXPECT_FALSE(vst3::iid_equal(nullptr, vst3::kIidFUnknown));
}

}  // namespace
