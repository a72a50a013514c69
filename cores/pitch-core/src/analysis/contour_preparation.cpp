/*
 * Turns a take into the mono float samples at kAnalysisRate that pitch detection reads. A mono
 * take already at that rate is borrowed without a copy; any other is mixed down if stereo,
 * converted if its rate differs, and owned by the result. AnalysisPcm hides the difference behind
 * one span, so its moves must carry storage and view together. A borrowed take has to outlive the
 * result, or at least its last use of the samples.
 */
#include "pitch/analysis/contour_preparation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>


namespace pitch {

// An empty borrowed span selects the owned storage. The view is taken from owned_, not from the
// parameter, which has been moved from by then.
AnalysisPcm::AnalysisPcm(std::vector<float> owned, std::span<const float> borrowed, std::uint64_t source_frames,
                         std::uint32_t source_rate)
    : owned_(std::move(owned)),
      samples_(borrowed.empty() ? std::span<const float>(owned_) : borrowed),
      source_frames_(source_frames),
      source_rate_(source_rate),
      borrowed_(!borrowed.empty()) {}

// Moving a vector hands over its buffer, so the span copied from other still points at live
// samples, now held here. The source loses its view as well and ends up empty.
AnalysisPcm::AnalysisPcm(AnalysisPcm&& other) noexcept
    : owned_(std::move(other.owned_)),
      samples_(std::exchange(other.samples_, {})),
      source_frames_(other.source_frames_),
      source_rate_(other.source_rate_),
      borrowed_(std::exchange(other.borrowed_, false)) {
    other.owned_.clear();
}

AnalysisPcm& AnalysisPcm::operator=(AnalysisPcm&& other) noexcept {
    if (this != &other) {
        owned_ = std::move(other.owned_);
        other.owned_.clear();
        samples_ = std::exchange(other.samples_, {});
        source_frames_ = other.source_frames_;
        source_rate_ = other.source_rate_;
        borrowed_ = std::exchange(other.borrowed_, false);
    }
    return *this;
}

void AnalysisPcm::release_samples() noexcept {
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity. The
    // source rate and frame count stay readable afterwards.
    std::vector<float>().swap(owned_);
    samples_ = {};
    borrowed_ = false;
}

std::expected<AnalysisPcm, PitchAnalysisError> prepare_analysis_pcm(const pcm::AudioBuffer& take,
                                                                    const resample::ConversionBlocks& blocks) {
    if (!pcm::validate_pcm(take)) {
        return std::unexpected(
            PitchAnalysisError::invalid_input("expected finite mono or stereo PCM with complete frames"));
    }
    if (take.samples.empty() || take.sample_rate < 8000 || take.sample_rate > 192000) {
        return std::unexpected(PitchAnalysisError::invalid_input("expected nonempty audio at 8000 to 192000 Hz"));
    }
    const std::uint64_t source_frames = take.frame_count();
    const bool mono = take.layout.kind == pcm::ChannelLayout::Kind::Mono;
    if (mono && take.sample_rate == kAnalysisRate) {
        return AnalysisPcm({}, std::span<const float>(take.samples), source_frames, take.sample_rate);
    }

    // Only a stereo take reaches here at 16000 Hz; its mix needs no conversion.
    pcm::AudioBuffer downmixed = mono ? pcm::AudioBuffer{} : pcm::downmix_to_mono(take);
    std::vector<float> samples;
    if (take.sample_rate == kAnalysisRate) {
        samples = std::move(downmixed.samples);
    } else {
        auto converted = resample::convert_sample_rate(mono ? take : downmixed, kAnalysisRate, blocks);
        if (!converted) {
            return std::unexpected(PitchAnalysisError{PitchAnalysisError::Kind::Resample, converted.error().message()});
        }
        samples = std::move(converted->samples);
    }
    // Mixing and conversion produce new values, so the check made on the take does not cover them.
    if (samples.empty() || !std::all_of(samples.begin(), samples.end(), [](float v) { return std::isfinite(v); })) {
        return std::unexpected(PitchAnalysisError::invalid_input("no finite analysis PCM after rate conversion"));
    }
    return AnalysisPcm(std::move(samples), {}, source_frames, take.sample_rate);
}

}  // namespace pitch
