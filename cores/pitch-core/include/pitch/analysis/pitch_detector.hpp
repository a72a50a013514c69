#pragma once
// The interface both contour detectors implement.

#include <cstdint>
#include <expected>
#include <functional>

#include "sync/cancel_token.hpp"
#include "pcm/audio_buffer.hpp"
#include "pitch/analysis/pitch_analysis_error.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "resample/parallel_conversion.hpp"

namespace pitch {

// (analysis frames done, analysis frames total); called with (0, total) first,
// then with growing counts.
using ProgressCallback = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Shared between worker threads: `detect` takes shared access only, and a
// detector with mutable state guards it itself. [any-thread]
class PitchDetector {
public:
    virtual ~PitchDetector() = default;

    virtual PitchDetectorKind kind() const = 0;

    // The contour of `take`, or Cancelled when `token` is set between blocks.
    // The take's conversion to the analysis rate runs in `blocks`.
    [[nodiscard]] virtual std::expected<PitchTrack, PitchAnalysisError> detect(
        const pcm::AudioBuffer& take, const DetectionThresholds& thresholds, const concurrency::CancelToken& token,
        const ProgressCallback& progress, const resample::ConversionBlocks& blocks) const = 0;

    // The same with the conversion in one serial pass.
    [[nodiscard]] std::expected<PitchTrack, PitchAnalysisError> detect(const pcm::AudioBuffer& take,
                                                                       const DetectionThresholds& thresholds,
                                                                       const concurrency::CancelToken& token,
                                                                       const ProgressCallback& progress) const {
        return detect(take, thresholds, token, progress, {});
    }
};

}  // namespace pitch
