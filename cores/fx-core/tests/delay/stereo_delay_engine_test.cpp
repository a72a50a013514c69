/*
 * Renders short signals through the stereo delay engine and checks where the echoes come out and
 * how strong they are. Most tests build an engine for a longest delay, apply settings at once
 * through a helper and render a block in place, so the output replaces the input. Histories and
 * the gliding delay stay in the engine between renders, so a result depends on earlier blocks
 * until a reset. At 48000 Hz one millisecond is 48 frames, which links the settings to the
 * expected frame numbers.
 */
#include "fx/delay/stereo_delay_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fx/contract_failure.hpp"
#include "run_program.hpp"

namespace fx {
namespace {

struct Block {
    std::vector<float> left;
    std::vector<float> right;
};

// Needs at least one frame, as index 0 is written without a check.
Block impulse(std::size_t frames, float left, float right) {
    Block b{std::vector<float>(frames), std::vector<float>(frames)};
    b.left[0] = left;
    b.right[0] = right;
    return b;
}

// Applies the settings without a glide, so the first rendered frame already has the full delay.
// Tests of gliding call configure_stereo_delay afterwards.
StereoDelayEngine engine(const StereoDelaySettings& s, float max_ms = 1400.0f) {
    StereoDelayEngine e = new_stereo_delay_engine(max_ms, 48000.0f);
    configure_stereo_delay_now(e, s);
    return e;
}

std::vector<std::size_t> nonzero_frames(const std::vector<float>& x) {
    std::vector<std::size_t> at;
    for (std::size_t n = 0; n < x.size(); ++n) {
        if (x[n] != 0.0f) at.push_back(n);
    }
    return at;
}

TEST(StereoDelayEngine, ImpulseComesOutAtTheDelayAndTheOffset) {
    struct Case {
        const char* name;
        float offset_ms;
        std::size_t left_frame;
        std::size_t right_frame;
    };
    for (const Case& c : {Case{"no offset", 0, 480, 480}, Case{"right 10 ms later", 10, 480, 960},
                          Case{"left 5 ms later", -5, 720, 480}}) {
        SCOPED_TRACE(c.name);
        StereoDelayEngine e = engine({10, 0, 1, 4500, 0, false});
        // A positive offset delays the right channel and a negative one the left, while the other
        // side keeps the base delay: -5 ms puts the left echo at 480 + 240 = 720.
        set_delay_offset(e, c.offset_ms);
        Block b = impulse(2000, 1.0f, 1.0f);
        render_stereo_delay_block(e, b.left, b.right);
        EXPECT_EQ(nonzero_frames(b.left), std::vector<std::size_t>{c.left_frame});
        EXPECT_EQ(nonzero_frames(b.right), std::vector<std::size_t>{c.right_frame});
        EXPECT_EQ(b.left[c.left_frame], 1.0f);
        EXPECT_EQ(b.right[c.right_frame], 1.0f);
    }
}

TEST(StereoDelayEngine, WetOutputEqualsFfmpegAdelay) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Block b{std::vector<float>(4800), std::vector<float>(4800)};
    std::vector<float> interleaved;
    for (std::size_t n = 0; n < 4800; ++n) {
        b.left[n] = dist(rng);
        b.right[n] = dist(rng);
        interleaved.insert(interleaved.end(), {b.left[n], b.right[n]});
    }
    // Uses the interleaved copy made above, because the render below overwrites the samples in b.
    const fx_test::ProgramRun peer = fx_test::run_ffmpeg_filter("adelay=480S|480S", interleaved, 2, 48000);
    if (peer.exit_code == -1) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(peer.exit_code, 0) << peer.errors;
    // The program may return more frames than it was given, so only the first 4800 are compared.
    ASSERT_GE(peer.output.size(), interleaved.size());
    StereoDelayEngine e = engine({10, 0, 1, 4500, 0, false});
    render_stereo_delay_block(e, b.left, b.right);
    for (std::size_t n = 0; n < 4800; ++n) {
        ASSERT_EQ(b.left[n], peer.output[2 * n]) << n;
        ASSERT_EQ(b.right[n], peer.output[2 * n + 1]) << n;
    }
}

TEST(StereoDelayEngine, DelayIsLimitedToOneFrameAndToTheHistory) {
    struct Case {
        const char* name;
        float delay_ms;
        float max_ms;
        std::size_t frame;
    };
    // 100 ms at 48000 Hz: H = 4800 + 4 samples, the longest delay H - 2.
    for (const Case& c : {Case{"0 ms", 0, 1400, 1}, Case{"-5 ms", -5, 1400, 1}, Case{"beyond the history", 1000, 100, 4802},
                          Case{"a 0.01 ms history counts as 1 ms", 50, 0.01f, 50}}) {
        SCOPED_TRACE(c.name);
        // A history raised to 1 ms holds 48 + 4 = 52 samples, so its longest delay is 50 frames.
        // At the other end, zero and negative delays become one frame.
        StereoDelayEngine e = engine({c.delay_ms, 0, 1, 4500, 0, false}, c.max_ms);
        Block b = impulse(6000, 1.0f, 0.0f);
        render_stereo_delay_block(e, b.left, b.right);
        EXPECT_EQ(nonzero_frames(b.left), std::vector<std::size_t>{c.frame});
    }
}

TEST(StereoDelayEngine, DelayChangesGlideAtHalfAFramePerFrame) {
    struct Case {
        double change_frames;
        double largest_step;  // the one-pole's first step, or the limit
    };
    // Time constant 80 ms: the one-pole moves 1/3840 of the way per frame.
    for (const Case& c : {Case{1000, 1000 * (1 - std::exp(-1.0 / 3840))}, Case{10000, 0.5}, Case{-20000, 0.5}}) {
        SCOPED_TRACE(c.change_frames);
        StereoDelayEngine e = engine({500, 0.3f, 0.5f, 4500, 80, false});
        std::vector<float> left(512, 0.1f), right(512, 0.1f);
        render_stereo_delay_block(e, left, right);
        // Dividing by 48 turns frames into milliseconds. A change of 1000 frames starts at about
        // 0.26 frames per frame, under the limit; one of 10000 would start at about 2.6 and is
        // held at 0.5.
        configure_stereo_delay(e, {static_cast<float>(500 + c.change_frames / 48), 0.3f, 0.5f, 4500, 80, false});
        double largest = 0.0, previous = e.delay.current;
        for (int n = 0; n < 4800; ++n) {
            // Blocks of one frame show the delay after each frame. Both samples are set anew
            // because the render writes its output into them.
            float l = 0.1f, r = 0.1f;
            render_stereo_delay_block(e, {&l, 1}, {&r, 1});
            largest = std::max(largest, std::fabs(e.delay.current - previous));
            previous = e.delay.current;
        }
        EXPECT_LE(largest, 0.5);
        EXPECT_NEAR(largest, c.largest_step, 1e-3);
    }

    StereoDelayEngine e = engine({100, 0.3f, 0.5f, 4500, 80, false});
    float l = 0.0f, r = 0.0f;
    render_stereo_delay_block(e, {&l, 1}, {&r, 1});
    configure_stereo_delay(e, {10, 0.3f, 0.5f, 4500, 0, false});  // time constant 0 jumps
    render_stereo_delay_block(e, {&l, 1}, {&r, 1});
    EXPECT_EQ(e.delay.current, 480.0);
}

// Energy of `x` within 100 frames of `centre`.
double energy_near(const std::vector<float>& x, std::size_t centre) {
    double sum = 0.0;
    // The centre must be at least 100, or the unsigned start index wraps, and centre + 100 must
    // not pass the end of x.
    for (std::size_t n = centre - 100; n < centre + 100; ++n) sum += static_cast<double>(x[n]) * x[n];
    return sum;
}

TEST(StereoDelayEngine, PingPongAlternatesTheEchoesOfALeftImpulse) {
    StereoDelayEngine e = engine({10, 0.98f, 1, 4500, 80, true});
    Block b = impulse(480 * 12, 1.0f, 0.0f);
    render_stereo_delay_block(e, b.left, b.right);
    // Echoes lie 480 frames apart and each window is 200 wide, so no window takes in a neighbour.
    // The last window ends at 4900, inside the 5760 frames.
    for (std::size_t echo = 1; echo < 11; ++echo) {
        SCOPED_TRACE("echo " + std::to_string(echo));
        const double left = energy_near(b.left, 480 * echo), right = energy_near(b.right, 480 * echo);
        if (echo % 2) {
            EXPECT_GT(left, 0.0);
            EXPECT_EQ(right, 0.0);
        } else {
            EXPECT_GT(right, 0.0);
            EXPECT_EQ(left, 0.0);
        }
    }
}

TEST(StereoDelayEngine, ResetSilencesTheEchoesAtOnce) {
    StereoDelayEngine e = engine({10, 0.98f, 0.5f, 4500, 80, false});
    Block b = impulse(4000, 1.0f, 1.0f);
    render_stereo_delay_block(e, b.left, b.right);
    reset_stereo_delay_engine(e);
    // The input is silent, so a nonzero output could come only from echoes that survived the
    // reset.
    Block silent{std::vector<float>(4000), std::vector<float>(4000)};
    render_stereo_delay_block(e, silent.left, silent.right);
    EXPECT_TRUE(nonzero_frames(silent.left).empty());
    EXPECT_TRUE(nonzero_frames(silent.right).empty());
}

TEST(StereoDelayEngine, ZeroWidthMakesTheWetSignalMono) {
    StereoDelayEngine e = engine({3, 0.5f, 1, 4500, 0, false});
    set_delay_filters_and_width(e, 0, 0, 0);
    Block b = impulse(2000, 1.0f, -0.25f);
    render_stereo_delay_block(e, b.left, b.right);
    EXPECT_EQ(b.left, b.right);
    // Frame 144 is 3 ms, and at zero width both sides carry the mean: (1 - 0.25) / 2 = 0.375.
    EXPECT_EQ(b.left[144], 0.375f);
}

TEST(StereoDelayEngine, UnaddressableHistoriesStopTheConstruction) {
    // A history of 1e30 ms would need about 4.8e31 frames, more than a 64-bit size can count, so
    // construction has to throw. Reaching FAIL means that no exception came.
    try {
        (void)new_stereo_delay_engine(1e30f, 48000.0f);
        FAIL() << "built";
    } catch (const ContractFailure& failure) {
        EXPECT_STREQ(failure.what(), "echo histories must have an addressable storage layout: history storage size overflows");
    }
}

}  // namespace
}  // namespace fx
