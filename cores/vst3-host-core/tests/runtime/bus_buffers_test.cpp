/*
 * Exercises the channel storage that lies between a host's stereo slices and a plug-in's VST3 bus
 * records. Each test builds a layout of channel counts and active flags, writes input, calls
 * set_up_chunk and then inspects the records or reads the output back. No plug-in runs here, so
 * the tests write into the output channels themselves or leave them as prepared.
 */
#include "vst3host/runtime/bus_buffers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vst3host {
namespace {

// The pointer aliases the samples owned by the BusBuffers, so a write through it changes what is
// read back later. Neither index is checked.
float* channel(std::span<Vst3AudioBusBuffers> buses, std::size_t bus, std::size_t index) {
    return buses[bus].buffers.buffers32[index];
}

TEST(BusBuffers, MainBusesCarryTheHostSignalBothWays) {
    struct Case {
        const char* name;
        std::int32_t input_channels;
        std::int32_t output_channels;
        std::vector<float> input0;  // what input bus 0 receives, channel 0
        std::vector<float> right;   // what the host's right slice holds after the read-back
    };
    const std::vector<float> left{1.0f, -1.0f, 0.5f};
    const std::vector<float> right{3.0f, 1.0f, -0.5f};
    // A mono input gets the mean of left and right: (1 + 3) / 2 = 2, (-1 + 1) / 2 = 0 and (0.5 -
    // 0.5) / 2 = 0.
    const Case cases[] = {
        {"mono buses", 1, 1, {2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}},
        {"stereo buses", 2, 2, left, right},
        {"a mono input and a stereo output", 1, 2, {2.0f, 0.0f, 0.0f}, right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusBuffers buffers(BusLayout{{{c.input_channels, true}}, {{c.output_channels, true}}}, 4);
        buffers.write_stereo_input(left, right);
        buffers.set_up_chunk(false);
        for (std::size_t i = 0; i < left.size(); ++i) EXPECT_EQ(channel(buffers.inputs(), 0, 0)[i], c.input0[i]);
        // The output starts as the input; the plug-in leaves it as it is.
        std::vector<float> out_left(3, 9.0f);
        std::vector<float> out_right(3, 9.0f);
        buffers.read_stereo_output(out_left, out_right);
        // A mono output goes to both host slices. With a mono input and a stereo output the
        // original left and right come back, not their mean, so the output is seeded from the host
        // signal and not from input bus 0.
        EXPECT_EQ(out_left, c.output_channels == 1 ? c.input0 : left);
        EXPECT_EQ(out_right, c.output_channels == 1 ? c.input0 : c.right);
    }
}

TEST(BusBuffers, NonFiniteOutputArrivesAsZero) {
    BusBuffers buffers(BusLayout{{{2, true}}, {{2, true}}}, 64);
    const std::vector<float> signal{0.25f, 0.25f, 0.25f};
    buffers.write_stereo_input(signal, signal);
    buffers.set_up_chunk(false);
    // The bad values sit at different samples per channel, so the 0.25 neighbours show that only
    // the bad sample is replaced.
    channel(buffers.outputs(), 0, 0)[0] = std::numeric_limits<float>::quiet_NaN();
    channel(buffers.outputs(), 0, 1)[1] = std::numeric_limits<float>::infinity();
    channel(buffers.outputs(), 0, 0)[2] = -std::numeric_limits<float>::infinity();
    std::vector<float> left(3);
    std::vector<float> right(3);
    buffers.read_stereo_output(left, right);
    EXPECT_EQ(left, (std::vector<float>{0.0f, 0.25f, 0.0f}));
    EXPECT_EQ(right, (std::vector<float>{0.25f, 0.0f, 0.25f}));
}

TEST(BusBuffers, OtherBusesAreZeroedAndSilentWhenInactive) {
    // Input bus 1 is the sidechain, bus 2 an inactive auxiliary bus; output bus 1 inactive.
    BusBuffers buffers(BusLayout{{{2, true}, {1, true}, {3, false}}, {{2, true}, {2, false}}}, 8);
    EXPECT_EQ(buffers.sidechain_bus(), 1u);
    buffers.set_up_chunk(false);
    // Leftovers of 7 make the later zero checks meaningful. The spans are copied, but they view
    // the same samples.
    for (auto records : {buffers.inputs(), buffers.outputs()}) {
        for (std::size_t b = 1; b < records.size(); ++b) std::fill_n(channel(records, b, 0), 8, 7.0f);
    }
    const std::vector<float> signal(8, 0.5f);
    buffers.write_stereo_input(signal, signal);
    buffers.set_up_chunk(false);
    // One flag bit stands for each channel: one channel gives 0x1, three give 0x7 and two give
    // 0x3.
    EXPECT_EQ(buffers.inputs()[1].silence_flags, 0x1u) << "no sidechain supplied";
    EXPECT_EQ(buffers.inputs()[2].silence_flags, 0x7u);
    EXPECT_EQ(buffers.outputs()[1].silence_flags, 0x3u);
    EXPECT_EQ(buffers.inputs()[0].silence_flags, 0u);
    EXPECT_EQ(buffers.inputs()[2].num_channels, 3);
    EXPECT_EQ(channel(buffers.inputs(), 1, 0)[7], 0.0f);
    EXPECT_EQ(channel(buffers.outputs(), 1, 0)[7], 0.0f);

    std::vector<float> side(8, -0.5f);
    buffers.write_sidechain(ChannelView::mono(side));
    // The argument says that a sidechain was written for this chunk, which keeps bus 1 from being
    // zeroed and flagged silent.
    buffers.set_up_chunk(true);
    EXPECT_EQ(buffers.inputs()[1].silence_flags, 0u);
    EXPECT_EQ(channel(buffers.inputs(), 1, 0)[7], -0.5f);
}

TEST(BusBuffers, ResizeGivesEveryChannelTheBlockLength) {
    BusBuffers buffers(BusLayout{{{1, true}}, {{2, true}}}, 64);
    buffers.resize(8192);
    EXPECT_EQ(buffers.frames(), 8192u);
    const std::vector<float> signal(8192, 1.0f);
    buffers.write_stereo_input(signal, signal);
    buffers.set_up_chunk(false);
    EXPECT_EQ(channel(buffers.outputs(), 0, 1)[8191], 1.0f);
    buffers.zero();
    EXPECT_EQ(channel(buffers.outputs(), 0, 1)[8191], 0.0f);
}

}  // namespace
}  // namespace vst3host
