/*
 * Tests formant shifting of a selection within a longer take, from the plan for a sample rate to
 * the finished samples. A plan fixes the frame, hop and block sizes; a call checks the source,
 * widens the selection to whole blocks plus a margin, resolves the settings into one effective
 * shift and returns just the selected frames. Blocks lie on a grid that starts at the beginning of
 * the take, which lets split selections join without a difference. The small take used by most of
 * the region tests is built once and shared read-only.
 */
#include "fx/formant_shift.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "formant_test_signals.hpp"

namespace fx {
namespace {

using test_signals::noise;
using test_signals::vowel;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Reports a refused rate as a test failure, with the text of the error.
FormantPlan make_plan(std::uint32_t rate) {
    auto plan = new_formant_plan(rate);
    EXPECT_TRUE(plan.has_value()) << plan.error().message();
    return std::move(*plan);
}

// The final false marks the samples as interleaved, which for one channel is the same order as
// planar.
pcm::AudioBuffer mono(std::vector<float> samples, std::uint32_t rate) {
    return {pcm::ChannelLayout::mono(), std::move(samples), rate, false};
}

// Interleaved stereo of two channels.
pcm::AudioBuffer stereo(const std::vector<float>& left, const std::vector<float>& right, std::uint32_t rate) {
    pcm::AudioBuffer b{pcm::ChannelLayout::stereo(), {}, rate, false};
    for (std::size_t i = 0; i < left.size(); ++i) {
        b.samples.push_back(left[i]);
        b.samples.push_back(right[i]);
    }
    return b;
}

// Success becomes the word ok, so a table can hold the expected outcome of good and bad calls in
// one column.
std::string error_name(const std::expected<pcm::AudioBuffer, FormantError>& result) {
    return result ? "ok" : result.error().name();
}

// Frequency of the largest envelope value within [low, high] Hz, refined by a parabola.
double envelope_peak_hz(const std::vector<float>& envelope, double bin_hz, double low, double high) {
    // Rounding up keeps the first candidate at or above the low limit.
    std::size_t best = static_cast<std::size_t>(std::ceil(low / bin_hz));
    for (std::size_t k = best; k * bin_hz <= high; ++k) {
        if (envelope[k] > envelope[best]) best = k;
    }
    const double a = envelope[best - 1], b = envelope[best], c = envelope[best + 1];
    // The offset is the vertex of the parabola through three neighbouring values, in bins. Values
    // 1, 3, 2 give 0.5 x (1 - 2) / (1 - 6 + 2) = 0.167, towards the larger neighbour. Three values
    // on a straight line have no vertex, and the offset stays 0.
    const double offset = (a - 2 * b + c) == 0 ? 0.0 : 0.5 * (a - c) / (a - 2 * b + c);
    return (static_cast<double>(best) + offset) * bin_hz;
}

// Measures the envelope with the plan's own transform and estimator, so input and output are
// judged by the same method.
std::vector<float> envelope_of(const FormantPlan& plan, const std::vector<float>& signal, std::uint64_t centre) {
    fft::StftWorkspace analysis = fft::new_stft_workspace(plan.stft);
    auto spectrum = fft::stft_analyze_frame(analysis, signal, centre);
    EXPECT_TRUE(spectrum.has_value());
    std::vector<float> m;
    for (auto bin : *spectrum) m.push_back(std::abs(bin));
    EnvelopeWorkspace ws = new_envelope_workspace(plan.envelope);
    EXPECT_TRUE(estimate_spectral_envelope(plan.envelope, m, ws).has_value());
    return ws.envelope;
}

TEST(FormantShift, VowelEnvelopePeaksMoveByTheShiftRatio) {
    const std::uint32_t rate = 44100;
    const FormantPlan plan = make_plan(rate);
    const std::vector<float> input = vowel(rate, 110.0, 24000);
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    // With preserve at 0 the pitch field has no influence, and the effective shift is the full 4
    // semitones.
    auto output = process_voice_formant_region(plan, mono(input, rate), 0, input.size(), 0, input.size(),
                                               FormantSettings{4.0f, 0.0f, 0.0f}, token);
    ASSERT_TRUE(output.has_value()) << output.error().message();

    // Four semitones are a factor of 2^(1/3), about 1.26.
    const double ratio = std::exp2(4.0 / 12.0);
    const double bin_hz = static_cast<double>(rate) / 2048.0;
    // These frames span 1024 samples to either side and so stay clear of both ends of the 24000
    // samples.
    for (std::uint64_t centre : {8192u, 12288u, 16384u}) {
        const std::vector<float> before = envelope_of(plan, input, centre);
        const std::vector<float> after = envelope_of(plan, output->samples, centre);
        for (double formant : test_signals::kFormants) {
            SCOPED_TRACE(testing::Message() << "frame " << centre << ", formant " << formant);
            // The search covers 20 % to either side of the formant, and the window for the output
            // is scaled by the same ratio.
            const double source = envelope_peak_hz(before, bin_hz, 0.8 * formant, 1.2 * formant);
            const double moved = envelope_peak_hz(after, bin_hz, 0.8 * formant * ratio, 1.2 * formant * ratio);
            // The allowance is 5 % of the ratio, about 0.063, since an estimated peak can be
            // pulled towards nearby harmonics of the 110 Hz pitch.
            EXPECT_NEAR(moved / source, ratio, 0.05 * ratio);
        }
    }
}

TEST(FormantShift, ErrorTexts) {
    // Transform errors carry an inner STFT error: its name appears in parentheses, but the message
    // is the inner text alone. The capacity row is converted from an error of the audio buffer
    // library.
    const struct Case {
        FormantError error;
        const char* name;
        const char* text;
    } cases[] = {
        {{FormantError::SampleRate{}},
         "SampleRate",
         "formant processing uses a sample rate between 8000 and 192000 Hz"},
        {{FormantError::SourceFormat{}},
         "SourceFormat",
         "formant processing requires complete mono or stereo frames at the prepared rate"},
        {{FormantError::SignalAmplitude{}},
         "SignalAmplitude",
         "sample is nonfinite or too large for the prepared transform"},
        {{FormantError::Range{}}, "Range", "formant selection extends past the source PCM"},
        {{FormantError::Settings{}},
         "Settings",
         "formant shift, preservation or source envelope movement is outside its supported range"},
        {{FormantError::EnvelopeOptions{}},
         "EnvelopeOptions",
         "invalid formant frequency limits, cepstral smoothing or gain limit"},
        {FormantError::from(pcm::SilentBufferError::Capacity), "Capacity",
         "formant result exceeds memory or integer position limits"},
        {{FormantError::Cancelled{}}, "Cancelled", "formant processing cancelled"},
        {FormantError::transform(fft::StftError::geometry()), "Transform(Geometry)", "invalid STFT geometry"},
        {FormantError::transform(fft::StftError::fft({"no plan"})), "Transform(Fft)", "FFT failed: no plan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.name(), c.name);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

TEST(FormantShift, GeometryOfTheRates) {
    // The hop is a quarter of the frame and a block is 32 hops, or eight frames: 44100 Hz gives
    // 2048, 512 and 16384. The rows at 7999 and 192001 sit just outside the accepted rates.
    const struct Case {
        std::uint32_t rate;
        std::uint64_t frame, hop, block;  // frame 0: SampleRate
    } cases[] = {
        {7999, 0, 0, 0},
        {8000, 512, 128, 4096},
        {22050, 1024, 256, 8192},
        {44100, 2048, 512, 16384},
        {48000, 2048, 512, 16384},
        {96000, 4096, 1024, 32768},
        {192000, 8192, 2048, 65536},
        {192001, 0, 0, 0},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto geometry = formant_frame_geometry(c.rate);
        auto plan = new_formant_plan(c.rate);
        if (c.frame == 0) {
            ASSERT_FALSE(geometry.has_value());
            EXPECT_EQ(geometry.error().name(), "SampleRate");
            ASSERT_FALSE(plan.has_value());
            EXPECT_EQ(plan.error().name(), "SampleRate");
            continue;
        }
        ASSERT_TRUE(geometry.has_value());
        EXPECT_EQ(*geometry, (FormantGeometry{c.frame, c.hop, c.frame}));
        EXPECT_EQ(formant_block_frames(*geometry), c.block);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->geometry(), *geometry);
        EXPECT_EQ(plan->stft.frame_size(), c.frame);
        EXPECT_EQ(plan->stft.hop(), c.hop);
        EXPECT_EQ(plan->sample_rate, c.rate);
    }
    // A hop of 0 would give blocks of no length, and 32 times the second value overflows 64 bits.
    // Both must be reported instead of wrapping.
    for (std::uint64_t hop : {std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max() / 16}) {
        auto block = formant_block_frames({2048, hop, 2048});
        ASSERT_FALSE(block.has_value());
        EXPECT_EQ(block.error().name(), "Capacity");
    }
}

TEST(FormantShift, PlanOptionsAreChecked) {
    const EnvelopeOptions good{100.0f, 6400.0f, 3.5f, 15.0f};
    // The limits themselves are accepted: 0 Hz up to half the rate, a lifter of 0.25 to 5 ms and a
    // gain limit of 0.5 to 24 dB. The failing rows change one field and step just past a limit. In
    // the last row everything is wrong, and the rate is the error that must be reported.
    const struct Case {
        const char* name;
        std::uint32_t rate;
        EnvelopeOptions options;
        const char* expected;
    } cases[] = {
        {"defaults", 44100, good, "ok"},
        {"extremes", 44100, {0.0f, 22050.0f, 0.25f, 0.5f}, "ok"},
        {"other extremes", 8000, {0.0f, 4000.0f, 5.0f, 24.0f}, "ok"},
        {"negative lower edge", 44100, {-1.0f, 6400.0f, 3.5f, 15.0f}, "EnvelopeOptions"},
        {"empty band", 44100, {6400.0f, 6400.0f, 3.5f, 15.0f}, "EnvelopeOptions"},
        {"above Nyquist", 44100, {100.0f, 22051.0f, 3.5f, 15.0f}, "EnvelopeOptions"},
        {"short lifter", 44100, {100.0f, 6400.0f, 0.24f, 15.0f}, "EnvelopeOptions"},
        {"long lifter", 44100, {100.0f, 6400.0f, 5.01f, 15.0f}, "EnvelopeOptions"},
        {"small gain limit", 44100, {100.0f, 6400.0f, 3.5f, 0.49f}, "EnvelopeOptions"},
        {"large gain limit", 44100, {100.0f, 6400.0f, 3.5f, 24.5f}, "EnvelopeOptions"},
        {"NaN", 44100, {100.0f, kNaN, 3.5f, 15.0f}, "EnvelopeOptions"},
        {"rate first", 7999, {kNaN, kNaN, kNaN, kNaN}, "SampleRate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = build_formant_plan(c.rate, c.options);
        EXPECT_EQ(plan ? std::string("ok") : plan.error().name(), c.expected);
    }
}

TEST(FormantShift, EffectiveShift) {
    // The effective shift is the shift minus preserve times the pitch movement: -3 - 0.5 x 4 = -5.
    // The third row would give 12 + 12 = 24 and is held at 12. Inputs themselves are not clamped:
    // a shift beyond 12, a preserve outside 0 to 1 or a pitch movement beyond 24 is an error.
    const struct Case {
        FormantSettings settings;
        float expected;  // NaN: Settings
    } cases[] = {
        {{12.0f, 1.0f, 24.0f}, -12.0f}, {{-3.0f, 0.5f, 4.0f}, -5.0f}, {{12.0f, 0.5f, -24.0f}, 12.0f},
        {{0.0f, 1.0f, 0.0f}, 0.0f},     {{4.0f, 1.0f, 4.0f}, 0.0f},   {{-12.0f, 0.0f, 24.0f}, -12.0f},
        {{12.5f, 0.0f, 0.0f}, kNaN},    {{0.0f, kNaN, 0.0f}, kNaN},   {{0.0f, -0.1f, 0.0f}, kNaN},
        {{0.0f, 1.1f, 0.0f}, kNaN},     {{0.0f, 1.0f, 24.5f}, kNaN},  {{kNaN, 1.0f, 0.0f}, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.settings.shift_semitones << " " << c.settings.preserve << " "
                                        << c.settings.pitch_envelope_shift_semitones);
        auto shift = resolve_formant_shift(c.settings);
        // NaN cannot be found with an equality test, so the marker for an expected error needs
        // isnan.
        if (std::isnan(c.expected)) {
            ASSERT_FALSE(shift.has_value());
            EXPECT_EQ(shift.error().name(), "Settings");
        } else {
            ASSERT_TRUE(shift.has_value());
            EXPECT_EQ(*shift, c.expected);
        }
    }
}

TEST(FormantShift, BlockAndAffectedRanges) {
    using Range = std::pair<std::uint64_t, std::uint64_t>;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Blocks are 32 x 512 = 16384 frames long, and the margin is one frame size, 2048.
    const FormantGeometry g{2048, 512, 2048};
    // A range whose end lies before its start is never a valid result, so it can stand for an
    // expected error.
    const Range error{1, 0};
    // The block range rounds outwards to the grid and then adds the margin: 20000 gives 16384 to
    // 32768, then 14336 to 34816. The affected range adds the margin first and rounds afterwards,
    // so an aligned selection from 16384 to 32768 reaches the neighbouring blocks, 0 to 49152.
    // Both are cut to the take. The huge timeline makes sure that rounding up near the 64-bit
    // limit does not wrap.
    const struct Case {
        const char* name;
        std::uint64_t total, start, end;
        Range block, affected;  // {1, 0}: Range
    } cases[] = {
        {"one frame", 100000, 20000, 20001, {14336, 34816}, {16384, 32768}},
        {"start of the take", 100000, 0, 10, {0, 18432}, {0, 16384}},
        {"end of the take", 100000, 99990, 100000, {96256, 100000}, {81920, 100000}},
        {"block aligned", 100000, 16384, 32768, {14336, 34816}, {0, 49152}},
        {"empty", 100000, 5000, 5000, {5000, 5000}, {5000, 5000}},
        {"empty at the end", 100000, 100000, 100000, {100000, 100000}, {100000, 100000}},
        {"past the end", 100000, 0, 100001, error, error},
        {"reversed", 100000, 20001, 20000, error, error},
        {"huge timeline",
         kMax,
         kMax - 10,
         kMax - 1,
         {kMax / 16384 * 16384 - 2048, kMax},
         {(kMax - 10 - 2048) / 16384 * 16384, kMax}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = formant_block_range(g, c.total, c.start, c.end);
        const auto affected = formant_affected_range(g, c.total, c.start, c.end);
        if (c.block == error) {
            ASSERT_FALSE(block.has_value());
            EXPECT_EQ(block.error().name(), "Range");
            ASSERT_FALSE(affected.has_value());
            EXPECT_EQ(affected.error().name(), "Range");
            continue;
        }
        EXPECT_EQ(block, c.block);
        EXPECT_EQ(affected, c.affected);
    }
    // The selection is valid here, so the error comes from the block length and not from the
    // range.
    auto no_blocks = formant_block_range({2048, 0, 2048}, 100, 0, 10);
    ASSERT_FALSE(no_blocks.has_value());
    EXPECT_EQ(no_blocks.error().name(), "Capacity");
}

// A small take at 8000 Hz (block 4096, frame 512) covering ten blocks.
constexpr std::uint32_t kRate = 8000;
constexpr std::uint64_t kTotal = 40000;

struct Take {
    std::vector<float> left = vowel(kRate, 150.0, kTotal);
    std::vector<float> right = noise(kTotal, 0.2f, 11);
};

// The static is built on the first call and then reused, which saves synthesising the take for
// each test. It is const, so tests that need a damaged signal change a copy.
const Take& take() {
    static const Take t;
    return t;
}

TEST(FormantShift, BadInputIsRefusedBeforeAnySpectralWork) {
    const FormantPlan plan = make_plan(kRate);
    const concurrency::CancelToken live = concurrency::new_cancel_token();
    const concurrency::CancelToken cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    const FormantSettings up{3.0f, 0.0f, 0.0f};

    pcm::AudioBuffer odd = stereo(take().left, take().right, kRate);
    // Dropping one sample leaves the last stereo frame incomplete.
    odd.samples.pop_back();
    pcm::AudioBuffer three{pcm::ChannelLayout::channels(3), std::vector<float>(300, 0.0f), kRate, false};
    // This layout has one channel but is not the mono layout, and it is refused like the one with
    // three.
    pcm::AudioBuffer one{pcm::ChannelLayout::channels(1), std::vector<float>(100, 0.0f), kRate, false};
    pcm::AudioBuffer loud = mono(take().left, kRate);
    // The limit is about 2.6e33. Selecting frame 20000 uses the block from 16384 to 20480 with a
    // margin up to 20992, so sample 20500 lies in the margin and shows that the check covers it.
    loud.samples[20500] = 3e33f;  // above the largest float / (256 x 512)
    pcm::AudioBuffer nonfinite = mono(take().left, kRate);
    nonfinite.samples[20500] = kNaN;
    // Frames [4096, 40000) of the take: enough for a selection in block 2 or later.
    pcm::AudioBuffer tail = mono(std::vector<float>(take().left.begin() + 4096, take().left.end()), kRate);

    // The offset is the take position of the first source frame. The tail starts at 4096: a
    // selection from 8191 needs samples from 3584 and fails, while one from 8192 needs them from
    // 7680 and works. With offset 0 the tail ends at 35904, too early for a selection up to 39000.
    const struct Case {
        const char* name;
        const pcm::AudioBuffer* source;
        std::uint64_t offset, total, start, end;
        // Holds either one fixed setting or a function of the take position. With a function, a
        // single bad position inside the selection is enough to refuse the call.
        FormantSettingsSource settings;
        const concurrency::CancelToken* token;
        const char* expected;
    } cases[] = {
        {"cancelled", &loud, 0, kTotal, 0, 10, up, &cancelled, "Cancelled"},
        {"odd stereo", &odd, 0, kTotal, 0, 10, up, &live, "SourceFormat"},
        {"three channels", &three, 0, 100, 0, 10, up, &live, "SourceFormat"},
        {"one of Channels", &one, 0, 100, 0, 10, up, &live, "SourceFormat"},
        {"selection past the total", &tail, 4096, kTotal, 30000, kTotal + 1, up, &live, "Range"},
        {"source starts late", &tail, 4096, kTotal, 8191, 9000, up, &live, "Range"},
        {"source ends early", &tail, 0, kTotal, 30000, 39000, up, &live, "Range"},
        {"source past the total", &tail, 4096, kTotal - 1, 20000, 30000, up, &live, "Range"},
        {"offset overflows", &tail, std::numeric_limits<std::uint64_t>::max(), kTotal, 20000, 30000, up, &live,
         "Capacity"},
        {"sample of 3e33", &loud, 0, kTotal, 20000, 20001, up, &live, "SignalAmplitude"},
        {"NaN sample", &nonfinite, 0, kTotal, 20000, 20001, up, &live, "SignalAmplitude"},
        {"settings out of range", &tail, 4096, kTotal, 20000, 30000, FormantSettings{13.0f, 1.0f, 0.0f}, &live,
         "Settings"},
        {"one bad position", &tail, 4096, kTotal, 8192, 30000, std::function([](std::uint64_t p) {
             return FormantSettings{p >= 25000 ? kNaN : 2.0f, 1.0f, 0.0f};
         }),
         &live, "Settings"},
        {"source starts on the block range", &tail, 4096, kTotal, 8192, 9000, up, &live, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = process_formant_region(plan, *c.source, c.offset, c.total, c.start, c.end, c.settings, *c.token);
        EXPECT_EQ(error_name(result), c.expected);
    }

    // At 44100 Hz (frame 2048) the bound is 6.49e32.
    const FormantPlan wide = make_plan(44100);
    // The limit shrinks as the frame grows, so 1e33 is too large here although the plan for 8000
    // Hz would accept it.
    pcm::AudioBuffer loud_wide = mono(std::vector<float>(40000, 0.0f), 44100);
    loud_wide.samples[20500] = 1e33f;
    EXPECT_EQ(error_name(process_voice_formant_region(wide, loud_wide, 0, 40000, 20000, 20001, up, live)),
              "SignalAmplitude");
    loud_wide.samples[20500] = 6e32f;
    EXPECT_EQ(error_name(process_voice_formant_region(wide, loud_wide, 0, 40000, 20000, 20001, up, live)), "ok");

    // The samples are good, but their rate differs from the one the plan was prepared for, and no
    // resampling takes place.
    pcm::AudioBuffer other_rate = mono(take().left, 16000);
    EXPECT_EQ(error_name(process_voice_formant_region(plan, other_rate, 0, kTotal, 0, 10, up, live)), "SourceFormat");
}

TEST(FormantShift, EmptySelectionKeepsTheLayout) {
    const FormantPlan plan = make_plan(kRate);
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    // The planar source checks that the flag is carried over, even though there are no samples
    // left to arrange.
    pcm::AudioBuffer planar{pcm::ChannelLayout::stereo(), std::vector<float>(2 * kTotal, 0.1f), kRate, true};
    for (const pcm::AudioBuffer& source : {mono(take().left, kRate), planar}) {
        SCOPED_TRACE(source.layout.channel_count());
        auto result = process_voice_formant_region(plan, source, 0, kTotal, 7000, 7000, {5.0f, 0.0f, 0.0f}, token);
        ASSERT_TRUE(result.has_value()) << result.error().message();
        // An empty selection is a success, not an error, and the result still has the layout, rate
        // and planar flag of the source.
        EXPECT_EQ(*result, (pcm::AudioBuffer{source.layout, {}, kRate, source.planar}));
    }
}

// Cuts frames start to end out of an interleaved buffer. Planar stereo would need a separate cut
// for each channel.
std::vector<float> selection_of(const pcm::AudioBuffer& buffer, std::uint64_t start, std::uint64_t end) {
    const std::uint64_t c = buffer.layout.channel_count();
    return std::vector<float>(buffer.samples.begin() + start * c, buffer.samples.begin() + end * c);
}

TEST(FormantShift, NoEffectiveShiftReturnsTheSelectionBitForBit) {
    const FormantPlan plan = make_plan(kRate);
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    const pcm::AudioBuffer sources[] = {mono(take().left, kRate), stereo(take().left, take().right, kRate)};
    // These reach zero in different ways: no shift at all, 4 - 1 x 4, and a negative zero whose
    // pitch movement is ignored because preserve is 0.
    const FormantSettings neutral[] = {{0.0f, 1.0f, 0.0f}, {4.0f, 1.0f, 4.0f}, {-0.0f, 0.0f, 7.0f}};
    for (const pcm::AudioBuffer& source : sources) {
        for (const FormantSettings& settings : neutral) {
            SCOPED_TRACE(testing::Message()
                         << source.layout.channel_count() << " channels, shift " << settings.shift_semitones);
            auto result = process_voice_formant_region(plan, source, 0, kTotal, 1234, 31000, settings, token);
            ASSERT_TRUE(result.has_value()) << result.error().message();
            // The comparison has no tolerance, so an unshifted selection must not pass through the
            // transform and pick up rounding errors.
            EXPECT_EQ(result->samples, selection_of(source, 1234, 31000));
        }
    }
}

// Note-like settings: a shift that changes along the take.
FormantSettings settings_at(std::uint64_t position) {
    // The effective shifts are 0, then 5, then -3 - 0.5 x 2 = -4. The changes at 9000 and 23000
    // fall inside blocks of 4096, so a single block has to handle two settings.
    if (position < 9000) return {0.0f, 1.0f, 0.0f};
    if (position < 23000) return {5.0f, 0.0f, 0.0f};
    return {-3.0f, 0.5f, 2.0f};
}

TEST(FormantShift, SplitSelectionsGiveTheSameBytes) {
    const FormantPlan plan = make_plan(kRate);
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    const pcm::AudioBuffer sources[] = {mono(take().left, kRate), stereo(take().left, take().right, kRate)};
    const FormantSettingsSource settings = std::function(settings_at);
    for (const pcm::AudioBuffer& source : sources) {
        SCOPED_TRACE(testing::Message() << source.layout.channel_count() << " channels");
        const std::uint64_t c = source.layout.channel_count();
        auto whole = process_formant_region(plan, source, 0, kTotal, 0, kTotal, settings, token);
        ASSERT_TRUE(whole.has_value()) << whole.error().message();
        // Makes sure that the shift did something; otherwise the joined pieces would match
        // trivially.
        EXPECT_NE(whole->samples, source.samples);
        // Unshifted stretch far from any shifted frame stays untouched.
        EXPECT_EQ(selection_of(*whole, 0, 9000 - 1024), selection_of(source, 0, 9000 - 1024));

        // The cuts leave a piece of one frame at either end, fall on a block boundary at 8192 and
        // land inside a block at 12345.
        for (std::uint64_t cut : {std::uint64_t{1}, std::uint64_t{8192}, std::uint64_t{12345}, kTotal - 1}) {
            SCOPED_TRACE(cut);
            auto first = process_formant_region(plan, source, 0, kTotal, 0, cut, settings, token);
            ASSERT_TRUE(first.has_value());
            // The second piece from a source holding only its block range.
            const auto [from, to] = *formant_block_range(plan.geometry(), kTotal, cut, kTotal);
            // Copying the source keeps its layout and rate; the samples are then replaced by the
            // block range. For a cut at 12345 that range starts at 12288 - 512 = 11776, which is
            // passed on as the offset.
            pcm::AudioBuffer piece = source;
            piece.samples = selection_of(source, from, to);
            auto second = process_formant_region(plan, piece, from, kTotal, cut, kTotal, settings, token);
            ASSERT_TRUE(second.has_value()) << second.error().message();
            std::vector<float> joined = first->samples;
            joined.insert(joined.end(), second->samples.begin(), second->samples.end());
            ASSERT_EQ(joined.size(), kTotal * c);
            // Exact equality depends on the grid being tied to the take. Blocks counted from the
            // start of the selection would place the frames differently for each cut.
            EXPECT_EQ(joined, whole->samples);
        }
    }
}

TEST(FormantShift, PlanarAndInterleavedStereoAgree) {
    const FormantPlan plan = make_plan(kRate);
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    const pcm::AudioBuffer interleaved = stereo(take().left, take().right, kRate);
    pcm::AudioBuffer planar{pcm::ChannelLayout::stereo(), take().left, kRate, true};
    // Planar order is the whole left channel followed by the whole right one.
    planar.samples.insert(planar.samples.end(), take().right.begin(), take().right.end());
    const FormantSettings up{2.5f, 0.0f, 0.0f};
    auto a = process_voice_formant_region(plan, interleaved, 0, kTotal, 3000, 20000, up, token);
    auto b = process_voice_formant_region(plan, planar, 0, kTotal, 3000, 20000, up, token);
    ASSERT_TRUE(a.has_value() && b.has_value());
    ASSERT_TRUE(b->planar);
    const std::uint64_t frames = 17000;
    for (std::uint64_t i = 0; i < frames; ++i) {
        // The planar result holds just the 17000 selected frames per channel, so its right channel
        // starts at index 17000 and not at the length of the take.
        ASSERT_EQ(a->samples[2 * i], b->samples[i]) << i;
        ASSERT_EQ(a->samples[2 * i + 1], b->samples[frames + i]) << i;
    }
}

TEST(FormantShift, CancellationBetweenFramesOfAMonoChunk) {
    const FormantPlan plan = make_plan(kRate);
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    int calls = 0;
    // The settings source runs while the first chunk's curve is built; cancel from there.
    const FormantSettingsSource settings = std::function([&](std::uint64_t) {
        // The token is still live when the call begins, so a check at entry alone would miss this.
        // The function goes on returning valid settings, which leaves the token as the one reason
        // to stop.
        if (++calls == 3) token.cancel();
        return FormantSettings{3.0f, 0.0f, 0.0f};
    });
    auto result = process_formant_region(plan, mono(take().left, kRate), 0, kTotal, 0, kTotal, settings, token);
    EXPECT_EQ(error_name(result), "Cancelled");
}

TEST(FormantShift, BlockChecks) {
    const FormantPlan plan = make_plan(kRate);
    const concurrency::CancelToken live = concurrency::new_cancel_token();
    const concurrency::CancelToken cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    const pcm::AudioBuffer source = mono(take().left, kRate);
    // One value per hop of 128 frames. A chunk of 10000 needs ceil(9999 / 128) + 1 = 80 values and
    // fits, while one of 20000 needs 158 and does not.
    const std::vector<float> curve(100, 3.0f);
    // The chunk is what gets analysed and the region is the part of it that is returned, so the
    // region has to lie inside the chunk and the chunk inside the buffer.
    const struct Case {
        const char* name;
        std::uint64_t chunk_start, chunk_end, region_start, region_end;
        const concurrency::CancelToken* token;
        const char* expected;
    } cases[] = {
        {"mono frames see the token", 0, 10000, 1000, 9000, &cancelled, "Cancelled"},
        {"chunk past the buffer", 35000, kTotal + 1, 0, 10, &live, "Range"},
        {"reversed chunk", 100, 50, 0, 0, &live, "Range"},
        {"region past the chunk", 0, 1000, 500, 1001, &live, "Range"},
        {"curve too short", 0, 20000, 0, 20000, &live, "Transform"},
        {"fits", 0, 10000, 1000, 9000, &live, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = process_formant_block(source, c.chunk_start, c.chunk_end, c.region_start, c.region_end, curve,
                                           plan, *c.token);
        // Transform errors append their inner error in parentheses. Nine characters cut that off,
        // and they are just enough for the full word Cancelled.
        EXPECT_EQ(block ? std::string("ok") : block.error().name().substr(0, 9), c.expected);
    }
}

TEST(FormantShift, OnePlanServesConcurrentCalls) {
    // The plan is const and shared by both threads, so the working buffers of a call must not live
    // in it.
    const FormantPlan plan = make_plan(kRate);
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    const pcm::AudioBuffer sources[] = {mono(take().left, kRate), stereo(take().left, take().right, kRate)};
    const FormantSettings up{4.0f, 0.0f, 0.0f};
    std::expected<pcm::AudioBuffer, FormantError> serial[2], parallel[2];
    // The serial results are the reference and are finished before a thread starts.
    for (int i = 0; i < 2; ++i)
        serial[i] = process_voice_formant_region(plan, sources[i], 0, kTotal, 0, kTotal, up, token);
    {
        // Each thread writes its own element of parallel. The jthread destructors join at the end
        // of the scope, so the comparison below reads finished results.
        std::jthread a(
            [&] { parallel[0] = process_voice_formant_region(plan, sources[0], 0, kTotal, 0, kTotal, up, token); });
        std::jthread b(
            [&] { parallel[1] = process_voice_formant_region(plan, sources[1], 0, kTotal, 0, kTotal, up, token); });
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(serial[i].has_value() && parallel[i].has_value());
        // The samples must match exactly, because even a small difference would mean that the
        // calls influenced each other.
        EXPECT_EQ(parallel[i]->samples, serial[i]->samples);
    }
}

}  // namespace
}  // namespace fx
