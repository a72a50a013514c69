/*
 * Estimates the smooth spectral envelope of a frame from its magnitudes and turns a move of that
 * envelope along the frequency axis into per-bin gains. An EnvelopeShifter holds tables built once
 * for a rate and frame size; an EnvelopeWorkspace holds buffers overwritten frame by frame, so it
 * serves one frame at a time. The estimate must run before the warp, which reads the envelope left
 * in the workspace. Gains are stored minus one, so the mono callables and the stereo functions
 * produce a change to add to the signal, not the finished signal.
 */
#include "fx/formant_envelope.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "formant_envelope_detail.hpp"
#include "formant_shift_arith.hpp"

// Sections: building blocks; shifter and workspace; envelope estimate;
// envelope move; mono frame callables; stereo gains and resynthesis.

namespace fx {

namespace {

// An empty span passes, so callers handle emptiness on their own.
bool all_finite(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Magnitude of one bin in double, rounded to single.
float bin_magnitude(std::complex<float> bin) {
    // The squares need double: a part of 1e20 squares to 1e40, beyond the single precision maximum
    // of about 3.4e38.
    const double re = bin.real();
    const double im = bin.imag();
    return static_cast<float>(std::sqrt(re * re + im * im));
}

// Frames of a signal of `length` > 0 samples: ceil((length - 1) / hop) + 1.
std::uint64_t frame_count(std::uint64_t length, std::uint64_t hop) { return detail::ceil_div(length - 1, hop) + 1; }

}  // namespace

// ---- building blocks ---------------------------------------------------------

namespace detail {

Lifter new_lifter(std::uint64_t cutoff) {
    Lifter lifter;
    // The low part has one entry more than the high part, because quefrency 0 has no mirror image.
    lifter.low.reserve(static_cast<std::size_t>(cutoff) + 1);
    lifter.high.reserve(static_cast<std::size_t>(cutoff));
    return lifter;
}

void fill_lifter_taper(Lifter& lifter, std::uint64_t cutoff, std::uint64_t first, std::uint64_t last) {
    const float length = static_cast<float>(std::max<std::uint64_t>(cutoff, 1));
    constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
    for (std::uint64_t k = first; k <= last; ++k) {
        // The taper is flat up to 55 % of the cut-off and falls to about zero at the cut-off. For
        // cut-off 168, k = 92 still has weight 1, k = 130 about 0.5 and k = 168 practically 0.
        const float t = std::max(0.0f, (static_cast<float>(k) / length - 0.55f) / 0.45f);
        const float c = std::cos(kHalfPi * t);
        lifter.low.push_back(c * c);
    }
}

void rebuild_lifter(Lifter& lifter, std::uint64_t cutoff) {
    lifter.low.clear();
    lifter.high.clear();
    fill_lifter_taper(lifter, cutoff, 0, cutoff);
    // The high part mirrors the low part for the negative quefrencies: it runs from low[cutoff] up
    // to low[1]. It reads the finished low part, so the taper must be filled first; a cut-off of 0
    // leaves it empty.
    for (std::uint64_t j = 0; j < cutoff; ++j) lifter.high.push_back(lifter.low[cutoff - j]);
}

// The weights grow with lag, from 1 at k = 0 to about 1.24 at a quarter of the frame, which raises
// peaks at long periods relative to short ones. `last` is inclusive, so the table has last + 1
// entries.
std::vector<float> window_lag_weights(std::uint64_t frame_size, std::uint64_t last) {
    std::vector<float> weights(static_cast<std::size_t>(last) + 1);
    for (std::size_t k = 0; k < weights.size(); ++k) {
        const double x = static_cast<double>(k) / static_cast<double>(frame_size);
        const double pi_x = std::numbers::pi * x;
        weights[k] =
            static_cast<float>(1.0 / ((1.0 - 2.0 * x) * std::cos(pi_x) + (2.0 / std::numbers::pi) * std::sin(pi_x)));
    }
    return weights;
}

BandWeights band_weights(std::uint32_t sample_rate, std::uint64_t frame_size, float min_hz, float max_hz) {
    const float bin_hz = static_cast<float>(sample_rate) / static_cast<float>(frame_size);
    // Each edge takes at most 45 % of the band, so the rise and the fall never overlap. A band of
    // 100 to 6400 Hz gets 300 Hz edges: full weight from 400 to 6100 Hz.
    const float transition = std::min(0.45f * (max_hz - min_hz), 300.0f);
    const auto smooth = [](float x) {
        x = std::clamp(x, 0.0f, 1.0f);
        return (3.0f - 2.0f * x) * x * x;
    };
    std::vector<float> all(static_cast<std::size_t>(frame_size / 2) + 1);
    for (std::size_t k = 0; k < all.size(); ++k) {
        const float f = static_cast<float>(k) * bin_hz;
        all[k] = smooth((f - min_hz) / transition) * smooth((max_hz - f) / transition);
    }
    const auto positive = [](float w) { return w > 0.0f; };
    const auto first = std::find_if(all.begin(), all.end(), positive);
    // A band too narrow to hold a bin gives no weights, and the warp then leaves all its gains at
    // zero.
    if (first == all.end()) return {};
    // The base of the reverse iterator is one past the last positive weight, which is the end the
    // copied run needs. At 48000 Hz with frames of 2048 and a band of 100 to 6400 Hz, the run is
    // bins 5 to 273.
    const auto last = std::find_if(all.rbegin(), all.rend(), positive).base();
    return {static_cast<std::uint64_t>(first - all.begin()), std::vector<float>(first, last)};
}

std::optional<float> find_cepstral_peak(std::span<const float> cepstrum, std::span<const float> lag_weights,
                                        std::uint64_t q, float shortest_period, float threshold) {
    const float a = cepstrum[q - 1] * lag_weights[q - 1];
    const float b = cepstrum[q] * lag_weights[q];
    const float d = cepstrum[q + 1] * lag_weights[q + 1];
    // Strict on the left and loose on the right, so a plateau of two equal values yields one peak,
    // at its first position. The test also keeps the curvature below from being zero.
    if (!(b > a && b >= d)) return std::nullopt;
    // Fits a parabola through the three weighted values: g is the slope and kappa the curvature at
    // q, and -g / kappa the offset of the vertex. For 1, 3, 2 that gives g = 0.5, kappa = -3, an
    // offset of 1/6 and a refined value of about 3.04.
    const float g = (d - a) / 2.0f;
    const float kappa = (d - b) + (a - b);
    const float h = -g / kappa;
    // The refined position stays at or above the period of 1200 Hz.
    const float lowest = shortest_period - static_cast<float>(q);
    // A NaN offset falls back to the lowest allowed position instead of spreading into the value.
    const float lambda = std::isnan(h) ? lowest : std::max(lowest, h);
    const float v = b + (g + kappa * (lambda / 2.0f)) * lambda;
    if (!(v >= threshold)) return std::nullopt;
    return v;
}

}  // namespace detail

// ---- shifter and workspace -----------------------------------------------------

std::expected<EnvelopeShifter, fft::StftError> build_envelope_shifter(std::uint32_t sample_rate,
                                                                      std::uint64_t frame_size,
                                                                      const EnvelopeOptions& options) {
    const float rate = static_cast<float>(sample_rate);
    // The cut-off is the lifter length in samples: 3.5 ms at 48000 Hz gives 168.
    const std::uint64_t cutoff = detail::saturating_u64(std::round(options.lifter_ms * rate * 0.001f));
    // A start of at least 2 keeps quefrency 0 from serving as the left neighbour of a candidate.
    const std::uint64_t search_start = std::max<std::uint64_t>(2, detail::saturating_u64(std::round(rate / 1200.0f)));
    // One past the last quefrency searched. With a cut-off of 168 and frames of 2048 it is
    // min(512, 336) + 1 = 337, so at 48000 Hz the search covers periods of 40 to 336 samples.
    const std::uint64_t search_end = std::min(frame_size / 4, detail::saturating_mul(cutoff, 2)) + 1;

    Lifter default_lifter = detail::new_lifter(cutoff);
    detail::rebuild_lifter(default_lifter, cutoff);
    detail::BandWeights band = detail::band_weights(sample_rate, frame_size, options.min_hz, options.max_hz);
    auto plan = fft::new_cepstrum_plan(frame_size);
    if (!plan) return std::unexpected(std::move(plan.error()));

    // The lag weights reach search_end itself because testing the last candidate also reads its
    // right neighbour. The gain limit goes from decibels to natural log units, the unit of the
    // envelope: 15 dB becomes about 1.727.
    return EnvelopeShifter{
        .default_lifter = std::move(default_lifter),
        .lag_weights = detail::window_lag_weights(frame_size, search_end),
        .cepstrum_plan = std::move(*plan),
        .band_weights = std::move(band.weights),
        .search_start = search_start,
        .search_end = search_end,
        .first_band_bin = band.first_bin,
        .frame_size = frame_size,
        .shortest_period = rate / 1200.0f,
        .gain_limit = options.gain_limit_db * 2.3025851f / 20.0f,
    };
}

// The buffers are sized for this shifter's frame size, and the estimate refuses a workspace of
// other dimensions. The adaptive lifter starts empty but has room for the default cut-off, so
// rebuilding it for a shorter period does not allocate.
EnvelopeWorkspace new_envelope_workspace(const EnvelopeShifter& shifter) {
    const auto bins = static_cast<std::size_t>(shifter.frame_size / 2) + 1;
    return {
        .log_spectrum = std::vector<float>(bins, 0.0f),
        .envelope = std::vector<float>(bins, 0.0f),
        .cepstrum = fft::new_cepstrum_workspace(shifter.cepstrum_plan),
        .adaptive_lifter = detail::new_lifter(shifter.default_lifter.cutoff()),
    };
}

// ---- envelope estimate -----------------------------------------------------------

namespace {

// The quefrency of the pitch period when one stands out of the cepstrum of
// the peak-normalised magnitudes (left in the envelope buffer).
std::expected<std::optional<std::uint64_t>, fft::StftError> find_pitch_period(const EnvelopeShifter& shifter,
                                                                              std::span<const float> magnitudes,
                                                                              float peak,
                                                                              EnvelopeWorkspace& workspace) {
    // The envelope buffer is only scratch here, so this search must finish before the log spectrum
    // is copied into it.
    std::vector<float>& buffer = workspace.envelope;
    const float scale = 1.0f / peak;
    // Bin 0 is left out so that a constant offset in the signal does not weigh on the cepstrum.
    buffer[0] = 0.0f;
    for (std::size_t k = 1; k < buffer.size(); ++k) buffer[k] = scale * magnitudes[k];
    auto cepstrum = fft::spectrum_cepstrum(shifter.cepstrum_plan, buffer, workspace.cepstrum);
    if (!cepstrum) return std::unexpected(std::move(cepstrum.error()));
    // A peak counts as pitch only if its weighted value reaches 70 % of the value at quefrency 0.
    const float threshold = 0.7f * (*cepstrum)[0];
    const auto peak_at = [&](std::uint64_t q) {
        return detail::find_cepstral_peak(*cepstrum, shifter.lag_weights, q, shifter.shortest_period, threshold);
    };
    float best = 0.0f;
    for (std::uint64_t q = shifter.search_start; q < shifter.search_end; ++q) {
        if (auto v = peak_at(q)) best = std::max(best, *v);
    }
    // Multiples of the period peak too, sometimes higher than the period itself, so the earliest
    // peak within 90 % of the best wins. With 0.80 at 100 and 0.85 at 200 the bar is 0.765 and 100
    // is returned.
    for (std::uint64_t q = shifter.search_start; q < shifter.search_end; ++q) {
        if (auto v = peak_at(q); v && *v >= 0.9f * best) return q;
    }
    return std::nullopt;
}

}  // namespace

std::expected<void, fft::StftError> estimate_spectral_envelope(const EnvelopeShifter& shifter,
                                                               std::span<const float> magnitudes,
                                                               EnvelopeWorkspace& workspace) {
    const std::uint64_t bins = shifter.frame_size / 2 + 1;
    if (magnitudes.size() != bins || workspace.envelope.size() != bins || workspace.log_spectrum.size() != bins) {
        return std::unexpected(fft::StftError::geometry());
    }
    float peak = 0.0f;
    for (float m : magnitudes) {
        // Written as a negated test so that NaN, which fails every comparison, is refused along
        // with infinities and negative values.
        if (!(std::isfinite(m) && m >= 0.0f)) return std::unexpected(fft::StftError::non_finite());
        peak = std::max(peak, m);
    }

    const Lifter* lifter = &shifter.default_lifter;
    // An all-zero frame has no pitch and would make the scale 1 / peak infinite, so it keeps the
    // default lifter.
    if (peak != 0.0f && shifter.search_start < shifter.search_end) {
        auto period = find_pitch_period(shifter, magnitudes, peak, workspace);
        if (!period) return std::unexpected(std::move(period.error()));
        // Only a period shorter than the default cut-off needs a shorter lifter: cutting at the
        // period keeps the ripple of the harmonics out of the envelope. For longer periods the
        // default already cuts below that point.
        if (*period && **period < shifter.default_lifter.cutoff()) {
            Lifter& adaptive = workspace.adaptive_lifter;
            // The taper is kept between frames and rebuilt only when the period changes.
            if (adaptive.empty() || adaptive.cutoff() != **period) detail::rebuild_lifter(adaptive, **period);
            lifter = &adaptive;
        }
    }

    const float scale = 1.0f / std::max(peak, 1e-20f);
    std::vector<float>& log = workspace.log_spectrum;
    std::vector<float>& envelope = workspace.envelope;
    // Logs are relative to the frame's peak and floored at 1e-4, 80 dB below it, which keeps log
    // away from zero. The level cancels later, as the warp uses only differences of the envelope.
    for (std::size_t k = 0; k < log.size(); ++k) log[k] = std::log(std::max(magnitudes[k] * scale, 1e-4f));
    std::copy(log.begin(), log.end(), envelope.begin());
    const auto smooth = [&]() {
        return fft::cepstral_envelope(shifter.cepstrum_plan, envelope, lifter->low, lifter->high, workspace.cepstrum);
    };
    if (auto done = smooth(); !done) return done;

    // True-envelope refinement: lift the envelope to the peaks it cuts and smooth again.
    for (int pass = 0; pass < 2; ++pass) {
        // Smoothing runs through the middle of the peaks. At most two more passes follow, and none
        // once no bin rises 0.01, about 0.09 dB, above the envelope.
        float excess = 0.0f;
        for (std::size_t k = 0; k < log.size(); ++k) excess = std::max(excess, log[k] - envelope[k]);
        if (excess < 0.01f) break;
        for (std::size_t k = 0; k < log.size(); ++k) envelope[k] = std::max(log[k], envelope[k]);
        if (auto done = smooth(); !done) return done;
    }
    return {};
}

// ---- envelope move -----------------------------------------------------------------

void warp_envelope_semitones(const EnvelopeShifter& shifter, const EnvelopeWorkspace& workspace, float shift_semitones,
                             std::span<float> output) {
    // Relies on a successful estimate for the same frame, since the envelope buffer is otherwise
    // stale or still holds scratch values.
    const std::span<const float> envelope = workspace.envelope;
    const std::uint64_t bins = std::min<std::uint64_t>(output.size(), envelope.size());
    const float last = static_cast<float>(envelope.size() - 1);
    const float ratio = std::exp2(shift_semitones / 12.0f);
    // Bins outside the band keep 0, meaning no change. The fill also clears the magnitudes that
    // callers pass in this same buffer.
    std::fill(output.begin(), output.end(), 0.0f);
    for (std::uint64_t i = 0; i < shifter.band_weights.size(); ++i) {
        const std::uint64_t k = shifter.first_band_bin + i;
        if (k >= bins) break;
        // The new envelope at bin k is the old one at k / ratio. A shift of +12 gives ratio 2, so
        // bin 100 takes its level from bin 50.
        const float source = static_cast<float>(k) / ratio;
        // Downward shifts can point past the spectrum; those bins read the last envelope value.
        const float x = std::isnan(source) ? last : std::min(source, last);
        const auto j = static_cast<std::size_t>(x);
        const std::size_t j1 = std::min<std::size_t>(j + 1, envelope.size() - 1);
        float delta = envelope[j] + (envelope[j1] - envelope[j]) * (x - static_cast<float>(j)) - envelope[k];
        // Clamping comes before weighting, so even a limited gain fades smoothly at the band
        // edges: a limit of 1.727 at weight 0.5 leaves at most about 0.86.
        delta = std::clamp(delta, -shifter.gain_limit, shifter.gain_limit) * shifter.band_weights[i];
        // Gain minus one: a log difference of 1 stores 1.718, and the original plus 1.718 times
        // itself is the bin scaled by e.
        output[k] = std::expm1(delta);
    }
}

// ---- mono frame callables -------------------------------------------------------------

fft::FrameGate formant_frame_gate(std::span<const float> curve, std::uint64_t hop) {
    // The span is captured, not the values, so the curve's storage must outlive the callable.
    // Entry i belongs to the frame centred at i * hop; a centre beyond the curve is an error, not
    // a zero shift.
    return [curve, hop](std::uint64_t centre) -> std::expected<bool, fft::StftError> {
        const std::uint64_t index = centre / hop;
        if (index >= curve.size()) return std::unexpected(fft::StftError::geometry());
        return curve[index] != 0.0f;
    };
}

fft::FrameModifier formant_frame_modifier(const EnvelopeShifter& shifter, EnvelopeWorkspace& workspace,
                                          std::span<const float> curve, std::uint64_t hop,
                                          std::vector<float>& magnitudes) {
    // Shifter, workspace and magnitudes are held by reference and must outlive the callable.
    // Because they are shared between calls, frames have to be handled one after another.
    return [&shifter, &workspace, curve, hop, &magnitudes](
               std::uint64_t centre, std::span<std::complex<float>> bins) -> std::expected<void, fft::StftError> {
        magnitudes.resize(bins.size());
        for (std::size_t k = 0; k < bins.size(); ++k) magnitudes[k] = bin_magnitude(bins[k]);
        if (auto done = estimate_spectral_envelope(shifter, magnitudes, workspace); !done) return done;
        const std::uint64_t index = centre / hop;
        if (index >= curve.size()) return std::unexpected(fft::StftError::geometry());
        // The magnitudes are no longer needed once the envelope exists, so their buffer now
        // receives the gains.
        warp_envelope_semitones(shifter, workspace, curve[index], magnitudes);
        for (std::size_t k = 0; k < bins.size(); ++k) bins[k] *= magnitudes[k];
        return {};
    };
}

// ---- stereo gains and resynthesis ---------------------------------------------------------

std::expected<void, fft::StftError> accumulate_stereo_gains(const fft::InvertibleStft& stft,
                                                            std::span<const float> second, std::span<const float> curve,
                                                            std::vector<std::vector<float>>& vectors,
                                                            const EnvelopeShifter& shifter,
                                                            EnvelopeWorkspace& workspace) {
    if (!all_finite(second)) return std::unexpected(fft::StftError::non_finite());
    // Must precede the frame count, whose length - 1 would wrap for an empty signal.
    if (second.empty()) return {};
    const std::uint64_t hop = stft.hop();
    const std::uint64_t frames = frame_count(second.size(), hop);
    fft::StftWorkspace analysis = fft::new_stft_workspace(stft);
    for (std::uint64_t i = 0; i < frames; ++i) {
        auto spectrum = fft::stft_analyze_frame(analysis, second, i * hop);
        if (!spectrum) return std::unexpected(std::move(spectrum.error()));
        if (i >= vectors.size() || i >= curve.size()) return std::unexpected(fft::StftError::geometry());
        const float shift = curve[i];
        std::vector<float>& v = vectors[i];
        if (shift == 0.0f) {
            // The entry still holds the magnitudes supplied by the caller; without clearing,
            // resynthesis would apply them as gains.
            std::fill(v.begin(), v.end(), 0.0f);
            continue;
        }
        if (v.size() != spectrum->size()) return std::unexpected(fft::StftError::geometry());
        for (std::size_t k = 0; k < v.size(); ++k) {
            // Joins both channels by power, so one envelope serves the pair: magnitudes 3 and 4
            // give 5. The entry must already hold the first channel's magnitudes.
            const double a = bin_magnitude((*spectrum)[k]);
            const double b = v[k];
            v[k] = static_cast<float>(std::sqrt(a * a + b * b));
        }
        if (auto done = estimate_spectral_envelope(shifter, v, workspace); !done) return done;
        // The entry changes meaning here, from joint magnitudes to the gains used for both
        // channels.
        warp_envelope_semitones(shifter, workspace, shift, v);
    }
    return {};
}

// Returns the change for one channel, as long as its samples, by scaling each frame's spectrum
// with its gains and overlap-adding the results.
std::expected<std::vector<float>, fft::StftError> resynthesize_with_gains(
    const fft::InvertibleStft& stft, std::span<const float> samples, const std::vector<std::vector<float>>& gains) {
    if (!all_finite(samples)) return std::unexpected(fft::StftError::non_finite());
    fft::OverlapAdd state = fft::new_overlap_add(stft, 0, samples.size());
    if (samples.empty()) return fft::finish_overlap_add(std::move(state));
    const std::uint64_t hop = stft.hop();
    const std::uint64_t frames = frame_count(samples.size(), hop);
    fft::StftWorkspace analysis = fft::new_stft_workspace(stft);
    for (std::uint64_t i = 0; i < frames; ++i) {
        auto spectrum = fft::stft_analyze_frame(analysis, samples, i * hop);
        if (!spectrum) return std::unexpected(std::move(spectrum.error()));
        if (i >= gains.size()) return std::unexpected(fft::StftError::geometry());
        const std::vector<float>& g = gains[i];
        const std::size_t reach = std::min(spectrum->size(), g.size());
        for (std::size_t k = 0; k < reach; ++k) (*spectrum)[k] *= g[k];
        // The first and last bins of a real signal's spectrum, zero frequency and half the sample
        // rate, have no imaginary part; clearing it keeps them valid for the inverse transform.
        spectrum->front().imag(0.0f);
        spectrum->back().imag(0.0f);
        if (auto added = fft::overlap_add_frame(state, i * hop, *spectrum); !added) {
            return std::unexpected(std::move(added.error()));
        }
    }
    return fft::finish_overlap_add(std::move(state));
}

}  // namespace fx
