// The rack's single-effect graphs: building, the parameter writers' cache,
// the block runners and the editor read-outs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "fx/filters/state_variable_filter.hpp"
#include "fx/graph/single.hpp"

namespace fx {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Finds the effect by its identity 1 instead of relying on its position beside the other node. The
// reference points into the graph's runtime and lasts no longer than it.
RuntimeNode& effect(SingleEffectGraph& graph) {
    for (RuntimeNode& node : graph.runtime.nodes) {
        if (node.identity == 1) return node;
    }
    throw std::logic_error("no effect node");
}

StudioNode& studio(SingleEffectGraph& graph) { return std::get<StudioNode>(effect(graph).processor); }

// Rows are positions in the parameter table, not parameter ids; at() throws for a row past the
// end.
double target(SingleEffectGraph& graph, std::size_t row) { return effect(graph).parameters.at(row).target; }

// The table's defaults as control values.
template <std::size_t N>
std::array<float, N> defaults(const SingleEffectGraph& graph) {
    // N has to be the table's row count, as the writers take one value per row. Too large an N
    // throws in at(), but too small a one would quietly give only the first rows. The cast to
    // float matches how the graph's cache is filled, so these values compare equal to it.
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N; ++i) values[i] = static_cast<float>(graph.table.at(i).default_value);
    return values;
}

// Runs the graph only for the state it leaves behind: the output stays in local buffers and is
// dropped. Each call starts the sine at phase 0. The rate argument shapes the sine alone and does
// not change the graph, so it should equal the rate the graph was built with.
void run_sine(SingleEffectGraph& graph, double hz, float amplitude, std::size_t frames, float rate = 48000.0f) {
    std::vector<float> left(frames), right(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        left[n] = right[n] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * n / rate));
    }
    run_graph_stereo_block(graph, left, right);
}

TEST(SingleEffectGraph, BuildsEachModuleAtTheLimitedRate) {
    struct Case {
        const char* name;
        std::function<SingleEffectGraph(float)> build;
        std::size_t rows;
        // The rate is read from the built processor itself, whose field has a different name from
        // one module to another, hence a function per case.
        std::function<double(StudioNode&)> rate;
    };
    const std::vector<Case> cases = {
        {"dynamic EQ", new_dynamic_eq_graph, 13,
         [](StudioNode& n) { return studio_processor<StudioKind::DynamicEq>(n)->rate; }},
        {"expander", new_expander_graph, 16,
         [](StudioNode& n) { return studio_processor<StudioKind::Expander>(n)->rate; }},
        {"acoustic room", new_acoustic_room_graph, 18,
         [](StudioNode& n) { return studio_processor<StudioKind::AcousticRoom>(n)->sample_rate; }},
        {"resonance", new_resonance_graph, 11,
         [](StudioNode& n) { return studio_processor<StudioKind::Resonance>(n)->rate; }},
        {"stereo detune", new_stereo_detune_graph, 17,
         [](StudioNode& n) { return studio_processor<StudioKind::StereoDetune>(n)->sample_rate; }},
    };
    struct Rate {
        float given;
        double built;
    };
    // NaN falls back to 48000, 1000 is raised to 8000 and 1e6 is lowered to 384000. 44100 lies
    // inside the range and passes unchanged.
    const Rate rates[] = {{kNaN, 48000.0}, {1000.0f, 8000.0}, {44100.0f, 44100.0}, {1e6f, 384000.0}};
    for (const Case& c : cases) {
        for (const Rate& r : rates) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << r.given);
            SingleEffectGraph graph = c.build(r.given);
            ASSERT_EQ(graph.table.size(), c.rows);
            ASSERT_EQ(graph.last_written.size(), c.rows);
            for (std::size_t i = 0; i < c.rows; ++i) {
                // The cache starts out filled with the defaults. A first write of the defaults is
                // thus seen as nothing new and leaves the parameters alone.
                EXPECT_EQ(graph.last_written[i], static_cast<float>(graph.table[i].default_value));
            }
            EXPECT_EQ(c.rate(studio(graph)), r.built);
            EXPECT_EQ(graph.runtime.nodes.size(), 2u);
        }
    }
}

// Rows of the dynamic EQ: 2 static gain (-18..18), 12 listen (stepped 0..1).
TEST(SingleEffectGraph, WritersClampRoundAndRememberWhatTheyWrote) {
    // The cases in which a first write matters fill the cache beforehand; the others start from
    // the defaults. The probe is the row whose target and cached value are examined.
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, float>> first;  // written, then the probe's target set to 7
        std::vector<std::pair<std::size_t, float>> second;
        std::size_t probe;
        double expected_target;
    };
    const std::vector<Case> cases = {
        {"the same value again touches nothing", {{2, 3.0f}}, {{2, 3.0f}}, 2, 7.0},
        {"above the range stores the maximum", {}, {{2, 40.0f}}, 2, 18.0},
        {"below the range stores the minimum", {}, {{2, -40.0f}}, 2, -18.0},
        {"stepped 0.5 rounds away from zero", {}, {{12, 0.5f}}, 12, 1.0},
        {"stepped -0.5 becomes -1, then the minimum", {{12, 1.0f}}, {{12, -0.5f}}, 12, 0.0},
        {"NaN leaves the target", {}, {{2, kNaN}}, 2, 7.0},
        {"NaN remembered: NaN again is skipped", {{2, kNaN}}, {{2, kNaN}}, 2, 7.0},
        {"a finite value after NaN counts as new", {{2, 3.0f}, {2, kNaN}}, {{2, 3.0f}}, 2, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleEffectGraph graph = new_dynamic_eq_graph(48000.0f);
        auto values = defaults<13>(graph);
        // Each first value is applied in a call of its own. With 3.0 and then NaN on row 2, one
        // call after the loop would see only the NaN, and the 3.0 would not have gone through the
        // cache at all.
        for (const auto& [row, value] : c.first) {
            values[row] = value;
            apply_dynamic_eq_parameters(graph, values);
        }
        // A marker no writer produces: the next writes must set it or leave it.
        effect(graph).parameters[c.probe].target = 7.0;
        for (const auto& [row, value] : c.second) values[row] = value;
        // Rows that still hold their cached value are skipped, so the marker survives unless the
        // probe's row changed. For 3, NaN, 3 the cache holds NaN, the last 3.0 counts as
        // different, and the target goes from 7 to 3.
        apply_dynamic_eq_parameters(graph, values);
        EXPECT_EQ(target(graph, c.probe), c.expected_target);
        // What was written last is remembered, bit for bit.
        const float last = c.second.back().second;
        // Compared as bits because NaN is not equal to itself. The cache keeps the value as
        // requested, not as stored: after 40.0 the target is 18.0 but last_written is 40.0. So a
        // control held beyond the range is not written again on each call.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(graph.last_written[c.probe]), std::bit_cast<std::uint32_t>(last));
    }
}

TEST(SingleEffectGraph, WritingTheDefaultsTouchesNoTargetAndTheValuesGlide) {
    SingleEffectGraph graph = new_expander_graph(48000.0f);
    // Putting the same marker in all rows shows any row that is written by mistake, not just one
    // probe.
    for (SmoothedParameter& p : effect(graph).parameters) p.target = 7.0;
    apply_expander_parameters(graph, defaults<16>(graph));
    for (const SmoothedParameter& p : effect(graph).parameters) EXPECT_EQ(p.target, 7.0);

    SingleEffectGraph room = new_acoustic_room_graph(48000.0f);
    auto values = defaults<18>(room);
    values[0] = 0.0f;  // dry/wet glides over its smoothing time
    // Writing moves only the target. The current value stays until a frame is processed, and one
    // frame takes it part of the way, so it has to end up strictly between 0 and its starting
    // value.
    const double before = effect(room).parameters[0].current;
    apply_acoustic_room_parameters(room, values);
    EXPECT_EQ(effect(room).parameters[0].target, 0.0);
    EXPECT_EQ(effect(room).parameters[0].current, before);
    run_sine(room, 440.0, 0.1f, 1);
    EXPECT_LT(effect(room).parameters[0].current, before);
    EXPECT_GT(effect(room).parameters[0].current, 0.0);
}

TEST(SingleEffectGraph, StereoBlocksRunOverTheShorterSlice) {
    SingleEffectGraph graph = new_stereo_detune_graph(48000.0f);
    // Only the 80 frames that both slices have are processed; the last 20 samples of the left
    // slice must keep their input value of 0.5.
    std::vector<float> left(100, 0.5f), right(80, -0.5f);
    run_graph_stereo_block(graph, left, right);
    // The reference is a second graph, because the first one's history already holds the block.
    // Fed frame by frame with the same input it must give exactly equal samples, so no tolerance
    // is allowed.
    SingleEffectGraph fresh = new_stereo_detune_graph(48000.0f);
    for (std::size_t n = 0; n < 80; ++n) {
        const StereoFrame out = process_graph_frame(fresh.runtime, 0.5f, -0.5f);
        ASSERT_EQ(left[n], out[0]) << n;
        ASSERT_EQ(right[n], out[1]) << n;
    }
    for (std::size_t n = 80; n < 100; ++n) EXPECT_EQ(left[n], 0.5f) << n;
}

TEST(SingleEffectGraph, MonoBlockOfAListeningEqualiserIsTheLeftBandSignal) {
    SingleEffectGraph mono = new_dynamic_eq_graph(48000.0f);
    SingleEffectGraph stereo = new_dynamic_eq_graph(48000.0f);
    for (SingleEffectGraph* g : {&mono, &stereo}) {
        auto values = defaults<13>(*g);
        values[12] = 1.0f;
        apply_dynamic_eq_parameters(*g, values);
        // Reset puts the current values at their targets. Without it the listen switch could still
        // be on its way and the first frames would not be the pure band signal.
        reset_effect_graph(*g);
    }
    std::vector<float> samples(2000);
    for (std::size_t n = 0; n < samples.size(); ++n) samples[n] = static_cast<float>(std::sin(0.05 * n) * 0.5);
    std::vector<float> left = samples, right(samples.size(), 0.0f);
    // The runners write over their buffers, so the input is kept aside for the comparison at the
    // end.
    std::vector<float> input = samples;
    run_graph_mono_block(mono, samples);
    run_graph_stereo_block(stereo, left, right);
    // The right channel differs, so the link makes no difference to the band signal.
    EXPECT_EQ(samples, left);
    // A summed absolute difference over 2000 samples: the limit of 1.0 asks for an average of just
    // 0.0005 per sample, enough to tell the band from an input passed straight through.
    double difference = 0.0;
    for (std::size_t n = 0; n < input.size(); ++n) difference += std::fabs(input[n] - samples[n]);
    EXPECT_GT(difference, 1.0);  // the band, not the input
}

TEST(SingleEffectGraph, ResetMatchesAFreshGraphAndKeepsTheCache) {
    SingleEffectGraph graph = new_resonance_graph(48000.0f);
    auto values = defaults<11>(graph);
    // One value away from its default, so that reset is seen to return to the written setting and
    // not to the table's default.
    values[2] = 16.0f;
    apply_resonance_parameters(graph, values);
    SingleEffectGraph fresh = new_resonance_graph(48000.0f);
    apply_resonance_parameters(fresh, values);
    reset_effect_graph(fresh);  // both start with the value at its target
    // 9000 frames of a loud sine fill the filters and detectors of one graph only. Any state that
    // reset left behind would make its output differ from that of the fresh graph.
    run_sine(graph, 1800.0, 0.5f, 9000);
    reset_effect_graph(graph);
    // Reset clears the sound history but not the writer's memory. The parameter still has 16 as
    // its target, so the cache has to go on saying 16 to agree with it.
    EXPECT_EQ(graph.last_written[2], 16.0f);
    std::vector<float> a(4000), b(4000), c(4000), d(4000);
    for (std::size_t n = 0; n < a.size(); ++n) a[n] = b[n] = c[n] = d[n] = std::sin(0.23f * n) * 0.4f;
    run_graph_stereo_block(graph, a, b);
    run_graph_stereo_block(fresh, c, d);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

TEST(SingleEffectGraph, ReadOutsOfOtherGraphsAndFreshGraphsAreZero) {
    SingleEffectGraph resonance = new_resonance_graph(48000.0f);
    // The read-outs accept a graph of any module. Asked about a different one they return zeros
    // instead of failing, so a caller need not check the module first.
    const std::array<ResonanceBandLevel, 4> zeros{};
    EXPECT_EQ(read_resonance_band_levels(resonance), zeros);
    EXPECT_EQ(read_dynamic_eq_reduction(resonance), 0.0f);
    EXPECT_EQ(read_expander_reduction(resonance), 0.0f);
    SingleEffectGraph detune = new_stereo_detune_graph(48000.0f);
    EXPECT_EQ(read_resonance_band_levels(detune), zeros);
}

TEST(SingleEffectGraph, ResonanceBandsReportTheirCut) {
    SingleEffectGraph graph = new_resonance_graph(48000.0f);
    // The state is set by hand and no frame is run, so the expected numbers depend only on the
    // read-out's arithmetic and not on detection.
    ResonanceSuppressor& s = *studio_processor<StudioKind::Resonance>(studio(graph));
    s.parallel_mix = 0.5;
    s.bands[0].current_frequency = 2500.0;
    s.bands[0].current_depth = 0.5;  // x = 0.25
    s.bands[1].current_frequency = 3000.0;
    s.bands[1].current_depth = 0.0003;  // x = 0.00015, below the floor
    const auto levels = read_resonance_band_levels(graph);
    EXPECT_EQ(levels[0].frequency_hz, 2500.0f);
    // The cut follows from mix times depth: 0.5 x 0.5 = 0.25 leaves a gain of 0.75, about 2.5 dB
    // of reduction, reported as a positive number.
    EXPECT_NEAR(levels[0].cut_db, -20.0 * std::log10(0.75), 1e-5);
    // Below the floor the whole entry is reset, so the band's 3000 Hz is not reported either.
    EXPECT_EQ(levels[1], ResonanceBandLevel{});
}

TEST(SingleEffectGraph, DynamicEqReductionFollowsTheCutAndNotABoost) {
    struct Case {
        const char* name;
        float range_db;
        float listen;
        float expected_db;
    };
    const Case cases[] = {{"cut of 6 dB on a loud band", -6.0f, 0.0f, 6.0f},
                          {"boosting band", 6.0f, 0.0f, 0.0f},
                          {"listening", -6.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleEffectGraph graph = new_dynamic_eq_graph(48000.0f);
        auto values = defaults<13>(graph);
        // A negative range cuts and a positive one boosts. Only the cut is reported, with its sign
        // turned: -6 gives 6, while +6 gives 0. Listening gives 0 even with a cutting range.
        values[3] = c.range_db;
        values[4] = -40.0f;  // threshold far below the band's level
        values[12] = c.listen;
        apply_dynamic_eq_parameters(graph, values);
        // One second gives the detector and the glides time to settle, which the tolerance of
        // 0.001 dB relies on. The sine peaks at about -0.9 dBFS, some 39 dB above the threshold.
        run_sine(graph, 2800.0, 0.9f, 48000);
        EXPECT_NEAR(read_dynamic_eq_reduction(graph), c.expected_db, 1e-3);
    }
}

// Dry/wet scales the decibels themselves: half of 30 dB reads 15 dB. The real level of an equal
// blend of the dry signal and one 30 dB lower would fall by only about 5.75 dB, so the read-out
// must not be taken for the output's loss.
TEST(SingleEffectGraph, ExpanderReductionScalesWithDryWet) {
    struct Case {
        float dry_wet;
        float expected_db;
    };
    for (const Case c : {Case{1.0f, 30.0f}, Case{0.5f, 15.0f}}) {
        SCOPED_TRACE(c.dry_wet);
        SingleEffectGraph graph = new_expander_graph(48000.0f);
        auto values = defaults<16>(graph);
        values[3] = 30.0f;  // maximum attenuation
        values[15] = c.dry_wet;
        apply_expander_parameters(graph, values);
        run_sine(graph, 300.0, 1e-5f, 48000);  // -100 dBFS against a -40 dBFS threshold
        EXPECT_NEAR(read_expander_reduction(graph), c.expected_db, 1e-3);
    }
}

TEST(SingleEffectGraph, BandResponseIsTheBellAtStaticAndFullGain) {
    struct Case {
        // The rate as handed to the function and the one its bell is expected to use. They differ
        // where the function limits the rate in the same way as the graph builders: NaN becomes
        // 48000 and 1000 becomes 8000.
        float rate;
        float bell_rate;
        DynamicEqBand band;
        double at_hz;
    };
    const Case cases[] = {
        {48000.0f, 48000.0f, {2800.0f, 2.0f, 3.0f, -6.0f}, 2800.0},
        {44100.0f, 44100.0f, {1000.0f, 0.7f, -4.0f, 9.0f}, 1500.0},
        {kNaN, 48000.0f, {500.0f, 1.0f, 0.0f, -12.0f}, 500.0},
        {1000.0f, 8000.0f, {3000.0f, 4.0f, 2.0f, 6.0f}, 2000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // The first value is the bell at the static gain alone, the second at static gain plus
        // dynamic range. The first case compares +3 dB with 3 - 6 = -3 dB, the second -4 dB with
        // -4 + 9 = 5 dB.
        const auto [fixed, full] = dynamic_eq_band_response_db(c.rate, c.band, c.at_hz);
        EXPECT_EQ(fixed, static_cast<float>(bell_response_db(c.bell_rate, c.band.frequency_hz, c.band.q,
                                                             c.band.static_gain_db, c.at_hz)));
        EXPECT_EQ(full, static_cast<float>(bell_response_db(c.bell_rate, c.band.frequency_hz, c.band.q,
                                                            c.band.static_gain_db + c.band.dynamic_range_db, c.at_hz)));
        // Guards against both results coming from the same gain; the cases are chosen so that the
        // two bells differ at the measured frequency.
        EXPECT_NE(fixed, full);
    }
}

}  // namespace
}  // namespace fx
