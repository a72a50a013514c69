#pragma once
// Sample-level work of the synthesis pipeline: 32-tap sinc reads of source PCM,
// period splicing, blending resynthesised frames into the render context, and
// the final conversion to the output rate and range.

#include <array>
#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "pitch/synthesis/prepared_source.hpp"
#include "pitch/synthesis/synthesis_error.hpp"
#include "pitch/synthesis/synthesis_geometry.hpp"
#include "resample/sinc_table.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

// One synthesis pitch mark.
struct SynthesisGrain {
    double time = 0.0;            // source-timeline position of the mark
    double period = 0.0;          // synthesis period starting at `time`, frames
    std::uint64_t epoch_index = 0;  // analysis epoch the period copies
    bool limited = false;         // the target period was held at the method's limit
};

// The grains of one covered span.
struct RegionPlan {
    std::vector<SynthesisGrain> grains;  // rising time
    const EpochRegion* region = nullptr;
    std::uint64_t covered_start = 0;
    std::uint64_t covered_end = 0;
    std::uint64_t processed_start = 0;  // covered span cut to the context
    std::uint64_t processed_end = 0;
    std::uint64_t fade = 0;  // crossfade at the span's edges, frames
};

// The prepared source PCM as the renderers read it; frames are absolute.
struct SourceView {
    const pcm::AudioBuffer* pcm = nullptr;
    std::uint64_t channels = 0;
    std::uint64_t frames = 0;  // plane length of planar storage
};

SourceView source_view_of(const pcm::AudioBuffer& pcm);

struct SynthesisStats {
    std::uint64_t edited_frames = 0;
    std::uint64_t unedited_frames = 0;
    std::uint64_t limited_frames = 0;
    std::uint64_t unsupported_frames = 0;
    friend bool operator==(const SynthesisStats&, const SynthesisStats&) = default;
};

// The render context: a copy of source frames [context_start, context_end).
struct ContextBuffer {
    pcm::AudioBuffer pcm;
    SynthesisStats stats;
    std::uint64_t context_start = 0;
    std::uint64_t selection_start = 0;
    std::uint64_t selection_end = 0;
};

struct SynthesisOutput {
    pcm::AudioBuffer pcm;  // at the output rate, exactly the output range
    std::uint64_t selection_start = 0;
    std::uint64_t selection_end = 0;
    std::uint64_t output_start = 0;
    std::uint64_t output_end = 0;
    SynthesisStats stats;
};

using StereoValue = std::pair<float, float>;  // right is 0 for mono

// Tables for the read rates 1.0, 1.25, 1.5, 2.0 and 4.0.
struct PeriodTableBank {
    std::vector<resample::SincTable> tables;
};

// Interpolated frame at a + fraction from the 32 frames a - 15 .. a + 16,
// each clamped into [lo, hi).
StereoValue gather_sinc_taps(const SourceView& view, const resample::SincTable& table, std::uint64_t a,
                             double fraction, std::uint64_t lo, std::uint64_t hi);

// new = value x weight + old x (1 - weight) at source frame n; a weight <= 0
// does nothing. NonFinite when a stored sample is not finite.
[[nodiscard]] std::expected<void, SynthesisError> blend_into_context(ContextBuffer& context, std::uint64_t n,
                                                                     StereoValue value, double weight, bool limited);

PeriodTableBank build_period_table_bank();

// Index of the bank table for read rate `rate`.
std::size_t period_table_index(double rate);

// Fills each grain's period by reading its analysis period at the matching rate.
[[nodiscard]] std::expected<void, SynthesisError> splice_region_periods(const PeriodTableBank& bank,
                                                                        const SourceView& view, const RegionPlan& plan,
                                                                        ContextBuffer& context,
                                                                        const concurrency::CancelToken& token);

// The context converted to the output rate and range.
[[nodiscard]] std::expected<SynthesisOutput, SynthesisError> finish_synthesis_output(
    pcm::AudioBuffer context_pcm, const RenderGeometry& geometry, SynthesisStats stats,
    const concurrency::CancelToken& token);

}  // namespace pitch
