/*
 * Pins the memory layout of the frame surface structs by copying them into byte arrays and
 * comparing these with bytes written out by hand, lowest byte first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vst3/frame_surface.h"

namespace {

// The bytes a plug-in built elsewhere reads: each field at its published offset.
TEST(FrameSurfaceAbi, DescriptorFieldsSitAtTheirOffsets) {
    const auto submit = [](void*, const uint8_t*, uint32_t, uint32_t) {};
    // Two 4-byte words and five 8-byte pointers make up the 48 bytes; the first pointer has eight
    // different bytes, so any reordering shows.
    FrameSurfaceDescriptor descriptor{VST3_FRAME_SURFACE_VERSION, VST3_FRAME_SURFACE_DESCRIPTOR_SIZE,
                                      reinterpret_cast<void*>(std::uintptr_t{0x1122334455667788}),
                                      submit, nullptr, nullptr, nullptr};
    unsigned char bytes[48];
    std::memcpy(bytes, &descriptor, sizeof bytes);
    const unsigned char head[16] = {1, 0, 0, 0, 48, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
    FrameSurfaceSubmitFrame stored = nullptr;
    std::memcpy(&stored, bytes + 16, sizeof stored);
    // The lambda captures nothing, so it converts to a plain function pointer that can be
    // compared.
    EXPECT_EQ(stored, static_cast<FrameSurfaceSubmitFrame>(submit));
}

TEST(FrameSurfaceAbi, InputEventIsLittleEndianWords) {
    const FrameSurfaceInputEvent event{VST3_SURFACE_BUTTON_PRESSED, 2, VST3_SURFACE_SHIFT | VST3_SURFACE_COMMAND,
                                       0x41, 1.5f, -2.0f};
    unsigned char bytes[24];
    std::memcpy(bytes, &event, sizeof bytes);
    // The floats are IEEE 754 words: 1.5 is 0x3FC00000, stored 00 00 C0 3F, and -2.0 is
    // 0xC0000000.
    const unsigned char expected[24] = {2, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 0x41, 0, 0, 0,
                                        0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

}  // namespace
