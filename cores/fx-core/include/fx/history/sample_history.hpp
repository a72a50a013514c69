#pragma once
// The circular sample history (delay ring) of the effect library's delay
// lines, reverbs and modulated processors: f32 samples, the count of those
// that are not zero, and the write index. A frame writes at the write index
// and then advances it, so after a write the newest sample is one frame back
// and the oldest length() frames back.
// Built on the main thread (allocates); push, reads and clear are
// [audio-thread] and allocate nothing.

#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "fx/subnormal.hpp"

namespace fx {

struct SampleHistory {
    std::vector<float> samples;
    std::size_t write = 0;
    std::size_t nonzero = 0;

    std::size_t length() const noexcept { return samples.size(); }

    // The sample `frames` frames back, 0..length() (0 is the slot the next
    // write replaces, which holds the oldest sample, as length() does).
    float back(std::size_t frames) const noexcept {
        assert(frames <= samples.size());
        return samples[write >= frames ? write - frames : write + samples.size() - frames];
    }

    // Writes one sample (a subnormal as 0) and advances. Length at least 1.
    void push(float value) noexcept {
        assert(!samples.empty());
        value = flush_subnormal(value);
        float& slot = samples[write];
        nonzero -= slot != 0.0f;
        nonzero += value != 0.0f;
        slot = value;
        write = write + 1 == samples.size() ? 0 : write + 1;
    }

    // Zero-fills the samples; count and write index 0.
    void clear() noexcept;
};

// A zeroed history of exactly `samples` samples, write index 0.
SampleHistory new_history_buffer(std::size_t samples);

// Clears every history of every array of the chain, in order; empty arrays
// are skipped. [audio-thread]
void clear_ring_chain(std::initializer_list<std::span<SampleHistory>> chain) noexcept;

}  // namespace fx
