#pragma once
// The studio rotary speaker: each channel splits at a crossover into a low
// band for a rotating drum and a high band for a rotating horn; each rotor is
// a moving source on a circle that two microphones hear through the travel
// time of sound from where the rotor was when the sound left it (Doppler
// shift, distance and directivity amplitude modulation). Rotor speeds glide
// between slow, fast and stopped with their own acceleration and
// deceleration times.
// Layout and construction are [main-thread] (construction allocates the
// rings); parameter application, frames and reset are [audio-thread] and
// allocate nothing.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "fx/filters/state_variable_filter.hpp"
#include "fx/history/sample_history.hpp"
#include "fx/history/storage.hpp"

namespace fx {

// The 18 values in table order: rotor speed (0 slow, 1 fast, 2 stop), drum /
// horn balance, Doppler, dry/wet, horn slow speed Hz, horn fast speed Hz,
// horn acceleration ms, horn deceleration ms, drum slow speed Hz, drum fast
// speed Hz, drum acceleration ms, drum deceleration ms, cabinet crossover Hz,
// mic distance m, mic angle degrees, directivity, cabinet high cut Hz, wet
// trim dB.
inline constexpr std::size_t kRotarySpeakerValues = 18;
using RotarySpeakerValues = std::array<double, kRotarySpeakerValues>;

// Every ring of the rotary holds `frames` samples: ceil(7.49271137026239 x
// rate / 1000) + 3, the travel time over 2.57 m at 343 m/s. `storage` is
// what four such rings need; the rotary owns eight (audio and rotor
// direction), twice that.
struct RotaryLayout {
    double sample_rate = 48000.0;
    std::uint64_t frames = 0;
    StorageSize storage;

    friend bool operator==(const RotaryLayout&, const RotaryLayout&) = default;
};

// InvalidShape for a rate that is NaN or not positive; CapacityOverflow when
// a ring or the sum cannot be addressed.
[[nodiscard]] std::expected<RotaryLayout, StorageLayoutError> rotary_layout(double sample_rate) noexcept;

struct RotaryChannel {
    SampleHistory low;   // the drum's band
    SampleHistory high;  // the horn's band
    std::array<StateVariableFilter, 2> crossover{};
    float high_cut_state = 0.0f;
};

struct Rotor {
    SampleHistory cosine;  // the rotor's direction for every past frame
    SampleHistory sine;
    double phase = 0.0;  // cycles
    double speed = 0.0;  // Hz
    double target_speed = 0.0;
    double acceleration = 1.0;  // per-frame coefficients
    double deceleration = 1.0;
    double radius = 0.0;         // m
    double pattern_floor = 0.0;  // the radiation when facing away
    double direction = 0.0;      // -2 pi or +2 pi
    double phase_offset = 0.0;   // cycles
};

struct MicDirection {
    double x = 1.0;
    double y = 0.0;
};

struct RotarySpeaker {
    std::array<RotaryChannel, 2> channels;
    Rotor drum;
    Rotor horn;
    std::array<MicDirection, 2> mics{};  // left (cos, -sin), right (cos, +sin) of half the angle
    RotarySpeakerValues values{};
    float sample_rate = 48000.0f;
    float wet_gain = 1.0f;
    float high_cut_coefficient = 0.0f;
};

// What a frame's two channels share.
struct RotaryFrame {
    double samples_per_metre = 0.0;
    double centre_delay = 0.0;  // D0, samples
    double drum_weight = 1.0;
    double horn_weight = 1.0;
    std::array<double, 2> read_delays{};  // drum and horn, as the last channel read them
    // rotor_path_delay of the drum and the horn to each channel's microphone.
    std::array<std::array<std::pair<double, double>, 2>, 2> paths{};
};

// Throws ContractFailure ("rotary histories must have an addressable
// storage layout") for a layout too short to read.
RotarySpeaker rotary_speaker_new(const RotaryLayout& layout, const RotarySpeakerValues& values);

void rotary_speaker_apply_params(RotarySpeaker& rotary, std::span<const double, kRotarySpeakerValues> values) noexcept;

std::array<float, 2> rotary_speaker_process(RotarySpeaker& rotary, float left, float right) noexcept;

// Moves both rotors one frame on and returns the frame's shared values,
// both rotors' paths to both microphones among them.
RotaryFrame rotary_begin_frame(RotarySpeaker& rotary) noexcept;

// One channel (0 left, 1 right) of the wet signal.
float rotary_channel_process(RotarySpeaker& rotary, RotaryFrame& frame, std::size_t channel, float input) noexcept;

// The delay in samples from the rotor to the microphone at `distance` metres
// and the rotor's radiation towards it.
std::pair<double, double> rotor_path_delay(const Rotor& rotor, MicDirection mic, double distance,
                                           double samples_per_metre) noexcept;

// Phases 0, speeds at their targets, silent rings and filters.
void rotary_speaker_reset(RotarySpeaker& rotary) noexcept;

}  // namespace fx
