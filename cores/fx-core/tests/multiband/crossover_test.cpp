/*
 * Measures the two-band and three-band crossovers with sine probes and checks that the bands add
 * up to a flat level. A split runs each sample through stateful filters and returns the bands,
 * which the tests either sum or examine singly. The sum is an all-pass, so its waveform is shifted
 * in phase and only its gain, not its samples, can be compared with the input. Because the filters
 * remember past samples, each measurement starts with newly made ones.
 */
#include "fx/multiband/crossover_set.hpp"

#include <gtest/gtest.h>

#include "filters/sine_response.hpp"
#include "fx/filters/band_edges.hpp"

namespace fx {
namespace {

using testing::audio_band_probes;
using testing::kRate;
using testing::SineProbe;

// Builds one filter with the crossover damping at the test rate. It feeds the two-band tests and
// also serves as the expected value for the filters inside a three-band set.
StateVariableFilter crossover_filter(double frequency_hz) {
    StateVariableFilter f = state_filter_new(kRate);
    state_filter_set(f, frequency_hz, kCrossoverQ);
    return f;
}

TEST(Crossover, TheTwoBandsSumToAFlatAllPass) {
    for (const SineProbe& probe : audio_band_probes()) {
        for (const double crossover : {150.0, 1000.0, 8000.0}) {
            SCOPED_TRACE(::testing::Message() << crossover << " Hz crossover at " << probe.frequency_hz() << " Hz");
            StateVariableFilter a = crossover_filter(crossover);
            StateVariableFilter b = crossover_filter(crossover);
            const double gain = probe.gain_db([&](double x) {
                const auto [low, high] = crossover_split(a, b, x);
                return low + high;
            });
            EXPECT_NEAR(gain, 0.0, 0.01);
        }
    }
}

TEST(Crossover, EachBandIsHalfAmplitudeAtTheCrossover) {
    for (const double crossover : {150.0, 1000.0, 8000.0}) {
        SCOPED_TRACE(crossover);
        const SineProbe probe(crossover);
        StateVariableFilter a = crossover_filter(crossover);
        StateVariableFilter b = crossover_filter(crossover);
        // Half amplitude is 20 * log10(0.5) = -6.02 dB. Two such bands in phase add up to full
        // level at the crossover.
        EXPECT_NEAR(probe.gain_db([&](double x) { return crossover_split(a, b, x).first; }), -6.02, 0.01);
        // Both filters are replaced so that the high band is not measured on state left over from
        // the low-band run.
        a = b = crossover_filter(crossover);
        EXPECT_NEAR(probe.gain_db([&](double x) { return crossover_split(a, b, x).second; }), -6.02, 0.01);
    }
}

TEST(Crossover, TheThreeBandsSumToAFlatAllPass) {
    struct Case {
        double low;
        double high;
    };
    // The cases are a moderate pair, a pair near the ends of the audio range and a narrow one
    // whose two transitions overlap. The edges pass through the clamp first, so the trace prints
    // the ones really used.
    const Case cases[] = {{180, 2800}, {30, 20000}, {900, 1100}};
    for (const SineProbe& probe : audio_band_probes()) {
        for (const Case& c : cases) {
            const auto edges = clamp_drive_band_edges(kRate, c.low, c.high);
            SCOPED_TRACE(::testing::Message() << edges.first << " / " << edges.second << " Hz at " << probe.frequency_hz());
            CrossoverSet set = design_crossover_set(kRate, edges);
            const double gain = probe.gain_db([&](double x) {
                const ThreeBands bands = split_three_bands(set, x);
                // The sum stays flat only if the low band gets the same phase shift that the
                // second split gives the other two; otherwise they would partly cancel where they
                // overlap.
                return bands.low + bands.mid + bands.high;
            });
            EXPECT_NEAR(gain, 0.0, 0.01);
        }
    }
}

TEST(Crossover, TheSetHoldsItsEdgesAtButterworthDamping) {
    const CrossoverSet set = design_crossover_set(kRate, {180.0, 2800.0});
    for (std::size_t i = 0; i < set.filters.size(); ++i) {
        SCOPED_TRACE(i);
        // The first two filters belong to the low edge and the remaining ones to the high edge.
        EXPECT_EQ(set.filters[i], crossover_filter(i < 2 ? 180.0 : 2800.0));
    }
    // The three bands split the spectrum: well below the low edge nearly all
    // of a sine is in the low band.
    const SineProbe probe(40.0);
    CrossoverSet running = design_crossover_set(kRate, {180.0, 2800.0});
    EXPECT_NEAR(probe.gain_db([&](double x) { return split_three_bands(running, x).low; }), 0.0, 0.1);
}

}  // namespace
}  // namespace fx
