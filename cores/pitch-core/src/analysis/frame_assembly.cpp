/*
 * Builds pitch frames from a detector's raw output and closes a run of them into a PitchTrack.
 * Each frame is checked, placed on the analysis and source timelines, measured for peak and level,
 * and then either given a pitch or left unvoiced. Finishing the track optionally repairs lone
 * errors and lets go of the samples. The raw pitch and confidence stay in the frame beside the
 * gated ones, so neither gating nor repair loses what the detector reported.
 */
#include "pitch/analysis/frame_assembly.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pitch {

namespace {

constexpr float kPeakGate = 0.001f;
constexpr float kLevelFloorDbfs = -140.0f;
// Repair limits, in cents and confidence.
constexpr double kNeighbourSpanCents = 85.0;
constexpr double kOctaveResidualCents = 95.0;
constexpr double kOutlierCents = 260.0;
constexpr float kOutlierConfidence = 0.78f;

// Both ends are included. A NaN fails both comparisons and so counts as outside.
bool within(float hz, const DetectionThresholds& t) { return hz >= t.min_hz && hz <= t.max_hz; }

double cents(double from, double to) { return 1200.0 * std::log2(to / from); }

// The replacement pitch of an interior frame, if the repair makes one.
std::optional<double> repair_candidate(double prev, double cur, double next, float confidence) {
    // The neighbours must lie within 85 cents of each other; otherwise there is no steady pitch to
    // judge the middle frame against.
    const double span = cents(prev, next);
    if (std::abs(span) > kNeighbourSpanCents) return std::nullopt;
    // d is the distance in cents from the midpoint of the neighbours to the current pitch, and k
    // the nearest whole number of octaves in it. With neighbours at 220 Hz and a middle of 440 Hz,
    // d is 1200, k is 1 and the residual is 0, so the result is 440 / 2 = 220 Hz. This octave case
    // applies at any confidence.
    const double d = cents(prev, cur) - span / 2.0;
    const double k = std::round(d / 1200.0);
    if (std::abs(k) >= 1.0 && std::abs(d - 1200.0 * k) < kOctaveResidualCents) return cur * std::exp2(-k);
    // A stray that is no octave error is replaced only at low confidence, by the geometric
    // midpoint: half of span cents is span / 2400 octaves. With neighbours at 200 Hz and a middle
    // of 240 Hz, d is about 316 and k is 0, so at confidence 0.5 the frame becomes 200 Hz.
    if (std::abs(d) > kOutlierCents && confidence < kOutlierConfidence) return prev * std::exp2(span / 2400.0);
    return std::nullopt;
}

void repair_isolated_errors(std::vector<PitchFrame>& frames, const DetectionThresholds& thresholds) {
    if (frames.size() < 3) return;
    // Decisions read this copy of the pitches, so a repaired frame never serves as evidence for
    // the next one. The first and last frames lack a neighbour and stay as they are.
    std::vector<std::optional<float>> before(frames.size());
    std::transform(frames.begin(), frames.end(), before.begin(), [](const PitchFrame& f) { return f.pitch; });
    for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
        if (!before[i - 1] || !before[i] || !before[i + 1]) continue;
        const auto candidate =
            repair_candidate(*before[i - 1], *before[i], *before[i + 1], frames[i].confidence);
        if (!candidate) continue;
        const float narrowed = static_cast<float>(*candidate);
        // A candidate outside the detection range is dropped and the frame keeps its pitch.
        if (std::isfinite(narrowed) && narrowed > 0.0f && within(narrowed, thresholds)) frames[i].pitch = narrowed;
    }
}

}  // namespace

// Compares the window with itself shifted by one period, as 1 - sum((x-y)^2) / sum(x^2+y^2). An
// exact repeat gives 1; a sign-flipped one gives 1 - 4/2 = -1, clamped to 0. A NaN period or one
// that does not fit returns 1, which applies no penalty, so a caller that wants such a period
// rejected must test for it first.
float periodicity_confidence(std::span<const float> window, float period) {
    if (!(period >= 0.0f && period + 1.0f < static_cast<float>(window.size()))) return 1.0f;
    const std::size_t k = static_cast<std::size_t>(std::floor(period));
    const double frac = static_cast<double>(period - std::trunc(period));
    double num = 0.0;
    double den = 0.0;
    for (std::size_t i = 0; i + k + 1 < window.size(); ++i) {
        const double x = window[i];
        // The shifted sample is interpolated linearly: a period of 100.25 reads a quarter of the
        // way from i + 100 to i + 101. The loop bound keeps the upper of these two inside the
        // window.
        const double y = window[i + k] + frac * (static_cast<double>(window[i + k + 1]) - window[i + k]);
        num += (x - y) * (x - y);
        den += x * x + y * y;
    }
    // The floor on the denominator avoids 0 / 0 for a silent window, which then yields 1.
    return static_cast<float>(std::clamp(1.0 - num / std::max(den, 0x1p-52), 0.0, 1.0));
}

std::span<const float> frame_neighbourhood(const AnalysisPcm& analysis, std::uint64_t index) {
    const std::span<const float> x = analysis.samples();
    const std::uint64_t n = x.size();
    // Past the samples (or past 64 bits) the neighbourhood is empty.
    if (index > (n + kAnalysisHop) / kAnalysisHop) return {};
    // The index has been bounded above, so this product cannot wrap. The range reaches one hop to
    // either side of the frame: with hop h, frame 0 covers [0, h) and frame 3 covers [2h, 4h), cut
    // at the end of the samples.
    const std::uint64_t o = index * kAnalysisHop;
    const std::uint64_t start = o > kAnalysisHop ? o - kAnalysisHop : 0;
    const std::uint64_t end = std::min(n, o + kAnalysisHop);
    return start < end ? x.subspan(start, end - start) : std::span<const float>{};
}

std::expected<PitchFrame, PitchAnalysisError> assemble_pitch_frame(const AnalysisPcm& analysis, std::uint64_t index,
                                                                   std::optional<double> raw_pitch_hz,
                                                                   float raw_confidence,
                                                                   const DetectionThresholds& thresholds,
                                                                   float periodicity) {
    // Written as a negated range test so that NaN is refused too.
    if (!(raw_confidence >= 0.0f && raw_confidence <= 1.0f)) {
        return std::unexpected(PitchAnalysisError{PitchAnalysisError::Kind::Inference, "nonfinite or invalid confidence"});
    }
    const std::optional<float> raw_pitch =
        raw_pitch_hz ? std::optional<float>(static_cast<float>(*raw_pitch_hz)) : std::nullopt;
    // Tested after narrowing to float, because a tiny positive double can become 0 there.
    if (raw_pitch && !(std::isfinite(*raw_pitch) && *raw_pitch > 0.0f)) {
        return std::unexpected(
            PitchAnalysisError{PitchAnalysisError::Kind::Inference, "detector returned an invalid pitch"});
    }
    // The product is formed in 128 bits so that an overflowing index is detected instead of
    // wrapping to a plausible position.
    const unsigned __int128 wide_position = static_cast<unsigned __int128>(index) * kAnalysisHop;
    const auto source_position =
        wide_position > std::numeric_limits<std::uint64_t>::max()
            ? std::nullopt
            : analysis_to_source_position(static_cast<std::uint64_t>(wide_position), analysis.source_rate(),
                                          analysis.analysis_rate());
    if (!source_position) return std::unexpected(PitchAnalysisError::invalid_input("source timestamp overflow"));
    const std::uint64_t o = static_cast<std::uint64_t>(wide_position);

    const std::span<const float> x = analysis.samples();
    const std::uint64_t n = x.size();
    // The test o > n comes first so that o + kAnalysisHop is never formed for a huge o. A frame
    // past the samples gets an empty loop and a peak of 0.
    const std::uint64_t hop_end = std::min(n, o > n ? n : o + kAnalysisHop);
    float peak = 0.0f;
    for (std::uint64_t i = std::min(o, n); i < hop_end; ++i) peak = std::max(peak, std::abs(x[i]));

    float level = kLevelFloorDbfs;
    if (const std::span<const float> around = frame_neighbourhood(analysis, index); !around.empty()) {
        double sum = 0.0;
        for (const float v : around) sum += static_cast<double>(v) * v;
        // The divisor is fixed, so a neighbourhood with fewer samples reads quieter: 256 samples
        // of 0.5 sum to 64, which gives about -9 dBFS rather than -6. The 1e-7 floor corresponds
        // to -140 dBFS, the same value as kLevelFloorDbfs.
        level = static_cast<float>(20.0 * std::log10(std::max(std::sqrt(sum / 512.0), 1e-7)));
    }

    // The peak covers only the hop that starts at the frame, while the level covers both sides, so
    // a frame at the start of silence can have a level and still get confidence 0.
    const float confidence = peak < kPeakGate ? 0.0f : raw_confidence * periodicity;
    const bool voiced = raw_pitch && within(*raw_pitch, thresholds) && peak >= kPeakGate &&
                        confidence >= thresholds.confidence_threshold && level >= thresholds.min_level_dbfs;

    PitchFrame frame;
    frame.analysis_position = o;
    frame.source_position = *source_position;
    frame.raw_pitch_hz = raw_pitch_hz;
    frame.raw_confidence = raw_confidence;
    frame.confidence = confidence;
    if (voiced) frame.pitch = raw_pitch;
    frame.level_dbfs = level;
    return frame;
}

PitchTrack finish_pitch_track(AnalysisPcm analysis, PitchDetectorKind detector, std::vector<PitchFrame> frames,
                              const DetectionThresholds& thresholds) {
    // Runs once all frames exist, since each repair needs the following frame as well.
    if (thresholds.repair_isolated_errors) repair_isolated_errors(frames, thresholds);
    PitchTrack track;
    track.detector = detector;
    track.source_rate = analysis.source_rate();
    track.analysis_rate = analysis.analysis_rate();
    track.source_frames = analysis.source_frames();
    track.analysis_hop = kAnalysisHop;
    track.frames = std::move(frames);
    analysis.release_samples();
    return track;
}

}  // namespace pitch
