#pragma once
// The resonance suppressor's spectral analyser, run sample by sample: an
// optional anti-alias low-pass and decimation, a ring of recent frames, a
// Hann-windowed frame every quarter of the FFT length, a budgeted FFT spread
// over the following samples, a power spectrum and a peak picker.
// Construction allocates ([main-thread]); the step is [audio-thread].

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "fft/prepared_fft.hpp"
#include "fx/filters/state_variable_filter.hpp"
#include "fx/history/storage.hpp"

namespace fx {

struct ResonanceLayout {
    double analysis_rate = 48000.0;   // Hz, processing rate / decimation
    std::uint64_t decimation = 1;     // floor(rate / 36000), at least 1
    std::uint64_t fft_size = 2048;    // n, a power of two
    float processing_rate = 48000.0f;

    friend bool operator==(const ResonanceLayout&, const ResonanceLayout&) = default;
};

ResonanceLayout resonance_layout(float rate) noexcept;

// What the analyser allocates: 36 n + 24 bytes of buffers, the plan's
// 8 (n - 1) bytes of twiddles and 8 bytes per bit-reversal swap pair.
// InvalidShape when n is not a power of two >= 2; CapacityOverflow when the
// sums do not fit.
[[nodiscard]] std::expected<StorageSize, StorageLayoutError> resonance_storage_size(
    const ResonanceLayout& layout) noexcept;

// The analysis settings, all in the parameters' units.
struct ResonanceSettings {
    double detection_low = 0.0;   // Hz
    double detection_high = 0.0;  // Hz
    double prominence = 0.0;      // dB
    double floor = 0.0;           // dBFS
    double maximum_cut = 0.0;     // dB, at least 0
    double notch_q = 1.0;
};

// An empty slot is (0, 0).
struct ResonancePeak {
    double frequency = 0.0;  // Hz
    double strength = 0.0;   // the cut in dB
};

using ResonancePeaks = std::array<ResonancePeak, 4>;

enum class AnalyzerState : std::uint8_t { Idle, Windowing, Transforming };

using AntialiasLowpass = std::array<StateVariableFilter, 6>;

struct ResonanceAnalyzer {
    AnalyzerState state = AnalyzerState::Idle;
    std::uint64_t window_start = 0;  // ring index of the frame's oldest sample
    std::uint64_t copied = 0;        // samples windowed so far
    fft::FftCursor cursor;
    fft::PreparedFft plan;
    std::vector<std::array<float, 2>> ring;  // 2 n frames (left, right)
    std::vector<float> window;               // periodic Hann, n
    std::vector<float> real;                 // left channel, n
    std::vector<float> imaginary;            // right channel, n
    std::vector<double> power;               // n / 2 + 1
    std::vector<double> cumulative;          // n / 2 + 2
    ResonanceLayout layout;
    std::array<AntialiasLowpass, 2> antialias;  // left, right
    std::uint64_t write_index = 0;
    std::uint64_t decimation_counter = 0;
    std::uint64_t hop_countdown = 0;
};

// Six low-pass sections at the processing rate, at 0.39 x the analysis
// rate, with the Q of each pole pair of a twelfth-order Butterworth.
AntialiasLowpass design_antialias_lowpass(double analysis_rate, float processing_rate) noexcept;

ResonanceAnalyzer new_resonance_analyzer(const ResonanceLayout& layout);

// One frame at the processing rate; the four peaks when an analysis has
// just completed.
std::optional<ResonancePeaks> resonance_analyzer_step(ResonanceAnalyzer& analyzer, double left, double right,
                                                      const ResonanceSettings& settings) noexcept;

// Up to four peaks of the power spectrum `power` (n / 2 + 1 bins, with its
// running sum `cumulative`) that stand out from their neighbourhood, in slot
// order.
ResonancePeaks pick_resonance_peaks(std::span<const double> power, std::span<const double> cumulative,
                                    double bin_width, const ResonanceSettings& settings) noexcept;

// Filters, ring and counters cleared; idle with a full hop to go.
void reset_resonance_analyzer(ResonanceAnalyzer& analyzer) noexcept;

}  // namespace fx
