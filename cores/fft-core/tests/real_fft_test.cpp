/*
 * Tests real-input transforms through plans obtained from plan_real_fft, which can fail with a
 * message. A plan's forward turns n samples into n / 2 + 1 bins, and its inverse turns bins back
 * into samples scaled by n. Values are checked against the slow double-precision DFT, then for
 * exact equality across buffer alignments and across threads that share one plan.
 */
#include "fft/real_fft.hpp"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <latch>
#include <thread>

#include "fft/fft_vector.hpp"
#include "reference_dft.hpp"

namespace fft {
namespace {

using test_support::noise;
using test_support::reference_dft;

TEST(RealFft, ForwardMatchesReferenceDftAndInverseScalesByN) {
    // The sizes mix the degenerate 1, powers of two, and odd lengths including the prime 17, so
    // that the code is not tested on easy factors alone.
    for (const std::uint64_t n : {1, 2, 3, 4, 5, 8, 17, 64, 4096}) {
        SCOPED_TRACE(n);
        auto plan = plan_real_fft(n);
        ASSERT_TRUE(plan.has_value()) << plan.error().message();
        // The spectrum of real input mirrors itself, so n / 2 + 1 bins hold all of it: 3 for n = 5
        // and 5 for n = 8, with the division rounding down.
        ASSERT_EQ((*plan)->bins(), n / 2 + 1);
        EXPECT_EQ((*plan)->scratch_len(), 0u);
        const std::vector<float> x = noise(n, 7);
        FftVector<float> input(x.begin(), x.end());
        FftVector<std::complex<float>> bins(n / 2 + 1);
        ASSERT_TRUE((*plan)->forward(input, bins).has_value());
        EXPECT_EQ(std::vector<float>(input.begin(), input.end()), x) << "forward must keep its input";

        // Single-precision rounding grows at most with n for inputs of magnitude <= 1.
        const double tolerance = 1e-6 * static_cast<double>(n) + 1e-6;
        const auto expected = reference_dft(x);
        // The bins are compared before they are handed to the inverse, so the check sees what
        // forward wrote whatever the inverse does to its input.
        for (std::size_t k = 0; k < bins.size(); ++k) {
            EXPECT_NEAR(bins[k].real(), expected[k].real(), tolerance) << "bin " << k;
            EXPECT_NEAR(bins[k].imag(), expected[k].imag(), tolerance) << "bin " << k;
        }

        FftVector<float> back(n);
        ASSERT_TRUE((*plan)->inverse(bins, back).has_value());
        for (std::size_t i = 0; i < n; ++i) {
            // Neither direction divides by n, so a sample of 0.5 at n = 64 comes back as 32. The
            // allowed error widens along with that scale, to about 0.001 at this size.
            EXPECT_NEAR(back[i], static_cast<double>(n) * x[i], 2.0 * tolerance * std::sqrt(n)) << "sample " << i;
        }
    }
}

TEST(RealFft, MisalignedBuffersGiveTheSameBits) {
    constexpr std::size_t n = 256;
    auto plan = plan_real_fft(n);
    ASSERT_TRUE(plan.has_value());
    const std::vector<float> x = noise(n, 11);

    FftVector<float> aligned_in(x.begin(), x.end());
    FftVector<std::complex<float>> aligned_bins(n / 2 + 1);
    ASSERT_TRUE((*plan)->forward(aligned_in, aligned_bins).has_value());
    FftVector<float> aligned_out(n);
    // The inverse works on a copy because aligned_bins is still needed as the expected result of
    // the misaligned forward below.
    FftVector<std::complex<float>> consumed = aligned_bins;
    ASSERT_TRUE((*plan)->inverse(consumed, aligned_out).has_value());

    // One float past an aligned start is never aligned for SIMD.
    std::vector<float> in_storage(n + 1);
    std::copy(x.begin(), x.end(), in_storage.begin() + 1);
    // Each complex bin is laid out as two floats, so 129 bins need 258, plus one for the offset.
    std::vector<float> bin_storage(2 * (n / 2 + 1) + 1);
    std::span<std::complex<float>> bins(reinterpret_cast<std::complex<float>*>(bin_storage.data() + 1), n / 2 + 1);
    ASSERT_TRUE((*plan)->forward(std::span<const float>(in_storage).subspan(1), bins).has_value());
    // Exact equality is intended: a different code path for misaligned data must not round
    // differently.
    for (std::size_t k = 0; k < bins.size(); ++k) ASSERT_EQ(bins[k], aligned_bins[k]) << "bin " << k;

    std::vector<float> out_storage(n + 1);
    // These bins were just shown to equal the aligned ones, so any difference in the samples comes
    // from the inverse alone. They are not used afterwards and need no copy.
    ASSERT_TRUE((*plan)->inverse(bins, std::span<float>(out_storage).subspan(1)).has_value());
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out_storage[i + 1], aligned_out[i]) << "sample " << i;
}

TEST(RealFft, Errors) {
    // The two sizes lie just outside the accepted range at either end: zero, and 2147483648, one
    // more than an int can hold.
    for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{INT_MAX} + 1}) {
        auto plan = plan_real_fft(n);
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error().message(), "real transform size " + std::to_string(n) + " is out of range");
    }
    auto plan = plan_real_fft(8);
    ASSERT_TRUE(plan.has_value());
    FftVector<float> real(8);
    FftVector<std::complex<float>> bins(5);
    // Each call gets one wrong length and one right length, and the message must report both.
    auto forward = (*plan)->forward(std::span<const float>(real).first(7), bins);
    ASSERT_FALSE(forward.has_value());
    EXPECT_EQ(forward.error().message(),
              "forward real transform of size 8 needs 8 input and 5 output values, got 7 and 5");
    auto inverse = (*plan)->inverse(bins, std::span<float>(real).first(6));
    ASSERT_FALSE(inverse.has_value());
    EXPECT_EQ(inverse.error().message(),
              "inverse real transform of size 8 needs 5 input and 8 output values, got 5 and 6");
}

// Eight threads plan at the same moment, get one shared plan per size and run
// it at once on their own buffers; every output equals the one-thread result.
TEST(RealFft, ThreadsShareOnePlanWithIdenticalOutput) {
    constexpr std::size_t n = 2048;
    constexpr int kThreads = 8;
    const std::vector<float> x = noise(n, 3);
    // This plan stays alive for the whole test, so comparing its address with those the threads
    // receive is meaningful.
    auto reference_plan = plan_real_fft(n);
    ASSERT_TRUE(reference_plan.has_value());
    FftVector<float> input(x.begin(), x.end());
    FftVector<std::complex<float>> expected(n / 2 + 1);
    ASSERT_TRUE((*reference_plan)->forward(input, expected).has_value());

    // Every thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed. The flags are in a std::array because vector<bool> packs neighbours into one word,
    // where such writes would race.
    std::array<const RealFft*, kThreads> shared{};
    std::array<const RealFft*, kThreads> fresh{};
    std::array<bool, kThreads> identical{};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // A size no other test plans, so its creation races here.
            auto plan = plan_real_fft(n);
            auto other = plan_real_fft(3000);
            // Assertions are left to the main thread. A failed plan leaves this thread's slots
            // null and false, which the checks after the joins report.
            if (!plan || !other) return;
            shared[t] = plan->get();
            fresh[t] = other->get();
            FftVector<float> in(x.begin(), x.end());
            FftVector<std::complex<float>> out(n / 2 + 1);
            bool same = true;
            // Repeating the transform makes it likelier that threads really overlap inside the
            // shared plan. The loop stops at the first difference.
            for (int round = 0; round < 20 && same; ++round) {
                same = (*plan)->forward(in, out).has_value() && std::equal(out.begin(), out.end(), expected.begin());
            }
            identical[t] = same;
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(shared[t], reference_plan->get());
        // Without this check, failure in every thread would pass the next line, as null equals
        // null. The fresh pointers are compared as addresses and not followed.
        EXPECT_NE(fresh[t], nullptr);
        EXPECT_EQ(fresh[t], fresh[0]);
        EXPECT_TRUE(identical[t]);
    }
}

}  // namespace
}  // namespace fft
