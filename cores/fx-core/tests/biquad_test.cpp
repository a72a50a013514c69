/*
 * Checks the biquad designs against known magnitudes and the equaliser band built on them. The
 * design tests evaluate the transfer function directly from the coefficients, so no audio has to
 * run. The band tests cover parameter limits, the change detection in set_eq_band, and a sine
 * measured through the running filter, which ties the processing back to the designed gain.
 */
#include "fx/biquad.hpp"
#include "fx/eq_band.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace fx {
namespace {

constexpr double kRate = 48000.0;

// Evaluates the transfer function on the unit circle, where z1 stands for one sample of delay. The
// leading 1.0 in the denominator relies on coefficients already divided by a0. At 0 Hz z1 is 1,
// and at half the rate it is -1, so both ends of the band can be measured.
double magnitude_db(const BiquadCoefficients& c, double frequency_hz, double rate_hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency_hz / rate_hz);
    const std::complex<double> z2 = z1 * z1;
    return 20.0 * std::log10(std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2)));
}

// Known answers of the cookbook designs: a peak has its gain at the centre,
// a shelf half its gain at the corner and its full gain at the far end, the
// pass filters 20 log10 Q at the corner.
TEST(Biquad, MagnitudesMatchTheCookbookAnswers) {
    struct Case {
        const char* name;
        BandParams band;
        double at_hz;
        double expected_db;
    };
    const double nyquist = kRate / 2;
    // A Q of 0.707 puts the pass corner at about -3.01 dB, and a Q of 2 lifts it to about +6.02
    // dB. The last row casts 9 to the enum to check that an out-of-range kind is designed as a
    // peak.
    const Case cases[] = {
        {"peak centre", {1000, 6, 1, BandKind::Peak}, 1000, 6},
        {"peak cut centre", {3000, -12, 4, BandKind::Peak}, 3000, -12},
        {"peak DC", {1000, 6, 1, BandKind::Peak}, 0, 0},
        {"low shelf DC", {200, 6, 0.707, BandKind::LowShelf}, 0, 6},
        {"low shelf corner", {200, 6, 0.707, BandKind::LowShelf}, 200, 3},
        {"low shelf Nyquist", {200, 6, 0.707, BandKind::LowShelf}, nyquist, 0},
        {"high shelf Nyquist", {5000, -9, 0.707, BandKind::HighShelf}, nyquist, -9},
        {"high shelf corner", {5000, -9, 0.707, BandKind::HighShelf}, 5000, -4.5},
        {"high shelf DC", {5000, -9, 0.707, BandKind::HighShelf}, 0, 0},
        {"low pass DC", {2000, 0, 0.707, BandKind::LowPass}, 0, 0},
        {"low pass corner", {2000, 0, 0.707, BandKind::LowPass}, 2000, 20 * std::log10(0.707)},
        {"high pass Nyquist", {100, 0, 2, BandKind::HighPass}, nyquist, 0},
        {"high pass corner", {100, 0, 2, BandKind::HighPass}, 100, 20 * std::log10(2.0)},
        {"kind above 4 is a peak", {1000, 6, 1, static_cast<BandKind>(9)}, 1000, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(magnitude_db(design_biquad(c.band, kRate), c.at_hz, kRate), c.expected_db, 0.05);
    }
}

// At 0 dB the numerator and denominator become the same polynomial, so they cancel and the output
// equals the input. Exact comparison is intended here: b0 must be 1 after division by a0, and the
// other pairs must match bit for bit.
TEST(Biquad, ZeroGainBandsAreTransparent) {
    for (const BandKind kind : {BandKind::Peak, BandKind::LowShelf, BandKind::HighShelf}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const BiquadCoefficients c = design_biquad({700, 0, 0.9, kind}, kRate);
        EXPECT_EQ(c.b0, 1.0);
        EXPECT_EQ(c.b1, c.a1);
        EXPECT_EQ(c.b2, c.a2);
    }
}

TEST(Biquad, NonFiniteInputGivesTheIdentity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        BandParams band;
        double rate;
    };
    // Each row spoils a single parameter, so a failure names the check that let it through.
    const Case cases[] = {
        {"frequency", {nan, 3, 1, BandKind::Peak}, kRate},
        {"rate", {1000, 3, 1, BandKind::LowPass}, inf},
        {"Q", {1000, 3, nan, BandKind::HighPass}, kRate},
        {"gain of a shelf", {1000, inf, 1, BandKind::LowShelf}, kRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(design_biquad(c.band, c.rate), BiquadCoefficients{});
    }
    // The pass kinds have no gain to check.
    EXPECT_NE(design_biquad({1000, nan, 1, BandKind::LowPass}, kRate), BiquadCoefficients{});
}

TEST(Biquad, LimitsFrequencyAndGain) {
    // 30000 Hz lies above half the rate, so it must land on the same design as 23952 Hz, which is
    // 0.499 of the rate.
    EXPECT_EQ(highpass_coefficients(30000.0f, 48000.0f, 0.707f),
              highpass_coefficients(0.499f * 48000.0f, 48000.0f, 0.707f));
    // 120 dB is the gain ceiling: A is exactly 1000 there.
    EXPECT_EQ(design_peak(1000, 500, 1, kRate), design_peak(1000, 120, 1, kRate));
    // The equality above would also hold if both gains were limited to something lower, so this
    // measures that the full 120 dB is reached.
    EXPECT_NEAR(magnitude_db(design_peak(1000, 500, 1, kRate), 1000, kRate), 120, 0.05);
}

TEST(EqBand, NewBandDefaultsAndLimitsItsParameters) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        float rate;
        BandParams band;
        // These are the expected stored values after defaulting and limiting, in contrast to the
        // raw request in the band field.
        double rate_hz, frequency_hz, gain_db, q;
    };
    // With a rate of 48000 the frequency stops at 0.45 of it, 21600 Hz. Gain is held to 24 dB
    // either way and Q to 0.1 through 24, while non-finite values take 1000 Hz, 0 dB and 0.707.
    const Case cases[] = {
        {"low rate", 1000.0f, {1000, 0, 1, BandKind::Peak}, 8000, 1000, 0, 1},
        {"NaN rate", std::numeric_limits<float>::quiet_NaN(), {1000, 0, 1, BandKind::Peak}, 48000, 1000, 0, 1},
        {"frequency above 0.45 rate", 48000.0f, {30000, 0, 1, BandKind::Peak}, 48000, 21600, 0, 1},
        {"gain and Q limited", 48000.0f, {1000, 30, 0, BandKind::Peak}, 48000, 1000, 24, 0.1},
        {"non-finite defaults", 48000.0f, {nan, nan, nan, BandKind::Peak}, 48000, 1000, 0, 0.707},
        {"frequency below 20", 48000.0f, {5, -30, 100, BandKind::Peak}, 48000, 20, -24, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EqBand band = new_track_eq_band(c.rate, c.band);
        EXPECT_EQ(band.rate_hz, c.rate_hz);
        EXPECT_DOUBLE_EQ(band.frequency_hz, c.frequency_hz);
        EXPECT_EQ(band.gain_db, c.gain_db);
        EXPECT_EQ(band.q, c.q);
        // Designing again from the stored fields shows that the coefficients come from the limited
        // values and not from the request.
        EXPECT_EQ(band.coefficients,
                  design_biquad({band.frequency_hz, band.gain_db, band.q, band.kind}, band.rate_hz));
    }
}

TEST(EqBand, RetunesOnlyOnChangeAndKeepsTheSignalPath) {
    EqBand band = new_track_eq_band(48000.0f, {1000, 3, 1, BandKind::Peak});
    // Fills the filter memory with nonzero samples, different on each side, so that a retune which
    // cleared the memory would show up below.
    for (int n = 0; n < 64; ++n) process_eq_band(band, std::sin(0.1f * n), 0.5f);
    const auto state = band.state;
    // The return value says whether the band was retuned; repeating the current parameters must
    // give false.
    EXPECT_FALSE(set_eq_band(band, {1000, 3, 1, BandKind::Peak}));
    EXPECT_FALSE(set_eq_band(band, {1000, 3, 1, BandKind::Peak}));
    EXPECT_TRUE(set_eq_band(band, {1000, 30, 1, BandKind::Peak}));
    EXPECT_FALSE(set_eq_band(band, {1000, 24, 1, BandKind::Peak}));  // 30 dB was stored as 24
    EXPECT_TRUE(set_eq_band(band, {2000, 24, 1, BandKind::HighShelf}));
    EXPECT_EQ(band.coefficients, design_high_shelf(2000, 24, 1, 48000));
    // No frame was processed since the snapshot, so the memory must be untouched by the two
    // retunes. Keeping it lets the signal continue across a parameter change.
    EXPECT_EQ(band.state[0].y1, state[0].y1);
    EXPECT_EQ(band.state[1].x1, state[1].x1);
}

// The running filter reaches the designed gain on a steady sine.
TEST(EqBand, SineComesOutAtTheDesignedGain) {
    EqBand band = new_track_eq_band(48000.0f, {1000, 6, 1, BandKind::Peak});
    float peak = 0.0f;
    for (int n = 0; n < 9600; ++n) {
        const float x = 0.25f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * n / 48000.0));
        // The right input is the negated left, so exact mirrored outputs show that both channels
        // run the same arithmetic without leaking into each other.
        const auto [left, right] = process_eq_band(band, x, -x);
        EXPECT_EQ(left, -right);
        // Skips the first 100 cycles so the start-up transient does not count towards the peak.
        // The expected peak is about 0.25 * 1.995 = 0.499.
        if (n >= 4800) peak = std::max(peak, std::fabs(left));
    }
    // 48 samples per cycle put a sample on every crest; float output rounding is far below 0.05 dB.
    EXPECT_NEAR(20.0 * std::log10(peak / 0.25), 6.0, 0.05);
}

}  // namespace
}  // namespace fx
