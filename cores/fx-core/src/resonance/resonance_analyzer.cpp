/*
 * Finds narrow peaks in a stereo signal and rates how strongly each should be cut.
 * resonance_analyzer_step takes one sample pair, lowers the rate behind a low-pass if needed, and
 * stores the pair in a ring. Every quarter of an FFT length it starts an analysis that is spread
 * over many calls: windowing in chunks, then a budgeted transform, then the spectrum and the peak
 * search in one call. Calls that do not finish an analysis return nothing. The layout fixes all
 * sizes, so it comes first, and resonance_storage_size tells beforehand what the buffers take.
 */
#include "fx/resonance/resonance_analyzer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace fx {

namespace {

constexpr std::uint64_t kWindowChunk = 32;
constexpr std::uint64_t kFftBudget = 128;
// The Q values of the six second-order sections of a twelfth-order Butterworth low-pass: 1 / (2
// cos a) for a = 7.5, 22.5 and so on to 82.5 degrees.
constexpr double kButterworthQs[6] = {0.5043144802900764, 0.541196100146197,  0.6302362070051323,
                                      0.8213398158522908, 1.3065629648763764, 3.830648787770191};

// The floor of 1e-18 stops at -180 dB and keeps zero power away from the logarithm.
double db(double power) noexcept { return 10.0 * std::log10(std::max(power, 1e-18)); }

// The mean of cumulative-sum window [a, b); 0 when empty.
double window_mean(std::span<const double> c, std::int64_t a, std::int64_t b) noexcept {
    if (b <= a) return 0.0;
    return (c[static_cast<std::size_t>(b)] - c[static_cast<std::size_t>(a)]) / static_cast<double>(b - a);
}

void compute_spectra(ResonanceAnalyzer& a) noexcept {
    const std::uint64_t n = a.layout.fft_size;
    const double scale = (2.0 / static_cast<double>(n)) * (2.0 / static_cast<double>(n));
    a.cumulative[0] = 0.0;
    for (std::uint64_t k = 0; k <= n / 2; ++k) {
        // Left went in as the real part and right as the imaginary part, so bins k and n - k
        // together give each channel's spectrum. The remainder pairs bin 0 with itself.
        const std::uint64_t m = (n - k) % n;
        const double rk = a.real[k], rm = a.real[m], ik = a.imaginary[k], im = a.imaginary[m];
        const double left = (rk + rm) * (rk + rm) + (ik - im) * (ik - im);
        const double right = (rk - rm) * (rk - rm) + (ik + im) * (ik + im);
        // Keeps the louder channel per bin. std::max would return a NaN in its first argument, so
        // that case is handled apart. With the window and this scale, a sine of amplitude 1
        // centred on a bin reads 1, or 0 dB.
        a.power[k] = scale * (std::isnan(left) ? right : std::max(left, right));
        // cumulative[i] is the sum of the bins below i, which lets window_mean average a range
        // with one subtraction.
        a.cumulative[k + 1] = a.cumulative[k] + a.power[k];
    }
}

}  // namespace

ResonanceLayout resonance_layout(float rate) noexcept {
    ResonanceLayout layout;
    layout.processing_rate = rate;
    // Whole-number decimation keeps the analysis rate near or above 36000: 96000 gives 2 and so
    // 48000, while 48000 stays at 1.
    layout.decimation = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::floor(rate / 36000.0)), 1);
    layout.analysis_rate = rate / static_cast<double>(layout.decimation);
    // Bins are at most 38 Hz wide: 48000 / 38 rounds up to 1264, so the size is 2048 and a bin
    // 23.4 Hz. A size of 1 is refused by resonance_storage_size.
    const auto wanted = static_cast<std::uint64_t>(std::ceil(layout.analysis_rate / 38.0));
    layout.fft_size = wanted < 2 ? 1 : std::bit_ceil(wanted);
    return layout;
}

std::expected<StorageSize, StorageLayoutError> resonance_storage_size(const ResonanceLayout& layout) noexcept {
    const std::uint64_t n = layout.fft_size;
    if (n < 2 || !std::has_single_bit(n)) return std::unexpected(StorageLayoutError::InvalidShape);
    // Bit-reversal pairs: all indices less those equal to their reversal.
    const int bits = std::countr_zero(n);
    // With n = 8 the indices 0, 2, 5 and 7 equal their reversal, which leaves two pairs to swap: 1
    // with 4 and 3 with 6.
    const std::uint64_t palindromes = std::uint64_t{1} << ((bits + 1) / 2);
    const std::uint64_t pairs = (n - palindromes) / 2;
    // 36n + 24 bytes is the sum of the buffers in new_resonance_analyzer: 16n for the ring, 4n
    // each for window, real and imaginary, 4n + 8 for power and 4n + 16 for cumulative. A change
    // there must be made here too.
    std::uint64_t buffers = 0, twiddles = 0, swaps = 0;
    if (__builtin_mul_overflow(n, std::uint64_t{36}, &buffers) || __builtin_add_overflow(buffers, 24, &buffers) ||
        __builtin_mul_overflow(n - 1, std::uint64_t{8}, &twiddles) ||
        __builtin_mul_overflow(pairs, std::uint64_t{8}, &swaps)) {
        return std::unexpected(StorageLayoutError::CapacityOverflow);
    }
    const auto sum = add_storage({buffers, 8}, {twiddles, 0});
    if (!sum) return sum;
    return add_storage(*sum, {swaps, pairs > 0 ? 1u : 0u});
}

AntialiasLowpass design_antialias_lowpass(double analysis_rate, float processing_rate) noexcept {
    AntialiasLowpass sections;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        sections[i] = state_filter_new(processing_rate);
        // The filters run before decimation, hence at the processing rate, but cut below half the
        // analysis rate: 18720 Hz for 48000.
        state_filter_set(sections[i], 0.39 * analysis_rate, kButterworthQs[i]);
    }
    return sections;
}

ResonanceAnalyzer new_resonance_analyzer(const ResonanceLayout& layout) {
    const std::uint64_t n = layout.fft_size;
    ResonanceAnalyzer a;
    a.layout = layout;
    a.plan = fft::prepared_fft(n);
    // The ring is twice the frame length so that new samples land outside the frame while it is
    // still being copied.
    a.ring.assign(2 * n, {0.0f, 0.0f});
    a.window.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        a.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n)));
    }
    a.real.assign(n, 0.0f);
    a.imaginary.assign(n, 0.0f);
    a.power.assign(n / 2 + 1, 0.0);
    a.cumulative.assign(n / 2 + 2, 0.0);
    const AntialiasLowpass sections = design_antialias_lowpass(layout.analysis_rate, layout.processing_rate);
    a.antialias = {sections, sections};
    // The first analysis waits for n stored frames; later ones follow every n / 4.
    a.hop_countdown = n;
    return a;
}

std::optional<ResonancePeaks> resonance_analyzer_step(ResonanceAnalyzer& a, double left, double right,
                                                      const ResonanceSettings& settings) noexcept {
    const std::uint64_t n = a.layout.fft_size;
    if (a.layout.decimation > 1) {
        // The low-pass must see each sample, including those dropped below, or the decimated
        // signal would alias.
        for (StateVariableFilter& f : a.antialias[0]) left = state_filter_step(f, left).low;
        for (StateVariableFilter& f : a.antialias[1]) right = state_filter_step(f, right).low;
        if (++a.decimation_counter < a.layout.decimation) return std::nullopt;
        a.decimation_counter = 0;
    }
    a.ring[a.write_index] = {static_cast<float>(left), static_cast<float>(right)};
    a.write_index = (a.write_index + 1) % (2 * n);
    // A new hop restarts windowing whatever the state, so an analysis still running is given up.
    // The start lies n frames behind the write position, at the oldest frame needed.
    if (--a.hop_countdown == 0) {
        a.hop_countdown = n / 4;
        a.state = AnalyzerState::Windowing;
        a.window_start = (a.write_index + n) % (2 * n);
        a.copied = 0;
    }
    switch (a.state) {
        case AnalyzerState::Idle:
            return std::nullopt;
        case AnalyzerState::Windowing: {
            // One chunk per stored sample: with n = 2048 the copy takes 64 calls, well inside the
            // hop of 512.
            const std::uint64_t end = std::min(n, a.copied + kWindowChunk);
            for (std::uint64_t i = a.copied; i < end; ++i) {
                const std::array<float, 2>& frame = a.ring[(a.window_start + i) % (2 * n)];
                a.real[i] = frame[0] * a.window[i];
                a.imaginary[i] = frame[1] * a.window[i];
            }
            a.copied = end;
            // Transforming starts once every sample of the frame is in place.
            if (a.copied == n) {
                a.state = AnalyzerState::Transforming;
                a.cursor = {};
            }
            return std::nullopt;
        }
        case AnalyzerState::Transforming:
            if (!fft::advance_fft(a.plan, a.real, a.imaginary, a.cursor, kFftBudget)) return std::nullopt;
            a.state = AnalyzerState::Idle;
            compute_spectra(a);
            return pick_resonance_peaks(a.power, a.cumulative, a.layout.analysis_rate / double(n), settings);
    }
    return std::nullopt;
}

ResonancePeaks pick_resonance_peaks(std::span<const double> p, std::span<const double> c, double w,
                                    const ResonanceSettings& s) noexcept {
    ResonancePeaks slots{};
    const auto length = static_cast<std::int64_t>(p.size());
    // Both ends stay one bin inside the spectrum, because the search reads e - 1 and e + 1.
    const std::int64_t first = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(s.detection_low / w)));
    const std::int64_t last =
        std::min<std::int64_t>(length - 2, static_cast<std::int64_t>(std::ceil(s.detection_high / w)));
    if (first > last) return slots;
    // A cheap first test in power, about 1.5 dB under the floor, as the interpolated level may lie
    // above that of the bin. The exact test follows on level.
    const double threshold = 0.7 * std::pow(10.0, s.floor / 10.0);
    const double exclusion_floor = 2.25 * w;
    const double exclusion_divisor = 1.6 * s.notch_q;
    for (std::int64_t e = first; e <= last; ++e) {
        const double pe = p[e];
        if (!(pe >= threshold && pe > p[e - 1] && pe > p[e + 1])) continue;
        const double u = db(p[e - 1]), v = db(pe), d = db(p[e + 1]);
        // The top of a parabola through three levels: -10, -4 and -6 dB give an offset of 0.25 bin
        // and a level of -3.75 dB.
        const double offset = std::clamp(0.5 * (u - d) / (u - 2.0 * v + d), -0.5, 0.5);
        const double level = v - 0.25 * (u - d) * offset;
        if (level < s.floor) continue;
        const double frequency = (double(e) + offset) * w;
        if (!(s.detection_low <= frequency && frequency <= s.detection_high)) continue;

        // Widths grow with the bin number but have minimums of 2, 5 and 10. At e = 100 they are 2,
        // 10 and 25, so the near windows cover bins 88 to 97 and 103 to 112, clear of the peak
        // itself.
        const std::int64_t guard = e / 35 < 3 ? 2 : e / 35;
        const std::int64_t near = e / 10 < 6 ? 5 : e / 10;
        const std::int64_t wide = e / 4 < 11 ? 10 : e / 4;
        const std::int64_t left_end = std::max<std::int64_t>(e - guard, 0);
        const std::int64_t right_start = std::min(length, e + 1 + guard);
        const bool right_used = e + 1 + guard < length;
        auto left_mean = [&](std::int64_t width) {
            return window_mean(c, std::max<std::int64_t>(1, e - guard - width), left_end);
        };
        auto right_mean = [&](std::int64_t width) {
            return right_used ? window_mean(c, right_start, std::min(length, e + 1 + guard + width)) : 0.0;
        };
        // The louder side counts, and the wide windows at 0.45 of their mean, so a peak beside a
        // loud region must stand out from that too. A side with no bins gives 0.
        const double neighbourhood = std::max(std::fmax(std::fmax(left_mean(near), right_mean(near)),
                                                        0.45 * std::fmax(left_mean(wide), right_mean(wide))),
                                              1e-18);
        // Fades in over the first 12 dB above the floor. With floor -60, level -54, surroundings
        // at -74 and prominence 6, that is 0.5 times 0.65 * 14, or 4.55, if maximum_cut allows
        // 9.1.
        const double strength = std::clamp((level - s.floor) / 12.0, 0.0, 1.0) *
                                std::clamp(0.65 * (level - db(neighbourhood) - s.prominence), 0.0, s.maximum_cut);
        if (!(strength > 0.0)) continue;

        // Peaks closer than this compete for one slot: 1000 Hz with a notch Q of 5 keeps 125 Hz
        // free, and never less than 2.25 bins. On equal strength the one found first, at the lower
        // frequency, stays.
        const double exclusion = std::max(frequency / exclusion_divisor, exclusion_floor);
        auto within = [&](const ResonancePeak& slot) { return std::fabs(slot.frequency - frequency) < exclusion; };
        if (std::ranges::any_of(slots,
                                [&](const ResonancePeak& slot) { return within(slot) && slot.strength >= strength; })) {
            continue;
        }
        for (ResonancePeak& slot : slots) {
            if (within(slot)) slot = {};
        }
        // A slot cleared above is taken first as the weakest. When the slots are full, a peak must
        // beat the weakest to get in; the result is not sorted.
        ResonancePeak* weakest = &slots[0];
        for (ResonancePeak& slot : slots) {
            if (std::strong_order(slot.strength, weakest->strength) < 0) weakest = &slot;
        }
        if (strength > weakest->strength) *weakest = {frequency, strength};
    }
    return slots;
}

// Layout, plan and window stay. The work buffers need no clearing, since an analysis rewrites them
// before reading them.
void reset_resonance_analyzer(ResonanceAnalyzer& a) noexcept {
    clear_filter_states({a.antialias[0], a.antialias[1]});
    std::ranges::fill(a.ring, std::array<float, 2>{0.0f, 0.0f});
    a.write_index = 0;
    a.decimation_counter = 0;
    a.hop_countdown = a.layout.fft_size;
    a.state = AnalyzerState::Idle;
    a.copied = 0;
    a.cursor = {};
}

}  // namespace fx
