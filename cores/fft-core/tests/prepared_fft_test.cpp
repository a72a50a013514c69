/*
 * Tests a radix-2 transform that can be stopped and resumed. prepared_fft builds the plan, and
 * advance_fft spends a budget of swaps and butterflies on the two arrays in place, keeping its
 * position in a cursor until it returns true. Results are held against FFTW, against spectra known
 * in closed form, and against the same transform cut into other budgets. transform_in_budgets
 * drives most of these runs, while the cursor, contract and allocation tests call advance_fft
 * directly.
 */
#include "fft/prepared_fft.hpp"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "fft/contract_failure.hpp"
#include "reference_dft.hpp"
#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"
#include "test_support/system_call_guard.hpp"

namespace fft {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

struct Signal {
    std::vector<float> real;
    std::vector<float> imaginary;

    // Compares element by element without tolerance, which the split-budget tests need: a single
    // differing rounding must fail them.
    friend bool operator==(const Signal&, const Signal&) = default;
};

// Equal arguments rebuild an equal signal, so a test can call this again to get the untouched
// input. The imaginary part uses seed + 1 so that the two parts differ.
Signal random_signal(std::uint64_t n, std::uint32_t seed) {
    return {test_support::noise(n, seed), test_support::noise(n, seed + 1)};
}

// Total budget a plan uses up: one unit per swap, and size / 2 butterflies for each of the
// log2(size) stages. Size 8 has 2 swaps and 3 stages of 4, so 14 units. countr_zero equals log2
// only because the size is a power of two.
std::uint64_t operations(const PreparedFft& plan) {
    return plan.swaps.size() + plan.size / 2 * static_cast<std::uint64_t>(std::countr_zero(plan.size));
}

// Runs the whole transform in calls of the given budgets, the last repeated.
Signal transform_in_budgets(const PreparedFft& plan, Signal x, const std::vector<std::uint64_t>& budgets) {
    // The signal is a by-value copy changed in place, so the caller's input survives. The budget
    // list must not be empty, and its last entry must be above 0: that entry is repeated until the
    // transform ends, and a budget of 0 makes no progress.
    FftCursor cursor;
    std::size_t call = 0;
    while (!advance_fft(plan, x.real, x.imaginary, cursor, budgets[std::min(call, budgets.size() - 1)])) ++call;
    return x;
}

TEST(PreparedFft, MatchesFftwForEverySizeFrom2To65536) {
    for (std::uint64_t n = 2; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        const PreparedFft plan = prepared_fft(n);
        const Signal x = random_signal(n, static_cast<std::uint32_t>(n));
        const Signal ours = transform_in_budgets(plan, x, {kUnlimited});

        // The input is written after planning on purpose: FFTW_ESTIMATE leaves the arrays alone,
        // but other planning flags such as FFTW_MEASURE overwrite them.
        auto* in = fftwf_alloc_complex(n);
        auto* out = fftwf_alloc_complex(n);
        const fftwf_plan oracle = fftwf_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_ESTIMATE);
        double power = 0.0;
        for (std::uint64_t i = 0; i < n; ++i) {
            in[i][0] = x.real[i];
            in[i][1] = x.imaginary[i];
            power += double(x.real[i]) * x.real[i] + double(x.imaginary[i]) * x.imaginary[i];
        }
        fftwf_execute(oracle);
        // Error bound: 1e-5 of the input's RMS times sqrt(n), the size of a bin of noise.
        const double tolerance = 1e-5 * std::sqrt(power / double(n)) * std::sqrt(double(n));
        // The tolerance reduces to 1e-5 * sqrt(power). A uniform value in [-1, 1) has a mean
        // square of 1/3, so power is near 2n/3; at n = 65536 that allows a distance of about 0.002
        // in the complex plane for the worst bin.
        double worst = 0.0;
        for (std::uint64_t k = 0; k < n; ++k) {
            worst = std::max(worst, std::hypot(double(ours.real[k]) - out[k][0], double(ours.imaginary[k]) - out[k][1]));
        }
        EXPECT_LE(worst, tolerance);
        fftwf_destroy_plan(oracle);
        fftwf_free(in);
        fftwf_free(out);
    }
}

TEST(PreparedFft, AnyBudgetsGiveTheUnlimitedResultBitForBit) {
    for (const std::uint64_t n : {2u, 4u, 8u, 64u, 1024u}) {
        SCOPED_TRACE(n);
        const PreparedFft plan = prepared_fft(n);
        const Signal x = random_signal(n, 7);
        const Signal whole = transform_in_budgets(plan, x, {kUnlimited});

        // A budget of 1 returns after every single unit, 3 stops in the middle of stages, and {0,
        // 0, 5} starts with two calls that may do nothing before 5 is repeated.
        std::vector<std::vector<std::uint64_t>> splits{{1}, {2}, {3}, {128}, {0, 0, 5}};
        const std::uint32_t seed = 20261216;
        std::mt19937 engine(seed);
        std::uniform_int_distribution<std::uint64_t> budget(0, n);
        std::vector<std::uint64_t> random(64);
        for (std::uint64_t& b : random) b = budget(engine);
        // The drawn budgets may be 0, so a closing 1 guarantees that the repeated last entry
        // finishes the transform.
        random.push_back(1);
        splits.push_back(random);
        // Budgets that end exactly at the end of the swaps and of every stage.
        std::vector<std::uint64_t> by_stage{plan.swaps.size()};
        // For n = 8 this gives {2, 4, 4, 4}: the two swaps, then one full stage per call.
        for (std::uint64_t g = 1; g < n; g *= 2) by_stage.push_back(n / 2);
        splits.push_back(by_stage);

        for (const auto& budgets : splits) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", first budget " << budgets.front());
            EXPECT_EQ(transform_in_budgets(plan, x, budgets), whole);
        }
    }
}

TEST(PreparedFft, ACursorLeftAtAStageEndSitsAtTheNextStageStart) {
    const std::uint64_t n = 64;
    const PreparedFft plan = prepared_fft(n);
    Signal x = random_signal(n, 3);
    FftCursor cursor;
    EXPECT_FALSE(advance_fft(plan, x.real, x.imaginary, cursor, plan.swaps.size()));
    // Once the swaps are used up the cursor already names the first stage, g = 1 at position 0,
    // instead of resting at the end of the swap list.
    EXPECT_EQ(cursor, (FftCursor{plan.swaps.size(), 1, 0}));
    // Here g is the stage the cursor must stand at after the call. With n = 64 the loop covers
    // stages 2 to 32 in five calls, and the sixth call below finishes the transform.
    for (std::uint64_t g = 2; g < n; g *= 2) {
        EXPECT_FALSE(advance_fft(plan, x.real, x.imaginary, cursor, n / 2));
        EXPECT_EQ(cursor, (FftCursor{plan.swaps.size(), g, 0}));
    }
    EXPECT_TRUE(advance_fft(plan, x.real, x.imaginary, cursor, n / 2));
    EXPECT_EQ(cursor, (FftCursor{plan.swaps.size(), n, 0}));
    const Signal done = x;
    // Advancing a finished cursor must report completion again and leave the data alone, whatever
    // the budget.
    EXPECT_TRUE(advance_fft(plan, x.real, x.imaginary, cursor, kUnlimited));
    EXPECT_EQ(x, done);
}

TEST(PreparedFft, SmallPlansHaveTheirTablesAndCosts) {
    const PreparedFft two = prepared_fft(2);
    // Size 2 has one butterfly with angle 0, hence cosine 1 and sine 0. Reversing a one-bit index
    // changes nothing, so there are no swaps.
    EXPECT_EQ(two.cosines, std::vector<float>{1.0f});
    EXPECT_EQ(two.sines, std::vector<float>{0.0f});
    EXPECT_TRUE(two.swaps.empty());
    EXPECT_EQ(operations(two), 1u);

    const PreparedFft four = prepared_fft(4);
    // Reversing two bits exchanges 01 and 10 and keeps 00 and 11, which leaves the single pair (1,
    // 2).
    EXPECT_EQ(four.swaps, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 2}}));
    EXPECT_EQ(four.cosines.size(), 3u);
    Signal x = random_signal(4, 1);
    FftCursor cursor;
    EXPECT_FALSE(advance_fft(four, x.real, x.imaginary, cursor, 0));
    EXPECT_EQ(x, random_signal(4, 1));  // a budget of 0 changes nothing
    // Size 4 costs 1 swap plus 2 stages of 2 butterflies, 5 units. Four leave it unfinished and
    // the fifth completes it.
    EXPECT_FALSE(advance_fft(four, x.real, x.imaginary, cursor, 4));
    EXPECT_TRUE(advance_fft(four, x.real, x.imaginary, cursor, 1));

    // Swap counts: (n - 2^ceil(log2 n / 2)) / 2.
    for (std::uint64_t n = 2; n <= 4096; n *= 2) {
        SCOPED_TRACE(n);
        const int bits = std::countr_zero(n);
        // Indices whose bits read the same both ways stay put, and the rest pair off. For n = 8
        // those are 000, 010, 101 and 111, so the other 4 make 2 swaps. The n - 1 cosines equal 1
        // + 2 + ... + n / 2, the twiddles of all stages together.
        EXPECT_EQ(prepared_fft(n).swaps.size(), (n - (std::uint64_t{1} << ((bits + 1) / 2))) / 2);
        EXPECT_EQ(prepared_fft(n).cosines.size(), n - 1);
    }
}

TEST(PreparedFft, KnownSignalsGiveTheirSpectra) {
    const std::uint64_t n = 256;
    const PreparedFft plan = prepared_fft(n);
    Signal impulse{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    // A unit impulse at index 0 has the value 1 in every bin. Exact comparison works because the
    // sums only ever add zeros to 1.
    impulse.real[0] = 1.0f;
    const Signal flat = transform_in_budgets(plan, impulse, {kUnlimited});
    EXPECT_EQ(flat.real, std::vector<float>(n, 1.0f));
    EXPECT_EQ(flat.imaginary, std::vector<float>(n, 0.0f));

    struct Case {
        std::uint64_t frequency;
        float amplitude;
    };
    for (const Case c : {Case{1, 1.0f}, Case{5, 0.5f}, Case{100, 0.25f}}) {
        SCOPED_TRACE(c.frequency);
        Signal cosine{std::vector<float>(n), std::vector<float>(n, 0.0f)};
        for (std::uint64_t m = 0; m < n; ++m) {
            cosine.real[m] = c.amplitude * static_cast<float>(std::cos(2.0 * std::numbers::pi * double(c.frequency * m) / double(n)));
        }
        const Signal bins = transform_in_budgets(plan, cosine, {128});
        // A real cosine splits evenly between bin k and its mirror n - k. Frequency 5 with
        // amplitude 0.5 gives 0.5 * 256 / 2 = 64 in bins 5 and 251 and nothing elsewhere.
        const float peak = c.amplitude * float(n) / 2.0f;
        for (std::uint64_t k = 0; k < n; ++k) {
            const float expected = k == c.frequency || k == n - c.frequency ? peak : 0.0f;
            // f32 rounding of n products of size a.
            EXPECT_NEAR(bins.real[k], expected, 1e-4f * peak) << "bin " << k;
            EXPECT_NEAR(bins.imaginary[k], 0.0f, 1e-4f * peak) << "bin " << k;
        }
    }
}

TEST(PreparedFft, SizesOutsideTheContractStopWithTheirText) {
    struct Case {
        std::uint64_t n;
        const char* text;
    };
    // 1 is a power of two but below the minimum, so it shares the first text. The two large sizes
    // satisfy that rule and reach the second one, since the swap pairs hold 32-bit indices.
    const Case cases[] = {
        {0, "FFT size must be a power of two >= 2"},
        {1, "FFT size must be a power of two >= 2"},
        {3, "FFT size must be a power of two >= 2"},
        {1000, "FFT size must be a power of two >= 2"},
        {std::uint64_t{1} << 33, "FFT size must fit the bit-reversal table"},
        {std::uint64_t{1} << 63, "FFT size must fit the bit-reversal table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        try {
            (void)prepared_fft(c.n);
            ADD_FAILURE() << "no stop";
        } catch (const ContractFailure& failure) {
            EXPECT_STREQ(failure.what(), c.text);
        }
    }
}

// This contract ends the process instead of throwing, so the call runs in a death test's child
// process. The pattern is a regular expression, which is why the parentheses are escaped.
TEST(PreparedFftDeathTest, SlicesOfAnotherLengthBreakTheContract) {
    const PreparedFft plan = prepared_fft(8);
    std::vector<float> real(8), imaginary(7);
    FftCursor cursor;
    EXPECT_DEATH(advance_fft(plan, real, imaginary, cursor, 1), "imaginary.size\\(\\) == n");
}

TEST(PreparedFft, AdvancingAllocatesLocksAndCallsNothing) {
    const std::uint64_t n = 1024;
    const PreparedFft plan = prepared_fft(n);
    Signal x = random_signal(n, 11);
    // Each repeat takes a fresh cursor but transforms the previous output again. One pass costs
    // 496 swaps and 10 stages of 512 butterflies, 5616 units, so it takes 44 calls of 128.
    const auto run = [&] {
        for (int repeat = 0; repeat < 4; ++repeat) {
            FftCursor cursor;
            while (!advance_fft(plan, x.real, x.imaginary, cursor, 128)) {
            }
        }
    };
    {
        ::test_support::AllocationCounter allocations;
        ::test_support::LockCounter locks;
        // The plan, the signal and the closure exist before the counters start, so only the work
        // of advancing is counted.
        run();
        // Read before any expectation: a failure report allocates and locks.
        const std::size_t counts[] = {allocations.allocations(), allocations.frees(), locks.acquisitions()};
        EXPECT_EQ(counts[0], 0u) << "allocations";
        EXPECT_EQ(counts[1], 0u) << "frees";
        EXPECT_EQ(counts[2], 0u) << "lock acquisitions";
    }
    EXPECT_TRUE(::test_support::run_without_system_calls(run));
}

}  // namespace
}  // namespace fft
