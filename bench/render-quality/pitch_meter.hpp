#pragma once
// The pitch meters every system is judged by, peers that are not ours:
// aubio's yinfft and yin trackers (window 2048, hop 256, silence gate -70
// dBFS; yin with its threshold 0.15); the frames of a take they count; and
// the level and log-spectral distance read on them.

#include <cstdint>
#include <span>
#include <vector>

namespace render_quality {

inline constexpr std::uint32_t kMeterWindow = 2048;
inline constexpr std::uint32_t kMeterHop = 256;

// One pitch per hop, 0 where the tracker finds no period or the window is
// below the gate. Frame i analyses samples [(i + 1) hop - window, (i + 1) hop).
struct PitchReading {
    std::vector<float> hz;

    // The sample the frame's window is centred on (may be negative).
    static std::int64_t centre(std::size_t i) {
        return static_cast<std::int64_t>((i + 1) * kMeterHop) - static_cast<std::int64_t>(kMeterWindow / 2);
    }
};

// yinfft reads a pitch against the same pitch moved well (its spectral
// weighting cancels), but an absolute pitch several cents sharp on a voice
// rich in harmonics: a tone made of one sung period reads +6 cents at 247
// Hz and +9 at 200 Hz where yin reads 0.0; yin, for its part, reads some
// voices a semitone sharp for whole notes where yinfft and a plain
// autocorrelation agree. Shifts are read with yinfft, a pitch against a note
// with yin where the two agree.
enum class Tracker : std::uint8_t { Yinfft, Yin };

// `method` over `samples` (mono) at `rate` Hz.
PitchReading read_pitch(std::span<const float> samples, std::uint32_t rate, Tracker method);

// The frames of a source reading that carry singing: a pitch within 50 to
// 1500 Hz that stays within 100 cents over two hops either side (yinfft
// also reads periods in breath, room noise and sibilants, which jump from
// hop to hop), in a window within 40 dB of the take's loudest window.
std::vector<std::size_t> sung_frames(const PitchReading& reading, std::span<const float> samples);

// The summed log-spectral distance in dB between `reference` and `other`
// over `frames` (meter frame indices), and how many frames it sums: per
// frame, the RMS over the bins from 50 Hz to 8 kHz of their power ratio in
// dB, each power floored 80 dB under the reference frame's strongest bin;
// Hann windows of kMeterWindow samples centred on the frames. Frames whose
// reference window is silent are left out.
struct SpectralDistance {
    double sum_db = 0.0;
    std::size_t frames = 0;
};
SpectralDistance log_spectral_distance(std::span<const float> reference, std::span<const float> other,
                                       std::uint32_t rate, std::span<const std::size_t> frames);

// The summed power of `samples` over the hop centred on each of `frames`.
double power_on_frames(std::span<const float> samples, std::span<const std::size_t> frames);

}  // namespace render_quality
