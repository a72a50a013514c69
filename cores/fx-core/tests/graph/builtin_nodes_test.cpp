// The built-in nodes: their arithmetic, the peers they must match, and the
// standalone processors they wrap, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "fx/graph/graph_runtime.hpp"
#include "run_program.hpp"
#include "tools/graph_render.hpp"

namespace fx {
namespace {

using K = GraphNodeKind;

// The graph sits on the heap so that its address survives moving a Running. It is declared first
// and therefore destroyed last, after the runtime prepared from it.
struct Running {
    std::unique_ptr<EffectGraph> graph;
    GraphRuntime runtime;

    template <class T>
    T& node() {
        // Node 1 is the effect under test. Asking for a type other than the one it holds throws.
        return std::get<T>(runtime.nodes[1].processor);
    }
    StereoFrame frame(float left, float right) { return process_graph_frame(runtime, left, right); }
};

// Builds a graph around one effect and prepares it at 48 kHz. Parameters are keyed by number,
// variant picks a curve or shape, and kind_value is a further 32-bit setting of the kind.
Running single(K kind, std::map<std::uint8_t, double> parameters = {}, std::uint8_t variant = 0,
               std::uint32_t kind_value = 0) {
    auto graph =
        std::make_unique<EffectGraph>(render::single_node_graph(kind, variant, kind_value, std::move(parameters)));
    auto prepared = prepare_graph(*graph, 48000.0f);
    // Throwing ends the test with the message; a helper that returns a value cannot use ASSERT.
    if (!prepared) throw std::runtime_error(prepared.error().message());
    GraphRuntime runtime = new_graph_runtime(std::move(*prepared));
    return {std::move(graph), std::move(runtime)};
}

// The same seed repeats the same frames, so separate calls can feed several instances alike. Left
// is drawn before right, as braces evaluate in order.
std::vector<StereoFrame> noise(std::size_t frames, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    std::vector<StereoFrame> out(frames);
    for (StereoFrame& f : out) f = {value(random), value(random)};
    return out;
}

TEST(BuiltinNodes, LevelAndBalance) {
    struct Case {
        double balance;
        StereoFrame out;
    };
    // Balance only turns the opposite channel down: 0.5 halves the left, 0.5 to 0.25, and leaves
    // the right alone.
    for (const Case& c : {Case{-1.0, {0.5f, 0.0f}}, Case{0.5, {0.25f, 0.5f}}, Case{0.0, {0.5f, 0.5f}}}) {
        SCOPED_TRACE(c.balance);
        Running r = single(K::LevelBalance, {{1, c.balance}});
        EXPECT_EQ(r.frame(0.5f, 0.5f), c.out);
    }
}

TEST(BuiltinNodes, DriveCurves) {
    struct Case {
        const char* name;
        std::uint8_t curve;
        double drive_db;
        float in;
        float out;
    };
    // Drive multiplies before the curve, and +20 dB is a factor of 10. The cubic is x - x^3/3 with
    // its input limited to 1, so 0.5 becomes 5, then 1, then 2/3. The exponential curve doubles
    // its input in the exponent: -0.25 gives exp(-0.5) - 1, about -0.39.
    for (const Case& c : {
             Case{"cubic at 0 dB", 0, 0, 0.5f, 0.5f - 0.125f / 3.0f},
             Case{"cubic saturates, +20 dB", 0, 20, 0.5f, 2.0f / 3.0f},
             Case{"cubic saturates below too", 0, 20, -0.2f, -2.0f / 3.0f},
             Case{"hard clip, +20 dB", 2, 20, 0.2f, 1.0f},
             Case{"tanh", 1, 0, 0.5f, std::tanh(0.5f)},
             Case{"exponential, negative", 3, 0, -0.25f, std::exp(-0.5f) - 1.0f},
         }) {
        SCOPED_TRACE(c.name);
        Running r = single(K::Drive, {{24, c.drive_db}}, c.curve);
        // The right channel gets the negated input, which checks that each curve is odd.
        const StereoFrame out = r.frame(c.in, -c.in);
        EXPECT_FLOAT_EQ(out[0], c.out);
        EXPECT_FLOAT_EQ(out[1], -c.out);
    }
    // Without parameters the node must act like the first row, the cubic at 0 dB: 0.5 - 0.125/3 =
    // 0.4583.
    EXPECT_NEAR(single(K::Drive).frame(0.5f, 0.0f)[0], 0.4583, 1e-4);
}

TEST(BuiltinNodes, PlateDampingCorner) {
    // The upper figure fits 11000 - 0.999 x 9500 = 1509.5 Hz.
    for (const auto& [damping, corner] : {std::pair{0.999, 1509.5}, std::pair{0.0, 11000.0}}) {
        SCOPED_TRACE(damping);
        Running r = single(K::PlateReverb, {{12, damping}});
        const double c = r.node<PlateReverbNode>().reverb.damping_coefficient;
        // Inverts the one-pole formula c = 1 - exp(-2 pi f / rate) to get the corner back from the
        // coefficient.
        EXPECT_NEAR(-std::log(1.0 - c) * 48000.0 / (2.0 * std::numbers::pi), corner, 0.5);  // an f32 coefficient
    }
}

TEST(BuiltinNodes, ImagerWithDefaultsReturnsMidPlusAndMinusSide) {
    Running r = single(K::StereoImager);
    for (const StereoFrame& f : noise(500)) {
        const float mid = (f[0] + f[1]) / 2.0f;
        const float side = (f[0] - f[1]) / 2.0f;
        // Compared with the recomputed sum and difference, not with f itself, because halving and
        // adding in f32 may change the last bit.
        ASSERT_EQ(r.frame(f[0], f[1]), (StereoFrame{mid + side, mid - side}));
    }
}

TEST(BuiltinNodes, ImagerMonitorCrossfadesToTheSide) {
    Running r = single(K::StereoImager);
    // Set on a running node, so the monitor fades over 384 frames, 8 ms, instead of jumping.
    ASSERT_TRUE(set_graph_parameter(r.runtime, 1, 215, 2.0));
    // Left 1, right 0: mid 0.5, side 0.5; the side on both channels at the end.
    std::vector<StereoFrame> out;
    for (int n = 0; n < 400; ++n) out.push_back(r.frame(1.0f, 0.0f));
    // Halfway the stereo weight is 0.5: right = 0.5 - 0.5 x 0.5, up to f32 rounding.
    EXPECT_NEAR(out[191][1], 0.25, 1e-6);
    EXPECT_FLOAT_EQ(out[383][0], 0.5f);
    EXPECT_FLOAT_EQ(out[383][1], 0.5f);
    // One frame before the end the right channel must still be short of 0.5, so a fade that
    // finishes early fails.
    EXPECT_LT(out[382][1], 0.5f - 1e-6f);
    EXPECT_EQ(out[399], out[383]);
}

TEST(BuiltinNodes, ImagerBassMonoRampsBackAndClears) {
    // Entry 1 is the bass mono corner in Hz; setting it to 0 further down switches the stage off.
    std::array<double, 8> values{1, 120, 0, 0, 3500, 0, 0, 0};
    ImagerState imager = new_imager_node(48000.0f, values);
    // A 40 Hz side: high-passed at 120 Hz it is much weaker.
    const auto side_frame = [](int n) {
        // With right = -left the mid is exactly zero and the side is s itself, which allows the
        // exact comparison at the end.
        const float s = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 40.0f * n / 48000.0f);
        return std::pair{s, -s};
    };
    int n = 0;
    // Four full cycles of 40 Hz fill the filter state before the switch.
    for (; n < 4800; ++n) process_imager_frame(imager, side_frame(n).first, side_frame(n).second);
    values[1] = 0.0;
    apply_imager_parameters(imager, values);
    // The phase counter n runs on, so the sine has no break where the parameter changes.
    for (int k = 0; k < 384; ++k, ++n) {
        const auto in = side_frame(n);
        const auto out = process_imager_frame(imager, in.first, in.second);
        if (k < 383) {
            // The blend still uses the filters during the ramp, so their state may be cleared only
            // on its last frame, k = 383.
            EXPECT_NE(imager.bass_mono[0].s1, 0.0) << k;
            continue;
        }
        EXPECT_EQ(out, in);  // the full side again
        for (const SvfSection& s : imager.bass_mono) {
            EXPECT_EQ(s.s1, 0.0);
            EXPECT_EQ(s.s2, 0.0);
        }
    }
    EXPECT_EQ(imager.bass_blend.current, 0.0);
}

TEST(BuiltinNodes, FilterMatchesFfmpegBiquads) {
    struct Case {
        const char* name;
        std::uint8_t shape;
        std::map<std::uint8_t, double> parameters;
        std::string peer;
    };
    // Parameter 2 is the frequency, 3 the gain in dB and 4 the Q, matching f, g and w of the peer.
    // The two pass filters have no gain.
    const Case cases[] = {
        {"peak", 0, {{2, 1000}, {3, 6}, {4, 0.707}}, "equalizer=f=1000:t=q:w=0.707:g=6"},
        {"low shelf", 1, {{2, 300}, {3, -4}, {4, 0.9}}, "lowshelf=f=300:t=q:w=0.9:g=-4"},
        {"high shelf", 2, {{2, 5000}, {3, 5}, {4, 0.707}}, "highshelf=f=5000:t=q:w=0.707:g=5"},
        {"low-pass", 3, {{2, 2000}, {4, 0.707}}, "lowpass=f=2000:t=q:w=0.707"},
        {"high-pass", 4, {{2, 200}, {4, 1.5}}, "highpass=f=200:t=q:w=1.5"},
    };
    const std::vector<StereoFrame> input = noise(4800, 11);
    std::vector<float> interleaved;
    for (const StereoFrame& f : input) interleaved.insert(interleaved.end(), {f[0], f[1]});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks the peer for double precision and direct form I, so that its own rounding stays
        // well below the 1e-5 tolerance.
        const auto peer = fx_test::run_ffmpeg_filter(c.peer + ":precision=f64:transform=di", interleaved, 2, 48000);
        if (peer.exit_code == -1) GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_EQ(peer.exit_code, 0) << peer.errors;
        ASSERT_EQ(peer.output.size(), interleaved.size());
        Running r = single(K::Filter, c.parameters, c.shape);
        for (std::size_t n = 0; n < input.size(); ++n) {
            const StereoFrame out = r.frame(input[n][0], input[n][1]);
            ASSERT_NEAR(out[0], peer.output[2 * n], 1e-5) << n;
            ASSERT_NEAR(out[1], peer.output[2 * n + 1], 1e-5) << n;
        }
    }
}

TEST(BuiltinNodes, EchoPassesAnImpulseToItsDelay) {
    // The kind value is an integer, so the float 100 travels as its bit pattern. A delay of 10 ms
    // is 480 frames.
    Running r = single(K::Echo, {{5, 10.0}, {6, 0.0}, {7, 1.0}, {9, 0.0}}, 0, std::bit_cast<std::uint32_t>(100.0f));
    for (int n = 0; n < 1000; ++n) {
        const StereoFrame out = r.frame(n == 0 ? 1.0f : 0.0f, n == 0 ? -1.0f : 0.0f);
        // Silence on frame 0 shows that no dry signal passes, and silence on frame 960 that
        // nothing repeats.
        ASSERT_EQ(out, (n == 480 ? StereoFrame{1.0f, -1.0f} : StereoFrame{0.0f, 0.0f})) << n;
    }
}

// ASSERT leaves only this helper, so the caller goes on to its next processor; SCOPED_TRACE tells
// which one failed.
void expect_same(Running& r, const std::function<StereoFrame(float, float)>& standalone) {
    for (const StereoFrame& f : noise(9600, 3)) {
        const StereoFrame expected = standalone(f[0], f[1]);
        const StereoFrame got = r.frame(f[0], f[1]);
        // Compares both channels as one 64-bit pattern, which also tells 0.0 from -0.0.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected));
    }
}

TEST(BuiltinNodes, WrappedProcessorsMatchTheirStandaloneSelves) {
    {
        SCOPED_TRACE("plate reverb");
        // Settings missing from this map but written out below, such as the width of 1, have to
        // equal the node's defaults. Changing a default in the catalogue breaks this test, and the
        // same holds for the blocks that follow.
        Running r = single(K::PlateReverb, {{11, 0.6}, {12, 0.2}, {7, 0.5}, {13, 5}, {42, 0.7}, {34, 100}});
        DattorroReverb plate = new_dattorro_reverb(48000.0f);
        set_reverb_decay(plate, 0.6f);
        set_reverb_damping(plate, 0.2f);
        set_reverb_mix(plate, 0.5f);
        set_reverb_predelay(plate, 5.0f);
        set_reverb_diffusion(plate, 0.7f, 1.0f);
        set_reverb_filters_and_width(plate, 100, 0, 1);
        expect_same(r, [&](float l, float rr) {
            const auto [a, b] = process_reverb_sample(plate, l, rr);
            return StereoFrame{a, b};
        });
    }
    {
        SCOPED_TRACE("compressor");
        Running r = single(K::Compressor, {{16, -30}, {17, 8}, {18, 1}, {46, 20}, {47, 0.5}}, 0);
        // Threshold, ratio and the third value come from parameters 16 to 18; 120, 6 and 0 restate
        // defaults.
        StudioCompressor c = new_studio_compressor(48000.0f, {-30, 8, 1, 120, 6, 0});
        set_compressor_sidechain(c, {0, 0, 20, 0, 0, 0, 0, 0.5f, false});
        expect_same(r, [&](float l, float rr) {
            const CompressorFrame f = process_compressor_frame(c, l, rr);
            // The compressor only reports gains, so the caller applies them to the input and then
            // mixes dry and wet.
            return crossfade_wet_frame(f, {l * f.gain[0], rr * f.gain[1]});
        });
    }
    {
        SCOPED_TRACE("output dynamics");
        Running r = single(K::OutputDynamics, {{15, 1}, {16, -30}, {22, 0.3}});
        OutputDynamics d = new_output_dynamics(48000.0f, {1, -30, 4, 10, 120, 6, 0, 0.3f, 60});
        expect_same(r, [&](float l, float rr) {
            const OutputFrame f = process_output_dynamics(d, l, rr);
            return StereoFrame{f.left, f.right};
        });
    }
    {
        SCOPED_TRACE("chorus");
        Running r = single(K::Chorus, {{28, 2}, {26, 0.9}, {7, 0.6}});
        const EnsembleSettings s{2, 0.8f, 0.9f, 0.7f, 0.6f, 14, 6};
        std::array<EnsembleVoices, 2> v{new_ensemble_voices(48000.0f), new_ensemble_voices(48000.0f)};
        // Sets the values at once. A ramp from other settings would make the first frames differ
        // from the node.
        for (EnsembleVoices& voices : v) set_ensemble_settings_now(voices, s);
        expect_same(r, [&](float l, float rr) {
            // Works in place on the lambda's own copies, one sample at a time, with separate
            // voices for each channel.
            process_ensemble_block(v[0], std::span(&l, 1));
            process_ensemble_block(v[1], std::span(&rr, 1));
            return StereoFrame{l, rr};
        });
    }
}

TEST(BuiltinNodes, CompressorParallelMix) {
    // Heavy reduction; a dry share of 0 is the input itself, a half share
    // lies halfway between the input and the compressed frame.
    Running dry = single(K::Compressor, {{16, -60}, {17, 20}, {7, 0.0}});
    Running half = single(K::Compressor, {{16, -60}, {17, 20}, {7, 0.5}});
    // No mix is given here, so the half-share check also relies on the default being fully wet.
    Running wet = single(K::Compressor, {{16, -60}, {17, 20}});
    for (const StereoFrame& f : noise(2400)) {
        ASSERT_EQ(dry.frame(f[0], f[1]), f);
        const StereoFrame w = wet.frame(f[0], f[1]);
        const StereoFrame h = half.frame(f[0], f[1]);
        ASSERT_NEAR(h[0], 0.5f * (f[0] + w[0]), 1e-6f);  // f32 arithmetic
        ASSERT_NEAR(h[1], 0.5f * (f[1] + w[1]), 1e-6f);
    }
}

TEST(BuiltinNodes, PhaserAtDepthZeroHoldsItsCentre) {
    // Whatever the LFO rate, the all-passes sit at 1100 Hz: a second-order
    // all-pass there turns a 1100 Hz sine by 180 degrees per stage.
    std::vector<std::vector<StereoFrame>> outputs;
    // At depth zero the LFO must have no effect, so rates as far apart as 0.01 and 16 have to give
    // identical output.
    for (const double rate : {0.01, 16.0}) {
        Running r = single(K::Phaser, {{25, rate}, {26, 0.0}, {6, 0.0}, {7, 1.0}}, 0, 2);
        outputs.emplace_back();
        for (const StereoFrame& f : noise(4800)) outputs.back().push_back(r.frame(f[0], f[1]));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    Running r = single(K::Phaser, {{26, 0.0}, {6, 0.0}, {7, 1.0}}, 0, 2);
    double in_energy = 0.0;
    double correlation = 0.0;
    for (int n = 0; n < 48000; ++n) {
        const float x = std::sin(2.0f * std::numbers::pi_v<float> * 1100.0f * n / 48000.0f);
        const float y = r.frame(x, x)[0];
        // Leaves out the first 100 ms, while the all-passes settle.
        if (n > 4800) {
            in_energy += x * x;
            correlation += x * y;
        }
    }
    // The ratio is 1 only if the output equals the input in phase and level. A single stage would
    // turn the sine by half and give -1.
    EXPECT_NEAR(correlation / in_energy, 1.0, 1e-3);  // two half turns: in phase, f32 stages
}

TEST(BuiltinNodes, ChorusKeepsItsSettingsAcrossAReset) {
    Running r = single(K::Chorus, {{28, 1}, {26, 0.2}, {7, 0.8}});
    for (const StereoFrame& f : noise(2000)) r.frame(f[0], f[1]);
    // The reset must clear the audio history but leave the smoothed depth and mix at the chosen
    // values. Falling back to defaults would make the next frames ramp.
    reset_graph_runtime(r.runtime);
    const ChorusNode& chorus = r.node<ChorusNode>();
    for (const EnsembleVoices& v : chorus.voices) {
        EXPECT_EQ(v.settings.voices, 1u);
        EXPECT_EQ(v.depth.current, 0.2f);
        EXPECT_EQ(v.mix.current, 0.8f);
        EXPECT_EQ(v.history.nonzero, 0u);
    }
    // A fresh start: dry share of the first input, nothing delayed yet.
    const StereoFrame first = r.frame(1.0f, 1.0f);
    // The delayed voice still reads an empty history, so only the dry share is left: 1 - 0.8 =
    // 0.2.
    EXPECT_FLOAT_EQ(first[0], 1.0f - 0.8f + 0.8f * 0.0f);
}

}  // namespace
}  // namespace fx
