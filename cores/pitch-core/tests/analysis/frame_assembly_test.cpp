/*
 * Checks how one detector result becomes a pitch frame and how a list of frames becomes a finished
 * track. Assembly validates confidence and pitch, measures the level around the frame, gates near
 * silence, applies the voicing thresholds and maps the position back to the source rate. Finishing
 * then repairs isolated pitch errors by looking at the neighbouring frames and records the
 * geometry of the take. The helpers build takes at the analysis rate, so the samples written in a
 * test are the ones measured.
 */
#include "pitch/analysis/frame_assembly.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/analysis_fixtures.hpp"

namespace pitch {
namespace {

using testing::make_take;

// The result may borrow the samples of `take`, so callers pass a named buffer that lives at least
// as long as the analysis. The check is an EXPECT because the ASSERT macros can only be used in
// functions that return void.
AnalysisPcm analysis_of(const pcm::AudioBuffer& take) {
    auto analysis = prepare_analysis_pcm(take);
    EXPECT_TRUE(analysis) << analysis.error().message();
    return std::move(*analysis);
}

// At mono and the analysis rate no mixing or conversion happens, so level and peak can be worked
// out by hand from `samples`.
pcm::AudioBuffer mono16k(std::vector<float> samples) {
    return {pcm::ChannelLayout::mono(), std::move(samples), kAnalysisRate, false};
}

// Limits wide enough that the tests using them are not decided by pitch range, confidence or
// level. The minimum level equals the -140 dB floor and the threshold is 0, so even a silent frame
// with confidence 0 would meet both.
DetectionThresholds open_thresholds() { return {16.0f, 8000.0f, 0.0f, -140.0f, true}; }

// Frames advance by 256 samples and a partial hop adds none: 767 / 256 gives 2. The count never
// falls below 1, so even an empty take has one frame.
TEST(FrameAssembly, FrameCount) {
    EXPECT_EQ(analysis_frame_count(0), 1u);
    EXPECT_EQ(analysis_frame_count(100), 1u);
    EXPECT_EQ(analysis_frame_count(511), 1u);
    EXPECT_EQ(analysis_frame_count(512), 2u);
    EXPECT_EQ(analysis_frame_count(767), 2u);
}

// The level of a frame covers its own 256 samples and the 256 before them, while the peak gate
// looks only at its own. Frame 0 has nothing before it, so for steady 0.5 it sums 256 x 0.25 = 64
// over 512, about -9 dB against -6 dB inside the take. The divisor stays 512 even when samples are
// missing.
TEST(FrameAssembly, LevelPeakAndGate) {
    std::vector<float> steady(1024, 0.5f);
    std::vector<float> quiet(512, 0.0f);
    quiet[300] = 0.0009f;
    quiet[10] = 0.001f;
    const struct {
        const char* name;
        std::vector<float> samples;
        std::uint64_t index;
        double expected_level;
        float expected_confidence;  // of raw confidence 0.9
        bool voiced;
    } cases[] = {
        // 100 samples of 0.5 over the fixed divisor 512.
        {"short take divides by 512", std::vector<float>(100, 0.5f), 0, 20.0 * std::log10(std::sqrt(25.0 / 512.0)),
         0.9f, true},
        {"first frame reads 3 dB quieter", steady, 0, 20.0 * std::log10(std::sqrt(64.0 / 512.0)), 0.9f, true},
        {"interior frame", steady, 1, 20.0 * std::log10(0.5), 0.9f, true},
        {"silence sits on the floor", std::vector<float>(1024, 0.0f), 1, -140.0, 0.0f, false},
        {"frame past the end", std::vector<float>(100, 0.5f), 10, -140.0, 0.0f, false},
        // Frame 1 peaks at 0.0009 but its level also reads frame 0's 0.001.
        {"peak 0.0009 gates", quiet, 1, 20.0 * std::log10(std::sqrt((1e-6 + 0.0009 * 0.0009) / 512.0)), 0.0f,
         false},
        {"peak 0.001 passes", quiet, 0, 20.0 * std::log10(std::sqrt(1e-6 / 512.0)), 0.9f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pcm::AudioBuffer take = mono16k(c.samples);
        const AnalysisPcm analysis = analysis_of(take);
        const auto frame = assemble_pitch_frame(analysis, c.index, 220.0, 0.9f, open_thresholds());
        ASSERT_TRUE(frame) << frame.error().message();
        EXPECT_EQ(frame->analysis_position, c.index * 256);
        EXPECT_NEAR(frame->level_dbfs, c.expected_level, 1e-4);  // f32 rounding of the dB value
        EXPECT_EQ(frame->raw_confidence, 0.9f);
        EXPECT_EQ(frame->confidence, c.expected_confidence);
        EXPECT_EQ(frame->raw_pitch_hz, 220.0);
        // A gated frame loses its pitch as well as its confidence. The open thresholds would
        // accept confidence 0, so the missing pitch comes from the gate itself. The raw values
        // checked above survive it.
        EXPECT_EQ(frame->pitch.has_value(), c.voiced);
    }
}

// At the tone's period of 80.5 samples the signal matches its delayed self, although neither lag
// 80 nor lag 81 fits exactly. A delay of 120.75 is one and a half periods, where the tone is in
// opposite phase. A period that can't be measured gives 1, which as a factor leaves the confidence
// unchanged.
TEST(FrameAssembly, PeriodicityAtAPeriod) {
    std::vector<float> tone(512);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(2.0f * 3.14159265f * static_cast<float>(i) / 80.5f);
    const struct {
        const char* name;
        float period;
        float low, high;  // the periodicity lies in [low, high]
    } cases[] = {
        {"the tone's own period, between whole lags", 80.5f, 0.999f, 1.0f},
        {"half a period off", 120.75f, 0.0f, 0.3f},
        {"a period that leaves no sample pair", 511.5f, 1.0f, 1.0f},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float p = periodicity_confidence(tone, c.period);
        EXPECT_GE(p, c.low);
        EXPECT_LE(p, c.high);
    }
}

// Each limit is tested at its value and just beyond it, and all of them are inclusive. Unlike the
// peak gate, a failed threshold removes only the pitch: the frame below min_hz still reports
// confidence 0.6.
TEST(FrameAssembly, VoicingThresholds) {
    const pcm::AudioBuffer take = mono16k(std::vector<float>(1024, 0.25f));
    const AnalysisPcm analysis = analysis_of(take);
    const DetectionThresholds base{100.0f, 1000.0f, 0.5f, -65.0f, true};
    // Taking the level from the function itself gives the exact float that the later frames will
    // carry, so the equality case doesn't depend on rounding.
    const float level = assemble_pitch_frame(analysis, 1, 440.0, 1.0f, base)->level_dbfs;
    const struct {
        const char* name;
        std::optional<double> pitch;
        float confidence;
        DetectionThresholds thresholds;
        bool voiced;
        float periodicity = 1.0f;
        // A negative value can serve as the marker because valid confidences lie between 0 and 1.
        float gated = -1.0f;  // the gated confidence when it is not `confidence`
    } cases[] = {
        {"inside every limit", 440.0, 0.6f, base, true},
        {"no raw pitch", std::nullopt, 0.9f, base, false},
        {"at min_hz", 100.0, 0.6f, base, true},
        {"below min_hz", 99.99, 0.6f, base, false},
        {"at max_hz", 1000.0, 0.6f, base, true},
        {"above max_hz", 1000.01, 0.6f, base, false},
        {"confidence at the threshold", 440.0, 0.5f, base, true},
        {"confidence below", 440.0, 0.49f, base, false},
        {"level equal to the minimum", 440.0, 0.6f, {100.0f, 1000.0f, 0.5f, level, true}, true},
        {"level just under the minimum", 440.0, 0.6f,
         {100.0f, 1000.0f, 0.5f, std::nextafter(level, 0.0f), true}, false},
        {"periodicity scales the confidence to the threshold", 440.0, 1.0f, base, true, 0.5f, 0.5f},
        {"periodicity scales a sure frame below it", 440.0, 0.9f, base, false, 0.5f, 0.45f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = assemble_pitch_frame(analysis, 1, c.pitch, c.confidence, c.thresholds, c.periodicity);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->pitch.has_value(), c.voiced);
        if (c.voiced) {
            EXPECT_EQ(*frame->pitch, static_cast<float>(*c.pitch));
        }
        EXPECT_EQ(frame->raw_confidence, c.confidence);
        EXPECT_EQ(frame->confidence, c.gated < 0.0f ? c.confidence : c.gated);
    }
}

// Frame 1 starts at analysis sample 256, which is 256 x 44100 / 16000 = 705.6 source frames into
// the take.
TEST(FrameAssembly, SourcePositions) {
    const pcm::AudioBuffer take = make_take(44100, 4410, true, testing::sine(220.0, 0.5));
    const AnalysisPcm analysis = analysis_of(take);
    const auto frame = assemble_pitch_frame(analysis, 1, std::nullopt, 0.0f, open_thresholds());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->source_position, 706u);  // 705.6 rounded half up
}

// Confidence is checked before pitch, and pitch must stay finite and positive after narrowing to
// float: 1e39 becomes infinity and 1e-50 becomes 0. An index of 2^56 times the hop of 256 is 2^64,
// one past the largest position. With 2^55 the analysis position 2^63 fits, but the factor 192000
// / 16000 = 12 pushes the source position over.
TEST(FrameAssembly, Errors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const pcm::AudioBuffer take = mono16k(std::vector<float>(512, 0.5f));
    const AnalysisPcm analysis = analysis_of(take);
    const pcm::AudioBuffer fast_take{pcm::ChannelLayout::mono(), std::vector<float>(12, 0.5f), 192000, false};
    const AnalysisPcm fast = analysis_of(fast_take);
    const struct {
        const char* name;
        const AnalysisPcm& analysis;
        std::uint64_t index;
        std::optional<double> pitch;
        float confidence;
        const char* text;
    } cases[] = {
        {"NaN confidence", analysis, 0, 220.0, std::numeric_limits<float>::quiet_NaN(),
         "pitch inference failed: nonfinite or invalid confidence"},
        {"negative confidence", analysis, 0, 220.0, -0.01f, "pitch inference failed: nonfinite or invalid confidence"},
        {"confidence above 1", analysis, 0, 220.0, 1.01f, "pitch inference failed: nonfinite or invalid confidence"},
        {"confidence is tested first", analysis, 0, nan, 2.0f,
         "pitch inference failed: nonfinite or invalid confidence"},
        {"NaN pitch", analysis, 0, nan, 0.5f, "pitch inference failed: detector returned an invalid pitch"},
        {"zero pitch", analysis, 0, 0.0, 0.5f, "pitch inference failed: detector returned an invalid pitch"},
        {"negative pitch", analysis, 0, -220.0, 0.5f, "pitch inference failed: detector returned an invalid pitch"},
        {"pitch infinite as f32", analysis, 0, 1e39, 0.5f,
         "pitch inference failed: detector returned an invalid pitch"},
        {"pitch zero as f32", analysis, 0, 1e-50, 0.5f,
         "pitch inference failed: detector returned an invalid pitch"},
        {"analysis position beyond 64 bits", analysis, std::uint64_t{1} << 56, std::nullopt, 0.0f,
         "invalid pitch analysis input: source timestamp overflow"},
        {"source position beyond 64 bits", fast, std::uint64_t{1} << 55, std::nullopt, 0.0f,
         "invalid pitch analysis input: source timestamp overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = assemble_pitch_frame(c.analysis, c.index, c.pitch, c.confidence, open_thresholds());
        ASSERT_FALSE(frame);
        EXPECT_EQ(frame.error().message(), c.text);
    }
    // The same far position fits at 16000 Hz.
    EXPECT_TRUE(assemble_pitch_frame(analysis, std::uint64_t{1} << 55, std::nullopt, 0.0f, open_thresholds()));
}

// Confidence defaults to 1, so a case names it only where the repair depends on it.
struct Voiced {
    std::optional<float> pitch;
    float confidence = 1.0f;
};

// A frame is repaired only when both neighbours are voiced and close in pitch: 220 and 222 Hz are
// about 16 cents apart and qualify, 200 and 220 Hz do not. An octave error is halved or doubled
// even at full confidence. Another outlier moves to the neighbours' geometric mean, here about 221
// Hz, only if its confidence is low. First and last frames stay as they are.
TEST(FrameAssembly, Repair) {
    constexpr DetectionThresholds kDefaults{};
    const DetectionThresholds capped{46.875f, 1000.0f, 0.5f, -65.0f, true};
    const DetectionThresholds off{46.875f, 2093.75f, 0.5f, -65.0f, false};
    const float mean = static_cast<float>(std::sqrt(220.0 * 222.0));
    const struct {
        const char* name;
        std::vector<Voiced> frames;
        DetectionThresholds thresholds;
        std::vector<std::optional<float>> expected;
        float tolerance;  // f32 rounding of 2^x products
    } cases[] = {
        {"octave jump", {{220}, {440}, {220}}, kDefaults, {220, 220, 220}, 0},
        {"low confidence outlier goes to the geometric mean", {{220}, {300, 0.5f}, {222}}, kDefaults,
         {220, mean, 222}, 1e-4f},
        {"confident outlier stays", {{220}, {300, 0.8f}, {222}}, kDefaults, {220, 300, 222}, 0},
        {"neighbours 165 cents apart", {{200}, {400, 0.1f}, {220}}, kDefaults, {200, 400, 220}, 0},
        {"candidate above max_hz is dropped", {{990}, {515}, {990}}, capped, {990, 515, 990}, 0},
        {"repair off", {{220}, {440}, {220}}, off, {220, 440, 220}, 0},
        {"two frames", {{220}, {440}}, kDefaults, {220, 440}, 0},
        {"unvoiced neighbour", {{220}, {440}, {std::nullopt}}, kDefaults, {220, 440, std::nullopt}, 0},
        {"decisions read the pitches before repair", {{220}, {440}, {220}, {440}, {220}}, kDefaults,
         {220, 220, 440, 220, 220}, 0},
        {"octave below", {{440}, {220}, {445}}, kDefaults, {440, 440, 445}, 0},
    };
    const pcm::AudioBuffer take = mono16k(std::vector<float>(2048, 0.5f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PitchFrame> frames;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            PitchFrame f;
            f.analysis_position = f.source_position = i * 256;
            f.pitch = c.frames[i].pitch;
            if (f.pitch) f.raw_pitch_hz = *f.pitch;
            f.raw_confidence = f.confidence = c.frames[i].confidence;
            frames.push_back(f);
        }
        const PitchTrack track = finish_pitch_track(analysis_of(take), PitchDetectorKind::SwiftF0, frames, c.thresholds);
        ASSERT_EQ(track.frames.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            ASSERT_EQ(track.frames[i].pitch.has_value(), c.expected[i].has_value()) << "frame " << i;
            if (c.expected[i]) {
                EXPECT_NEAR(*track.frames[i].pitch, *c.expected[i], c.tolerance) << "frame " << i;
            }
            // Repair changes only `pitch`; the raw value still shows what the detector reported.
            EXPECT_EQ(track.frames[i].raw_pitch_hz, frames[i].raw_pitch_hz);
        }
    }
}

// The source length is counted in frames of the take, so it is 4800 here and neither the 9600
// interleaved samples nor the 1600 converted ones. An empty frame list is accepted.
TEST(FrameAssembly, FinishedTrackCarriesTheGeometry) {
    const pcm::AudioBuffer take = make_take(48000, 4800, true, testing::sine(220.0, 0.5));
    const PitchTrack track = finish_pitch_track(analysis_of(take), PitchDetectorKind::Yin, {}, DetectionThresholds{});
    EXPECT_EQ(track.detector, PitchDetectorKind::Yin);
    EXPECT_EQ(track.source_rate, 48000u);
    EXPECT_EQ(track.analysis_rate, 16000u);
    EXPECT_EQ(track.source_frames, 4800u);
    EXPECT_EQ(track.analysis_hop, 256u);
}

}  // namespace
}  // namespace pitch
