#include "pitch/analysis/yin_detector.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "pitch/analysis/contour_preparation.hpp"
#include "pitch/analysis/frame_assembly.hpp"

namespace pitch {

namespace {

constexpr std::size_t kMinWindow = 512;
constexpr std::uint64_t kProgressEvery = 64;
// Smallest lag searched: the normalised difference is 1 at lag 1 by definition.
constexpr std::size_t kFirstLag = 2;
// The absolute threshold of the YIN method. A dip below it is taken before the
// first dip below 1 - clarity: on a voice whose second harmonic outweighs the
// odd ones the normalised difference already falls to 0.2 or 0.3 at half the
// period, and the clarity dip alone would report the octave above.
constexpr double kYinDipThreshold = 0.1;

PitchAnalysisError transform_error(const fft::FftError& error) {
    return {PitchAnalysisError::Kind::Inference, error.message()};
}

// The frequency of the dip that starts at `lag`: followed down to its local
// minimum, then refined by the vertex of a parabola through the raw
// difference where it has a minimum there too (within half a lag): the
// normalisation's slope would bias a fit on the normalised values towards
// shorter periods.
float refined_frequency(std::span<const double> raw, std::span<const double> dn, std::size_t lag, std::uint32_t rate) {
    const std::size_t half = dn.size();
    while (lag + 1 < half && dn[lag + 1] < dn[lag]) ++lag;
    double period = static_cast<double>(lag);
    if (lag + 1 < half) {
        const double a = raw[lag - 1], b = raw[lag], c = raw[lag + 1];
        const double curvature = a - 2.0 * b + c;
        if (b <= a && b <= c && curvature > 0.0) period += 0.5 * (a - c) / curvature;
    }
    return static_cast<float>(static_cast<double>(rate) / period);
}

}  // namespace

std::size_t yin_window_length(float min_hz) {
    // Below 16 Hz (or NaN) the window stays at its 16 Hz length.
    const double periods = min_hz >= 16.0f ? std::ceil(48000.0 / static_cast<double>(min_hz)) : 3000.0;
    return std::max(kMinWindow, std::bit_ceil(static_cast<std::size_t>(periods)));
}

float yin_clarity_threshold(float confidence_threshold) { return std::clamp(confidence_threshold, 0.6f, 0.95f); }

std::expected<void, PitchAnalysisError> YinScratch::prepare(std::size_t window_length) {
    if (window_length == window_length_) return {};
    auto transform = fft::plan_real_fft(window_length);
    if (!transform) return std::unexpected(transform_error(transform.error()));
    transform_ = std::move(*transform);
    head_.assign(window_length, 0.0f);
    correlation_.assign(window_length, 0.0f);
    head_bins_.assign(transform_->bins(), {});
    window_bins_.assign(transform_->bins(), {});
    energy_.assign(window_length + 1, 0.0);
    difference_.assign(window_length / 2, 0.0);
    normalised_.assign(window_length / 2, 0.0);
    window_length_ = window_length;
    return {};
}

std::expected<std::optional<float>, PitchAnalysisError> estimate_yin_frame(std::span<const float> window,
                                                                           std::uint32_t rate,
                                                                           const DetectionThresholds& thresholds,
                                                                           YinScratch& scratch) {
    const std::size_t w = window.size();
    if (w < 2 || rate == 0) return std::nullopt;
    if (auto prepared = scratch.prepare(w); !prepared) return std::unexpected(prepared.error());

    std::vector<double>& energy = scratch.energy_;
    energy[0] = 0.0;
    for (std::size_t i = 0; i < w; ++i) energy[i + 1] = energy[i] + static_cast<double>(window[i]) * window[i];
    if (energy[w] < kYinPowerThreshold) return std::nullopt;

    // Cross term sum_j x[j] x[j + lag] over the first half: the inverse of
    // conj(FFT(first half, zero-padded)) x FFT(window). Lags stay below w/2,
    // so the circular product never wraps.
    const std::size_t half = w / 2;
    std::copy(window.begin(), window.end(), scratch.correlation_.begin());
    std::copy(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(half), scratch.head_.begin());
    std::fill(scratch.head_.begin() + static_cast<std::ptrdiff_t>(half), scratch.head_.end(), 0.0f);
    if (auto r = scratch.transform_->forward(scratch.correlation_, scratch.window_bins_); !r) {
        return std::unexpected(transform_error(r.error()));
    }
    if (auto r = scratch.transform_->forward(scratch.head_, scratch.head_bins_); !r) {
        return std::unexpected(transform_error(r.error()));
    }
    for (std::size_t b = 0; b < scratch.head_bins_.size(); ++b) {
        scratch.head_bins_[b] = std::conj(scratch.head_bins_[b]) * scratch.window_bins_[b];
    }
    if (auto r = scratch.transform_->inverse(scratch.head_bins_, scratch.correlation_); !r) {
        return std::unexpected(transform_error(r.error()));
    }

    // Difference function, and its normalisation by the cumulative mean.
    std::vector<double>& raw = scratch.difference_;
    std::vector<double>& dn = scratch.normalised_;
    const double scale = 1.0 / static_cast<double>(w);
    const double head_energy = energy[half];
    raw[0] = 0.0;
    dn[0] = 1.0;
    double running = 0.0;
    for (std::size_t lag = 1; lag < half; ++lag) {
        const double cross = static_cast<double>(scratch.correlation_[lag]) * scale;
        const double d = std::max(0.0, head_energy + (energy[lag + half] - energy[lag]) - 2.0 * cross);
        raw[lag] = d;
        running += d;
        dn[lag] = running > 0.0 ? d * static_cast<double>(lag) / running : 1.0;
    }

    // The first dip below 1 - clarity decides whether there is an estimate.
    // The first dip below kYinDipThreshold, searched from there on, gives the
    // period when there is one and its frequency lies in range; it is the
    // same dip whenever the clarity dip reaches that deep.
    const double threshold = 1.0 - static_cast<double>(yin_clarity_threshold(thresholds.confidence_threshold));
    std::size_t lag = kFirstLag;
    while (lag < half && !(dn[lag] < threshold)) ++lag;
    if (lag >= half) return std::nullopt;
    const auto in_range = [&](float hz) { return hz >= thresholds.min_hz && hz <= thresholds.max_hz; };
    const float hz = refined_frequency(raw, dn, lag, rate);
    if (!in_range(hz)) return std::nullopt;
    while (lag < half && !(dn[lag] < kYinDipThreshold)) ++lag;
    if (lag >= half) return hz;
    const float deeper = refined_frequency(raw, dn, lag, rate);
    return in_range(deeper) ? deeper : hz;
}

std::expected<PitchTrack, PitchAnalysisError> detect_pitch_yin(const pcm::AudioBuffer& take,
                                                               const DetectionThresholds& thresholds,
                                                               const concurrency::CancelToken& token,
                                                               const ProgressCallback& progress,
                                                               const resample::ConversionBlocks& blocks) {
    if (auto valid = validate_detection_thresholds(thresholds); !valid) return std::unexpected(valid.error());
    if (token.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
    auto analysis = prepare_analysis_pcm(take, blocks);
    if (!analysis) return std::unexpected(analysis.error());

    const std::span<const float> x = analysis->samples();
    const std::int64_t n = static_cast<std::int64_t>(x.size());
    const std::size_t w = yin_window_length(thresholds.min_hz);
    const std::int64_t half = static_cast<std::int64_t>(w / 2);
    const std::uint64_t total = analysis_frame_count(x.size());

    YinScratch scratch;
    if (auto prepared = scratch.prepare(w); !prepared) return std::unexpected(prepared.error());
    std::vector<float> window(w);
    std::vector<PitchFrame> frames;
    frames.reserve(total);
    if (progress) progress(0, total);

    for (std::uint64_t f = 0; f < total; ++f) {
        if (token.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
        const std::int64_t origin = static_cast<std::int64_t>(f * kAnalysisHop) - half;
        const std::int64_t start = std::max<std::int64_t>(origin, 0);
        const std::int64_t end = std::min<std::int64_t>(origin + static_cast<std::int64_t>(w), n);
        std::fill(window.begin(), window.end(), 0.0f);
        if (start < end) std::copy(x.begin() + start, x.begin() + end, window.begin() + (start - origin));

        auto estimate = estimate_yin_frame(window, kAnalysisRate, thresholds, scratch);
        if (!estimate) return std::unexpected(estimate.error());
        std::optional<double> raw_pitch;
        float raw_confidence = 0.0f;
        if (*estimate) {
            raw_pitch = static_cast<double>(**estimate);
            raw_confidence = periodicity_confidence(window, static_cast<float>(kAnalysisRate) / **estimate);
        }
        auto frame = assemble_pitch_frame(*analysis, f, raw_pitch, raw_confidence, thresholds);
        if (!frame) return std::unexpected(frame.error());
        frames.push_back(*frame);
        if ((f + 1) % kProgressEvery == 0 || f + 1 == total) {
            if (progress) progress(f + 1, total);
        }
    }
    if (token.is_cancelled()) return std::unexpected(PitchAnalysisError::cancelled());
    return finish_pitch_track(std::move(*analysis), PitchDetectorKind::Yin, std::move(frames), thresholds);
}

}  // namespace pitch
