/*
 * Tests an STFT whose frames can be modified and added back into a signal. Single frames and
 * whole-signal magnitudes are compared with a reference DFT, and region processing is checked by
 * round trips. In a region call, a gate decides for each frame centre whether the frame counts, a
 * modifier may rewrite its bins, and overlap-add rebuilds the samples in [start, end). The error
 * tests pin down which checks come first and that refused frames leave the accumulated output as
 * it was. Inputs come from noise, called with a length and a fixed number.
 */
#include "fft/invertible_stft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "reference_dft.hpp"

namespace fft {
namespace {

using test_support::noise;
using test_support::reference_dft;

InvertibleStft make_plan(std::uint64_t n, std::uint64_t hop) {
    auto plan = new_invertible_stft(n, hop);
    EXPECT_TRUE(plan.has_value()) << plan.error().message();
    return std::move(*plan);
}

// Neutral callbacks: with all three, region processing should return its input up to rounding, so
// a test replaces only the one it is about.
const CancelCheck kNeverCancel = [] { return false; };
const FrameGate kAllActive = [](std::uint64_t) -> std::expected<bool, StftError> { return true; };
const FrameModifier kUnchanged = [](std::uint64_t, std::span<std::complex<float>>) -> std::expected<void, StftError> {
    return {};
};

// Frame sizes follow the even, 4 to 65536 rule, and hop must lie between 1 and n/2. Size 6 with
// hop 3 sits on the limit, while size 4 with hop 3 and size 65536 with hop 32769 are just past it.
TEST(InvertibleStft, Geometry) {
    const struct {
        std::uint64_t n, hop;
        bool accepted;
    } cases[] = {
        {2, 1, false},     {3, 1, false},  {5, 1, false},     {7, 3, false},        {65538, 1, false},
        {4, 0, false},     {4, 1, true},   {4, 2, true},      {4, 3, false},        {6, 3, true},
        {65536, 1, true},  {65536, 32768, true}, {65536, 32769, false}, {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " hop " << c.hop);
        auto plan = new_invertible_stft(c.n, c.hop);
        ASSERT_EQ(plan.has_value(), c.accepted);
        if (plan) {
            EXPECT_EQ(plan->frame_size(), c.n);
            EXPECT_EQ(plan->bins(), c.n / 2 + 1);
        } else {
            EXPECT_EQ(plan.error().message(), "invalid STFT geometry");
            EXPECT_STREQ(plan.error().name(), "Geometry");
        }
    }
}

// The window is sin(pi * j / n) for j from 0 to n - 1. It starts at zero and peaks at j = n/2, and
// the closing zero at j = n is not stored. The last value is computed from its own angle instead
// of reusing r, because the comparison is exact and the two sines may round differently.
TEST(InvertibleStft, WindowIsPeriodicSine) {
    const InvertibleStft plan = make_plan(4, 1);
    const float r = static_cast<float>(std::sin(std::numbers::pi / 4));
    EXPECT_EQ(std::vector<float>(plan.window().begin(), plan.window().end()),
              (std::vector<float>{0.0f, r, 1.0f, static_cast<float>(std::sin(3 * std::numbers::pi / 4))}));
}

// A frame centred on c covers samples c - n/2 to c + n/2 - 1. Centre 3 with n = 8 therefore starts
// at sample -1: entry 0 is zero, entry 1 holds signal[0], and entry 7 falls on sample 6, one past
// the six that exist.
TEST(InvertibleStft, FrameReadsZerosOutsideTheSignal) {
    constexpr std::uint64_t n = 8;
    const InvertibleStft plan = make_plan(n, 2);
    const std::vector<float> signal = noise(6, 5);
    const auto w = plan.window();
    const struct {
        const char* name;
        std::uint64_t centre;
        std::vector<float> frame;  // expected windowed frame
    } cases[] = {
        {"centred on 0", 0, {0, 0, 0, 0, signal[0] * w[4], signal[1] * w[5], signal[2] * w[6], signal[3] * w[7]}},
        {"centred on 3", 3, {0, signal[0] * w[1], signal[1] * w[2], signal[2] * w[3], signal[3] * w[4],
                             signal[4] * w[5], signal[5] * w[6], 0}},
        {"centred past the end", 9, {signal[5] * w[0], 0, 0, 0, 0, 0, 0, 0}},
        {"centred at the largest position", std::numeric_limits<std::uint64_t>::max(), std::vector<float>(n, 0.0f)},
    };
    // One workspace serves all the cases in turn, so leftovers from an earlier frame would show up
    // as wrong bins in a later one.
    StftWorkspace workspace = new_stft_workspace(plan);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto spectrum = stft_analyze_frame(workspace, signal, c.centre);
        ASSERT_TRUE(spectrum.has_value());
        const auto expected = reference_dft(c.frame);
        ASSERT_EQ(spectrum->size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            // Eight terms of magnitude <= 1 in single precision.
            EXPECT_NEAR((*spectrum)[k].real(), expected[k].real(), 1e-5) << "bin " << k;
            EXPECT_NEAR((*spectrum)[k].imag(), expected[k].imag(), 1e-5) << "bin " << k;
        }
    }
}

// Centres start at 0 and go on until one reaches or passes the last sample, which gives 1 +
// ceil((length - 1) / hop) frames. Length 5 with hop 3 has centres 0, 3 and 6, hence three; an
// empty signal has none.
TEST(InvertibleStft, AnalyzeAllAppendsOneMagnitudeVectorPerFrame) {
    constexpr std::uint64_t n = 8;
    constexpr std::uint64_t hop = 3;
    const InvertibleStft plan = make_plan(n, hop);
    const struct {
        std::size_t length;
        std::size_t frames;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {11, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<float> signal = noise(c.length, 9);
        // The list starts with a marker entry, so the new frames begin at index 1.
        std::vector<std::vector<float>> magnitudes{{42.0f}};
        ASSERT_TRUE(stft_analyze_all(plan, signal, magnitudes).has_value());
        ASSERT_EQ(magnitudes.size(), 1 + c.frames);
        EXPECT_EQ(magnitudes[0], std::vector<float>{42.0f}) << "the list is not cleared";
        for (std::size_t i = 0; i < c.frames; ++i) {
            std::vector<float> frame(n, 0.0f);
            for (std::size_t j = 0; j < n; ++j) {
                // Signed, because the first frame starts at sample -4 and unsigned arithmetic
                // would wrap.
                const std::int64_t s = static_cast<std::int64_t>(i * hop + j) - static_cast<std::int64_t>(n / 2);
                if (s >= 0 && s < static_cast<std::int64_t>(c.length)) frame[j] = signal[s] * plan.window()[j];
            }
            const auto expected = reference_dft(frame);
            ASSERT_EQ(magnitudes[1 + i].size(), n / 2 + 1);
            for (std::size_t k = 0; k <= n / 2; ++k) {
                EXPECT_NEAR(magnitudes[1 + i][k], std::abs(expected[k]), 1e-5) << "frame " << i << " bin " << k;
            }
        }
    }
}

TEST(InvertibleStft, AnalyzeAllRefusesNonFiniteInputBeforeAnyFrame) {
    const InvertibleStft plan = make_plan(8, 2);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::vector<float> signal = noise(20, 1);
        // Frames centred on 0 to 12 do not reach sample 17, so an empty list shows that the whole
        // signal is checked before the first frame is stored.
        signal[17] = bad;
        std::vector<std::vector<float>> magnitudes;
        auto result = stft_analyze_all(plan, signal, magnitudes);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "STFT input contains a nonfinite value");
        EXPECT_TRUE(magnitudes.empty());
    }
}

// An unmodified, all-active region comes back, both signal ends included.
TEST(InvertibleStft, RegionRoundTripAtQuarterHop) {
    // Bounds are half-open, so [49, 50) asks for the last of 50 samples alone. The 10-sample
    // signal with n = 64 has every frame reaching past at least one end.
    const struct {
        const char* name;
        std::uint64_t n;
        std::size_t length, start, end;
    } cases[] = {
        {"whole signal", 16, 50, 0, 50},
        {"inner region", 16, 50, 7, 23},
        {"last sample", 16, 50, 49, 50},
        {"shorter than a frame", 64, 10, 0, 10},
        {"large frame", 2048, 5000, 0, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InvertibleStft plan = make_plan(c.n, c.n / 4);
        const std::vector<float> signal = noise(c.length, 21);
        auto out = stft_process_region(plan, signal, c.start, c.end, kNeverCancel, kAllActive, kUnchanged);
        ASSERT_TRUE(out.has_value()) << out.error().message();
        ASSERT_EQ(out->size(), c.end - c.start);
        // The tolerance grows with log2(n), as FFT rounding error does: about 9e-6 for n = 16 and
        // 2.3e-5 for n = 2048.
        for (std::size_t i = 0; i < out->size(); ++i) {
            // Forward and inverse rounding in single precision, relative to n.
            EXPECT_NEAR((*out)[i], signal[c.start + i], 2e-6 * std::log2(static_cast<double>(c.n)) + 1e-6)
                << "sample " << c.start + i;
        }
    }
}

// The gate is asked about exactly the grid frames whose span meets the region.
TEST(InvertibleStft, RegionVisitsTheFramesThatMeetIt) {
    constexpr std::uint64_t n = 16;
    const struct {
        std::uint64_t hop;
        std::size_t length, start, end;
    } cases[] = {{4, 40, 0, 40}, {4, 40, 0, 1}, {4, 40, 8, 9}, {3, 40, 10, 25}, {8, 37, 36, 37}, {5, 41, 39, 41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hop " << c.hop << " region [" << c.start << ", " << c.end << ")");
        const InvertibleStft plan = make_plan(n, c.hop);
        std::vector<std::uint64_t> asked;
        // Records each centre and refuses the frame. Comparing the recorded list as a whole also
        // checks that centres are asked once each and in ascending order.
        const FrameGate gate = [&](std::uint64_t centre) -> std::expected<bool, StftError> {
            asked.push_back(centre);
            return false;
        };
        auto out = stft_process_region(plan, noise(c.length, 2), c.start, c.end, kNeverCancel, gate, kUnchanged);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, std::vector<float>(c.end - c.start, 0.0f)) << "inactive frames resynthesise silence";

        std::vector<std::uint64_t> expected;
        // The bound lets the grid run to the first centre at or past the last sample: length 37
        // with hop 8 gives 0 to 40. Of these, region [36, 37) meets only the frames centred on 32
        // and 40, because the one on 24 ends at sample 31.
        for (std::uint64_t centre = 0; centre < c.length - 1 + c.hop; centre += c.hop) {
            if (centre + n / 2 > c.start && centre < c.end + n / 2) expected.push_back(centre);
        }
        EXPECT_EQ(asked, expected);
    }
}

// Only active frames contribute; the modifier sees and rewrites their bins.
TEST(InvertibleStft, ModifierAndGateShapeTheResult) {
    const InvertibleStft plan = make_plan(32, 8);
    const std::vector<float> signal = noise(200, 4);
    // The transforms and the overlap-add are linear, so halving every bin must halve every sample.
    const FrameModifier halve = [](std::uint64_t, std::span<std::complex<float>> bins) -> std::expected<void, StftError> {
        for (auto& b : bins) b *= 0.5f;
        return {};
    };
    auto halved = stft_process_region(plan, signal, 0, 200, kNeverCancel, kAllActive, halve);
    ASSERT_TRUE(halved.has_value());
    for (std::size_t i = 0; i < signal.size(); ++i) EXPECT_NEAR((*halved)[i], 0.5f * signal[i], 1e-5) << i;

    // Frames from 96 on are inactive: samples up to 80 lie only in active
    // frames and come back, samples from 104 on lie only in inactive ones.
    const FrameGate early = [](std::uint64_t centre) -> std::expected<bool, StftError> { return centre < 96; };
    auto gated = stft_process_region(plan, signal, 0, 200, kNeverCancel, early, kUnchanged);
    ASSERT_TRUE(gated.has_value());
    // The frame centred on 96 does start at sample 80, but its window is zero there, so sample 80
    // still comes back whole.
    for (std::size_t i = 0; i <= 80; ++i) EXPECT_NEAR((*gated)[i], signal[i], 1e-5) << i;
    // Sample 90 lies in the frames centred on 80, 88, 96 and 104, and the gate drops the last two.
    EXPECT_GT(std::abs((*gated)[90] - signal[90]), 1e-3) << "partly covered by inactive frames";
    // The last active frame, centred on 88, ends at sample 103. Nothing is added beyond it, so the
    // comparison with zero can be exact.
    for (std::size_t i = 104; i < 200; ++i) EXPECT_EQ((*gated)[i], 0.0f) << i;
}

// Each case breaks one thing and expects the matching error in place of a partial result.
TEST(InvertibleStft, RegionErrors) {
    const InvertibleStft plan = make_plan(16, 4);
    const std::vector<float> clean = noise(40, 8);
    std::vector<float> with_nan = clean;
    // The last sample is far from region [0, 10), whose frames end by sample 23, so the error can
    // only come from checking the whole signal.
    with_nan[39] = std::numeric_limits<float>::quiet_NaN();
    int transforms = 0;
    // Counts modifier calls; a count of zero shows that the call failed before any frame's bins
    // were handed over.
    const FrameModifier counting = [&](std::uint64_t, std::span<std::complex<float>>) -> std::expected<void, StftError> {
        ++transforms;
        return {};
    };
    const FrameGate gate_fails = [](std::uint64_t) -> std::expected<bool, StftError> {
        return std::unexpected(StftError::fft(FftError{"gate"}));
    };
    // Fails at the third centre of the hop-4 grid, after 0 and 4 have gone through, so the error
    // also has to stop a run already under way.
    const FrameModifier modifier_fails = [](std::uint64_t c,
                                            std::span<std::complex<float>>) -> std::expected<void, StftError> {
        if (c == 8) return std::unexpected(StftError::fft(FftError{"modifier"}));
        return {};
    };
    // Only the imaginary part of one bin is infinite, so checking real parts alone would miss it.
    const FrameModifier writes_nan = [](std::uint64_t, std::span<std::complex<float>> bins) -> std::expected<void, StftError> {
        bins[3] = {0.0f, std::numeric_limits<float>::infinity()};
        return {};
    };
    const struct {
        const char* name;
        // Held by reference, so clean and with_nan must outlive the table.
        const std::vector<float>& signal;
        std::uint64_t start, end;
        CancelCheck cancel;
        FrameGate gate;
        FrameModifier modifier;
        const char* text;
    } cases[] = {
        {"end before start", clean, 10, 9, kNeverCancel, kAllActive, counting, "invalid STFT geometry"},
        {"end past the signal", clean, 0, 41, kNeverCancel, kAllActive, counting, "invalid STFT geometry"},
        {"NaN outside an empty region", with_nan, 5, 5, kNeverCancel, kAllActive, counting,
         "STFT input contains a nonfinite value"},
        {"NaN outside the region", with_nan, 0, 10, kNeverCancel, kAllActive, counting,
         "STFT input contains a nonfinite value"},
        {"cancelled", clean, 0, 40, [] { return true; }, kAllActive, counting, "STFT cancelled"},
        {"gate error", clean, 0, 40, kNeverCancel, gate_fails, counting, "FFT failed: gate"},
        {"modifier error", clean, 0, 40, kNeverCancel, kAllActive, modifier_fails, "FFT failed: modifier"},
        {"nonfinite bins", clean, 0, 40, kNeverCancel, kAllActive, writes_nan,
         "STFT input contains a nonfinite value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transforms = 0;
        auto out = stft_process_region(plan, c.signal, c.start, c.end, c.cancel, c.gate, c.modifier);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().message(), c.text);
        EXPECT_EQ(transforms, 0);
    }

    // An empty region of a finite signal succeeds with no samples and no modifier call. The table
    // above has the same region failing on a NaN, so the finiteness check comes before this
    // shortcut.
    auto empty = stft_process_region(plan, clean, 5, 5, kNeverCancel, kAllActive, counting);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(transforms, 0);
}

// Two accumulators receive the same three frames and one of them also gets two bad ones. Equal
// results at the end show that a refused frame changed nothing.
TEST(InvertibleStft, OverlapAddAddsNothingForNonFiniteBins) {
    const InvertibleStft plan = make_plan(8, 4);
    const std::vector<float> signal = noise(8, 6);
    StftWorkspace workspace = new_stft_workspace(plan);
    // Returns the bins as a separate vector, so a test can alter them or keep them while the
    // workspace is used for another frame.
    auto spectrum_at = [&](std::uint64_t centre) {
        auto s = stft_analyze_frame(workspace, signal, centre);
        EXPECT_TRUE(s.has_value());
        return std::vector<std::complex<float>>(s->begin(), s->end());
    };

    OverlapAdd reference = new_overlap_add(plan, 0, 8);
    OverlapAdd state = new_overlap_add(plan, 0, 8);
    // With n = 8 and hop 4 these are the grid frames that meet region [0, 8).
    for (const std::uint64_t centre : {0, 4, 8}) {
        auto a = spectrum_at(centre);
        // Each accumulator gets its own copy, because the bins are passed as mutable and one call
        // must not affect the other's input.
        auto b = a;
        ASSERT_TRUE(overlap_add_frame(reference, centre, a).has_value());
        ASSERT_TRUE(overlap_add_frame(state, centre, b).has_value());
    }
    auto bad = spectrum_at(4);
    bad[1] = {std::numeric_limits<float>::quiet_NaN(), 0.0f};
    auto refused = overlap_add_frame(state, 4, bad);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "STFT input contains a nonfinite value");
    // A frame of 8 samples has 5 bins, so 4 is one too few.
    std::vector<std::complex<float>> short_spectrum(4);
    auto wrong = overlap_add_frame(state, 4, short_spectrum);
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().message(), "invalid STFT geometry");

    const std::vector<float> out = finish_overlap_add(std::move(state));
    // Exact equality is intended: both sides did the same arithmetic in the same order, so even a
    // tiny extra contribution would show.
    EXPECT_EQ(out, finish_overlap_add(std::move(reference)));
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], signal[i], 1e-6) << i;

    EXPECT_TRUE(finish_overlap_add(new_overlap_add(plan, 9, 3)).empty()) << "end < start is an empty region";
}

// Checks name and message for each kind of error, which also catches a name table that has fallen
// out of step with the variant's order.
TEST(StftError, Texts) {
    const struct {
        StftError error;
        const char* name;
        const char* text;
    } cases[] = {
        {StftError::geometry(), "Geometry", "invalid STFT geometry"},
        {StftError::non_finite(), "NonFinite", "STFT input contains a nonfinite value"},
        {StftError::cancelled(), "Cancelled", "STFT cancelled"},
        {StftError::fft(FftError{"out of memory"}), "Fft", "FFT failed: out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.error.name(), c.name);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace fft
