#include <algorithm>

#include "pitch/analysis/pitch_track.hpp"
#include "analysis/swiftf0_model.hpp"

namespace pitch::detail {

std::vector<SwiftF0Chunk> plan_swiftf0_chunks(std::uint64_t analysis_samples) {
    const std::uint64_t n = analysis_samples;
    const std::uint64_t total = std::max<std::uint64_t>(1, n / kAnalysisHop);
    std::vector<SwiftF0Chunk> chunks;
    chunks.reserve((total + kSwiftF0ChunkFrames - 1) / kSwiftF0ChunkFrames);
    for (std::uint64_t s = 0; s < total; s += kSwiftF0ChunkFrames) {
        const std::uint64_t next = s + kSwiftF0ChunkFrames;
        const std::uint64_t context = s > kSwiftF0LeadingContextFrames ? s - kSwiftF0LeadingContextFrames : 0;
        // Every run but the last stops a little after its frames; the last runs to the end of the take.
        const std::uint64_t sample_end =
            next < total ? std::min(n, next * kAnalysisHop + kSwiftF0TrailingContextSamples) : n;
        chunks.push_back({s, std::min(next, total), context, context * kAnalysisHop, sample_end});
    }
    return chunks;
}

}  // namespace pitch::detail
