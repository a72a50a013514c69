#pragma once
// Spectral stage of formant shifting: a cepstral envelope estimate per frame
// (pitch-adapted lifter and true-envelope refinement), its move along the
// frequency axis, and the per-bin gain minus one that resynthesises only the
// change. Envelopes are natural-log magnitudes relative to the frame's peak.
//
// Sections: records; envelope estimate and move; mono frame callables;
// stereo gains and resynthesis.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "fft/cepstrum_plan.hpp"
#include "fft/invertible_stft.hpp"
#include "fft/stft_error.hpp"

namespace fx {

// ---- records ------------------------------------------------------------------

// Checked by build_formant_plan, not here.
struct EnvelopeOptions {
    float min_hz = 100.0f;        // lower edge of the shifted band
    float max_hz = 6400.0f;       // upper edge of the shifted band
    float lifter_ms = 3.5f;       // cut-off of the default lifter
    float gain_limit_db = 15.0f;  // largest boost or cut of one bin
};

// Cepstral lifter of cut-off L: `low` weighs quefrencies 0 .. L (L + 1
// values), `high` quefrencies n - L .. n - 1 (L values, low mirrored). Empty
// when it holds no cut-off yet.
struct Lifter {
    std::vector<float> low;
    std::vector<float> high;

    bool empty() const noexcept { return low.empty(); }
    std::uint64_t cutoff() const noexcept { return high.size(); }
};

// Everything the envelope stage prepares for one rate and frame size n;
// immutable after building and shared by any number of threads. [any-thread]
struct EnvelopeShifter {
    Lifter default_lifter;            // cut-off round(lifter_ms x rate / 1000)
    std::vector<float> lag_weights;   // window correction of quefrencies 0 .. search_end
    fft::CepstrumPlan cepstrum_plan;  // size n
    std::vector<float> band_weights;  // bins first_band_bin .. + size - 1, all > 0
    std::uint64_t search_start = 0;   // lowest pitch-period quefrency searched
    std::uint64_t search_end = 0;     // exclusive end of the search
    std::uint64_t first_band_bin = 0;
    std::uint64_t frame_size = 0;  // n
    float shortest_period = 0.0f;  // samples per period of 1200 Hz
    float gain_limit = 0.0f;       // natural-log units
};

// Buffers of one chunk's call; never shared. The adaptive lifter caches the
// lifter of the last pitch-adapted cut-off between frames.
struct EnvelopeWorkspace {
    std::vector<float> log_spectrum;  // n/2 + 1
    std::vector<float> envelope;      // n/2 + 1; also the pitch-search buffer
    fft::CepstrumWorkspace cepstrum;
    Lifter adaptive_lifter;  // room for the default cut-off
};

// Rate in Hz (8000..192000 expected), frame size n a power of two of the
// formant geometry. Error: Geometry or Fft from the cepstrum plan only.
[[nodiscard]] std::expected<EnvelopeShifter, fft::StftError> build_envelope_shifter(std::uint32_t sample_rate,
                                                                                    std::uint64_t frame_size,
                                                                                    const EnvelopeOptions& options);

EnvelopeWorkspace new_envelope_workspace(const EnvelopeShifter& shifter);

// ---- envelope estimate and move -------------------------------------------------

// From n/2 + 1 linear magnitudes, leaves the log spectrum and the smoothed
// envelope in the workspace. Errors: Geometry (wrong count), NonFinite (a
// negative or nonfinite magnitude; -0 passes), Fft.
[[nodiscard]] std::expected<void, fft::StftError> estimate_spectral_envelope(const EnvelopeShifter& shifter,
                                                                             std::span<const float> magnitudes,
                                                                             EnvelopeWorkspace& workspace);

// Fills `output` (n/2 + 1 values) with exp(moved - own envelope) - 1 per bin:
// the envelope at bin k is taken from bin k / 2^(shift/12), limited to the
// gain limit and faded by the band weight; 0 outside the band.
void warp_envelope_semitones(const EnvelopeShifter& shifter, const EnvelopeWorkspace& workspace, float shift_semitones,
                             std::span<float> output);

// ---- mono frame callables (for fft::stft_process_region) ------------------------

// `curve` holds one shift in semitones per hop. The frame centred on c is
// active unless curve[c / hop] is exactly 0 (NaN is active). Geometry past
// the curve. The callables refer to their arguments, which must outlive them.
fft::FrameGate formant_frame_gate(std::span<const float> curve, std::uint64_t hop);

// Multiplies every bin by its gain minus one for the frame's shift, using
// `magnitudes` as the frame's vector of n/2 + 1 values. Errors as
// estimate_spectral_envelope, and Geometry past the curve.
fft::FrameModifier formant_frame_modifier(const EnvelopeShifter& shifter, EnvelopeWorkspace& workspace,
                                          std::span<const float> curve, std::uint64_t hop,
                                          std::vector<float>& magnitudes);

// ---- stereo gains and resynthesis ---------------------------------------------------

// `vectors` holds channel 0's magnitudes per frame (fft::stft_analyze_all);
// each frame with a nonzero shift becomes the gain minus one of the joint
// magnitude of both channels, a frame with shift 0 becomes zeros. Errors:
// NonFinite (a sample of `second`), Geometry (more frames than vectors or
// curve values, a vector of the wrong size), errors of the estimate, Fft.
[[nodiscard]] std::expected<void, fft::StftError> accumulate_stereo_gains(
    const fft::InvertibleStft& stft, std::span<const float> second, std::span<const float> curve,
    std::vector<std::vector<float>>& vectors, const EnvelopeShifter& shifter, EnvelopeWorkspace& workspace);

// The change signal (samples.size() values) of multiplying every frame's bins
// by its vector. Errors: NonFinite (a sample), Geometry (more frames than
// vectors), Fft.
[[nodiscard]] std::expected<std::vector<float>, fft::StftError> resynthesize_with_gains(
    const fft::InvertibleStft& stft, std::span<const float> samples, const std::vector<std::vector<float>>& gains);

}  // namespace fx
