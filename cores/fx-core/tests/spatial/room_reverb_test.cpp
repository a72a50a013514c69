/*
 * Checks two reverbs that share one type: a plain room built from 13 values and an acoustic room
 * built from 18, which carries an extra part for ducking and its own decay states. Both are sized
 * by the same layout, run through the same process and reset calls, and differ in how values are
 * applied and how a size change is carried out. The tests drive them with impulses, noise or
 * steady levels and compare the output, the internal rings and filter states, or a second
 * instance. A layout must exist before a room can be built, and new values must go through the
 * apply call that fits the kind of room.
 */
#include "fx/spatial/room_reverb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "studio_test_support.hpp"

namespace fx {
namespace {

RoomValues room_defaults() { return fx_test::catalogue_defaults<13>(GraphNodeKind::Room); }
// The two arrays are ordered differently. Predelay and decay time are at 1 and 2 for the plain
// room but at 2 and 1 here, and modulation depth is at 12 there and 9 here, while dry/wet (0) and
// size (3) agree. Tests that set both arrays cross the indices for that reason.
AcousticRoomValues acoustic_defaults() { return fx_test::catalogue_defaults<18>(GraphNodeKind::AcousticRoom); }

// Here and below the layout is dereferenced unchecked, so callers pass only rates that it accepts.
RoomReverb make_room(const RoomValues& v, double rate = 48000.0) { return room_new(*room_layout(rate), v); }
RoomReverb make_acoustic(const AcousticRoomValues& v, double rate = 48000.0) {
    return acoustic_room_new(*room_layout(rate), v);
}

using fx_test::noise;

// RT60 from the impulse response's Schroeder integral: twice the time it
// takes to fall from -5 dB to -35 dB.
double measured_rt60(RoomReverb& room, double rate, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<double> energy(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        const auto y = room_process(room, x, x);
        energy[n] = double(y[0]) * y[0] + double(y[1]) * y[1];
    }
    // One extra zero at the end lets the backward sum read tail[n + 1] at the last frame.
    std::vector<double> tail(frames + 1, 0.0);
    // Summing from the end gives the energy still to come at each frame, a curve that never rises,
    // so each level has a single crossing. The decrement inside the condition lets the unsigned
    // index reach 0 without wrapping.
    for (std::size_t n = frames; n-- > 0;) tail[n] = tail[n + 1] + energy[n];
    const auto crossing = [&](double db) {
        // The levels are energies, hence a division by 10 and not 20. If a level is never reached
        // the search stops at the last frame, so the response has to be long enough.
        const double level = tail[0] * std::pow(10.0, db / 10.0);
        std::size_t n = 0;
        while (n < frames && tail[n] > level) ++n;
        return static_cast<double>(n) / rate;
    };
    // The span covers 30 dB, half of the 60 dB that define RT60. Starting at -5 dB leaves the
    // first sound and early reflections largely out of the slope.
    return 2.0 * (crossing(-35.0) - crossing(-5.0));
}

TEST(RoomReverb, LayoutSizesEveryRingAndReportsItsStorage) {
    const auto layout = room_layout(48000.0);
    ASSERT_TRUE(layout);
    // 250 ms x 48 samples + 3 = 12003.
    EXPECT_EQ(layout->predelay, 12003u);
    EXPECT_EQ(layout->early, (std::array<std::uint64_t, 2>{2624, 3047}));
    EXPECT_EQ(layout->diffusers[0], 114u);  // ceil(110.88) + 3
    EXPECT_EQ(layout->lines[7], 6146u);     // ceil(6142.08) + 3
    // The predelay counts twice because each channel has its own ring of that length.
    std::uint64_t samples = 2 * layout->predelay + layout->early[0] + layout->early[1];
    for (auto n : layout->diffusers) samples += n;
    for (auto n : layout->lines) samples += n;
    // Storage is given in bytes first: four for each float sample.
    EXPECT_EQ(layout->storage, (StorageSize{4 * samples, 18}));

    struct Case {
        double rate;
        StorageLayoutError error;
    };
    // NaN and negative rates are refused as a shape. Infinity is not: like 1e300 it is a rate too
    // large to size, and reports an overflow.
    for (const Case& c :
         {Case{std::numeric_limits<double>::quiet_NaN(), StorageLayoutError::InvalidShape},
          Case{-1.0, StorageLayoutError::InvalidShape}, Case{1e300, StorageLayoutError::CapacityOverflow},
          Case{std::numeric_limits<double>::infinity(), StorageLayoutError::CapacityOverflow}}) {
        SCOPED_TRACE(c.rate);
        const auto failed = room_layout(c.rate);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), c.error);
    }
    // An empty layout has no rings to run on, so construction throws.
    EXPECT_THROW(room_new(RoomLayout{}, room_defaults()), std::logic_error);
}

TEST(RoomReverb, ImpulseResponsesDecayAtTheAskedRt60) {
    struct Case {
        bool acoustic;
        double rate;
        double rt60;
    };
    std::vector<Case> cases;
    // Two kinds, two rates and three decay times make twelve runs; the second rate shows that the
    // decay is set in seconds and not in samples.
    for (bool acoustic : {false, true}) {
        for (double rate : {48000.0, 96000.0}) {
            for (double rt60 : {0.5, 2.1, 5.0}) cases.push_back({acoustic, rate, rt60});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.acoustic ? "acoustic room" : "room") << " at " << c.rate << " Hz, "
                                        << c.rt60 << " s");
        // The lambda is called on the spot, so either kind of room can initialise the same
        // variable.
        RoomReverb room = [&] {
            if (c.acoustic) {
                AcousticRoomValues v = acoustic_defaults();
                v[0] = 1;  // dry/wet
                v[1] = c.rt60;
                v[2] = 0;  // predelay
                v[5] = 1;  // early/late
                // With modulation off, the line lengths stay constant while the response is
                // measured.
                v[9] = 0;  // modulation depth
                v[10] = v[12] = 1;
                return make_acoustic(v, c.rate);
            }
            RoomValues v = room_defaults();
            v[0] = 1;
            v[1] = 0;
            v[2] = c.rt60;
            v[5] = 1;
            v[6] = 1;
            v[12] = 0;
            return make_room(v, c.rate);
        }();
        // The response must run past the -35 dB point. At 0.8 of the decay time it has fallen by
        // about 48 dB, and 0.3 s is added for short decays: 4.3 s for an RT60 of 5 s. The result
        // may be off by a tenth.
        EXPECT_NEAR(measured_rt60(room, c.rate, 0.8 * c.rt60 + 0.3), c.rt60, 0.1 * c.rt60);
    }
}

TEST(RoomReverb, TheRoomGlidesItsSizeByAQuarterSampleOfTheLongestLine) {
    RoomValues v = room_defaults();
    RoomReverb room = make_room(v);
    for (int n = 0; n < 100; ++n) room_process(room, 0.1f, 0.1f);
    v[3] = 2.0;
    room_apply_parameters(room, v);
    // At size 1 the longest line is 0.06298 x 48000 = 3023.04 samples, so a size step of 0.25 /
    // 3023.04, about 0.0000827, moves it by a quarter sample. Shorter lines move less.
    const double limit = 0.25 / (0.06298 * 48000.0);
    double previous = room.size_now;
    double largest = 0.0;
    // At that step 20000 frames can cover a size change of about 1.65.
    for (int n = 0; n < 20000; ++n) {
        room_process(room, 0.1f, 0.1f);
        largest = std::max(largest, std::fabs(room.size_now - previous));
        previous = room.size_now;
    }
    // The small factor allows for rounding in the subtraction.
    EXPECT_LE(largest, limit * (1 + 1e-12));
    // The glide must also run at its limit and not merely stay below it.
    EXPECT_GT(largest, 0.99 * limit);
    // The last step is cut short to land on the target, so equality is exact.
    EXPECT_EQ(room.size_now, 2.0);
}

TEST(RoomReverb, TheAcousticRoomCrossfadesSizeAndPredelayOver24Milliseconds) {
    AcousticRoomValues v = acoustic_defaults();
    RoomReverb room = make_acoustic(v);
    for (int n = 0; n < 100; ++n) room_process(room, 0.1f, 0.1f);
    v[3] = 1.5;
    v[2] = 40;
    acoustic_room_apply_parameters(room, v);
    std::size_t fading = 0;
    for (int n = 0; n < 3000; ++n) {
        room_process(room, 0.1f, 0.1f);
        // Adds 1 for each frame that leaves the fade unfinished.
        fading += room.size_fade.position < room.size_fade.length;
        // Size and predelay must start and finish their fades in the same frame: either both are
        // between two values or neither is.
        EXPECT_EQ(room.size_fade.previous == room.size_fade.current,
                  room.predelay_fade.previous == room.predelay_fade.current);
    }
    // Counted after each frame: the fade's last frame has already ended it.
    EXPECT_EQ(fading + 1, 1152u);
    EXPECT_EQ(room.size_fade.current, 1.5);
    // 40 ms x 48 = 1920 samples; the fade works in samples although the parameter is in
    // milliseconds.
    EXPECT_EQ(room.predelay_fade.current, 40 * 48.0);
}

TEST(RoomReverb, PredelayBelowOneSampleInterpolatesTowardsTheInput) {
    SampleHistory ring = new_history_buffer(8);
    // After these pushes 1.0 is one sample back and 0.25 two samples back.
    ring.push(0.25f);
    ring.push(1.0f);
    struct Case {
        double delay;
        float expected;
    };
    // The current input, 3, has not been pushed yet and counts as delay 0. A delay of 0.5 is
    // therefore halfway between 3 and 1, giving 2, and 1.5 is halfway between 1 and 0.25, giving
    // 0.625.
    for (const Case& c : {Case{0.0, 3.0f}, Case{0.5, 2.0f}, Case{1.0, 1.0f}, Case{1.5, 0.625f}, Case{2.0, 0.25f}}) {
        SCOPED_TRACE(c.delay);
        EXPECT_FLOAT_EQ(predelay_read(ring, 3.0f, c.delay), c.expected);
    }
}

TEST(RoomReverb, DiffusionZeroPassesTheDiffusersInput) {
    struct Case {
        double diffusion;
        bool passes;
    };
    for (const Case& c : {Case{0.0, true}, Case{0.78, false}}) {
        SCOPED_TRACE(c.diffusion);
        RoomValues v = room_defaults();
        // Without predelay the input reaches the diffusers in the same frame.
        v[1] = 0;  // predelay
        v[4] = c.diffusion;
        v[8] = 0;  // no input high-pass
        RoomReverb room = make_room(v);
        room_process(room, 1.0f, 0.5f);
        // The second frame is the one checked. Its values differ from the first, so anything a
        // diffuser still held from that frame would show.
        room_process(room, 0.25f, -0.5f);
        // The lines hold their injections: (D_L + D_R) and (D_R - D_L), x 0.35355338 x 0.67.
        EXPECT_EQ(room.lines[0].back(1) == (0.25f + -0.5f) * 0.35355338f * 0.67f, c.passes);
        EXPECT_EQ(room.lines[1].back(1) == (-0.5f - 0.25f) * 0.35355338f * 0.67f, c.passes);
    }
}

TEST(RoomReverb, AcousticMappingAndDucking) {
    AcousticRoomValues v = acoustic_defaults();
    v[16] = 0;
    RoomReverb room = make_acoustic(v);
    EXPECT_EQ(room.acoustic->ducking_factor, 0.0f);
    EXPECT_EQ(room.parameters[2], v[1]);   // mid decay as the decay time
    EXPECT_EQ(room.parameters[10], v[7]);  // tail width as the wet width
    v[16] = 6;
    v[17] = 500;
    acoustic_room_apply_parameters(room, v);
    // 6 dB gives 10^(6/20) - 1 = 0.995, the same form of factor for which a depth of 0 gives 0.
    EXPECT_NEAR(room.acoustic->ducking_factor, 0.995, 1e-3);
    // A recovery of 500 ms is 24000 samples, so the one-pole coefficient is 1 - exp(-1/24000),
    // about 0.0000417.
    EXPECT_FLOAT_EQ(room.acoustic->release, static_cast<float>(1.0 - std::exp(-1000.0 / (500 * 48000.0))));

    RoomReverb plain = make_room(room_defaults());
    try {
        acoustic_room_apply_parameters(plain, v);
        // Reached only if the call above did not throw.
        ADD_FAILURE() << "a room without its acoustic part took acoustic values";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "acoustic room");
    }
}

TEST(RoomReverb, DuckingDepthZeroLeavesTheWetSignalAlone) {
    // Two acoustic rooms differing only in the ducking recovery: without
    // ducking their outputs match.
    AcousticRoomValues a = acoustic_defaults(), b = acoustic_defaults();
    // Depth 0 gives a ducking factor of 0, so the recovery time has nothing to act on.
    a[16] = b[16] = 0;
    b[17] = 1500;
    RoomReverb ra = make_acoustic(a), rb = make_acoustic(b);
    std::uint32_t seed = 2;
    for (int n = 0; n < 20000; ++n) {
        const float x = noise(seed);
        ASSERT_EQ(room_process(ra, x, -x), room_process(rb, x, -x)) << "frame " << n;
    }
}

TEST(RoomReverb, DryWetZeroReturnsTheInputExactly) {
    RoomValues rv = room_defaults();
    rv[0] = 0;
    AcousticRoomValues av = acoustic_defaults();
    av[0] = 0;
    // Deep ducking is switched on to show that it touches the wet signal and not the dry one.
    av[16] = 24;
    // The loop variable is a copy of the list element, so each room is processed in its own
    // storage.
    for (RoomReverb room : {make_room(rv), make_acoustic(av)}) {
        SCOPED_TRACE(room.is_acoustic());
        std::uint32_t seed = 6;
        // A fatal assertion inside a helper only returns from the helper; this wrapper ends the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(
            fx_test::expect_passes_input(20000, seed, [&](float l, float r) { return room_process(room, l, r); }));
    }
}

TEST(RoomReverb, ResetMatchesAFreshInstanceWithoutAGlide) {
    for (bool acoustic : {false, true}) {
        SCOPED_TRACE(acoustic);
        RoomValues rv = room_defaults();
        AcousticRoomValues av = acoustic_defaults();
        RoomReverb used = acoustic ? make_acoustic(av) : make_room(rv);
        std::uint32_t seed = 9;
        for (int n = 0; n < 20000; ++n) room_process(used, noise(seed), noise(seed));
        // A size and a predelay change left mid-glide.
        rv[3] = av[3] = 1.7;
        rv[1] = av[2] = 70;
        if (acoustic) {
            acoustic_room_apply_parameters(used, av);
        } else {
            room_apply_parameters(used, rv);
        }
        // 300 frames are fewer than the 1152 of the acoustic crossfade, and move the plain room's
        // size by at most about 0.025.
        for (int n = 0; n < 300; ++n) room_process(used, noise(seed), noise(seed));
        room_reset(used);
        // The fresh room is built from the changed values: a reset jumps to the latest targets and
        // does not go back to the values used at construction.
        RoomReverb fresh = acoustic ? make_acoustic(av) : make_room(rv);
        ASSERT_NO_FATAL_FAILURE(fx_test::expect_same_output(
            used, fresh, 30000, seed, [](auto& p, float l, float r) { return room_process(p, l, r); }));
    }
}

TEST(RoomReverb, AnImpulseDecaysWithoutSubnormals) {
    for (bool acoustic : {false, true}) {
        SCOPED_TRACE(acoustic);
        RoomValues rv = room_defaults();
        // At 0.3 s for 60 dB, a tail would pass the smallest normal float, about -759 dB, after
        // roughly 3.8 s. The 20 s run therefore goes well beyond the subnormal range, and ends at
        // exact zero only if small values are flushed.
        rv[2] = 0.3;
        AcousticRoomValues av = acoustic_defaults();
        av[1] = 0.3;
        RoomReverb room = acoustic ? make_acoustic(av) : make_room(rv);
        bool subnormal = false;
        std::array<float, 2> y{};
        const auto check = [&](float x) { subnormal = subnormal || fx_test::is_subnormal(x); };
        for (int n = 0; n < 20 * 48000; ++n) {
            y = room_process(room, n == 0 ? 1.0f : 0.0f, 0.0f);
            check(y[0]);
            check(y[1]);
            // The output is checked on every frame, the many internal states only on every 97th.
            if (n % 97 != 0) continue;
            for (float s : room.decay_states) check(s);
            for (float s : room.wet_states) check(s);
            for (float s : room.input_states) check(s);
            for (const SampleHistory& ring : room.lines) check(ring.back(1));
            for (const SampleHistory& ring : room.diffusers) check(ring.back(1));
            // The plain room has no acoustic part, so its envelope and decay states are read only
            // when it exists.
            if (room.acoustic) {
                check(room.acoustic->envelope);
                for (const auto& s : room.acoustic->decay_states) {
                    check(s[0]);
                    check(s[1]);
                }
            }
        }
        EXPECT_FALSE(subnormal);
        EXPECT_EQ(y[0], 0.0f);
        EXPECT_EQ(y[1], 0.0f);
    }
}

std::size_t nonzero_samples(const RoomReverb& room) {
    std::size_t total = 0;
    // Spans give the four groups of rings one common type, so a single loop can add up their
    // counts of nonzero samples.
    for (const auto rings : {std::span<const SampleHistory>(room.predelay), std::span<const SampleHistory>(room.early),
                              std::span<const SampleHistory>(room.diffusers), std::span<const SampleHistory>(room.lines)}) {
        for (const SampleHistory& ring : rings) total += ring.nonzero;
    }
    return total;
}

TEST(RoomReverb, BlocksGiveTheFramesOfTheFrameByFramePath) {
    struct Case {
        const char* name;
        bool acoustic;
        double rate;
        std::size_t block;
        double size;  // after the change, with a predelay of 40 ms and a new decay
    };
    const Case cases[] = {
        {"room at 48 kHz in blocks of 64", false, 48000.0, 64, 1.6},
        {"room at 44.1 kHz in odd blocks", false, 44100.0, 37, 0.5},
        {"acoustic room at 48 kHz in blocks longer than a sub-block", true, 48000.0, 1000, 0.6},
        {"acoustic room at 44.1 kHz in odd blocks", true, 44100.0, 37, 1.9},
        {"acoustic room at 8 kHz, short rings, in pairs of frames", true, 8000.0, 2, 0.5},
        {"acoustic room at 96 kHz, one frame at a time", true, 96000.0, 1, 1.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomValues rv = room_defaults();
        AcousticRoomValues av = acoustic_defaults();
        // Both rooms start from the defaults; the arrays are changed only afterwards, and the
        // lambda below applies them during the run.
        RoomReverb frames = c.acoustic ? make_acoustic(av, c.rate) : make_room(rv, c.rate);
        RoomReverb blocks = c.acoustic ? make_acoustic(av, c.rate) : make_room(rv, c.rate);
        rv[1] = av[2] = 40;
        rv[2] = av[1] = 3.5;
        rv[3] = av[3] = c.size;
        rv[12] = av[9] = 1.5;
        fx_test::expect_blocks_match_frames(
            frames, blocks, 16000, c.block, 4000, fx_test::frame_pair(room_process),
            fx_test::frames_block(room_process_frames), [&](RoomReverb& room) {
                if (c.acoustic) {
                    acoustic_room_apply_parameters(room, av);
                } else {
                    room_apply_parameters(room, rv);
                }
            });
        // The counts cover what is stored in all the rings, including samples that have not yet
        // reached the output.
        EXPECT_EQ(nonzero_samples(frames), nonzero_samples(blocks));
    }
}

TEST(RoomReverb, AllocatesLocksAndCallsNothingWhileRunning) {
    // Both rooms are built before the measured section, which covers only applying values,
    // processing and resetting.
    RoomReverb room = make_room(room_defaults());
    RoomReverb acoustic = make_acoustic(acoustic_defaults());
    RoomValues rv = room_defaults();
    AcousticRoomValues av = acoustic_defaults();
    float sink = 0.0f;
    std::uint32_t seed = 13;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            // The inner divisions are between integers, so size climbs in steps of 0.1 from 0.5 to
            // 1.6 and decay in steps of 0.3 from 0.5 to 4.7, while ducking depth and recovery
            // change on every frame.
            rv[3] = av[3] = 0.5 + (n / 9000) * 0.1;
            rv[2] = av[1] = 0.5 + (n / 7000) * 0.3;
            av[16] = n % 24;
            av[17] = 30 + n % 1000;
            room_apply_parameters(room, rv);
            acoustic_room_apply_parameters(acoustic, av);
            const float x = noise(seed);
            const auto a = room_process(room, x, -x);
            const auto b = room_process(acoustic, x, -x);
            // One channel of each room is enough to keep both results in use, and a NaN or
            // infinity would remain in the sum until the final check.
            sink += a[0] + b[1];
        }
        room_reset(room);
        room_reset(acoustic);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx
