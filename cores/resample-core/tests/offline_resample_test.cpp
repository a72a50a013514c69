/*
 * Checks sample-rate conversion from its frame counts and error texts down to the sinc kernel's
 * bits. Most of the stronger tests compare two routes to one result: a window against the whole
 * conversion, a batch of changes against single calls, a shared table against a fresh build, the
 * AVX2 path against the portable one. A window goes through three steps: resampling_input_span
 * plans it, the caller cuts PCM that covers the plan, and resample_window converts that PCM.
 * Random inputs come from fixed seeds, so a failure repeats on the next run.
 */
#include "resample/offline_resample.hpp"

#include "sinc_kernel.hpp"
#include "test_signals.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>

namespace resample {
namespace {

using test::random_buffer;
using test::same_bits;

// Used in two ways: the frame count test walks every ordered pair, equal rates included, while the
// randomized tests draw indices into it.
constexpr std::array<std::uint32_t, 8> kRates = {8000, 11025, 16000, 22050, 44100, 48000, 96000, 192000};

pcm::AudioBuffer mono(std::vector<float> s, std::uint32_t rate) { return {pcm::ChannelLayout::mono(), s, rate}; }

std::string text(const ConversionError& e) { return e.message(); }

// The texts are compared in full, and the bad-input test further down relies on several of the
// same ones, so rewording a message means changing both places.
TEST(ConversionError, EveryCaseHasItsText) {
    using E = ConversionError;
    const struct Case {
        std::string name;
        ConversionError error;
        std::string expected;
    } cases[] = {
        {"rate", {E::UnsupportedSampleRate{0}}, "unsupported sample rate: 0"},
        {"layout", {E::UnsupportedChannelLayout{"resampling window needs mono or stereo PCM"}},
         "unsupported channel layout: resampling window needs mono or stereo PCM"},
        {"failed", {E::ResampleFailed{"output frame count overflow"}}, "resample failed: output frame count overflow"},
        {"allocation", {E::AllocationFailed{"resampling window", 4096}},
         "audio allocation failed for resampling window (4096 bytes requested)"},
        {"backend", {E::BackendUnavailable{"none"}}, "backend unavailable: none"},
        {"cancelled", {E::Cancelled{}}, "sample rate conversion cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.expected);
    }
}

// One second at any rate is exactly one second at any other; other lengths
// round to the nearest frame, halves up, and conversions deliver that count.
TEST(ConvertedFrameCount, FollowsRoundingForEveryRatePair) {
    std::mt19937 rng(4);
    // The rate of 0 is only a placeholder; the loop sets the real source rate on a copy before
    // converting.
    const pcm::AudioBuffer source = random_buffer(rng, pcm::ChannelLayout::mono(), 1001, 0);
    for (std::uint32_t s : kRates) {
        for (std::uint32_t t : kRates) {
            SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(t));
            // s frames at rate s last one second, which is t frames at rate t with no rounding at
            // all.
            EXPECT_EQ(converted_frame_count(s, s, t), t);
            EXPECT_EQ(converted_frame_count(s, 0, t), 0u);
            for (std::uint64_t f : {std::uint64_t{1}, std::uint64_t{1001}, (std::uint64_t{1} << 40) + 3}) {
                // The largest length, 2^40 + 3, checks that counts too big for 32 bits stay exact.
                const std::uint64_t n = converted_frame_count(s, f, t).value();
                // |n - f t / s| <= 1/2 with halves rounded up, in integers.
                const auto d = 2 * static_cast<__int128>(f) * t - 2 * static_cast<__int128>(n) * s;
                // With n the rounded f * t / s, d is 2 * s times the rounding error, so it lies in
                // [-s, s). One frame from 16000 to 8000 is exactly half a frame and rounds up to
                // 1: d = 16000 - 32000 = -16000, which is -s and allowed. Rounding down to 0 would
                // give d = 16000, which is s and fails.
                EXPECT_TRUE(-static_cast<__int128>(s) <= d && d < s) << "f = " << f;
            }
            pcm::AudioBuffer at_rate = source;
            at_rate.sample_rate = s;
            const auto converted = convert_sample_rate(at_rate, t);
            ASSERT_TRUE(converted.has_value());
            EXPECT_EQ(converted->frame_count(), converted_frame_count(s, 1001, t).value());
            EXPECT_EQ(converted->sample_rate, t);
        }
    }
}

// One frame from 48000 to 44100 is 0.92 frames and becomes 1; from 44100 to 8000 it is 0.18 and
// becomes 0. The second case also shows that an empty result counts as success and still carries
// the target rate and layout.
TEST(ConvertSampleRate, WorkedLengths) {
    const struct Case {
        std::string name;
        std::uint64_t frames;
        std::uint32_t from, to;
        std::uint64_t expected;
    } cases[] = {
        {"one second up", 44100, 44100, 48000, 48000},
        {"one frame down, rounded up", 1, 48000, 44100, 1},
        {"one frame down, rounded to none", 1, 44100, 8000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = convert_sample_rate(mono(std::vector<float>(c.frames, 0.25f), c.from), c.to);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->frame_count(), c.expected);
        EXPECT_EQ(out->sample_rate, c.to);
        EXPECT_EQ(out->layout, pcm::ChannelLayout::mono());
        EXPECT_FALSE(out->planar);
    }
}

TEST(ConvertSampleRate, EqualRatesCopyAndPlanarComesBackInterleaved) {
    std::mt19937 rng(7);
    const pcm::AudioBuffer planar = random_buffer(rng, pcm::ChannelLayout::stereo(), 500, 44100, true);
    // The whole buffer is compared, so at equal rates the planar flag has to survive too. Only a
    // real conversion interleaves.
    EXPECT_EQ(convert_sample_rate(planar, 44100), planar);

    pcm::AudioBuffer interleaved = planar;
    interleaved.planar = false;
    for (std::uint64_t f = 0; f < 500; ++f) {
        // The planar buffer holds 500 left samples and then 500 right ones. Frame 3 is at samples
        // 3 and 503 there, and goes to 6 and 7 here.
        interleaved.samples[2 * f] = planar.samples[f];
        interleaved.samples[2 * f + 1] = planar.samples[500 + f];
    }
    const auto from_planar = convert_sample_rate(planar, 48000);
    const auto from_interleaved = convert_sample_rate(interleaved, 48000);
    ASSERT_TRUE(from_planar && from_interleaved);
    EXPECT_FALSE(from_planar->planar);
    // Both inputs hold the same signal, so the storage order of the source must not show in the
    // output.
    EXPECT_EQ(from_planar->samples, from_interleaved->samples);
}

// Output frame k sits at source frame (k + 1) * step - 1 + 1/256: a sine comes
// out as the same sine sampled there, a constant as itself.
TEST(ConvertSampleRate, KnownSignalsComeOutAtTheirPositions) {
    const struct Case {
        std::string name;
        std::uint32_t from, to;
        double hz;
        double tolerance;  // float kernel rounding and the phase interpolation, about -90 dB
    } cases[] = {
        {"dc up", 44100, 48000, 0.0, 2e-5},
        {"dc down", 48000, 16000, 0.0, 2e-5},
        {"1 kHz up", 44100, 48000, 1000.0, 5e-5},
        {"1 kHz down", 48000, 16000, 1000.0, 5e-5},
        {"5 kHz up a lot", 8000, 192000, 3000.0, 5e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A tenth of a second of signal, for example 4410 frames at 44100.
        const std::uint64_t frames = c.from / 10;
        std::vector<float> s(frames);
        const auto value = [&](double position) {
            // A sine of 0 Hz would be zero everywhere, so the dc cases use a constant 0.5 instead.
            return c.hz == 0.0 ? 0.5 : 0.5 * std::sin(2.0 * std::numbers::pi * c.hz * position / c.from);
        };
        for (std::uint64_t f = 0; f < frames; ++f) s[f] = static_cast<float>(value(static_cast<double>(f)));
        const auto out = convert_sample_rate(mono(s, c.from), c.to);
        ASSERT_TRUE(out.has_value());
        // Source frames per output frame: 3 for 48000 to 16000, 1/24 for 8000 to 192000.
        const double step = 1.0 / (static_cast<double>(c.to) / c.from);
        const std::uint64_t n = out->frame_count();
        // Away from the edges, where the zeros outside the source are not read.
        const auto margin = static_cast<std::uint64_t>(200.0 / std::min(step, 1.0));
        // The margin counts output frames but must span at least 200 source frames, more than the
        // 128 that the kernel reaches back. At a step of 1/24 it is 4800 output frames, or 200
        // source frames; at a step of 3 it stays 200 output frames, or 600 source frames.
        double worst = 0.0;
        for (std::uint64_t k = margin; k + margin < n; ++k) {
            // With a step of 3, output frame 200 sits at 603 - 1 + 1/256, just past source frame
            // 602.
            const double q = (static_cast<double>(k) + 1.0) * step - 1.0 + 1.0 / 256.0;
            worst = std::max(worst, std::abs(out->samples[k] - value(q)));
        }
        EXPECT_LT(worst, c.tolerance);
    }
}

TEST(ConversionErrors, BadInputGivesItsError) {
    using Result = std::expected<std::string, std::string>;
    // The calls return different value types. Reducing each to "ok" or its error text lets one
    // table hold them.
    const auto run = [](auto&& r) -> Result {
        if (r) return "ok";
        return std::unexpected(text(r.error()));
    };
    const pcm::AudioBuffer tone = mono(std::vector<float>(100, 0.1f), 44100);
    // A valid plan for output frames [10, 50) of the tone. The window cases below reuse it and
    // spoil one argument at a time, so each error can be traced to a single cause.
    const auto window = resampling_input_span(44100, 100, 48000, 10, 50).value();
    // Thirty samples make ten whole frames of three channels, so only the channel count is at
    // fault.
    const pcm::AudioBuffer three{pcm::ChannelLayout::channels(3), std::vector<float>(30), 44100};
    // Nine samples are four and a half stereo frames.
    const pcm::AudioBuffer odd_stereo{pcm::ChannelLayout::stereo(), std::vector<float>(9), 44100};
    const auto token = concurrency::new_cancel_token();
    const auto cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    // In mono a sample index is a frame index, so this cuts source frames [a, b) out of the tone.
    const auto slice = [&](std::uint64_t a, std::uint64_t b) {
        return mono(std::vector<float>(tone.samples.begin() + a, tone.samples.begin() + b), 44100);
    };
    const std::string not_covered = "resample failed: PCM does not cover the converter's required input window";
    // Several cases sit right at a limit. The tone's 100 frames become 108.8, rounded to 109, at
    // 48000, so a span ending at 110 is one too long, as is a change ending at 101 of 100 source
    // frames. The count overflow case would need 24 times the largest 64-bit number.
    const struct Case {
        std::string name;
        // Wrapped in a function so that a call runs inside the loop, under its own trace. The
        // lambdas capture the locals above by reference, which is fine while the table stays in
        // this scope.
        std::function<Result()> call;
        std::string expected;
    } cases[] = {
        {"source at 0 Hz", [&] { return run(convert_sample_rate(mono({0.1f}, 0), 48000)); },
         "unsupported sample rate: 0"},
        {"target of 0 Hz", [&] { return run(convert_sample_rate(tone, 0)); }, "unsupported sample rate: 0"},
        {"three channels", [&] { return run(convert_sample_rate(three, 48000)); },
         "unsupported channel layout: sample-rate conversion supports only mono and stereo PCM"},
        {"count overflow", [&] { return run(converted_frame_count(8000, ~std::uint64_t{0}, 192000)); },
         "resample failed: output frame count overflow"},
        {"span at 0 Hz", [&] { return run(resampling_input_span(0, 100, 48000, 0, 1)); },
         "unsupported sample rate: 0"},
        {"span past the end", [&] { return run(resampling_input_span(44100, 100, 48000, 0, 110)); },
         "resample failed: resampling selection exceeds output duration"},
        {"span reversed", [&] { return run(resampling_input_span(44100, 100, 48000, 20, 10)); },
         "resample failed: resampling selection starts after its end"},
        {"window without rates",
         [&] { return run(resample_window(ResamplingWindow{}, mono(tone.samples, 0), 0, token)); },
         "unsupported sample rate: 0"},
        {"window cancelled", [&] { return run(resample_window(window, tone, 0, cancelled)); },
         "sample rate conversion cancelled"},
        {"window of three channels", [&] { return run(resample_window(window, three, 0, token)); },
         "unsupported channel layout: resampling window needs mono or stereo PCM"},
        {"window of a partial stereo frame", [&] { return run(resample_window(window, odd_stereo, 0, token)); },
         "unsupported channel layout: resampling window needs mono or stereo PCM"},
        {"window input overflows", [&] { return run(resample_window(window, tone, ~std::uint64_t{0}, token)); },
         "resample failed: input window overflow"},
        {"window PCM at another rate", [&] { return run(resample_window(window, mono(tone.samples, 48000), 0, token)); },
         not_covered},
        {"window PCM past the source",
         [&] { return run(resample_window(window, slice(0, 100), window.input_start + 1, token)); }, not_covered},
        {"window PCM one frame late",
         [&] { return run(resample_window(window, slice(window.input_start + 1, 100), window.input_start + 1, token)); },
         not_covered},
        {"window PCM one frame short",
         [&] { return run(resample_window(window, slice(0, window.input_end - 1), 0, token)); }, not_covered},
        {"selection past the source", [&] { return run(check_resampling_selection(44100, 100, 48000, 0, 101)); },
         "resample failed: changed PCM exceeds source duration"},
        {"selection at 0 Hz", [&] { return run(check_resampling_selection(44100, 100, 0, 0, 1)); },
         "unsupported sample rate: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = c.call();
        // Has to stop the test here: reading error() from a result that holds a value is
        // undefined.
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.expected);
    }
}

TEST(ResamplingInputSpan, EdgeWindows) {
    // An empty selection gives a span of zeros, not one placed at output frame 30, so no input is
    // needed for it.
    const auto empty = resampling_input_span(44100, 1000, 48000, 30, 30).value();
    EXPECT_EQ(empty.origin, 0);
    EXPECT_EQ(empty.support_end, 0);
    EXPECT_EQ(empty.input_start, 0u);
    EXPECT_EQ(empty.input_end, 0u);
    EXPECT_EQ(empty.output_frames, 0u);
    EXPECT_EQ(empty.start_position, 0.0);

    // The first output frames read zeros before the source.
    const auto head = resampling_input_span(44100, 1000, 48000, 0, 10).value();
    // The origin is signed and may lie before the source, while input_start stops at frame 0. The
    // 128 positions between them are the zeros.
    EXPECT_EQ(head.origin, -128);
    EXPECT_EQ(head.input_start, 0u);
    EXPECT_EQ(head.start_position, -128.0);
    // Ten output frames advance 9.1875 source frames: -128 + 9.1875 = -118.8125, floored to -119,
    // and adding 257 gives 138. Flooring toward minus infinity matters here, since truncation
    // would give -118.
    EXPECT_EQ(head.support_end, detail::floor_to_i128(-128.0 + 10 * (44100.0 / 48000.0)) + 257);

    // Equal rates read exactly the selected frames.
    const auto same = resampling_input_span(48000, 1000, 48000, 100, 300).value();
    // No kernel is applied at equal rates, so the span has no extra frames on either side.
    EXPECT_EQ(same.origin, 100);
    EXPECT_EQ(same.support_end, 300);
    EXPECT_EQ(same.input_start, 100u);
    EXPECT_EQ(same.input_end, 300u);
    // The PCM may cover far more than the plan asks for; the result still holds just the 200
    // selected frames.
    const auto out = resample_window(same, mono(std::vector<float>(1000, 0.5f), 48000), 0,
                                     concurrency::new_cancel_token());
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->frame_count(), 200u);
}

// Any window of any take, planned and converted alone from PCM that covers only
// a little more than its input, equals the same frames of the whole conversion.
TEST(ResampleWindow, EqualsTheWholeConversionBitForBit) {
    const unsigned seed = 20240604;
    std::mt19937 rng(seed);
    // The seed goes into the failure output so that the failing take can be replayed.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::uniform_int_distribution<std::size_t> rate_index(0, kRates.size() - 1);
    for (int take = 0; take < 24; ++take) {
        const std::uint32_t s = kRates[rate_index(rng)];
        // The first take forces equal rates, so the copying branch below runs whatever the random
        // draws give.
        const std::uint32_t t = take == 0 ? s : kRates[rate_index(rng)];
        const bool stereo = rng() % 2 == 1;
        const std::uint64_t frames = 200 + rng() % 3000;
        const pcm::AudioBuffer source = random_buffer(
            rng, stereo ? pcm::ChannelLayout::stereo() : pcm::ChannelLayout::mono(), frames, s, rng() % 2 == 1);
        const auto whole = convert_sample_rate(source, t);
        ASSERT_TRUE(whole.has_value());
        const std::uint64_t n = whole->frame_count();
        const std::uint64_t c = stereo ? 2 : 1;
        for (int w = 0; w < 6; ++w) {
            // The modulus is n + 1 because a bound may equal n. Equal draws give an empty window,
            // which must work as well.
            std::uint64_t a = rng() % (n + 1);
            std::uint64_t b = rng() % (n + 1);
            if (a > b) std::swap(a, b);
            // The first window of a take is the whole output, the second its last frame alone. n -
            // 1 can't wrap: the smallest output, 200 frames from 192000 to 8000, is 8.33 frames,
            // rounded to 8.
            if (w == 0) a = 0, b = n;
            if (w == 1) a = n - 1, b = n;
            SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(t) + " frames " + std::to_string(frames) +
                         " window [" + std::to_string(a) + ", " + std::to_string(b) + ")");
            const auto window = resampling_input_span(s, frames, t, a, b);
            ASSERT_TRUE(window.has_value());
            // Hand over [first, last) with a few spare frames on either side.
            const std::uint64_t first = window->input_start - std::min<std::uint64_t>(window->input_start, rng() % 5);
            // The spare frames are clipped to the source, here at its end and above at frame 0,
            // because the slice can't reach past either.
            const std::uint64_t last = std::min(frames, window->input_end + rng() % 5);
            const auto pcm = pcm::slice_buffer_frames(source, first, last);
            ASSERT_TRUE(pcm.has_value());
            // The window is in source frames, so the call must be told which source frame the
            // first frame of this PCM is.
            const auto part = resample_window(*window, *pcm, first, concurrency::new_cancel_token());
            ASSERT_TRUE(part.has_value()) << part.error().message();
            ASSERT_EQ(part->frame_count(), b - a);
            EXPECT_EQ(part->sample_rate, t);
            if (s != t) {
                EXPECT_FALSE(part->planar);
                // Converted output is interleaved, so frame a of the whole starts at sample a * c,
                // and b - a frames hold (b - a) * c samples.
                EXPECT_TRUE(same_bits(part->samples.data(), whole->samples.data() + a * c, (b - a) * c));
            } else {
                // At equal rates a planar source stays planar, and its frames are not contiguous
                // across channels. The expected part is therefore cut by frames, and comparing
                // buffers checks the layout flags too.
                const auto expected = pcm::slice_buffer_frames(source, a, b);
                ASSERT_TRUE(expected.has_value());
                EXPECT_EQ(*part, *expected);
            }
        }
    }
}

// Changing source frames [ca, cb) leaves every output outside the reported
// range bit-identical; the range is not wider than the outputs that read the
// change by more than the kernel's negligible edge taps.
TEST(CheckResamplingSelection, OutputsOutsideTheRangeAreUntouched) {
    const unsigned seed = 77;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::uniform_int_distribution<std::size_t> rate_index(0, kRates.size() - 1);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int take = 0; take < 16; ++take) {
        const std::size_t from = rate_index(rng);
        const std::uint32_t s = kRates[from];
        // Adds 1 to 7 to the index modulo 8, so the two rates differ and the kernel is in play.
        // From index 6 with a draw of 3 it is 10 % 8 = 2, which is 16000.
        const std::uint32_t t = kRates[(from + 1 + rng() % (kRates.size() - 1)) % kRates.size()];
        const std::uint64_t frames = 300 + rng() % 2000;
        const pcm::AudioBuffer source = random_buffer(rng, pcm::ChannelLayout::mono(), frames, s);
        std::uint64_t ca = rng() % frames;
        // A change covers 1 to 40 frames, cut off at the source's end; ca is below frames, so it
        // is never empty.
        std::uint64_t cb = std::min(frames, ca + 1 + rng() % 40);
        // The first take changes just the last source frame, for the check at the bottom of the
        // loop.
        if (take == 0) ca = frames - 1, cb = frames;
        SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(t) + " change [" + std::to_string(ca) + ", " +
                     std::to_string(cb) + ") of " + std::to_string(frames));
        pcm::AudioBuffer changed = source;
        // New samples reach up to four times the source draw's range here, so that the change
        // shows clearly in the float outputs.
        for (std::uint64_t f = ca; f < cb; ++f) changed.samples[f] = 4.0f * sample(rng);

        const auto before = convert_sample_rate(source, t).value();
        const auto after = convert_sample_rate(changed, t).value();
        const auto range = check_resampling_selection(s, frames, t, ca, cb);
        ASSERT_TRUE(range.has_value());
        const std::uint64_t n = before.frame_count();
        ASSERT_LE(range->first, range->end);
        ASSERT_LE(range->end, n);
        // Starts at n, which no output index can equal, so a value still at n afterwards means
        // nothing differed.
        std::uint64_t first_diff = n;
        std::uint64_t last_diff = 0;
        for (std::uint64_t k = 0; k < n; ++k) {
            // The source is mono, so output frame k is sample k. Bits are compared because outputs
            // outside the range must not move even by rounding.
            const bool same = same_bits(&before.samples[k], &after.samples[k], 1);
            if (k < range->first || k >= range->end) {
                EXPECT_TRUE(same) << "output " << k << " outside [" << range->first << ", " << range->end << ")";
            } else if (!same) {
                first_diff = std::min(first_diff, k);
                last_diff = k;
            }
        }
        // Without a difference the distances below would be taken from the starting values and
        // mean nothing.
        ASSERT_LT(first_diff, n) << "no output changed";
        // Taps within 32 source frames of the kernel's ends weigh too little to
        // move a float output.
        const double per_frame = static_cast<double>(t) / s;
        // From 44100 to 48000, 32 source frames are 34.8 output frames, rounded up to 35, and with
        // 2 for rounding at the borders the slack is 37. From 8000 to 192000 it is 770.
        const auto slack = static_cast<std::uint64_t>(std::ceil(32 * per_frame)) + 2;
        // These unsigned differences can't wrap: only indices inside the range were recorded, so
        // first_diff is at least its first frame and last_diff at most end - 1.
        EXPECT_LE(first_diff - range->first, slack);
        EXPECT_LE(range->end - 1 - last_diff, slack);
        if (take == 0) {
            // A change to the last source frame must reach the last output frame.
            EXPECT_EQ(range->end, n);
        }
    }
}

TEST(CheckResamplingSelection, EdgeRanges) {
    // At equal rates each output frame depends on its own source frame only, so the range comes
    // back unwidened.
    EXPECT_EQ(check_resampling_selection(48000, 1000, 48000, 10, 20), (OutputRange{10, 20}));
    const auto empty = check_resampling_selection(44100, 1000, 48000, 500, 500).value();
    // Only emptiness is checked, since an empty range has no meaningful position.
    EXPECT_EQ(empty.first, empty.end);
    // The first source frame is read from output frame 0 on.
    const auto head = check_resampling_selection(44100, 1000, 48000, 0, 1).value();
    EXPECT_EQ(head.first, 0u);
    // The kernel reaches about 128 source frames back, which is some 139 output frames at this
    // ratio, so frame 0 still matters well past output frame 100.
    EXPECT_GT(head.end, 100u);
}

// Many changes in one call, unsorted, overlapping, empty and at both ends,
// each give exactly what the single form gives for it alone.
TEST(CheckResamplingSelections, EachResultIsTheSingleForms) {
    struct Case {
        std::uint32_t source_rate;
        std::uint32_t output_rate;
    };
    const Case cases[] = {{44100, 48000}, {48000, 44100}, {8000, 192000}, {192000, 8000}, {48000, 48000}};
    constexpr std::uint64_t frames = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source_rate) + " to " + std::to_string(c.output_rate));
        // The exclusive or is the same for both directions of a pair, so 44100 to 48000 and back
        // are tested with the same random changes.
        std::mt19937 rng(c.source_rate ^ c.output_rate);
        std::uniform_int_distribution<std::uint64_t> pick(0, frames);
        // The fixed entries put a change at each end, an empty one and the full source into every
        // run; the random ones bring overlap and disorder.
        std::vector<pcm::FrameRange> changes = {{0, 1}, {frames - 1, frames}, {500, 500}, {0, frames}};
        for (int i = 0; i < 60; ++i) {
            const std::uint64_t a = pick(rng);
            const std::uint64_t b = pick(rng);
            // The two draws come in either order, and a reversed range would be an error, so they
            // are sorted first.
            changes.push_back({std::min(a, b), std::max(a, b)});
        }
        const auto batch = check_resampling_selections(c.source_rate, frames, c.output_rate, changes);
        ASSERT_TRUE(batch.has_value());
        ASSERT_EQ(batch->size(), changes.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            SCOPED_TRACE("[" + std::to_string(changes[i].start) + ", " + std::to_string(changes[i].end) + ")");
            // Results are matched by index, so the batch must answer in the order given even if it
            // works through the changes in another.
            EXPECT_EQ((*batch)[i], check_resampling_selection(c.source_rate, frames, c.output_rate,
                                                              changes[i].start, changes[i].end)
                                       .value());
        }
    }
}

TEST(CheckResamplingSelections, FailsAsTheFirstFailingChange) {
    // The source has 100 frames: the first change fits, the second ends one frame past it, and the
    // third ends far past it.
    const std::vector<pcm::FrameRange> changes = {{0, 10}, {50, 101}, {0, 200}};
    const auto past = check_resampling_selections(44100, 100, 48000, changes);
    ASSERT_FALSE(past.has_value());
    EXPECT_EQ(past.error().message(), "resample failed: changed PCM exceeds source duration");
    // The same list is out of bounds here too, yet the rate error is the one reported, so rates
    // are checked before ranges.
    const auto zero = check_resampling_selections(0, 100, 48000, changes);
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().message(), "unsupported sample rate: 0");
    // No changes is a valid request with an empty answer.
    EXPECT_EQ(check_resampling_selections(44100, 100, 48000, {}).value(), std::vector<OutputRange>{});
}

// Kept tables hold what a fresh build gives; one cutoff, one table: every
// upward ratio shares it, a downward ratio has its own.
TEST(SincKernel, SharedTablesEqualFreshBuildsAndArePerCutoff) {
    // The argument is output rate over source rate: about 1.088 for the upward table and 0.919 for
    // the downward one.
    const auto up = detail::shared_kernel_table(48000.0 / 44100.0);
    const auto down = detail::shared_kernel_table(44100.0 / 48000.0);
    const detail::KernelTable fresh_up = detail::build_kernel_table(48000.0 / 44100.0);
    const detail::KernelTable fresh_down = detail::build_kernel_table(44100.0 / 48000.0);
    // Comparing this many values from row 0 covers the whole table, and relies on the rows lying
    // one after another in memory.
    constexpr std::size_t points = detail::kKernelTaps * detail::kKernelPhases;
    EXPECT_TRUE(same_bits(up->row(0), fresh_up.row(0), points));
    EXPECT_TRUE(same_bits(down->row(0), fresh_down.row(0), points));
    EXPECT_FALSE(same_bits(up->row(0), down->row(0), points));
    // Here the returned handles are compared, not the contents: a ratio of about 2.18 has to give
    // the very table that 1.088 gave.
    EXPECT_EQ(detail::shared_kernel_table(96000.0 / 44100.0), up);
    EXPECT_EQ(detail::shared_kernel_table(44100.0 / 48000.0), down);
}

TEST(SincKernel, VectorPathGivesThePortableBits) {
    // The AVX2 path must not be run on a CPU without it, so the test is skipped there instead of
    // failing.
    if (!detail::kernel_path_available(detail::KernelPath::Avx2)) GTEST_SKIP() << "no AVX2 on this CPU";
    std::mt19937 rng(3);
    const pcm::AudioBuffer source = random_buffer(rng, pcm::ChannelLayout::stereo(), 2000, 44100, true);
    const detail::KernelTable table = detail::build_kernel_table(48000.0 / 44100.0);
    // One output vector per channel, sized before the runs because the kernel writes through raw
    // pointers.
    std::array<std::vector<float>, 2> out_portable{std::vector<float>(1500), std::vector<float>(1500)};
    std::array<std::vector<float>, 2> out_vector = out_portable;
    detail::KernelRun run;
    run.table = &table;
    run.channels = 2;
    // The source is planar with 2000 frames, so the second channel starts at sample 2000.
    run.input = {source.samples.data(), source.samples.data() + 2000};
    // 1500 output frames advance 1378.125 source frames, which leaves more than 600 of the 2000
    // input frames for the kernel's reach.
    run.step = 44100.0 / 48000.0;
    run.output = {out_portable[0].data(), out_portable[1].data()};
    const double p0 = detail::run_kernel_frames(run, 0.0, 1500, detail::KernelPath::Portable);
    // Only the output pointers change between the runs; table, input, step and starting position
    // stay the same.
    run.output = {out_vector[0].data(), out_vector[1].data()};
    const double p1 = detail::run_kernel_frames(run, 0.0, 1500, detail::KernelPath::Avx2);
    // The returned doubles must match exactly as well, not just the samples.
    EXPECT_EQ(p0, p1);
    for (int c = 0; c < 2; ++c) EXPECT_TRUE(same_bits(out_portable[c].data(), out_vector[c].data(), 1500));
}

}  // namespace
}  // namespace resample
