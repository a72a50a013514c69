/*
 * Compresses a stereo signal in three bands and sums them again. Settings arrive as one flat array
 * of doubles; configure_multiband_compressor compares it with the array last applied and redoes
 * the parts that differ. Audio runs through split_frame, then one compressor per band, then
 * add_band, which applies gain floor, parallel mix and solo weight. The single-frame and block
 * functions share these helpers and advance the same crossover, compressor and smoother state.
 */
#include "fx/multiband/multiband_compressor.hpp"

#include <algorithm>
#include <cmath>

#include "fx/filters/band_edges.hpp"

namespace fx {

namespace {

// Values 0 to 4 are shared: two edges, parallel mix, stereo link, solo. Nine per band follow in
// BandValue order, so band 1 starts at 5 + 9 = 14.
constexpr std::size_t kFirstBandValue = 5;
constexpr std::size_t kBandValueCount = 9;

enum BandValue : std::size_t { kThreshold, kRatio, kAttack, kRelease, kKnee, kCap, kMakeup, kRmsBlend, kRmsTime };

// Detector, sidechain and floor of one band from its values.
void configure_band(MultibandBand& band, const MultibandBandValues& v, float stereo_link) noexcept {
    // A cap of 0 dB leaves no room for reduction, so the ratio becomes 1.
    const float ratio = v[kCap] == 0.0f ? 1.0f : v[kRatio];
    set_compressor_detector(band.compressor, {v[kThreshold], ratio, v[kAttack], v[kRelease], v[kKnee], v[kMakeup]});
    set_compressor_sidechain(band.compressor, {.key_low_cut_hz = 0.0f,
                                               .key_high_cut_hz = 0.0f,
                                               .rms_ms = v[kRmsTime],
                                               .rms_blend = v[kRmsBlend],
                                               .reduction_limit_db = v[kCap],
                                               .hold_ms = 0.0f,
                                               .program_release = 0.0f,
                                               .stereo_link = stereo_link,
                                               .listen = false});
    // Written as !(a == b) so that NaN counts as a change; otherwise the pow is skipped while cap
    // and makeup stay the same.
    if (!(v[kCap] == band.last_cap) || !(v[kMakeup] == band.last_makeup)) {
        // The lowest gain the band may reach: makeup less the full cap. Makeup 6 dB and cap 12 dB
        // give 10^(-6/20), about 0.5.
        band.floor_gain = std::pow(10.0f, (v[kMakeup] - v[kCap]) / 20.0f);
        band.last_cap = v[kCap];
        band.last_makeup = v[kMakeup];
    }
}

MultibandBandValues band_values(const MultibandValues& values, std::size_t band) noexcept {
    MultibandBandValues v;
    for (std::size_t i = 0; i < kBandValueCount; ++i) {
        v[i] = static_cast<float>(values[kFirstBandValue + band * kBandValueCount + i]);
    }
    return v;
}

// Compares the doubles as given, before band_values narrows them to float; a NaN on either side
// counts as changed.
bool band_changed(const MultibandValues& a, const MultibandValues& b, std::size_t band) noexcept {
    const std::size_t first = kFirstBandValue + band * kBandValueCount;
    for (std::size_t i = first; i < first + kBandValueCount; ++i) {
        if (!(a[i] == b[i])) return true;
    }
    return false;
}

// Truncates to band 1, 2 or 3, so 2.7 picks band 2. Values outside 1 to 3, and NaN, which fails
// both comparisons, give 0: no solo.
std::uint64_t solo_choice(double value) noexcept {
    return value >= 1.0 && value <= 3.0 ? static_cast<std::uint64_t>(value) : 0;
}

void set_solo_targets(MultibandCompressor& m) noexcept {
    for (std::size_t band = 0; band < 3; ++band) {
        // Solo counts from 1 and band from 0: solo 2 gives targets 0, 1, 0, and solo 0 gives 1
        // throughout.
        m.solo_weights[band].target = m.solo == 0 || m.solo == band + 1 ? 1.0 : 0.0;
    }
}

}  // namespace

MultibandBand new_multiband_band(float rate, const MultibandBandValues& values, float stereo_link) {
    // These settings just start the compressor off; configure_band puts the caller's values in
    // before the band is returned.
    MultibandBand band{new_studio_compressor(rate, {-20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f})};
    configure_band(band, values, stereo_link);
    return band;
}

MultibandCompressor new_multiband_compressor(float rate, const MultibandValues& values) {
    MultibandCompressor m;
    m.rate = rate;
    m.edges = clamp_drive_band_edges(rate, values[0], values[1]);
    // One set per channel, since the filters carry state from sample to sample.
    m.crossovers = {design_crossover_set(rate, m.edges), design_crossover_set(rate, m.edges)};
    for (std::size_t band = 0; band < 3; ++band) {
        m.bands[band] = new_multiband_band(rate, band_values(values, band), static_cast<float>(values[3]));
    }
    m.solo = solo_choice(values[4]);
    set_solo_targets(m);
    const double c = smoothing_coefficient(0.004, std::max(static_cast<double>(rate), 1.0));
    for (OnePoleSmoother& w : m.solo_weights) {
        // Starts the weights at their targets, so a fresh compressor does not fade in.
        w.current = w.target;
        w.coefficient = c;
    }
    m.parallel_mix = values[2];
    m.applied = values;
    return m;
}

void configure_multiband_compressor(MultibandCompressor& m, const MultibandValues& v) noexcept {
    if (v == m.applied) return;
    // This is a reference into m, so m.applied must be assigned last; any earlier and the
    // comparisons below would find nothing changed.
    const MultibandValues& old = m.applied;
    if (!(v[0] == old[0]) || !(v[1] == old[1])) {
        const auto edges = clamp_drive_band_edges(m.rate, v[0], v[1]);
        // Different requests can clamp to the same edges, and then the filters are left alone.
        // Otherwise they are retuned in place rather than replaced by a new design.
        if (edges != m.edges) {
            for (CrossoverSet& set : m.crossovers) {
                for (std::size_t i = 0; i < set.filters.size(); ++i) {
                    state_filter_set(set.filters[i], i < 2 ? edges.first : edges.second, kCrossoverQ);
                }
            }
            m.edges = edges;
        }
    }
    m.parallel_mix = v[2];
    if (const std::uint64_t solo = solo_choice(v[4]); solo != m.solo) {
        m.solo = solo;
        set_solo_targets(m);
    }
    // The link goes into the sidechain settings of each band, so a change to it reconfigures all
    // three.
    const bool link_changed = !(v[3] == old[3]);
    for (std::size_t band = 0; band < 3; ++band) {
        if (link_changed || band_changed(v, old, band)) {
            configure_band(m.bands[band], band_values(v, band), static_cast<float>(v[3]));
        }
    }
    m.applied = v;
}

namespace {

// Band b's part of the sum: its samples at the compressor's gain, floored,
// in the parallel mix, times the solo weight.
void add_band(const MultibandCompressor& m, const MultibandBand& b, const CompressorFrame& frame,
              const std::array<double, 2>& samples, double weight, std::array<double, 2>& sum) noexcept {
    for (std::size_t c = 0; c < 2; ++c) {
        const float gain = frame.gain[c];
        // std::max(NaN, floor) would return the NaN, because its comparison is false, so a NaN
        // gain is replaced by the floor explicitly.
        const double g = std::isnan(gain) ? b.floor_gain : std::max(gain, b.floor_gain);
        // Mix 0 leaves the samples as they are and mix 1 applies g in full; mix 0.5 with g = 0.5
        // scales by 0.75. Dry and compressed parts come from the same split samples, so their
        // phases agree.
        sum[c] += samples[c] * (1.0 + m.parallel_mix * (g - 1.0)) * weight;
    }
}

std::array<float, 2> summed(const std::array<double, 2>& sum) noexcept {
    return {flush_subnormal(static_cast<float>(sum[0])), flush_subnormal(static_cast<float>(sum[1]))};
}

// Each channel's three bands, low, mid and high.
std::array<std::array<double, 2>, 3> split_frame(MultibandCompressor& m, float left, float right) noexcept {
    const ThreeBands split[2] = {split_three_bands(m.crossovers[0], left), split_three_bands(m.crossovers[1], right)};
    return {{{split[0].low, split[1].low}, {split[0].mid, split[1].mid}, {split[0].high, split[1].high}}};
}

}  // namespace

std::array<float, 2> process_multiband_frame(MultibandCompressor& m, float left, float right) noexcept {
    const auto samples = split_frame(m, left, right);
    std::array<double, 2> sum{};
    for (std::size_t band = 0; band < 3; ++band) {
        MultibandBand& b = m.bands[band];
        // The compressor sees float copies, while its gain is applied to the double samples. Bands
        // muted by solo run too, which keeps their detectors current for when they return.
        const CompressorFrame frame = process_compressor_frame(b.compressor, static_cast<float>(samples[band][0]),
                                                               static_cast<float>(samples[band][1]));
        add_band(m, b, frame, samples[band], m.solo_weights[band].step(), sum);
    }
    return summed(sum);
}

// Same result path as process_multiband_frame, but in stages over chunks of up to 64 frames held
// in fixed stack arrays. A chunk is read completely before its output is written, so in and out
// may be the same memory. The shorter span sets the length: 150 frames run as 64, 64 and 22.
void process_multiband_frames(MultibandCompressor& m, std::span<const std::array<float, 2>> in,
                              std::span<std::array<float, 2>> out) noexcept {
    constexpr std::size_t kMost = 64;
    const std::size_t frames = std::min(in.size(), out.size());
    std::array<std::array<std::array<double, 2>, 3>, kMost> samples;
    std::array<std::array<std::array<float, kMost>, 2>, 3> keys;
    std::array<std::array<CompressorFrame, kMost>, 3> gains;
    std::array<std::array<double, kMost>, 3> weights;
    for (std::size_t at = 0; at < frames; at += kMost) {
        const std::size_t n = std::min(kMost, frames - at);
        for (std::size_t i = 0; i < n; ++i) {
            samples[i] = split_frame(m, in[at + i][0], in[at + i][1]);
            for (std::size_t band = 0; band < 3; ++band) {
                for (std::size_t c = 0; c < 2; ++c) keys[band][c][i] = static_cast<float>(samples[i][band][c]);
            }
        }
        for (std::size_t band = 0; band < 3; ++band) {
            process_compressor_block(m.bands[band].compressor, std::span(keys[band][0]).first(n),
                                     std::span(keys[band][1]).first(n), std::span(gains[band]).first(n));
            // One step per frame and band, as in the single-frame path, so solo fades last equally
            // long in both.
            for (std::size_t i = 0; i < n; ++i) weights[band][i] = m.solo_weights[band].step();
        }
        for (std::size_t i = 0; i < n; ++i) {
            std::array<double, 2> sum{};
            for (std::size_t band = 0; band < 3; ++band) {
                add_band(m, m.bands[band], gains[band][i], samples[i][band], weights[band][i], sum);
            }
            out[at + i] = summed(sum);
        }
    }
}

// Clears the signal history but keeps settings and m.applied, so no new configuration is needed.
// Solo fades in progress jump to their end.
void reset_multiband_compressor(MultibandCompressor& m) noexcept {
    clear_filter_states({m.crossovers[0].filters, m.crossovers[1].filters});
    for (MultibandBand& b : m.bands) reset_studio_compressor(b.compressor);
    for (OnePoleSmoother& w : m.solo_weights) {
        if (std::isfinite(w.target)) w.current = w.target;
    }
}

}  // namespace fx
