// The prepared chain: helpers (racks, a by-hand composition of processors
// and master stage); routing by channel mode against that composition;
// reduction and band meters; host block sizes; clip hold; master level;
// true-peak latency; reset; meter levels; extremes at every rate; the
// silent tail; allocation and locks; low rates.
#include "rack/service/chain/prepared_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>

#include "rack/service/modules/module_factory.hpp"
#include "service/modules/processor_harness.hpp"
#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"

namespace rack {
namespace {

// Both channels must have the same length: through_chain steps by left's size and takes the same
// subspan of right.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// A sung left channel and a quieter, different right channel.
Stereo take(std::size_t frames, double rate = 48000.0) {
    // The two channels differ in content and level, so a chain that dropped a channel, swapped the
    // two or skipped the mono sum would give visibly different samples.
    Stereo s{testing::sung(frames, rate), testing::noise(frames, 11)};
    for (float& x : s.right) x *= 0.2f;
    return s;
}

// The default rack with its chain replaced by `kinds`, each switched on and
// every other module off.
RackState rack_with_chain(std::initializer_list<ModuleKind> kinds) {
    RackState rack = rack_default();
    // Switching all modules off first keeps a module that rack_default has on from staying on
    // outside the new chain. Control values are left at their defaults.
    for (ModuleState& m : rack.modules) m.enabled = 0;
    rack.chain_len = 0;
    for (const ModuleKind kind : kinds) {
        // Chain slots past chain_len keep their default entries, so the length alone marks where
        // the chain ends. The list must fit the chain array, as nothing here checks it.
        rack.chain[rack.chain_len++] = kind;
        rack.modules[kind_index(kind)].enabled = 1;
    }
    return rack;
}

// The chain order is the numeric order of ModuleKind, with controls at their defaults. Tests that
// need as much processor state as possible start from this rack.
RackState rack_with_every_module() {
    RackState rack = rack_default();
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        rack.chain[k] = static_cast<ModuleKind>(k);
        rack.modules[k].enabled = 1;
    }
    rack.chain_len = static_cast<std::uint8_t>(kModuleCount);
    return rack;
}

// Builds a fresh chain for each call and works on its own copy of the signal, so results from two
// calls can be compared directly. host_block must be above zero or the loop never advances.
Stereo through_chain(const RackState& rack, Stereo s, std::size_t host_block, float rate = 48000.0f) {
    PreparedChain chain = prepared_chain_new(rate, rack);
    for (std::size_t at = 0; at < s.left.size(); at += host_block) {
        // The last call takes what is left: 20000 frames in blocks of 511 end with a call of 71.
        const std::size_t n = std::min(host_block, s.left.size() - at);
        // Processing is in place, so s holds the output once the loop ends. The returned count
        // must equal the frames offered.
        EXPECT_EQ(prepared_chain_process(chain, std::span(s.left).subspan(at, n), std::span(s.right).subspan(at, n)),
                  n);
    }
    return s;
}

// The processors and the master stage composed by hand, over one sub-block.
class ByHand {
public:
    // Repeats the set-up of a chain without its routing, so that a test can spell out the routing
    // itself. Configure comes before reset for the master stage and for each processor, so the
    // reset acts on the settings the test will use.
    ByHand(const RackState& rack, float rate) : rack_(rack), master_(fx::new_master_output_stage(rate)) {
        fx::PeakGuardSettings guard = rack.guard;
        // Decibels become a linear gain: -20 dB gives 0.1 and 0 dB gives 1. An infinite or NaN
        // level becomes gain 0, matching the silence that
        // MasterLevelMinusInfinityOrNaNGivesSilence expects from the chain.
        const float level = std::isfinite(rack.master_level_db) ? std::pow(10.0f, rack.master_level_db / 20.0f) : 0.0f;
        fx::configure_master_output_stage(master_, level, rack.master_switch != 0, guard);
        fx::reset_master_output_stage(master_);
        for (std::size_t k = 0; k < kModuleCount; ++k) {
            // The 1024 passed here covers the 1000 frames of the routing test, so one direct call
            // per processor is enough and no splitting is needed.
            processors_[k] = create_module_processor(static_cast<std::uint8_t>(k), rate, 1024);
            processors_[k]->configure(rack.modules[k].values, module_spec_of(static_cast<ModuleKind>(k)));
            processors_[k]->reset();
        }
    }
    // Processors keep state between calls, so a compose function must call them in chain order and
    // once each for a signal.
    ModuleProcessor& operator[](ModuleKind kind) { return *processors_[kind_index(kind)]; }
    void master(Stereo& s) {
        // The gain is applied before the limiter, so the limiter sees the signal at its final
        // level. Swapping the two would let a raised master level go past the ceiling.
        fx::ramp_master_gain(master_, s.left, s.right);
        fx::run_master_limiter(master_, s.left, s.right, false);
    }

private:
    RackState rack_;
    fx::MasterOutputStage master_;
    std::array<std::unique_ptr<ModuleProcessor>, kModuleCount> processors_;
};

// Half the sum keeps the level: 0.4 and 0.2 give 0.3, and two equal channels give back the same
// samples. A signal that is already mono can therefore be folded again without changing.
std::vector<float> mono_sum(const Stereo& s) {
    std::vector<float> m(s.left.size());
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = (s.left[i] + s.right[i]) * 0.5f;
    return m;
}

// Samples are compared exactly, so the by-hand path has to make the same processor calls in the
// same order as the chain. The cases show the gate and de-esser folding a stereo signal to mono,
// while the compressor runs in mono on a mono signal and in stereo after the doubler.
TEST(PreparedChain, RoutingMatchesTheProcessorsComposedByHand) {
    using K = ModuleKind;
    const Stereo input = take(1000);
    struct Case {
        const char* name;
        RackState rack;
        std::function<void(ByHand&, Stereo&)> compose;  // from the mono sum in both channels
    };
    RackState all_off = rack_default();
    for (ModuleState& m : all_off.modules) m.enabled = 0;
    RackState disabled_in_chain = rack_with_chain({K::Eq, K::Comp});
    // Two conditions are split here: the compressor is in the chain but off, the limiter is on but
    // not in the chain. Neither may run, so the expected path holds the equaliser alone.
    disabled_in_chain.modules[kind_index(K::Comp)].enabled = 0;
    disabled_in_chain.modules[kind_index(K::Limiter)].enabled = 1;  // on but outside the chain
    const std::vector<float> m0 = mono_sum(input);
    const Case cases[] = {
        {"empty chain", rack_with_chain({}), [](ByHand&, Stereo&) {}},
        {"every module off", all_off, [](ByHand&, Stereo&) {}},
        {"reverb then gate", rack_with_chain({K::Reverb, K::Gate}),
         [](ByHand& h, Stereo& s) {
             // The reverb turns the mono sum into two different channels. The gate after it needs
             // one channel, so the pair is averaged again before the gate runs.
             h[K::Reverb].process_stereo(s.left, s.right);
             std::vector<float> m = mono_sum(s);
             h[K::Gate].process_mono(m);
             s = {m, m};
         }},
        {"comp then gate", rack_with_chain({K::Comp, K::Gate}),
         [](ByHand& h, Stereo& s) {
             // Either channel would do, since both hold the mono sum at this point.
             std::vector<float> m = s.left;
             h[K::Comp].process_mono(m);
             h[K::Gate].process_mono(m);
             s = {m, m};
         }},
        {"gate, doubler, de-esser", rack_with_chain({K::Gate, K::Doubler, K::Deesser}),
         [](ByHand& h, Stereo& s) {
             std::vector<float> m = s.left;
             h[K::Gate].process_mono(m);
             s = {m, m};
             h[K::Doubler].process_stereo(s.left, s.right);
             // The doubler has made the channels differ, so taking s.left here would lose half of
             // the signal. The average is what the de-esser must receive.
             m = mono_sum(s);
             h[K::Deesser].process_mono(m);
             s = {m, m};
         }},
        {"comp on a stereo signal after the doubler", rack_with_chain({K::Doubler, K::Comp}),
         [](ByHand& h, Stereo& s) {
             h[K::Doubler].process_stereo(s.left, s.right);
             // No folding here: the doubler's two channels stay separate through the compressor,
             // unlike in the comp then gate case.
             h[K::Comp].process_stereo(s.left, s.right);
         }},
        {"a disabled module in the chain, an enabled one outside", disabled_in_chain,
         [](ByHand& h, Stereo& s) {
             std::vector<float> m = s.left;
             h[K::Eq].process_mono(m);
             s = {m, m};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByHand hand(c.rack, 48000.0f);
        // Even with an empty chain the expected output is the mono sum in both channels, not the
        // stereo input.
        Stereo expected{m0, m0};
        c.compose(hand, expected);
        hand.master(expected);
        // One host call of 1000 frames matches the single call per processor made by hand.
        const Stereo got = through_chain(c.rack, input, 1000);
        EXPECT_EQ(got.left, expected.left);
        EXPECT_EQ(got.right, expected.right);
    }
}

TEST(PreparedChain, OnlyModulesThatRunReportReduction) {
    using K = ModuleKind;
    // Ends at the loudest point of the phrase: loud enough for the
    // compressor, below the master ceiling.
    Stereo input = take(48000);
    struct Case {
        const char* name;
        RackState rack;
        bool reduces;
    };
    RackState comp_off = rack_with_chain({K::Eq, K::Comp});
    comp_off.modules[kind_index(K::Comp)].enabled = 0;
    comp_off.modules[kind_index(K::Limiter)].enabled = 1;
    // With a ceiling this low the limiter would reduce the signal if it ran, so a reading of zero
    // shows that being enabled is not enough without a place in the chain.
    rack_control_slot_expect(comp_off, K::Limiter, "ceiling") = -12.0f;
    const Case cases[] = {{"comp on", rack_with_chain({K::Eq, K::Comp}), true},
                          {"comp off, limiter outside the chain", comp_off, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedChain chain = prepared_chain_new(48000.0f, c.rack);
        Stereo s = input;
        prepared_chain_process(chain, s.left, s.right);
        const ChainMeterReading meters = chain_meters_read(*prepared_chain_meters(chain));
        EXPECT_EQ(meters.reduction_db > 0.5f, c.reduces) << meters.reduction_db;
        // The comparison above would accept a small reading up to 0.5 dB. When nothing runs, the
        // reduction must be exactly zero.
        if (!c.reduces) {
            EXPECT_EQ(meters.reduction_db, 0.0f);
        }
    }
}

// A module switched on by a later configure, after its controls changed while
// it was off, plays them at once without a reset, as if it had been on all
// along.
TEST(PreparedChain, AModuleSwitchedOnLaterPlaysItsCurrentControls) {
    using K = ModuleKind;
    RackState on = rack_with_chain({K::Eq, K::Comp, K::Delay});
    rack_control_slot_expect(on, K::Comp, "threshold") = -40.0f;
    rack_control_slot_expect(on, K::Comp, "style") = 1.0f;
    rack_control_slot_expect(on, K::Delay, "time") = 90.0f;
    RackState off = rack_with_chain({K::Eq, K::Comp, K::Delay});
    off.modules[kind_index(K::Comp)].enabled = 0;
    off.modules[kind_index(K::Delay)].enabled = 0;
    // The chain starts with default controls and both modules off. The first configure changes the
    // controls while they are off, the second changes nothing but the enabled flags, and no audio
    // runs in between. Controls stored for a module that is off must therefore reach its processor
    // by the time it is switched on.
    PreparedChain chain = prepared_chain_new(48000.0f, off);
    RackState changed = on;
    changed.modules[kind_index(K::Comp)].enabled = 0;
    changed.modules[kind_index(K::Delay)].enabled = 0;
    prepared_chain_configure(chain, changed);
    prepared_chain_configure(chain, on);
    Stereo a = take(4000);
    prepared_chain_process(chain, a.left, a.right);
    // The reference chain has the final rack from the start. Comparing the two relies on take
    // giving the same samples on each call.
    const Stereo b = through_chain(on, take(4000), 4000);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(PreparedChain, HostBlockSizeDoesNotChangeTheOutput) {
    const Stereo input = take(20000);
    for (const RackState& rack : {rack_default(), rack_with_every_module()}) {
        // Blocks of 1024 are the reference. Blocks of 1 put a call boundary at each frame, 511
        // never lines up with 1024 until far beyond this signal, and 4096 and 8192 need splitting
        // inside the chain. Exact equality means no smoothing, detector or delay may depend on
        // where a host call ends.
        const Stereo reference = through_chain(rack, input, 1024);
        for (const std::size_t block : {1u, 64u, 511u, 4096u, 8192u}) {
            SCOPED_TRACE(::testing::Message() << "chain of " << int{rack.chain_len} << ", blocks of " << block);
            const Stereo got = through_chain(rack, input, block);
            EXPECT_EQ(got.left, reference.left);
            EXPECT_EQ(got.right, reference.right);
        }
    }
}

TEST(PreparedChain, BuffersOfUnequalLengthStopAtTheShorter) {
    PreparedChain chain = prepared_chain_new(48000.0f, rack_default());
    std::vector<float> left(2500, 0.1f), right(2000, 0.1f);
    EXPECT_EQ(prepared_chain_process(chain, left, right), 2000u);
    EXPECT_EQ(chain.frames_processed, 2000u);
    // Frame 2100 lies past the shorter buffer's 2000 frames, so it must keep its input value.
    EXPECT_EQ(left[2100], 0.1f);
    // An empty buffer makes the common length zero: nothing is processed and the frame counter
    // stays where it was.
    EXPECT_EQ(prepared_chain_process(chain, std::span<float>(), right), 0u);
    EXPECT_EQ(chain.frames_processed, 2000u);
}

// A full-scale first block, then quiet ones: clip stays set until 1.5 s of
// frames have passed after the block that reached -0.1 dB.
TEST(PreparedChain, ClipIndicatorHoldsForOneAndAHalfSeconds) {
    struct Case {
        float rate;
        float peak;
        std::size_t last_set_block;  // 0: never set
    };
    // At 48 kHz the hold ends 73024 frames in. Block 71 ends at 72704, still inside, and block 72
    // at 73728, past it. At 44.1 kHz the limit is 67174, between the ends of block 65 (66560) and
    // block 66 (67584). The last two cases sit on either side of the -0.1 dB threshold.
    const Case cases[] = {{48000.0f, 1.0f, 71},  // 1024 + 72000 frames
                          {44100.0f, 1.0f, 65},  // 1024 + 66150
                          {48000.0f, std::pow(10.0f, -0.09f / 20.0f), 71},
                          {48000.0f, std::pow(10.0f, -0.2f / 20.0f), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz peak " << c.peak);
        RackState rack = rack_with_chain({});
        // With an empty chain and the master switch off, the one loud sample keeps the level that
        // the case gives it.
        rack.master_switch = 0;
        PreparedChain chain = prepared_chain_new(c.rate, rack);
        const auto meters = prepared_chain_meters(chain);
        std::vector<float> l(1024), r(1024);
        for (std::size_t block = 1; block <= 80; ++block) {
            std::fill(l.begin(), l.end(), 0.01f);
            std::fill(r.begin(), r.end(), 0.01f);
            // The peak occurs in block 1 and never again, so the hold is not restarted. The 80
            // blocks reach 81920 frames, beyond both limits, and the indicator is seen to fall.
            if (block == 1) l[500] = r[500] = c.peak;
            prepared_chain_process(chain, l, r);
            ASSERT_EQ(chain_meters_read(*meters).clip, block <= c.last_set_block) << block;
        }
    }
}

TEST(PreparedChain, MasterLevelMinusInfinityOrNaNGivesSilence) {
    for (const float level : {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(level);
        RackState rack = rack_default();
        rack.master_level_db = level;
        const Stereo got = through_chain(rack, take(3000), 512);
        // The check starts at the first sample, so a fresh chain has to begin at zero gain and not
        // fade down to it. For NaN it also shows that the bad level does not spread into the
        // samples.
        for (std::size_t i = 0; i < got.left.size(); ++i) {
            ASSERT_EQ(got.left[i], 0.0f) << i;
            ASSERT_EQ(got.right[i], 0.0f) << i;
        }
    }
}

TEST(PreparedChain, TruePeakModeDelaysByItsLatency) {
    struct Case {
        fx::GuardMode mode;
        std::uint8_t master_switch;
        std::uint32_t latency;
    };
    // The latency follows the guard mode and not the master switch: with the switch off, true-peak
    // mode still delays by 384 samples, so toggling the switch does not shift the audio in time.
    const Case cases[] = {{fx::GuardMode::TruePeak, 1, 384},
                          {fx::GuardMode::TruePeak, 0, 384},
                          {fx::GuardMode::Live, 1, 0},
                          {fx::GuardMode::Live, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " switch " << int{c.master_switch});
        RackState rack = rack_with_chain({});
        rack.guard.mode = c.mode;
        rack.master_switch = c.master_switch;
        PreparedChain chain = prepared_chain_new(48000.0f, rack);
        EXPECT_EQ(prepared_chain_latency_samples(chain), c.latency);
        std::vector<float> l(3000, 0.0f), r(3000, 0.0f);
        l[100] = r[100] = 0.5f;
        prepared_chain_process(chain, l, r);
        for (std::size_t i = 0; i < l.size(); ++i) {
            // An impulse at 100 must come back at 484 in true-peak mode and at 100 in live mode,
            // with its height unchanged. The check of all other samples rules out early or
            // trailing leakage.
            const float expected = i == 100 + c.latency ? 0.5f : 0.0f;
            ASSERT_NEAR(l[i], expected, 1e-6f) << i;
            ASSERT_NEAR(r[i], expected, 1e-6f) << i;
        }
    }
    // Switching the mode changes the reported latency.
    RackState rack = rack_with_chain({});
    PreparedChain chain = prepared_chain_new(48000.0f, rack);
    rack.guard.mode = fx::GuardMode::TruePeak;
    // Configure alone must update the reported latency, with no audio processed first.
    prepared_chain_configure(chain, rack);
    EXPECT_EQ(prepared_chain_latency_samples(chain), 384u);
}

// The delay of an impulse's response: its first moment over its sum, a half
// sample rounded up.
long long impulse_delay(const std::vector<float>& response, std::size_t impulse_at) {
    // Equal values of 0.25 at samples 675 and 676 give a moment of 337.75 and a sum of 0.5, so the
    // centre is 675.5. That rounds to 676, and an impulse at 100 yields a delay of 576. The sum
    // must not be zero, so a silent response cannot be measured.
    double moment = 0.0, sum = 0.0;
    for (std::size_t i = 0; i < response.size(); ++i) {
        moment += static_cast<double>(i) * response[i];
        sum += response[i];
    }
    return std::llround(moment / sum) - static_cast<long long>(impulse_at);
}

TEST(PreparedChain, PitchTuneAddsItsVoiceDelayAtEveryRate) {
    struct Case {
        float rate;
        std::uint32_t voice_delay;  // 0.5 · round(26 ms · rate) + 2
    };
    // At 44.1 kHz, 26 ms is 1146.6 samples, rounded to 1147; half of it plus 2 is 575.5, reported
    // as 576. At 48 kHz, 1248 samples give 624 + 2 = 626.
    const Case cases[] = {{44100.0f, 576}, {48000.0f, 626}, {96000.0f, 1250}, {8000.0f, 106}};
    for (const Case& c : cases) {
        for (const fx::GuardMode mode : {fx::GuardMode::Live, fx::GuardMode::TruePeak}) {
            // The delay must hold at any mix. If the dry part were not delayed with the voice, mix
            // 0 would show no voice delay and mix 0.5 would show a centre between the two.
            for (const float mix : {1.0f, 0.5f, 0.0f}) {
                SCOPED_TRACE(::testing::Message() << c.rate << " Hz, mode " << int(mode) << ", mix " << mix);
                RackState rack = rack_with_chain({ModuleKind::Pitch});
                rack.guard.mode = mode;
                rack_control_slot_expect(rack, ModuleKind::Pitch, "mix") = mix;
                PreparedChain chain = prepared_chain_new(c.rate, rack);
                const std::uint32_t expected = c.voice_delay + (mode == fx::GuardMode::TruePeak ? 384 : 0);
                EXPECT_EQ(prepared_chain_latency_samples(chain), expected);
                // The latency worked out from the rack alone, without a chain, must agree with
                // what the prepared chain reports.
                EXPECT_EQ(chain_latency_samples(rack_latency_sources(rack), c.rate), expected);
                // The latest expected arrival is 100 + 1250 + 384 = 1734, well inside the 4000
                // frames, so the response is not cut off and its centre is not pulled early.
                std::vector<float> l(4000, 0.0f), r(4000, 0.0f);
                l[100] = r[100] = 0.5f;
                prepared_chain_process(chain, l, r);
                EXPECT_EQ(impulse_delay(l, 100), expected);
                EXPECT_EQ(l, r);
            }
        }
    }
}

TEST(PreparedChain, LatencySourcesFollowTheGuardAndThePitchModule) {
    struct Case {
        const char* what;
        bool in_chain, enabled, true_peak;
        std::uint32_t latency;
    };
    // The two delays add: 626 for the pitch voice at 48 kHz plus 384 for true peak makes 1010. The
    // pitch module counts when it is both in the chain and enabled.
    const Case cases[] = {{"off", true, false, false, 0},
                          {"on", true, true, false, 626},
                          {"on outside the chain", false, true, false, 0},
                          {"off, true peak", true, false, true, 384},
                          {"on, true peak", true, true, true, 1010}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RackState rack = c.in_chain ? rack_with_chain({ModuleKind::Gate, ModuleKind::Pitch}) : rack_with_chain({});
        rack.modules[kind_index(ModuleKind::Pitch)].enabled = c.enabled ? 1 : 0;
        rack.guard.mode = c.true_peak ? fx::GuardMode::TruePeak : fx::GuardMode::Live;
        EXPECT_EQ(rack_latency_sources(rack), (ChainLatencySources{c.true_peak, c.in_chain && c.enabled}));
        EXPECT_EQ(chain_latency_samples(rack_latency_sources(rack), 48000.0f), c.latency);
        // Starting from an empty rack and then configuring means the latency must follow the new
        // settings and not stay at the value from construction.
        PreparedChain chain = prepared_chain_new(48000.0f, rack_with_chain({}));
        prepared_chain_configure(chain, rack);
        EXPECT_EQ(prepared_chain_latency_samples(chain), c.latency);
    }
}

TEST(PreparedChain, ResetEqualsAFreshChain) {
    const RackState rack = rack_with_every_module();
    const Stereo signal = take(6000);
    PreparedChain used = prepared_chain_new(48000.0f, rack);
    Stereo first = take(9000);
    // The louder left channel leaves the detectors, tails and delay lines filled with something
    // unlike the signal measured next, so any state that reset missed would show up in the
    // comparison.
    for (float& x : first.left) x *= 1.5f;
    prepared_chain_process(used, first.left, first.right);
    prepared_chain_reset(used);
    EXPECT_EQ(used.frames_processed, 0u);
    Stereo a = signal;
    prepared_chain_process(used, a.left, a.right);
    // The block length equals the signal length, so both chains get their 6000 frames in a single
    // call.
    const Stereo b = through_chain(rack, signal, 6000);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(PreparedChain, ASilentBlockShowsNoReductionWhateverTheGatesFloor) {
    using K = ModuleKind;
    struct Case {
        const char* name;
        float floor_db;  // the gate's floor control
    };
    // A closed gate turns silence down by its floor, which could read as 24 dB of reduction. Two
    // floors are tried so that the zero reading cannot depend on the default value.
    for (const Case& c : {Case{"the default floor", -24.0f}, Case{"a floor of -8.8 dB", -8.8f}}) {
        SCOPED_TRACE(c.name);
        RackState rack = rack_with_chain({K::Gate, K::Comp});
        rack_control_slot_expect(rack, K::Gate, "range") = c.floor_db;
        PreparedChain chain = prepared_chain_new(48000.0f, rack);
        // Signal first, so that the gate and compressor have worked, then silence.
        Stereo s = take(9600);
        prepared_chain_process(chain, s.left, s.right);
        std::vector<float> l(4800, 0.0f), r(4800, 0.0f);
        // The 4800 silent frames span several blocks of 1024, so the reading comes from a block
        // without signal in it.
        prepared_chain_process(chain, l, r);
        const ChainMeterReading m = chain_meters_read(*prepared_chain_meters(chain));
        EXPECT_EQ(m.input_db, -60.0f);
        EXPECT_EQ(m.reduction_db, 0.0f);
    }
}

TEST(PreparedChain, MetersStartAtRestAndFollowTheBlocks) {
    RackState rack = rack_with_chain({ModuleKind::Comp});
    rack.guard.mode = fx::GuardMode::TruePeak;
    PreparedChain chain = prepared_chain_new(48000.0f, rack);
    // This pointer is fetched once and read after processing, configure and reset, so the chain
    // must keep publishing to the same meter object.
    const std::shared_ptr<const ChainMeters> meters = prepared_chain_meters(chain);
    ChainMeterReading m = chain_meters_read(*meters);
    EXPECT_EQ(m.input_db, -60.0f);
    EXPECT_EQ(m.output_db, -60.0f);
    EXPECT_EQ(m.peak_db, -60.0f);
    EXPECT_EQ(m.reduction_db, 0.0f);
    EXPECT_FALSE(m.clip);
    for (const BandLevel& b : m.band_levels) {
        EXPECT_EQ(b.centre_hz, 0.0f);
        EXPECT_EQ(b.cut_db, 0.0f);
    }

    std::vector<float> l(4096), r(4096);
    // A square wave with a period of 64 samples fits 16 whole periods into 1024 frames. Each block
    // therefore peaks at 0.5, which reads as about -6.02 dB.
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = i % 64 < 32 ? 0.5f : -0.5f;
    prepared_chain_process(chain, l, r);
    m = chain_meters_read(*meters);
    EXPECT_NEAR(m.input_db, 20.0f * std::log10(0.5f), 1e-4f);
    EXPECT_GT(m.reduction_db, 0.5f);
    float out_peak = 0.0f;
    // The level meters show the latest block of 1024 and not the whole call, so the expected peak
    // is taken from frames 3072 to 4095.
    for (std::size_t i = 3072; i < 4096; ++i) out_peak = std::max({out_peak, std::fabs(l[i]), std::fabs(r[i])});
    EXPECT_NEAR(m.output_db, 20.0f * std::log10(out_peak), 1e-4f);
    EXPECT_GE(m.peak_db, m.output_db - 0.01f);  // the oversampled reading

    // A sample that is not finite reads as the floor; reset keeps the levels.
    l.assign(1024, 0.0f);
    r.assign(1024, 0.0f);
    l[3] = std::numeric_limits<float>::infinity();
    RackState empty = rack_with_chain({});
    // The chain is emptied so that the infinite sample does not pass through the compressor; the
    // input meter is what matters here.
    prepared_chain_configure(chain, empty);
    prepared_chain_process(chain, l, r);
    EXPECT_EQ(chain_meters_read(*meters).input_db, -60.0f);
    const float before = chain_meters_read(*meters).output_db;
    prepared_chain_reset(chain);
    EXPECT_EQ(chain_meters_read(*meters).output_db, before);
    EXPECT_EQ(meter_block_zeroed()[2].cut_db, 0.0f);
}

// The band meters come from the resonance suppressor while it runs, and are
// zero while it is off.
TEST(PreparedChain, BandLevelsFollowTheResonanceSuppressor) {
    using K = ModuleKind;
    std::vector<float> tone = testing::sine(48000, 2500.0, 48000.0, 0.8);
    const std::vector<float> hiss = testing::noise(48000, 3);
    // A strong tone over faint noise stands out from its surroundings and gives the suppressor
    // something to cut.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] += 0.05f * hiss[i];
    for (const std::uint8_t enabled : {1, 0}) {
        SCOPED_TRACE(::testing::Message() << "enabled " << int{enabled});
        RackState rack = rack_with_chain({K::ResonanceSuppressor});
        rack.modules[kind_index(K::ResonanceSuppressor)].enabled = enabled;
        PreparedChain chain = prepared_chain_new(48000.0f, rack);
        std::vector<float> l = tone, r = tone;
        prepared_chain_process(chain, l, r);
        const ChainMeterReading m = chain_meters_read(*prepared_chain_meters(chain));
        BandLevels own;
        // Reads the processor directly, past the meters, so the published values can be compared
        // with their source. When the module is off its own reading is ignored and zeros are
        // expected.
        chain.processors[kind_index(K::ResonanceSuppressor)].processor->band_levels(own);
        float largest = 0.0f;
        for (std::size_t b = 0; b < 4; ++b) {
            EXPECT_EQ(m.band_levels[b].centre_hz, enabled ? own[b].centre_hz : 0.0f);
            EXPECT_EQ(m.band_levels[b].cut_db, enabled ? own[b].cut_db : 0.0f);
            largest = std::max(largest, m.band_levels[b].cut_db);
        }
        EXPECT_EQ(largest > 0.5f, enabled == 1);
        // The overall reduction takes the suppressor into account, so it cannot be smaller than
        // the deepest band cut.
        EXPECT_GE(m.reduction_db, largest);
        prepared_chain_reset(chain);
        // Reset clears the band cuts, whereas the output level survives a reset, as
        // MetersStartAtRestAndFollowTheBlocks checks.
        EXPECT_EQ(chain_meters_read(*prepared_chain_meters(chain)).band_levels[0].cut_db, 0.0f);
    }
}

TEST(PreparedChain, MeterLevels) {
    struct Case {
        float x, db;
    };
    // The scale stops at -60 dB below, so 1e-4, really -80 dB, reads as -60, but has no stop at 0
    // dB: 2.0 reads as +6.02. The input is expected to be a magnitude, so a negative value falls
    // to the floor along with infinity and NaN.
    const Case cases[] = {{1.0f, 0.0f},
                          {0.1f, -20.0f},
                          {1e-4f, -60.0f},
                          {0.0f, -60.0f},
                          {-1.0f, -60.0f},
                          {std::numeric_limits<float>::infinity(), -60.0f},
                          {std::numeric_limits<float>::quiet_NaN(), -60.0f},
                          {2.0f, 6.0206f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(meter_level_db(c.x), c.db, 1e-4f);
    }
}

// Every module in the chain and on, every control at its minimum, default,
// maximum and at seeded random values; noise, a sung take and a full-scale
// square at each rate.
TEST(PreparedChain, ExtremesStayFiniteAtEveryRate) {
    // The fixed seed makes a failing run repeatable with the same standard library; the
    // distribution's output may differ between libraries. The generator carries on across settings
    // and rates, so the two Random entries draw different values.
    std::mt19937 random(2026);
    enum class Setting { Minimum, Default, Maximum, Random };
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f}) {
        RackState rack = rack_with_every_module();
        // One chain serves all settings at a rate, so configure also has to jump from one extreme
        // to the next on processors already in use.
        PreparedChain chain = prepared_chain_new(rate, rack);
        for (const Setting setting : {Setting::Minimum, Setting::Default, Setting::Maximum, Setting::Random,
                                      Setting::Random}) {
            for (std::size_t k = 0; k < kModuleCount; ++k) {
                const ModuleSpec& spec = module_spec_of(static_cast<ModuleKind>(k));
                for (std::size_t c = 0; c < spec.controls.size(); ++c) {
                    const float lo = testing::lowest_of(spec.controls[c]);
                    const float hi = testing::highest_of(spec.controls[c]);
                    // Writes straight into the rack, which reaches the chain at the configure call
                    // after the loops.
                    float& v = rack.modules[k].values[c];
                    switch (setting) {
                        case Setting::Minimum: v = lo; break;
                        case Setting::Default: v = spec.controls[c].default_value; break;
                        case Setting::Maximum: v = hi; break;
                        case Setting::Random:
                            v = std::uniform_real_distribution<float>(lo, hi)(random);
                            // A choice control takes whole numbers, so the random draw is rounded
                            // to the nearest one.
                            if (spec.controls[c].value_kind == ValueKind::Choice) v = std::round(v);
                            break;
                    }
                }
            }
            prepared_chain_configure(chain, rack);
            const std::size_t n = 3000;
            const Stereo signals[] = {{testing::noise(n, 3), testing::noise(n, 4)},
                                      take(n, rate),
                                      {testing::square(n, 50), testing::square(n, 70)}};
            for (const Stereo& signal : signals) {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, setting " << int(setting));
                // A reset before each signal stops a failure from carrying over, so the trace
                // names the setting that caused it.
                prepared_chain_reset(chain);
                Stereo s = signal;
                prepared_chain_process(chain, s.left, s.right);
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_TRUE(std::isfinite(s.left[i]) && std::isfinite(s.right[i])) << i;
                }
                const ChainMeterReading m = chain_meters_read(*prepared_chain_meters(chain));
                EXPECT_TRUE(std::isfinite(m.reduction_db));
            }
        }
    }
}

// No subnormal tail keeps churning: after the take, exact zeros come back.
TEST(PreparedChain, DefaultRackSettlesToExactZeros) {
    PreparedChain chain = prepared_chain_new(48000.0f, rack_default());
    Stereo s = take(48000);
    prepared_chain_process(chain, s.left, s.right);
    std::vector<float> l(48000), r(48000);
    // The buffers are refilled each second because processing overwrites them with output. After
    // the loop they hold the 60th second, which is the part checked.
    for (int second = 0; second < 60; ++second) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        prepared_chain_process(chain, l, r);
    }
    for (std::size_t i = 0; i < l.size(); ++i) {
        // Exact comparison is the point here: a tolerance would let a tiny subnormal value pass.
        ASSERT_EQ(l[i], 0.0f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
    }
}

TEST(PreparedChain, ConfigureProcessAndResetAllocateNothingAndTakeNoLock) {
    RackState rack = rack_with_every_module();
    PreparedChain chain = prepared_chain_new(48000.0f, rack);
    Stereo s = take(5000);
    // The counters start after the chain and the signal have been built, since preparing a chain
    // may allocate. What follows is the work done while audio runs, including reading the meters.
    test_support::AllocationCounter allocations;
    test_support::LockCounter locks;
    prepared_chain_configure(chain, rack);
    prepared_chain_process(chain, s.left, s.right);
    // Changing the guard mode and master level covers a configure that alters the latency, so the
    // true-peak delay must already have its memory from preparation.
    rack.guard.mode = fx::GuardMode::TruePeak;
    rack.master_level_db = -3.0f;
    prepared_chain_configure(chain, rack);
    prepared_chain_process(chain, s.left, s.right);
    const auto meters = prepared_chain_meters(chain);
    (void)chain_meters_read(*meters);
    prepared_chain_reset(chain);
    EXPECT_EQ(allocations.allocations(), 0u);
    EXPECT_EQ(locks.acquisitions(), 0u);
}

TEST(PreparedChain, LowRatesPrepareAsEightThousandHertz) {
    // The input is made once at 8 kHz and used for both chains, so the requested rate is the one
    // thing that differs between them.
    const Stereo input = take(3000, 8000.0);
    const Stereo a = through_chain(rack_with_every_module(), input, 700, 8000.0f);
    const Stereo b = through_chain(rack_with_every_module(), input, 700, 4000.0f);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // The chain stores the raised rate, so a reader of sample_rate sees 8000 and not the 4000
    // requested.
    EXPECT_EQ(prepared_chain_new(4000.0f, rack_default()).sample_rate, 8000.0f);
}

}  // namespace
}  // namespace rack
