/*
 * Checks the compressor against its static curve, its time constants, ffmpeg's acompressor, and
 * itself in block form. Most tests drive it through feed, whose square wave has a constant
 * magnitude, so a peak detector sees a steady level and the gain settles on a value that can be
 * worked out by hand. Others read or alter the compressor's state directly to observe changes from
 * one frame to the next. The block tests run two equal compressors side by side and demand
 * identical results.
 */
#include "fx/compressor/studio_compressor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Zero amplitude gives minus infinity, so levels passed here must be above silence.
float db(float amplitude) { return 20.0f * std::log10(amplitude); }
float amplitude(float level_db) { return std::pow(10.0f, level_db / 20.0f); }

// Feeds `frames` frames of a square wave of magnitude `a` on both channels
// and returns the last frame's result.
CompressorFrame feed(StudioCompressor& c, float left_amplitude, float right_amplitude, int frames) {
    // With no frames to feed, the caller gets this zeroed result.
    CompressorFrame last{};
    for (int n = 0; n < frames; ++n) {
        // The sign flips every 24 frames, a 1 kHz square at 48 kHz. The count restarts in each
        // call, so a call for a single frame feeds the positive half.
        const float sign = (n / 24) % 2 ? -1.0f : 1.0f;
        last = process_compressor_frame(c, sign * left_amplitude, sign * right_amplitude);
    }
    return last;
}

// The gain computer's curve of a hard or soft knee.
float static_curve_db(float level_db, const CompressorSettings& s) {
    // Ratio 4 gives a slope of -0.75 dB of gain per dB over the threshold: a level of -8 against
    // -20 is 12 dB over and is reduced by 9 dB.
    const float over = level_db - s.threshold_db;
    const float slope = 1.0f / s.ratio - 1.0f;
    // The quadratic meets the straight lines at both knee edges. With threshold -20, ratio 4 and
    // knee 6, a level of -21 gives -0.75 * 2^2 / 12 = -0.25 dB. The knee test comes first so that
    // a hard knee never divides by zero.
    if (s.knee_db > 0 && std::fabs(over) < s.knee_db / 2) return slope * std::pow(over + s.knee_db / 2, 2.0f) / (2 * s.knee_db);
    return over > 0 ? slope * over : 0.0f;
}

TEST(StudioCompressor, SquareWavesSettleOnTheStaticCurve) {
    const CompressorSettings settings[] = {{-20, 4, 10, 120, 0, 0}, {-30, 2, 10, 120, 6, 0}, {-10, 10, 10, 120, 0, 0}};
    for (const CompressorSettings& s : settings) {
        for (float level = -40.0f; level <= 0.0f; level += 2.0f) {
            SCOPED_TRACE("threshold " + std::to_string(s.threshold_db) + ", level " + std::to_string(level));
            // A fresh compressor for each level keeps the previous level's envelope out of the
            // result.
            StudioCompressor c = new_studio_compressor(kRate, s);
            const CompressorFrame f = feed(c, amplitude(level), amplitude(level), 24000);
            // 0.1 dB: the envelope has settled far closer after 50 attack times.
            EXPECT_NEAR(db(f.gain[0]), static_curve_db(level, s), 0.1);
            // Both channels carry the same signal, so their gains must agree exactly, not just
            // within the tolerance.
            EXPECT_EQ(f.gain[0], f.gain[1]);
        }
    }
}

TEST(StudioCompressor, SettledLevelsAboveTheKneeMatchFfmpeg) {
    // Half a second of each level, rising, in one run of each: 50 attack
    // times settle every level.
    const CompressorSettings s{-20, 4, 10, 120, 0, 0};
    const std::vector<float> levels = {-16, -12, -8, -4, 0};
    // 24000 is a whole number of 48-frame cycles, so the square wave restarted by each feed call
    // below has the same signs as the one stretch of input given to ffmpeg.
    constexpr int kSegment = 24000;
    std::vector<float> input;
    for (const float level : levels) {
        for (int n = 0; n < kSegment; ++n) {
            const float x = ((n / 24) % 2 ? -1.0f : 1.0f) * amplitude(level);
            input.insert(input.end(), {x, x});
        }
    }
    // The filter takes linear amplitudes, so 0.1 is the -20 dB threshold, and a knee and makeup of
    // 1 mean a hard knee and no extra gain.
    const fx_test::ProgramRun peer = fx_test::run_ffmpeg_filter(
        "acompressor=threshold=0.1:ratio=4:attack=10:release=120:knee=1:makeup=1:detection=peak:link=maximum", input,
        2, 48000);
    // A missing program skips the test, while one that ran and failed is reported by the assertion
    // after it.
    if (peer.exit_code == -1) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(peer.exit_code, 0) << peer.errors;
    ASSERT_EQ(peer.output.size(), input.size());
    // Kept across the levels, as in the ffmpeg run. Since the levels rise, each segment is an
    // attack and the release time does not enter.
    StudioCompressor c = new_studio_compressor(kRate, s);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(levels[i]));
        const CompressorFrame f = feed(c, amplitude(levels[i]), amplitude(levels[i]), kSegment);
        const float ours = db(amplitude(levels[i]) * f.gain[0]);
        // Index of the left sample in the segment's last interleaved frame, where the level has
        // settled: 47998 for the first segment.
        const std::size_t last = 2 * (kSegment * (i + 1) - 1);
        EXPECT_NEAR(ours, db(std::fabs(peer.output[last])), 0.1);
    }
}

// Frames until the gain state has covered 1 - 1/e of its step.
int frames_to_cover(StudioCompressor& c, float level_db, float from_db, float to_db) {
    // The bound stops a gain that never gets there from looping on, and the -1 then fails the
    // caller's comparison. The compressor keeps its state between calls, so the count starts from
    // whatever gain it has now.
    for (int n = 1; n < 200000; ++n) {
        feed(c, amplitude(level_db), amplitude(level_db), 1);
        // 1 - 1/e is about 0.632, so a step from 0 to -9 dB counts as covered at about -5.69 dB.
        // Absolute values let the same test serve attack and release.
        if (std::fabs(c.gain_reduction_db - from_db) >= (1.0f - std::exp(-1.0f)) * std::fabs(to_db - from_db)) return n;
    }
    return -1;
}

TEST(StudioCompressor, AttackAndReleaseTakeTheirTimeConstants) {
    struct Case {
        float attack_ms;
        float release_ms;
    };
    for (const Case& t : {Case{10, 120}, Case{1, 500}, Case{50, 40}}) {
        SCOPED_TRACE(std::to_string(t.attack_ms) + " ms / " + std::to_string(t.release_ms) + " ms");
        StudioCompressor c = new_studio_compressor(kRate, {-20, 4, t.attack_ms, t.release_ms, 0, 0});
        // A level below the threshold leaves the gain at 0 dB, the starting point that the attack
        // measurement assumes.
        feed(c, amplitude(-40), amplitude(-40), 4800);
        // One millisecond is 48 frames, so a 10 ms attack should take 480 frames, give or take
        // one.
        EXPECT_NEAR(frames_to_cover(c, -8, 0, -9), t.attack_ms * 48, 1);
        // Three seconds is 60 times the longest attack here, so the release really starts from -9
        // dB.
        feed(c, amplitude(-8), amplitude(-8), 48000 * 3);
        EXPECT_NEAR(frames_to_cover(c, -40, -9, 0), t.release_ms * 48, 1);
    }
}

TEST(StudioCompressor, EdgeCases) {
    struct Case {
        std::string name;
        // Called once from the loop at the end; every lambda builds its own compressor, so the
        // cases do not affect each other.
        std::function<double()> measure;
        double expected;
        double tolerance;
    };
    const float loud = amplitude(-8);
    const std::vector<Case> cases = {
        {"threshold -20, ratio 4, knee 0 at -8 dBFS reduces by 9 dB",
         [&] {
             StudioCompressor c = new_studio_compressor(kRate, {-20, 4, 10, 120, 0, 0});
             feed(c, loud, loud, 48000);
             return c.gain_reduction_db;
         },
         -9.0, 1e-3},
        {"knee 6 at -21 dBFS reduces by 0.25 dB",
         [&] {
             StudioCompressor c = new_studio_compressor(kRate, {-20, 4, 10, 120, 6, 0});
             feed(c, amplitude(-21), amplitude(-21), 48000);
             return c.gain_reduction_db;
         },
         -0.25, 1e-3},
        {"ratio 1 never reduces",
         [&] {
             // The level is 120 dB over the threshold, yet a ratio of 1 makes the slope zero. The
             // zero tolerance demands a gain of exactly 1.
             StudioCompressor c = new_studio_compressor(kRate, {-120, 1, 10, 120, 6, 0});
             return db(feed(c, 1.0f, 1.0f, 4800).gain[0]);
         },
         0.0, 0.0},
        {"a 6 dB limit caps the reduction",
         [&] {
             // Without the limit, 60 dB over the threshold at ratio 100 would give -59.4 dB, so
             // the limit alone accounts for the -6.
             StudioCompressor c = new_studio_compressor(kRate, {-60, 100, 1, 120, 0, 0});
             set_compressor_sidechain(c, {.reduction_limit_db = 6});
             float deepest = 0;
             // Steps one frame at a time to catch an overshoot past the limit that a look at the
             // final gain would miss.
             for (int n = 0; n < 9600; ++n) {
                 feed(c, 1.0f, 1.0f, 1);
                 deepest = std::min(deepest, c.gain_reduction_db);
             }
             return static_cast<double>(deepest);
         },
         -6.0, 1e-3},
        {"hold 100 ms keeps the gain for 4800 frames after the last attack",
         [&] {
             StudioCompressor c = new_studio_compressor(kRate, {-20, 4, 1, 50, 0, 0});
             set_compressor_sidechain(c, {.hold_ms = 100});
             feed(c, loud, loud, 9600);
             const float held = c.gain_reduction_db;
             int frames = 0;
             // Counts silent frames during which the gain stays bit-identical; 100 ms at 48 kHz
             // makes 4800. The bound ends the loop if the release never begins.
             while (frames < 20000) {
                 feed(c, 0.0f, 0.0f, 1);
                 if (c.gain_reduction_db != held) break;
                 ++frames;
             }
             return static_cast<double>(frames);
         },
         4800, 0},
        {"program release 1 after 20 dB of reduction releases four times slower",
         [&] {
             // The first release step is proportional to the release speed, so the ratio of the
             // two steps gives the slowdown. The signal is 22 dB over the threshold at ratio 20,
             // which settles near -20.9 dB before the silence.
             double first_steps[2];
             for (int program = 0; program < 2; ++program) {
                 StudioCompressor c = new_studio_compressor(kRate, {-40, 20, 1, 100, 0, 0});
                 set_compressor_sidechain(c, {.program_release = static_cast<float>(program)});
                 feed(c, amplitude(-18), amplitude(-18), 48000);
                 const float before = c.gain_reduction_db;
                 feed(c, 0.0f, 0.0f, 1);
                 first_steps[program] = c.gain_reduction_db - before;
             }
             return first_steps[0] / first_steps[1];
         },
         4.0, 0.05},
        {"leaving link 1 starts the channel envelopes from the linked one",
         [&] {
             StudioCompressor c = new_studio_compressor(kRate, {-30, 4, 5, 200, 0, 0});
             // The right channel, at -40 dB, is below the threshold and is reduced by the loud
             // left one through the link, by about 16.5 dB. An unlinked envelope starting from
             // zero would make the gain jump by that amount.
             const float before = db(feed(c, loud, 0.01f, 24000).gain[1]);
             set_compressor_sidechain(c, {.stereo_link = 0});
             return static_cast<double>(db(feed(c, loud, 0.01f, 1).gain[1]) - before);
         },
         0.0, 0.01},
        {"listen reaches 1 - 1/e of the key after 8 ms",
         [&] {
             StudioCompressor c = new_studio_compressor(kRate, {});
             // Runs with listen off first, so the fade measured below starts from 0.
             feed(c, loud, loud, 100);
             set_compressor_sidechain(c, {.listen = true});
             int n = 0;
             while (feed(c, loud, loud, 1).listen < 1.0f - std::exp(-1.0f)) ++n;
             // The call that ends the loop also fed a frame, hence the extra one. 8 ms is 384
             // frames.
             return static_cast<double>(n + 1);
         },
         384, 1},
        {"sidechain settings applied twice do nothing the second time",
         [&] {
             StudioCompressor c = new_studio_compressor(kRate, {});
             const CompressorSidechainSettings s{.reduction_limit_db = 10};
             set_compressor_sidechain(c, s);
             c.linked.range_db = 3;  // a second application would restore 10
             set_compressor_sidechain(c, s);
             return static_cast<double>(c.linked.range_db);
         },
         3, 0},
        {"a NaN in the sidechain settings applies them every time",
         [&] {
             StudioCompressor c = new_studio_compressor(kRate, {});
             // NaN differs from itself, so comparing the new settings with the stored ones never
             // finds them equal, and the altered range is overwritten with 10 again.
             const CompressorSidechainSettings s{.rms_blend = kNaN, .reduction_limit_db = 10};
             set_compressor_sidechain(c, s);
             c.linked.range_db = 3;
             set_compressor_sidechain(c, s);
             return static_cast<double>(c.linked.range_db);
         },
         10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.measure(), c.expected, c.tolerance);
    }
}

TEST(StudioCompressor, MonoDetectionFeedsTheMidSignal) {
    StudioCompressor c = new_studio_compressor(kRate, {-30, 4, 1, 100, 0, 0});
    // Zero selects detection from the mean of both channels: (0.8 - 0.2) / 2 gives the 0.3
    // expected below.
    set_compressor_channels(c, 0.0f);
    // Unlinking gives each channel its own detector. Left linked, the gains would agree even if
    // the detectors heard different signals.
    set_compressor_sidechain(c, {.stereo_link = 0});
    const CompressorFrame f = process_compressor_frame(c, 0.8f, -0.2f);
    EXPECT_EQ(f.input[0], 0.3f);
    EXPECT_EQ(f.input[1], 0.3f);
    EXPECT_EQ(f.key, f.input);  // key filter off
    feed(c, 0.9f, 0.1f, 4800);
    const CompressorFrame settled = feed(c, 0.9f, 0.1f, 1);
    EXPECT_EQ(settled.gain[0], settled.gain[1]);  // both detectors hear the same mid signal
}

TEST(StudioCompressor, CrossfadeGoesFromTheProcessedFrameToTheKey) {
    // The key's two sides have opposite signs, so swapped channels or a lost sign would show in
    // the mixed results.
    CompressorFrame f{{0, 0}, {1, 1}, {0.5f, -0.5f}, 0.0f};
    EXPECT_EQ(crossfade_wet_frame(f, {0.1f, 0.2f}), (std::array<float, 2>{0.1f, 0.2f}));
    f.listen = 1.0f;
    EXPECT_EQ(crossfade_wet_frame(f, {0.1f, 0.2f}), f.key);
    f.listen = 0.25f;
    const auto mixed = crossfade_wet_frame(f, {0.1f, 0.2f});
    // A quarter of the way from 0.1 to the key's 0.5 is 0.2, and from 0.2 to -0.5 it is 0.025.
    EXPECT_FLOAT_EQ(mixed[0], 0.1f + 0.4f * 0.25f);
    EXPECT_FLOAT_EQ(mixed[1], 0.2f - 0.7f * 0.25f);
}

// The frame the compressor's owners make of a result: the gains applied,
// then the listen crossfade.
std::pair<float, float> applied(const CompressorFrame& f) {
    const auto out = crossfade_wet_frame(f, {f.input[0] * f.gain[0], f.input[1] * f.gain[1]});
    return {out[0], out[1]};
}

TEST(StudioCompressor, BlocksGiveTheFramesOfTheFrameByFramePath) {
    struct Case {
        const char* name;
        std::size_t block;
        CompressorSidechainSettings change;
        float channels;  // after the change
    };
    // Each row changes the settings during the run, except the last, so glides and fades have to
    // cross block edges. The block sizes range from a single frame to 173, which is not a multiple
    // of a power of two.
    const Case cases[] = {
        {"key filters fading in, RMS blend gliding", 64, {150, 6000, 20, 0.5f, 0, 0, 0, 1, false}, 1.0f},
        {"link leaving 1, hold and program release", 48, {0, 0, 12, 0, 12, 30, 1, 0.3f, false}, 1.0f},
        {"listening, mono detection", 1, {80, 0, 12, 0, 0, 0, 0, 1, true}, 0.0f},
        {"nothing changes", 173, {}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudioCompressor frames = new_studio_compressor(kRate, {-24, 4, 5, 80, 6, 3});
        set_compressor_sidechain(frames, {});
        // Copied after the settings are applied, so both paths start from the same state and any
        // difference comes from the block code.
        StudioCompressor blocks = frames;
        fx_test::expect_blocks_match_frames(
            frames, blocks, 48000, c.block, 4000,
            [](StudioCompressor& comp, float l, float r) { return applied(process_compressor_frame(comp, l, r)); },
            [](StudioCompressor& comp, std::span<float> l, std::span<float> r) {
                // The block call writes one result per frame and leaves the audio alone, so the
                // gains and the listen fade are applied to the samples here, as in the frame
                // version.
                std::vector<CompressorFrame> results(l.size());
                process_compressor_block(comp, l, r, results);
                for (std::size_t i = 0; i < l.size(); ++i) std::tie(l[i], r[i]) = applied(results[i]);
            },
            [&](StudioCompressor& comp) {
                set_compressor_sidechain(comp, c.change);
                set_compressor_channels(comp, c.channels);
            });
        // The final gain state must match as well, since a difference there could stay out of the
        // compared output and surface later.
        EXPECT_EQ(frames.gain_reduction_db, blocks.gain_reduction_db);
    }
}

TEST(StudioCompressor, AMonoBlockGivesTheFramesOfBothChannelsAlike) {
    // Mono from the start, and mono after stereo had set the channels apart.
    for (const bool stereo_first : {false, true}) {
        SCOPED_TRACE(stereo_first ? "after stereo" : "mono from the start");
        StudioCompressor frames = new_studio_compressor(kRate, {-30, 4, 5, 80, 6, 0});
        set_compressor_sidechain(frames, {80, 0, 12, 0.5f, 0, 0, 0, 1, false});
        StudioCompressor blocks = frames;
        std::uint32_t seed = 165;
        if (stereo_first) {
            for (int n = 0; n < 2000; ++n) {
                // The right channel gets separate noise at half the level, leaving the detector's
                // two sides in different states that a mono shortcut must not assume equal.
                const float l = fx_test::noise(seed), r = 0.5f * fx_test::noise(seed);
                process_compressor_frame(frames, l, r);
                process_compressor_frame(blocks, l, r);
            }
        }
        // Loud and quiet noise alternate every 2500 frames, so the comparison covers both attack
        // and release.
        std::vector<float> mono(20000);
        for (std::size_t n = 0; n < mono.size(); ++n)
            mono[n] = (n / 2500) % 2 ? 0.05f * fx_test::noise(seed) : fx_test::noise(seed);
        std::vector<CompressorFrame> results(mono.size());
        for (std::size_t at = 0; at < mono.size(); at += 64) {
            // 20000 is not a multiple of 64, so the last block has 32 frames.
            const auto block = std::span<const float>(mono).subspan(at, std::min<std::size_t>(64, mono.size() - at));
            // The same span is passed for left and right, which is what makes this a mono block.
            process_compressor_block(blocks, block, block, std::span(results).subspan(at, block.size()));
        }
        for (std::size_t n = 0; n < mono.size(); ++n) {
            const CompressorFrame expected = process_compressor_frame(frames, mono[n], mono[n]);
            // Compares the raw bytes, which is stricter than a float comparison: it also tells 0
            // from -0. Stopping at the first mismatch names the frame where the paths part.
            ASSERT_EQ(std::memcmp(&expected, &results[n], sizeof expected), 0) << "frame " << n;
        }
        // The right side's detector and filter memory must also be kept up to date by a mono
        // block, or the sound would differ once stereo input returned.
        EXPECT_EQ(blocks.detector.mean_square_right, frames.detector.mean_square_right);
        EXPECT_EQ(blocks.detector.key_filter.high_pass.state_right, frames.detector.key_filter.high_pass.state_right);
    }
}

}  // namespace
}  // namespace fx
