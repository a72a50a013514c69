#pragma once
// The studio room reverberator, shared by the room and the acoustic room: a
// predelay, four-tap early reflections and a three-stage all-pass diffuser
// per channel, and an eight-line feedback delay network with a scaled
// Hadamard matrix, two quadrature LFOs on the line lengths and a decay filter
// per line. The room glides predelay and size and decays in two bands; the
// acoustic room crossfades them over 24 ms, decays in three bands, adds
// cross-fed late reflection taps and a reflection width, and ducks its wet
// signal by the input level.
// Layout and construction are [main-thread] (construction allocates the
// rings); parameter application, frames and reset are [audio-thread] and
// allocate nothing.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "fx/history/history_readers.hpp"
#include "fx/history/sample_history.hpp"
#include "fx/history/storage.hpp"

namespace fx {

// The room's 13 values in table order: dry/wet, predelay ms, decay time
// (RT60) s, room size, diffusion, early/late balance, high-band decay ratio,
// decay crossover Hz, wet low cut Hz (0 = off), wet high cut Hz, wet stereo
// width, modulation rate Hz, modulation depth ms.
inline constexpr std::size_t kRoomValues = 13;
using RoomValues = std::array<double, kRoomValues>;

// The acoustic room's 18 values in table order: dry/wet, mid decay (RT60) s,
// predelay ms, room size, reflection width, early/late balance, diffusion,
// tail width, modulation rate Hz, modulation depth ms, bass decay ratio, bass
// crossover Hz, treble decay ratio, treble crossover Hz, wet low cut Hz, wet
// high cut Hz, ducking depth dB, ducking recovery ms.
inline constexpr std::size_t kAcousticRoomValues = 18;
using AcousticRoomValues = std::array<double, kAcousticRoomValues>;

// Ring lengths in samples, each ceil(ms x rate / 1000) + 3.
struct RoomLayout {
    double sample_rate = 48000.0;
    std::uint64_t predelay = 0;                // 250 ms, per channel
    std::array<std::uint64_t, 2> early{};      // 54.6 ms left, 63.4 ms right
    std::array<std::uint64_t, 6> diffusers{};  // left three, then right three
    std::array<std::uint64_t, 8> lines{};      // twice each line plus 2 ms of modulation
    StorageSize storage;                       // all of the above

    friend bool operator==(const RoomLayout&, const RoomLayout&) = default;
};

// InvalidShape for a rate that is NaN or not positive; CapacityOverflow when
// a ring or the sum cannot be addressed.
[[nodiscard]] std::expected<RoomLayout, StorageLayoutError> room_layout(double sample_rate) noexcept;

// A change of predelay or size: the old and the new value and the 24 ms
// crossfade between them (idle when the position is at the length).
struct RoomCrossfade {
    double previous = 0.0;
    double current = 0.0;
    std::uint64_t position = 0;
    std::uint64_t length = 0;
};

struct AcousticRoomPart {
    std::array<std::array<float, 2>, 8> decay_states{};  // bass and treble one-poles per line
    std::array<std::array<float, 3>, 8> band_gains{};    // bass, mid, treble per line
    double bass_ratio = 1.0;
    double bass_crossover = 225.0;
    float bass_coefficient = 0.0f;  // t / (1 + t), t = tan(pi f / rate)
    float treble_coefficient = 0.0f;
    float reflection_width = 1.0f;
    float envelope = 0.0f;
    float attack = 0.0f;          // 6 ms
    float release = 0.0f;         // from the ducking recovery
    float ducking_factor = 0.0f;  // 10^(depth / 20) - 1
    double applied_ducking_depth = 0.0;
    double applied_ducking_recovery = 0.0;
};

struct RoomReverb {
    RoomCrossfade predelay_fade;               // acoustic room
    RoomCrossfade size_fade;                   // acoustic room
    std::optional<AcousticRoomPart> acoustic;  // present in the acoustic room
    std::array<SampleHistory, 2> predelay;
    std::array<SampleHistory, 2> early;
    std::array<SampleHistory, 6> diffusers;
    std::array<SampleHistory, 8> lines;
    std::array<double, 6> diffuser_delays{};  // samples
    std::array<double, 8> line_lengths{};     // samples at size 1
    double sample_rate = 48000.0;
    std::array<double, 2> lfo_phases{};  // cycles
    std::array<float, 2> input_states{};
    std::array<float, 8> decay_states{};
    std::array<float, 2> wet_states{};
    double predelay_now = 0.0;                          // room: samples
    double size_now = 1.0;                              // room
    std::array<std::array<float, 2>, 8> decay_gains{};  // room: (low - high, high)
    std::uint64_t update_interval = 0;                  // floor(rate / 2000)
    std::uint64_t update_countdown = 0;
    // RT60, size, high-band ratio, crossover, low cut, high cut, bass ratio,
    // bass crossover, as the coefficients were last derived.
    std::array<double, 8> applied{};
    RoomValues parameters{};
    float low_cut_coefficient = 0.0f;  // 0: no input high-pass
    float high_cut_coefficient = 0.0f;
    float crossover_coefficient = 0.0f;

    bool is_acoustic() const noexcept { return acoustic.has_value(); }
};

// Throws ContractFailure ("reverb histories must have addressable storage
// layouts") for a layout without rings.
RoomReverb room_new(const RoomLayout& layout, const RoomValues& values);
RoomReverb acoustic_room_new(const RoomLayout& layout, const AcousticRoomValues& values);

// Copies the room's values; the frame derives what changed.
void room_apply_parameters(RoomReverb& room, std::span<const double, kRoomValues> values) noexcept;

// Maps the acoustic room's values onto the room's copy and the acoustic part,
// computing the ducking factor and release again when they changed. Throws
// ContractFailure ("acoustic room") on a room without its acoustic part.
void acoustic_room_apply_parameters(RoomReverb& room, std::span<const double, kAcousticRoomValues> values);

// Derives the coefficients and decay gains when a value they depend on
// changed since the last derivation.
void room_update_coefficients(RoomReverb& room) noexcept;

// The acoustic decay gains and crossover coefficients for `size`, the mid
// RT60 and the treble ratio and crossover.
void acoustic_band_gains(RoomReverb& room, std::span<const double, 8> line_lengths_ms, double size, double mid_rt60,
                         double treble_ratio, double treble_crossover) noexcept;

std::array<float, 2> room_process(RoomReverb& room, float left, float right) noexcept;

// room_process over the frames in[i] into out[i] (the shorter span; in and
// out may be the same frames): runs without glide or crossfade go stage by
// stage, up to 64 frames at a time.
void room_process_frames(RoomReverb& room, std::span<const std::array<float, 2>> in,
                         std::span<std::array<float, 2>> out) noexcept;

// The acoustic room's late reflection taps for output channel 0 or 1, read
// from the other channel's early ring.
float room_cross_taps(const RoomReverb& room, std::size_t channel) noexcept;

// Below one sample, input + (newest - input) x delay; otherwise the linear
// read at the delay.
float predelay_read(const SampleHistory& ring, float input, double delay) noexcept;

// Silent rings, filter states, LFO phases and envelopes 0, predelay and size
// at their targets with no glide or crossfade, coefficients checked on the
// next frame.
void room_reset(RoomReverb& room) noexcept;

}  // namespace fx
