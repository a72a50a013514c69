// What every processor of the output stage keeps to: its audio path and its
// configuration allocate nothing, lock nothing and make no system call;
// reset equals a fresh instance; the block size does not change the audio;
// no subnormal value reaches an output or the state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "fx/output_dynamics.hpp"
#include "fx/outputdynamics/rack.hpp"
#include "fx/outputdynamics/true_peak_limiter.hpp"
#include "studio_test_support.hpp"
#include "test_support/system_call_guard.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

// Each adapter: make(), configure(p, variant), process(p, left, right) in
// place, reset(p), and state(p), every float the processor keeps.
struct Dynamics {
    using Processor = OutputDynamics;
    // Must give the same setup as configure with variant 0, because the reset test compares a
    // stage returned to variant 0 with a newly made one.
    static Processor make() {
        OutputDynamicsSettings s;
        s.compressor_enabled = 1;
        s.threshold_db = -18.0f;
        return new_output_dynamics(kRate, s);
    }
    static void configure(Processor& p, int variant) {
        OutputDynamicsSettings s;
        s.compressor_enabled = 1;
        s.threshold_db = variant == 0 ? -18.0f : -24.0f;
        s.ceiling = variant == 0 ? 0.95f : 0.8f;
        configure_output_dynamics(p, s);
    }
    static void process(Processor& p, std::span<float> l, std::span<float> r) {
        for (std::size_t n = 0; n < l.size(); ++n) {
            const OutputFrame f = process_output_dynamics(p, l[n], r[n]);
            l[n] = f.left;
            r[n] = f.right;
        }
    }
    static void reset(Processor& p) { reset_output_dynamics(p); }
    // The reset and subnormal tests see only what is listed here. A float added to the processor's
    // state has to be added to this list too, or those tests will not notice when it goes wrong.
    static std::vector<float> state(const Processor& p) {
        return {p.guard.gain, p.guard.adaptive_state, p.compressor.envelope_db, p.compressor.auto_release_level};
    }
};

struct Limiter {
    using Processor = TruePeakLimiter;
    // Hold, ceiling and trim all differ between the variants, so switching from one to the other
    // changes several derived values at once, while the release and link settings stay equal.
    static TruePeakLimiterSettings settings(int variant) {
        TruePeakLimiterSettings s;
        s.hold_ms = variant == 0 ? 10.0f : 3.0f;
        s.ceiling_db = variant == 0 ? -1.0f : -3.0f;
        s.trim_db = variant == 0 ? 0.0f : 2.0f;
        s.program_release = 1.0f;
        s.transient_link = 0.5f;
        s.release_link = 0.5f;
        return s;
    }
    static Processor make() { return new_true_peak_limiter(kRate, settings(0)); }
    static void configure(Processor& p, int variant) { configure_true_peak_limiter(p, settings(variant)); }
    static void process(Processor& p, std::span<float> l, std::span<float> r) {
        for (std::size_t n = 0; n < l.size(); ++n) {
            const OutputFrame f = true_peak_limiter_sample(p, l[n], r[n]);
            l[n] = f.left;
            r[n] = f.right;
        }
    }
    static void reset(Processor& p) { reset_true_peak_limiter(p); }
    static std::vector<float> state(const Processor& p) {
        std::vector<float> out = {p.gains[0], p.gains[1], p.program_envelope[0], p.program_envelope[1], p.input_gain};
        // Both buffers are walked through pointers of one type, since the braced list needs a
        // common element type. The size is then picked by checking which buffer the pointer
        // belongs to.
        for (const auto* entries : {p.window.data(), p.delay.data()}) {
            const std::size_t size = entries == p.window.data() ? p.window.size() : p.delay.size();
            for (std::size_t i = 0; i < size; ++i) {
                out.insert(out.end(), {entries[i].left, entries[i].right, entries[i].left_w, entries[i].right_w});
            }
        }
        for (const LimiterBlock& b : p.blocks)
            out.insert(out.end(), {b.needed_left, b.needed_right, b.gain_left, b.gain_right});
        return out;
    }
};

// The mode is a template parameter so that the same adapter enters the type list twice and each
// mode runs the full set of tests.
template <GuardMode Mode>
struct Master {
    using Processor = MasterOutputStage;
    static Processor make() {
        Processor p = new_master_output_stage(kRate);
        configure(p, 0);
        return p;
    }
    static void configure(Processor& p, int variant) {
        // The level passed below stays at 1 in both variants. The reset test relies on that,
        // because a different target would make a fresh stage ramp where a reset one does not.
        PeakGuardSettings s{variant == 0 ? -1.0f : -2.0f, 40.0f, variant == 0 ? 5.0f : 1.0f, 60.0f, Mode};
        configure_master_output_stage(p, 1.0f, true, s);
    }
    static void process(Processor& p, std::span<float> l, std::span<float> r) {
        // The gain has to be applied before the limiter, so that the limiter sees the level that
        // is really sent out.
        ramp_master_gain(p, l, r);
        (void)run_master_limiter(p, l, r, false);
    }
    static void reset(Processor& p) { reset_master_output_stage(p); }
    static std::vector<float> state(const Processor& p) {
        std::vector<float> out = {p.gain, p.guard.gain, p.guard.adaptive_state};
        // The true-peak part is dereferenced for the live mode as well, so the stage must own it
        // whatever mode is configured.
        for (const LookAheadFrame& f : p.true_peak->ring) out.insert(out.end(), {f.left, f.right});
        out.insert(out.end(), p.true_peak->left.history.begin(), p.true_peak->left.history.end());
        out.insert(out.end(), p.true_peak->right.history.begin(), p.true_peak->right.history.end());
        const std::vector<float> limiter = Limiter::state(p.true_peak->limiter);
        out.insert(out.end(), limiter.begin(), limiter.end());
        return out;
    }
};

// Loud program with overs, quiet passages and a few non-finite samples.
void program(std::vector<float>& l, std::vector<float>& r, std::size_t frames, std::uint32_t seed) {
    l.resize(frames);
    r.resize(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        // Unsigned arithmetic wraps by definition, which this generator depends on. Dropping the
        // low 8 bits leaves 0 to 2^24 - 1, and dividing by 2^23 and subtracting 1 maps that to the
        // range from -1 up to just below 1.
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        // Sections of 2400 frames repeat as quiet, loud, loud: frames 0 to 2399 are at 0.05, 2400
        // to 7199 at 1.6, and 7200 is quiet again.
        const float level = (n / 2400) % 3 == 0 ? 0.05f : 1.6f;
        l[n] = level * (0.6f * std::sin(0.031f * n) + 0.4f * noise);
        r[n] = level * 0.7f * std::sin(0.057f * n + 1.0f);
    }
    // Keeps the two fixed indices inside the buffers for short programs.
    if (frames > 1000) {
        l[700] = std::numeric_limits<float>::quiet_NaN();
        r[900] = std::numeric_limits<float>::infinity();
    }
}

template <class A>
class OutputStageProcessor : public ::testing::Test {};
using Adapters = ::testing::Types<Dynamics, Limiter, Master<GuardMode::Live>, Master<GuardMode::TruePeak>>;
// The suite has to be registered with its type list before the first typed test that uses it.
TYPED_TEST_SUITE(OutputStageProcessor, Adapters);

// The processor and the buffers are created outside the measured lambda, so only configuring,
// processing and resetting are watched. 24000 frames are exactly 50 blocks of 480, which keeps the
// subspans in range, and the variant alternates so that each block brings a real change of
// settings.
TYPED_TEST(OutputStageProcessor, AudioAndConfigurationAllocateAndLockNothing) {
    using A = TypeParam;
    auto p = A::make();
    std::vector<float> l, r;
    program(l, r, 24000, 3);
    const auto run = [&] {
        for (std::size_t at = 0; at < l.size(); at += 480) {
            A::configure(p, (at / 480) % 2 == 0 ? 1 : 0);
            A::process(p, std::span(l).subspan(at, 480), std::span(r).subspan(at, 480));
        }
        A::reset(p);
    };
    fx_test::expect_no_allocation_or_lock(run);
    // Processing is in place, so the first run has already limited the buffers. Refilling them
    // gives the second run the overs and non-finite samples again.
    program(l, r, 24000, 3);
    EXPECT_TRUE(test_support::run_without_system_calls(run));
}

TYPED_TEST(OutputStageProcessor, ResetEqualsAFreshInstance) {
    using A = TypeParam;
    auto used = A::make();
    std::vector<float> l, r;
    program(l, r, 9000, 5);
    // Runs on variant 1 and then returns to variant 0, so the reset also has to clear state built
    // up under other settings. The configure call comes before the reset and restores the settings
    // that make() uses.
    A::configure(used, 1);
    A::process(used, l, r);
    A::configure(used, 0);
    A::reset(used);
    // The master stage's reset sets its gain to the target, while a fresh
    // stage ramps from 1; at level 1 the two coincide.
    auto fresh = A::make();

    std::vector<float> l1, r1;
    // A different seed from the first pass, so audio left in a delay line would not match the new
    // material by chance.
    program(l1, r1, 9000, 7);
    std::vector<float> l2 = l1, r2 = r1;
    A::process(used, l1, r1);
    A::process(fresh, l2, r2);
    // Compares bytes and not values, so a difference between 0 and -0 counts as a failure.
    EXPECT_EQ(0, std::memcmp(l1.data(), l2.data(), l1.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(r1.data(), r2.data(), r1.size() * sizeof(float)));
    const std::vector<float> s1 = A::state(used), s2 = A::state(fresh);
    // Must hold before the comparison below, which reads the first vector's size from both.
    ASSERT_EQ(s1.size(), s2.size());
    EXPECT_EQ(0, std::memcmp(s1.data(), s2.data(), s1.size() * sizeof(float)));
}

TYPED_TEST(OutputStageProcessor, OneBlockEqualsSingleFrames) {
    using A = TypeParam;
    auto whole = A::make();
    auto single = A::make();
    std::vector<float> l, r;
    // Twelve whole blocks of 512, so every subspan is full. The length covers quiet and loud
    // sections, and block boundaries therefore fall within active gain changes.
    program(l, r, 512 * 12, 11);
    std::vector<float> l1 = l, r1 = r;
    for (std::size_t at = 0; at < l.size(); at += 512) {
        A::process(whole, std::span(l).subspan(at, 512), std::span(r).subspan(at, 512));
    }
    // One-frame spans are the smallest block. Anything computed once per call, such as a ramp step
    // or a block maximum, would show up here as a difference.
    for (std::size_t n = 0; n < l1.size(); ++n)
        A::process(single, std::span(l1).subspan(n, 1), std::span(r1).subspan(n, 1));
    EXPECT_EQ(0, std::memcmp(l.data(), l1.data(), l.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(r.data(), r1.data(), r.size() * sizeof(float)));
}

// min() is the smallest normal float, about 1.18e-38, not the most negative value. Zero is
// excluded because it is a valid resting state.
bool subnormal(float x) { return x != 0.0f && std::fabs(x) < std::numeric_limits<float>::min(); }

TYPED_TEST(OutputStageProcessor, NoSubnormalInOutputOrState) {
    using A = TypeParam;
    auto p = A::make();
    // A loud burst that sets every envelope, then a tail that decays through
    // the subnormal range and stays there, long enough for each envelope to
    // decay as far.
    std::vector<float> l(12 * 48000), r(l.size());
    for (std::size_t n = 0; n < l.size(); ++n) {
        const float x = n < 4800 ? 1.7f * std::sin(0.2f * n) : std::sin(0.2f * n) * std::exp(-0.0005f * (n - 4800.0f));
        // From frame 60000 the input itself is subnormal, with both signs and two magnitudes, so
        // the processor also has to flush what it is given and not just its own decay.
        l[n] = n < 60000 ? x : (n % 2 == 0 ? 1e-40f : -3e-42f);
        r[n] = -l[n];
    }
    std::size_t found = 0;
    for (std::size_t at = 0; at < l.size(); at += 4800) {
        A::process(p, std::span(l).subspan(at, 4800), std::span(r).subspan(at, 4800));
        // The state is sampled after each 0.1 s block, because a value can pass through the
        // subnormal range and reach zero before the end. The outputs can wait until the loop is
        // done, since processing in place keeps them all in the buffers.
        for (const float x : A::state(p)) found += subnormal(x);
    }
    for (std::size_t n = 0; n < l.size(); ++n) found += subnormal(l[n]) + subnormal(r[n]);
    EXPECT_EQ(found, 0u);
}

}  // namespace
}  // namespace fx
