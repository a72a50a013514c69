// Output positions in closed form against the repeated f64 sum they stand for.

#include "output_positions.hpp"

#include "resample/offline_resample.hpp"
#include "sinc_kernel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace resample::detail {
namespace {

double step_of(std::uint32_t source_rate, std::uint32_t output_rate) {
    return 1.0 / (static_cast<double>(output_rate) / static_cast<double>(source_rate));
}

struct Rates {
    std::uint32_t source;
    std::uint32_t output;
};

// Upward and downward ratios, an exact step (0.5), one barely below 1 and
// the extremes; the sums pass through zero and every binade up to their end.
constexpr Rates kRatePairs[] = {{44100, 48000}, {48000, 44100}, {8000, 192000}, {192000, 8000},
                                {44100, 88200}, {48000, 47999}, {11025, 96000}, {96000, 22050}};

std::string name_of(Rates r) { return std::to_string(r.source) + " -> " + std::to_string(r.output); }

// Every value of the first 2^20 additions and every 997th up to 2^25 equal
// the running sum bit for bit.
TEST(OutputPositions, EqualTheRepeatedSumBitForBit) {
    constexpr std::uint64_t kDense = std::uint64_t{1} << 20;
    constexpr std::uint64_t kSparse = std::uint64_t{1} << 25;
    for (const Rates r : kRatePairs) {
        SCOPED_TRACE(name_of(r));
        const double step = step_of(r.source, r.output);
        OutputPositions positions(step);
        double sum = kFirstPosition;
        std::uint64_t mismatches = 0;
        for (std::uint64_t n = 0; n <= kSparse; ++n) {
            if ((n < kDense || n % 997 == 0) &&
                std::bit_cast<std::uint64_t>(positions.after(n)) != std::bit_cast<std::uint64_t>(sum)) {
                if (mismatches++ == 0) ADD_FAILURE() << "first mismatch after " << n << " additions";
            }
            sum += step;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// Far bounds asked out of order give the first k that a forward walk finds.
TEST(OutputPositions, FirstReachingIsTheWalksFirstIndex) {
    const unsigned seed = 166;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    constexpr std::uint64_t kCount = 3'000'000;
    for (const Rates r : kRatePairs) {
        SCOPED_TRACE(name_of(r));
        const double step = step_of(r.source, r.output);
        std::vector<double> p(kCount);  // p(k) = -128 plus k + 1 steps
        double sum = kFirstPosition;
        for (std::uint64_t k = 0; k < kCount; ++k) p[k] = (sum += step);
        OutputPositions positions(step);
        const auto last = static_cast<std::uint64_t>(p.back());
        std::vector<__int128> bounds = {-1000, -128, 0, 1, static_cast<__int128>(last), static_cast<__int128>(last) + 1};
        for (int i = 0; i < 40; ++i) bounds.push_back(static_cast<__int128>(rng() % (last + 1)));
        for (const __int128 bound : bounds) {
            SCOPED_TRACE("bound " + std::to_string(static_cast<long long>(bound)));
            const auto reached = std::partition_point(p.begin(), p.end(),
                                                      [&](double x) { return floor_to_i128(x) < bound; });
            EXPECT_EQ(positions.first_reaching(bound, kCount), static_cast<std::uint64_t>(reached - p.begin()));
        }
    }
}

// A window planned late in an hour-long take starts where the walk from the
// first frame arrives.
TEST(OutputPositions, LateWindowsStartWhereTheWalkArrives) {
    constexpr std::uint64_t kSourceFrames = 3600ull * 44100;
    const double step = step_of(44100, 48000);
    const std::uint64_t output_frames = converted_frame_count(44100, kSourceFrames, 48000).value();
    const std::uint64_t start = output_frames - 48000;
    double sum = kFirstPosition;
    for (std::uint64_t k = 0; k < start; ++k) sum += step;
    const ResamplingWindow window = resampling_input_span(44100, kSourceFrames, 48000, start, start + 1024).value();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(window.start_position), std::bit_cast<std::uint64_t>(sum));
    EXPECT_EQ(window.origin, floor_to_i128(sum + step));
}

}  // namespace
}  // namespace resample::detail
