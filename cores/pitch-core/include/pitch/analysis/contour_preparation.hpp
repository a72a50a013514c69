#pragma once
// The analysis form of a take: mono samples at 16000 Hz, borrowed from the
// take when it already is mono at that rate.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "pitch/analysis/pitch_analysis_error.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "resample/parallel_conversion.hpp"

namespace pitch {

// Move-only; a moved-from value holds no samples. A borrowed view stays
// valid only while the take lives.
class AnalysisPcm {
public:
    AnalysisPcm(AnalysisPcm&& other) noexcept;
    AnalysisPcm& operator=(AnalysisPcm&& other) noexcept;
    AnalysisPcm(const AnalysisPcm&) = delete;
    AnalysisPcm& operator=(const AnalysisPcm&) = delete;

    // Mono analysis samples at analysis_rate().
    std::span<const float> samples() const noexcept { return samples_; }
    // Frames of the take at its own rate (samples for mono, samples / 2 for stereo).
    std::uint64_t source_frames() const noexcept { return source_frames_; }
    std::uint32_t source_rate() const noexcept { return source_rate_; }
    std::uint32_t analysis_rate() const noexcept { return kAnalysisRate; }
    // True when samples() is the take's own storage.
    bool is_borrowed() const noexcept { return borrowed_; }

    // Drops owned samples and forgets a borrowed view.
    void release_samples() noexcept;

private:
    friend std::expected<AnalysisPcm, PitchAnalysisError> prepare_analysis_pcm(
        const pcm::AudioBuffer& take, const resample::ConversionBlocks& blocks);
    AnalysisPcm(std::vector<float> owned, std::span<const float> borrowed, std::uint64_t source_frames,
                std::uint32_t source_rate);

    std::vector<float> owned_;
    std::span<const float> samples_;
    std::uint64_t source_frames_ = 0;
    std::uint32_t source_rate_ = 0;
    bool borrowed_ = false;
};

// The take as mono 16000 Hz samples: a mono 16000 Hz take is borrowed, any
// other is mixed down and converted offline, in ordered blocks on `blocks`'
// pool when it has one. [any-thread]
// Errors (InvalidInput unless said):
//  - "expected finite mono or stereo PCM with complete frames": the take fails validate_pcm;
//  - "expected nonempty audio at 8000 to 192000 Hz": no samples, or rate outside 8000..=192000;
//  - Resample with the converter's text: the conversion failed;
//  - "no finite analysis PCM after rate conversion": empty or non-finite result.
[[nodiscard]] std::expected<AnalysisPcm, PitchAnalysisError> prepare_analysis_pcm(
    const pcm::AudioBuffer& take, const resample::ConversionBlocks& blocks = {});

}  // namespace pitch
