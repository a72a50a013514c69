#pragma once
// A synthetic sung mono take for the benches: half-second notes at 44.1 kHz
// with a short gap before each and a light vibrato, made block by block as a
// writer asks, so that an hour-long take never sits in memory.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <vector>

#include "codec/audio_export.hpp"
#include "codec/pcm_stream.hpp"
#include "sync/cancel_token.hpp"

namespace bench {

inline constexpr std::uint32_t kSungRate = 44100;

class SungNotes final : public codec::PcmStream {
public:
    const float* read(std::uint64_t first, std::uint64_t end) override {
        constexpr std::uint64_t kNoteFrames = kSungRate / 2;
        constexpr std::uint64_t kGapFrames = kSungRate / 10;
        block_.resize(end - first);
        for (std::uint64_t i = first; i < end; ++i) {
            const std::uint64_t note = i / kNoteFrames;
            const double midi = 57.0 + static_cast<double>((note * 7) % 12);
            const double vibrato = 1.0 + 0.004 * std::sin(2.0 * std::numbers::pi * 5.5 * static_cast<double>(i) / kSungRate);
            const double hz = 440.0 * std::exp2((midi - 69.0) / 12.0) * vibrato;
            const double level = i % kNoteFrames < kGapFrames ? 0.0 : 0.5;
            block_[i - first] = static_cast<float>(
                level * (0.6 * std::sin(phase_) + 0.25 * std::sin(2 * phase_) + 0.1 * std::sin(3 * phase_)));
            phase_ += 2.0 * std::numbers::pi * hz / kSungRate;
        }
        return block_.data();
    }

private:
    double phase_ = 0.0;
    std::vector<float> block_;
};

// `seconds` of the take as a 16-bit mono WAV at `path`.
inline bool write_sung_take(const std::filesystem::path& path, double seconds) {
    SungNotes notes;
    const codec::AudioExportTarget target{path, codec::AudioEncoding::Wav16, kSungRate, codec::NoDither{}};
    const auto frames = static_cast<std::uint64_t>(seconds * kSungRate);
    return codec::write_audio_stream(target, {1, kSungRate, frames}, notes, true, concurrency::new_cancel_token(), {})
        .has_value();
}

}  // namespace bench
