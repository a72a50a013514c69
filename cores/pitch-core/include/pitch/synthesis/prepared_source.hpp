#pragma once
// A take prepared for pitch-synchronous synthesis: its PCM, its source pitch
// curve and the pitch marks (epochs) of every trackable voiced stretch.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "pitch/synthesis/synthesis_error.hpp"
#include "pitch/synthesis/synthesis_geometry.hpp"
#include "sync/cancel_token.hpp"
#include "sync/worker_pool.hpp"

namespace pitch {

// The take's PCM and its source curve on the same timeline. Shared by
// reference count, or borrowed for one render (see borrow_synthesis_source).
struct SynthesisSource {
    std::shared_ptr<const pcm::AudioBuffer> pcm;
    std::shared_ptr<const PitchCurve> curve;
};

// A source that refers to the caller's objects without owning them; they must
// outlive every use.
SynthesisSource borrow_synthesis_source(const pcm::AudioBuffer& pcm, const PitchCurve& curve);

// One chain of at least four tracked epochs inside one voiced run, and those
// carried past the run's edges where the waveform keeps its period.
struct EpochRegion {
    std::vector<std::uint64_t> epochs;  // source frames, strictly rising
    std::uint64_t first_epoch = 0;
    std::uint64_t last_epoch = 0;
    // The frames the chain was tracked and is read in: the voiced run and,
    // with carried epochs, the stretch either side they may lie in.
    std::uint64_t run_start = 0;
    std::uint64_t run_end = 0;
    std::uint64_t max_spacing = 0;  // largest distance between consecutive epochs (positions: at most 2 more)
    // Per epoch, where its cycle lines up with the chain's to a fraction of a
    // frame: frames from its whole frame, within (-1, 1). Empty: all 0.
    std::vector<float> fractions;
    // Epochs at the chain's start and end that lie outside the voiced run.
    std::size_t carried_before = 0;
    std::size_t carried_after = 0;

    // The epoch's position to a fraction of a frame.
    double position(std::size_t j) const {
        return static_cast<double>(epochs[j]) + (fractions.empty() ? 0.0 : static_cast<double>(fractions[j]));
    }
};

struct PreparedSource {
    SynthesisSource source;
    std::vector<EpochRegion> regions;  // time order, disjoint
    std::uint64_t prepared_start = 0;
    std::uint64_t prepared_end = 0;
};

// Tracks the epochs of every voiced run overlapping `range` (absent: the whole
// take). Runs are tracked apart, so with `pool` (null: on the calling thread)
// they are tracked in ordered batches with the same result. Errors:
// Cancelled, InvalidInput for a bad rate, mismatched curve or range, Audio
// for PCM that fails validation, Capacity when a batch cannot allocate.
[[nodiscard]] std::expected<PreparedSource, SynthesisError> prepare_synthesis_source(
    SynthesisSource source, std::optional<FrameRange> range, const concurrency::CancelToken& token,
    concurrency::WorkerPool* pool = nullptr);

[[nodiscard]] std::expected<PreparedSource, SynthesisError> prepare_synthesis_source_whole(
    std::shared_ptr<const pcm::AudioBuffer> pcm, std::shared_ptr<const PitchCurve> curve,
    const concurrency::CancelToken& token, concurrency::WorkerPool* pool = nullptr);

[[nodiscard]] std::expected<PreparedSource, SynthesisError> prepare_synthesis_source_range(
    std::shared_ptr<const pcm::AudioBuffer> pcm, std::shared_ptr<const PitchCurve> curve, std::uint64_t start,
    std::uint64_t end, const concurrency::CancelToken& token);

// Pitch-change intervals of a target change for this source: confined to the
// tracked spans when the whole take is prepared.
[[nodiscard]] std::expected<PitchChangeIntervals, SynthesisError> merge_clip_pitch_changes(
    const PreparedSource& prepared, const PitchCurve& old_target, const PitchCurve& new_target);

}  // namespace pitch
