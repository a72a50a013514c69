/*
 * Checks that interface ids built from four 32-bit words lie in memory in the left-to-right order
 * of their GUID texts. Each row pairs an id constant with bytes spelled out separately.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vst3/midi_mapping.h"
#include "vst3/view.h"

namespace {

TEST(Vst3HostIds, IdsKeepTheirGuidTextsBytes) {
    struct Case {
        const char* name;
        // A reference, so the comparison reads the header's own constant and not a copy.
        const vst3::Tuid& id;
        std::uint8_t text_order[16];
    };
    const Case cases[] = {
        {"IMidiMapping2 6DE14B88-03F9-4F09-A255-2F0F9326593E", vst3::kIidIMidiMapping2,
         {0x6D, 0xE1, 0x4B, 0x88, 0x03, 0xF9, 0x4F, 0x09, 0xA2, 0x55, 0x2F, 0x0F, 0x93, 0x26, 0x59, 0x3E}},
        {"IRunLoop 18C35366-9776-4F1A-9C5B-83857A871389", vst3::kIidIRunLoop,
         {0x18, 0xC3, 0x53, 0x66, 0x97, 0x76, 0x4F, 0x1A, 0x9C, 0x5B, 0x83, 0x85, 0x7A, 0x87, 0x13, 0x89}},
        {"IPlugViewContentScaleSupport 65ED9690-8AC4-4525-8AAD-EF7A72EA703F", vst3::kIidIPlugViewContentScaleSupport,
         {0x65, 0xED, 0x96, 0x90, 0x8A, 0xC4, 0x45, 0x25, 0x8A, 0xAD, 0xEF, 0x7A, 0x72, 0xEA, 0x70, 0x3F}},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since the comparison itself reports just a
        // number.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::memcmp(c.id.data(), c.text_order, 16), 0);
    }
}

}  // namespace
