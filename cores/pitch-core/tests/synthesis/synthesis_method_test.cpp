/*
 * Renders synthetic tones of known pitch through both synthesis methods and checks the audio, the
 * statistics and the errors. A test builds a take, copies its source curve with some points moved
 * as the target, and renders the pair. The output pitch is then measured from the samples
 * themselves, independently of the library's detectors, while frames outside the edit are compared
 * bit for bit with the source. Pitch is measured away from the faded edges of an edit, and the
 * exact comparisons keep clear of the frames that an edit reaches beyond its moved points.
 */
#include "pitch/synthesis/synthesis_method.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/synthesis_fixtures.hpp"

namespace pitch {
namespace {

using testing::curve_of;
using testing::harmonic_tone;

// Frame numbers in the tests assume this rate: 480 frames are 10 ms, 1200 are 25 ms, and one
// period of 200 Hz is 240.
constexpr std::uint32_t kRate = 48000;
// Shared by the renders here and never cancelled; the cancellation check makes its own token so
// that the other tests are unaffected.
const concurrency::CancelToken kToken = concurrency::new_cancel_token();

// Frequency of the strongest autocorrelation lag between 100 and 600 Hz, with
// parabolic refinement, over samples [from, to).
double measured_hz(const std::vector<float>& x, std::size_t from, std::size_t to) {
    // Lags run from 80 to 480 frames. One more is computed at each end, 79 and 481, because the
    // refinement reads both neighbours of the peak; hence the size of max_lag + 2. The range
    // measured must be longer than the largest lag for that lag to have any products.
    const std::size_t min_lag = kRate / 600, max_lag = kRate / 100;
    std::vector<double> r(max_lag + 2, 0.0);
    for (std::size_t lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
        // The sums are not normalised. A longer lag adds fewer products, which favours one period
        // over its multiples: for 200 Hz, lag 240 wins over 480.
        for (std::size_t i = from; i + lag < to; ++i) r[lag] += static_cast<double>(x[i]) * x[i + lag];
    }
    std::size_t best = min_lag;
    for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
        if (r[lag] > r[best]) best = lag;
    }
    const double a = r[best - 1], b = r[best], c = r[best + 1];
    // Vertex of the parabola through the three sums, as an offset from the best lag. Sums of 8, 10
    // and 9 give (8 - 9) / (2 * (8 - 20 + 9)) = 0.17, towards the larger neighbour.
    const double shift = (a - c) / (2.0 * (a - 2.0 * b + c));
    return kRate / (static_cast<double>(best) + shift);
}

// Audio together with the curve that states its pitch. The two need not agree: one test silences
// the audio under a voiced curve, and another marks part of a steady tone as unvoiced.
struct Take {
    pcm::AudioBuffer pcm;
    PitchCurve source;
};

Take steady_take(double hz, std::uint64_t frames) {
    return {harmonic_tone(kRate, frames, [hz](std::uint64_t) { return hz; }),
            curve_of(kRate, frames, 480, [hz](std::uint64_t) { return std::optional(static_cast<float>(hz)); })};
}

// The source curve with [start, end) moved by `semitones`.
PitchCurve shifted(const PitchCurve& source, std::uint64_t start, std::uint64_t end, double semitones) {
    // Works on a copy, so the take's own curve remains the reference for the edit. Unvoiced points
    // stay unvoiced, and 12 semitones double the pitch.
    PitchCurve target = source;
    for (PitchPoint& p : target.points) {
        if (p.position >= start && p.position < end && p.pitch) {
            *p.pitch = static_cast<float>(*p.pitch * std::exp2(semitones / 12.0));
        }
    }
    return target;
}

std::expected<SynthesisOutput, SynthesisError> render(const SynthesisMethod& method, const Take& take,
                                                     const PitchCurve& target, std::uint32_t output_rate = 0,
                                                     std::optional<FrameRange> selection = std::nullopt) {
    // Goes through the call that prepares and renders in one step. An output rate of 0 keeps the
    // source's rate, and no selection means the whole take.
    return method.render_prepared_selection({selection, take.pcm, take.source, target, output_rate}, kToken);
}

TEST(SynthesisMethods, Describe) {
    // The ratio limits pinned here are what the shifts in RatioLimits are chosen to exceed or stay
    // within.
    EXPECT_EQ(td_psola_method()->describe().name, "td-psola-v1");
    EXPECT_EQ(td_psola_method()->describe().max_ratio, 1.85);
    EXPECT_EQ(td_psola_method()->describe().min_ratio, 0.6);
    EXPECT_EQ(period_splice_method()->describe().name, "period-splice-v1");
    EXPECT_EQ(period_splice_method()->describe().max_ratio, 4.0);
    EXPECT_EQ(period_splice_method()->describe().min_ratio, 0.25);
}

TEST(SynthesisMethods, UnchangedTargetReturnsTheSource) {
    const Take take = steady_take(200.0, 9600);
    for (const auto& method : {td_psola_method(), period_splice_method()}) {
        SCOPED_TRACE(method->describe().name);
        const auto out = render(*method, take, take.source, 0, FrameRange{1000, 5000}).value();
        EXPECT_EQ(out.pcm.sample_rate, kRate);
        // Exact equality is intended: with nothing to edit the samples must be copied, not
        // resynthesised, and the 4000 selected frames must all land in a single counter.
        EXPECT_EQ(out.pcm.samples, std::vector<float>(take.pcm.samples.begin() + 1000, take.pcm.samples.begin() + 5000));
        EXPECT_EQ(out.stats, (SynthesisStats{0, 4000, 0, 0}));
    }
}

TEST(SynthesisMethods, ThreeSemitonesUpInTheMiddleSecond) {
    const Take take = steady_take(200.0, 3 * kRate);
    const PitchCurve target = shifted(take.source, kRate, 2 * kRate, 3.0);
    const double expected_hz = 200.0 * std::exp2(3.0 / 12.0);
    for (const auto& method : {td_psola_method(), period_splice_method()}) {
        SCOPED_TRACE(method->describe().name);
        const auto out = render(*method, take, target).value();
        ASSERT_EQ(out.pcm.samples.size(), take.pcm.samples.size());
        // Away from the span's edges the pitch follows the target.
        const double hz = measured_hz(out.pcm.samples, kRate + 9600, 2 * kRate - 9600);
        EXPECT_NEAR(1200.0 * std::log2(hz / expected_hz), 0.0, 10.0);
        // Untouched stretches stay bit-identical to the source.
        for (std::size_t i : {std::size_t{0}, std::size_t{kRate - 2000}, std::size_t{2 * kRate + 2000}}) {
            EXPECT_EQ(out.pcm.samples[i], take.pcm.samples[i]) << i;
        }
        // The edit reaches back before frame 48000: the curve segment from the unmoved point at
        // 47520 already leads to the first moved one. The exact comparison therefore stops 1000
        // frames early.
        EXPECT_TRUE(std::equal(out.pcm.samples.begin(), out.pcm.samples.begin() + kRate - 1000,
                               take.pcm.samples.begin()));
        EXPECT_GT(out.stats.edited_frames, 0u);
        // The edited and unedited counters together account for the whole take, with no frame in
        // both or in neither.
        EXPECT_EQ(out.stats.edited_frames + out.stats.unedited_frames, take.pcm.samples.size());
    }
}

// A tone the curve calls voiced only in [19200, 38400), shifted up two
// semitones there: the 25 ms before and after the run, where the waveform
// keeps its period, carry the shift (faded in and out at their far ends);
// the frames beyond stay the source's.
TEST(SynthesisMethods, ShiftCarriedPastTheVoicedRunWhereTheWaveformKeepsItsPeriod) {
    // The tone itself runs through the whole take; only the curve stops at the edges of the run,
    // so the waveform on either side still offers cycles to follow.
    const Take take{harmonic_tone(kRate, kRate, [](std::uint64_t) { return 200.0; }),
                    curve_of(kRate, kRate, 480, [](std::uint64_t p) {
                        return p >= 19200 && p < 38400 ? std::optional(200.0f) : std::nullopt;
                    })};
    // The range covers the whole take, but only the voiced points have a pitch to move.
    const PitchCurve target = shifted(take.source, 0, kRate, 2.0);
    const double expected_hz = 200.0 * std::exp2(2.0 / 12.0);
    for (const auto& method : {td_psola_method(), period_splice_method()}) {
        SCOPED_TRACE(method->describe().name);
        const auto out = render(*method, take, target).value();
        // Both windows lie in the carried 1200 frames and stay 550 frames or more away from the
        // far ends, where the shift fades. Their 600 frames still exceed the longest lag that
        // measured_hz tries.
        for (const auto [from, to] : {std::pair{18600, 19200}, std::pair{38450, 39050}}) {
            SCOPED_TRACE(from);
            EXPECT_NEAR(1200.0 * std::log2(measured_hz(out.pcm.samples, from, to) / expected_hz), 0.0, 10.0);
        }
        EXPECT_FALSE(std::equal(out.pcm.samples.begin() + 18600, out.pcm.samples.begin() + 19200,
                                take.pcm.samples.begin() + 18600));
        // The carry ends at 19200 - 1200 = 18000 and at 38400 + 1200 = 39600, so beyond these
        // frames the samples must be identical.
        EXPECT_TRUE(std::equal(out.pcm.samples.begin(), out.pcm.samples.begin() + 18000, take.pcm.samples.begin()));
        EXPECT_TRUE(std::equal(out.pcm.samples.begin() + 39600, out.pcm.samples.end(),
                               take.pcm.samples.begin() + 39600));
    }
}

// A 510 Hz vibrato (about 94 frames a period) shifted up two semitones: the
// synthesis periods follow the singer's own, so over 40 ms windows of the
// shifted middle the output's pitch is the source's there moved by the shift
// (the source measured the same way, so the measure's own error cancels).
// Tolerance: 2 cents RMS, 5 cents at worst; the grains sit on whole-frame
// epochs, which leaves a little jitter in the output's cycles.
TEST(SynthesisMethods, ShiftedVibratoKeepsItsPitchContour) {
    // The depth is 0.3 semitones either way, so the pitch swings between about 501 and 519 Hz, 5.5
    // times a second. Curve points every 240 frames give some 36 points per swing.
    auto hz_at = [](std::uint64_t i) {
        return 510.0 * std::exp2(0.3 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.5 * i / kRate));
    };
    const Take take{harmonic_tone(kRate, kRate, hz_at), curve_of(kRate, kRate, 240, [&](std::uint64_t p) {
                        return std::optional(static_cast<float>(hz_at(p)));
                    })};
    // Two semitones up, the highest pitch is about 582 Hz, still below the 600 Hz where
    // measured_hz stops looking.
    const PitchCurve up = shifted(take.source, 9600, 38400, 2.0);
    for (const auto& method : {td_psola_method(), period_splice_method()}) {
        SCOPED_TRACE(method->describe().name);
        const auto out = render(*method, take, up).value();
        double worst = 0.0, squares = 0.0;
        int windows = 0;
        // Gives 37 overlapping windows, 10 ms apart, that keep 4800 frames away from both ends of
        // the shifted range.
        for (std::size_t from = 14400; from + 1920 <= 33600; from += 480) {
            const double got = measured_hz(out.pcm.samples, from, from + 1920);
            const double source = measured_hz(take.pcm.samples, from, from + 1920);
            // Two semitones are 200 cents; what is left after subtracting them is the error of the
            // contour in this window.
            const double off = 1200.0 * std::log2(got / source) - 200.0;
            worst = std::max(worst, std::abs(off));
            squares += off * off;
            ++windows;
        }
        EXPECT_LE(std::sqrt(squares / windows), 2.0);
        EXPECT_LE(worst, 5.0);
    }
}

TEST(SynthesisMethods, RatioLimits) {
    const Take take = steady_take(200.0, kRate);
    // An octave is a ratio of 2, above the 1.85 of td-psola but within the 4 of period-splice, so
    // only the former limits.
    const PitchCurve octave_up = shifted(take.source, 9600, 38400, 12.0);
    EXPECT_GT(render(*td_psola_method(), take, octave_up).value().stats.limited_frames, 0u);
    EXPECT_EQ(render(*period_splice_method(), take, octave_up).value().stats.limited_frames, 0u);
    // 30 semitones down is a ratio of 2^(-2.5) = 0.18, below both lower limits, 0.6 and 0.25.
    const PitchCurve far_down = shifted(take.source, 9600, 38400, -30.0);
    EXPECT_GT(render(*td_psola_method(), take, far_down).value().stats.limited_frames, 0u);
    EXPECT_GT(render(*period_splice_method(), take, far_down).value().stats.limited_frames, 0u);
}

TEST(SynthesisMethods, NoEpochsLeavesTheSource) {
    Take silent = steady_take(200.0, kRate);
    // The curve still claims 200 Hz, but digital silence has no cycles to place epochs on, so the
    // requested shift cannot be carried out.
    std::fill(silent.pcm.samples.begin(), silent.pcm.samples.end(), 0.0f);
    const PitchCurve target = shifted(silent.source, 9600, 19200, 2.0);
    const auto out = render(*td_psola_method(), silent, target).value();
    EXPECT_EQ(out.pcm.samples, silent.pcm.samples);
    // The moved points alone span 9600 frames. The segment leading up to them also belongs to the
    // edit, so the count may be higher.
    EXPECT_GE(out.stats.unsupported_frames, 9600u);
    EXPECT_EQ(out.stats.edited_frames, 0u);
}

TEST(SynthesisMethods, NoClicksAtSpanEdges) {
    // A vocal-like source: harmonic tone with 5.5 Hz vibrato.
    auto hz_at = [](std::uint64_t i) { return 220.0 * std::exp2(0.3 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.5 * i / kRate)); };
    const Take take{harmonic_tone(kRate, kRate, hz_at),
                    curve_of(kRate, kRate, 240, [&](std::uint64_t p) { return std::optional(static_cast<float>(hz_at(p))); })};
    double source_step = 0.0;
    // The steepest step between neighbouring samples of the source is the yardstick for the
    // outputs.
    for (std::size_t i = 1; i < take.pcm.samples.size(); ++i) {
        source_step = std::max(source_step, static_cast<double>(std::abs(take.pcm.samples[i] - take.pcm.samples[i - 1])));
    }
    // Both ratios at 7 semitones, 0.67 and 1.5, lie within the limits of either method, so no
    // limiting takes part. The shifted range lies inside the take, so both of its edges are in the
    // output.
    for (double semitones : {-7.0, -2.0, 2.0, 7.0}) {
        for (const auto& method : {td_psola_method(), period_splice_method()}) {
            SCOPED_TRACE(::testing::Message() << method->describe().name << " " << semitones);
            const auto out = render(*method, take, shifted(take.source, 12000, 36000, semitones)).value();
            double step = 0.0;
            for (std::size_t i = 1; i < out.pcm.samples.size(); ++i) {
                step = std::max(step, static_cast<double>(std::abs(out.pcm.samples[i] - out.pcm.samples[i - 1])));
            }
            // A shift of up to 7 semitones raises the steepest slope by at most 2^(7/12); a click would jump far beyond.
            EXPECT_LT(step, source_step * 2.0);
        }
    }
}

TEST(SynthesisMethods, OutputRates) {
    const Take take = steady_take(200.0, 9600);
    const PitchCurve target = shifted(take.source, 2400, 7200, 1.0);
    const auto at_source = render(*period_splice_method(), take, target).value();
    EXPECT_EQ(at_source.pcm.sample_rate, kRate);
    EXPECT_EQ(at_source.pcm.frame_count(), 9600u);
    const auto converted = render(*period_splice_method(), take, target, 44100, FrameRange{1000, 5000}).value();
    EXPECT_EQ(converted.pcm.sample_rate, 44100u);
    // The length must agree with the bounds the output itself reports; 4000 source frames become
    // about 3675 at 44100 Hz.
    EXPECT_EQ(converted.pcm.frame_count(), converted.output_end - converted.output_start);
}

TEST(SynthesisMethods, Errors) {
    const Take take = steady_take(200.0, 9600);
    const std::string prefix = "invalid synthesis input: ";
    PitchCurve other = take.source;
    other.rate = 44100;
    EXPECT_EQ(render(*td_psola_method(), take, other).error().message(), prefix + "pitch curve does not match the PCM time base");

    // Only the first 4800 frames are prepared, so a render up to 9600 must be refused, even though
    // its target equals the source and would change nothing.
    const auto prepared = prepare_synthesis_source(borrow_synthesis_source(take.pcm, take.source), FrameRange{0, 4800}, kToken).value();
    EXPECT_EQ(td_psola_method()->render_with_method(prepared, take.source, FrameRange{0, 9600}, 0, kToken).error().message(),
              prefix + "render selection needs waveform context outside the prepared region");

    const concurrency::CancelToken cancelled = concurrency::new_cancel_token();
    // Cancelled before the call, so the error must appear even for an unchanged target.
    cancelled.cancel();
    EXPECT_EQ(td_psola_method()->render_prepared_selection({std::nullopt, take.pcm, take.source, take.source, 0}, cancelled)
                  .error().message(),
              "synthesis cancelled");
}

}  // namespace
}  // namespace pitch
