#pragma once
// The rack's real-time pitch corrector: a cumulative-mean-normalised
// difference detector on a band-limited copy of the voice, snapping to the
// nearest note of a key and scale, applied through a shifter voice.
//
// Above 64 kHz the detector runs at rate / D, D = floor(rate / 32000), so
// that its lowest pitch stays near 78 Hz; the shifter and its smoothing stay
// at the full rate.

#include <array>
#include <cstdint>
#include <span>

#include "rack/service/modules/filter_primitives.hpp"
#include "rack/service/modules/module_processor.hpp"
#include "rack/service/modules/shifter_voice.hpp"

namespace rack {

struct PitchAnalysisRate {
    int decimation = 1;       // every D-th analysis sample is kept
    float rate_hz = 8000.0f;  // rate / D
    int min_lag = 16;         // max(16, floor(rate_hz / 1000))
    int max_lag = 102;        // min(floor(rate_hz / 78), 510)
};

// The detector's rate and lag range for a processor rate. [any-thread]
PitchAnalysisRate pitch_analysis_rate(float rate_hz) noexcept;

// How far the module's output, wet and dry alike, lags its input at
// `rate_hz`: half its shifter voice's window plus 2 samples, a half sample
// rounded up. [any-thread]
std::uint32_t pitch_tune_latency_samples(float rate_hz) noexcept;

// The note of `scale` (0 chromatic, 1 major, 2 minor, 3 pentatonic; others
// chromatic) in `key` (0 = C .. 11) nearest to the fractional MIDI note
// `m`; the lower candidate wins a tie. [any-thread]
float nearest_scale_note(float m, int key, int scale) noexcept;

// The correction in semitones for a voiced frame at note `m`: the distance
// to the nearest note, less the humanize share, limited to ±3.5. [any-thread]
float pitch_correction(float m, int key, int scale, float humanize) noexcept;

class PitchTuneProcessor final : public MonoModuleProcessor {
public:
    // Allocates the shifter ring. [main-thread & !active]
    explicit PitchTuneProcessor(float rate_hz);
    void configure(const ModuleValues& values, const ModuleSpec& spec) override;
    void process_mono(std::span<float> samples) override;
    void reset() noexcept override;

    // Detector and correction state, for meters and tests.
    // [audio-thread & processing]
    float confidence() const noexcept { return confidence_; }
    float correction_target() const noexcept { return target_; }
    float smoothed_correction() const noexcept { return smoothed_; }

private:
    // One detection over the analysis ring: the fractional MIDI note, or
    // NaN for an unvoiced frame.
    float detect() noexcept;
    void detection_step(float retune_coefficient, float rise, float fall) noexcept;

    float rate_;
    PitchAnalysisRate analysis_;
    float smoothing_;
    ShifterVoice voice_;
    Section highpass_{};
    Section lowpass_{};
    SectionState highpass_state_{};
    SectionState lowpass_state_{};
    std::array<float, 1024> ring_{};
    std::array<float, 512> difference_{};
    std::array<float, 1024> window_{};  // the analysis ring, newest first
    std::size_t ring_index_ = 0;
    int decimation_count_ = 0;
    int hop_ = 0;
    float confidence_ = 0.0f;
    float target_ = 0.0f;
    float smoothed_ = 0.0f;

    float retune_ms_ = 0.0f;
    float humanize_ = 0.0f;
    float shift_ = 0.0f;
    float mix_ = 0.0f;
    int key_ = 0;
    int scale_ = 0;
};

}  // namespace rack
