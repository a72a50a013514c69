// The primitives the processors run per sample allocate nothing, take no
// lock and make no system call.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "fx/filters/filter_pair.hpp"
#include "fx/filters/polyphase_sinc_table.hpp"
#include "fx/filters/state_variable_filter.hpp"
#include "fx/history/history_readers.hpp"
#include "fx/modulation/quad_lfo.hpp"
#include "fx/multiband/crossover_set.hpp"
#include "studio_test_support.hpp"
#include "test_support/system_call_guard.hpp"

namespace fx {
namespace {

// More than two seconds at 48 kHz, enough to wrap the 4096-frame histories many times.
constexpr int kFrames = 100000;

// Setup and audio work are kept apart: the initialisers and constructor create the filters and
// buffers, and run() does only what a processor does per frame, so it can be guarded alone.
struct Primitives {
    StateVariableFilter low = state_filter_new(48000);
    StateVariableFilter bell = state_filter_new(48000);
    // Tunes `bell` and keeps the gain that goes with it. Members initialise in declaration order,
    // so this must stay below `bell`.
    double bell_gain = state_filter_set_bell(bell, 2500, 1.5, 4);
    StateVariableFilter split_a = state_filter_new(48000);
    StateVariableFilter split_b = state_filter_new(48000);
    CrossoverSet bands = design_crossover_set(48000, {180, 2800});
    FilterPair pair = new_filter_pair(48000);
    SampleHistory left = new_history_buffer(4096);
    SampleHistory right = new_history_buffer(4096);
    std::array<TapGlide, 8> taps{};
    // Collects the results, so the compiler cannot drop the reads as unused.
    double sink = 0.0;

    Primitives() {
        state_filter_set(low, 800, 0.7071);
        state_filter_set(split_a, 1200, kCrossoverQ);
        state_filter_set(split_b, 1200, kCrossoverQ);
        set_filter_pair_corners(pair, 90, 6600, false);
        for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = {10.0 * (i + 1), 12.5 * (i + 1), 0.5f};
    }

    void run() {
        for (int n = 0; n < kFrames; ++n) {
            const double x = std::sin(n * 0.013) * 0.5;
            const double y = state_filter_step(low, x).low + state_filter_bell(bell, bell_gain, x);
            const auto [lo, hi] = crossover_split(split_a, split_b, y);
            const ThreeBands three = split_three_bands(bands, x);
            const StereoFrame64 filtered = run_filter_pair(pair, {lo + three.mid, hi + three.high});
            left.push(static_cast<float>(filtered[0]));
            right.push(static_cast<float>(filtered[1]));
            // Retuning is part of the guarded work. The first corner cycles through 90, 290 and
            // 190, as 5000 % 300 is 200.
            if (n % 5000 == 0) set_filter_pair_corners(pair, 90 + n % 300, 6600, true);
            const auto cubic = read_tap_glide_cubic(left, right, taps[n % 8]);
            const auto pair_read = read_tap_pair(left, right, {1, 5, 0.3f}, taps);
            const ModulatedRead modulated = bounded_modulated_read(left, std::sin(n * 0.001) * 20.0, 40.0);
            const auto lfo = shape_quad_lfo({0.0, 0.25, 0.5, 0.75}, n * 1e-4, 0.4, 0.5);
            sink += cubic.first + pair_read.second + modulated.cubic + modulated.linear + lfo[2] +
                    read_scaled_tap_cubic(right, taps[3], 1.2, 0.5) + read_scaled_tap_linear(left, taps[4], 0.8, 0.25) +
                    read_scaled_tap_sample(right, taps[5], 1.1) + read_history_linear_stereo(left, right, 33.3).first +
                    polyphase_sinc_table()[8 * 64 + n % 8];
        }
    }
};

TEST(RealTime, PrimitivesAllocateAndLockNothing) {
    Primitives p;
    (void)polyphase_sinc_table();  // built before the audio path, as the limiter does
    // Only run() is inside the guard; `p` was built before it, as making the histories may
    // allocate.
    fx_test::expect_no_allocation_or_lock([&] { p.run(); });
    // A NaN or infinity from one frame would stay in the sum to the end, so one check covers the
    // whole run.
    EXPECT_TRUE(std::isfinite(p.sink));
}

TEST(RealTime, PrimitivesMakeNoSystemCall) {
    Primitives p;
    (void)polyphase_sinc_table();
    // Uses its own new Primitives and a table built beforehand, so no setup work falls inside the
    // guarded call.
    EXPECT_TRUE(test_support::run_without_system_calls([&] { p.run(); }));
}

}  // namespace
}  // namespace fx
