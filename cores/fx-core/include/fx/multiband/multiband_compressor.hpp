#pragma once
// The studio multiband compressor: a three-band crossover per channel, one
// studio compressor per band with its reduction capped, a parallel mix of
// compressed and uncompressed bands, and a solo control that fades to one
// band in 4 ms. Construction is [main-thread]; configuration, frames and
// reset are [audio-thread] and allocate nothing.

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "fx/compressor/studio_compressor.hpp"
#include "fx/filters/one_pole_smoother.hpp"
#include "fx/multiband/crossover_set.hpp"

namespace fx {

// The 32 values in table order: low and high crossover Hz, parallel mix,
// stereo link, solo band (0 none, 1 low, 2 mid, 3 high), then for the low,
// mid and high bands in turn: threshold dBFS, ratio, attack ms, release ms,
// knee dB, reduction cap dB, makeup dB, RMS blend, RMS time ms.
using MultibandValues = std::array<double, 32>;

// One band's nine values, in the order above.
using MultibandBandValues = std::array<float, 9>;

struct MultibandBand {
    StudioCompressor compressor;
    float floor_gain = 1.0f;  // 10^((makeup - cap) / 20)
    float last_cap = 0.0f;
    float last_makeup = 0.0f;
};

struct MultibandCompressor {
    std::array<MultibandBand, 3> bands;        // low, mid, high
    std::pair<double, double> edges;           // Hz
    std::array<CrossoverSet, 2> crossovers;    // left, right
    double parallel_mix = 1.0;                 // 0 uncompressed .. 1 compressed
    std::uint64_t solo = 0;                    // 0 none, 1 low, 2 mid, 3 high
    std::array<OnePoleSmoother, 3> solo_weights;  // 4 ms
    float rate = 48000.0f;
    MultibandValues applied{};
};

MultibandBand new_multiband_band(float rate, const MultibandBandValues& values, float stereo_link);

MultibandCompressor new_multiband_compressor(float rate, const MultibandValues& values);

// Nothing happens when every value equals the applied copy exactly; else
// only what depends on a changed value is computed again.
void configure_multiband_compressor(MultibandCompressor& compressor, const MultibandValues& values) noexcept;

std::array<float, 2> process_multiband_frame(MultibandCompressor& compressor, float left, float right) noexcept;

// process_multiband_frame over the frames in[i] into out[i] (the shorter
// span; in and out may be the same frames), band by band over up to 64
// frames at a time.
void process_multiband_frames(MultibandCompressor& compressor, std::span<const std::array<float, 2>> in,
                              std::span<std::array<float, 2>> out) noexcept;

// Crossover states and compressors cleared; the solo weights at their
// targets.
void reset_multiband_compressor(MultibandCompressor& compressor) noexcept;

}  // namespace fx
