#pragma once
// The effects chain of one playback track: a three-band equaliser (low shelf
// 120 Hz, peak 1000 Hz, high shelf 8000 Hz) into a compressor, with crossfades
// for switching the compressor and for bypass. Every setting glides so that
// changes during playback do not click. Built on the control side at the
// output rate; updated, processed and reset on the audio thread, where nothing
// allocates, locks or frees.

#include <fx/compressor.hpp>
#include <fx/eq_band.hpp>
#include <fx/track_effects_error.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace playback {

// The record published per track; the default is the renderer's.
struct TrackEffectsSettings {
    std::uint32_t schema_version = 1;  // must be 1
    float low_shelf_gain_db = 0.0f;    // finite, within ±12
    float middle_gain_db = 0.0f;       // finite, within ±12
    float high_shelf_gain_db = 0.0f;   // finite, within ±12
    fx::CompressorSettings compressor{-18.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f};  // validate_compressor_settings
    bool compressor_on = false;
    bool bypass = true;  // the chain's output is its input

    friend bool operator==(const TrackEffectsSettings&, const TrackEffectsSettings&) = default;
};

// One gliding value: each move takes current += (target - current) x coefficient.
struct Glide {
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
};

enum class TrackEffectsState : std::uint8_t {
    Active = 0,
    Neutral = 1,  // skipped: returns its input
    Absent = 2,   // no chain for this track
};

struct TrackEffects {
    std::array<fx::EqBand, 3> bands;  // low shelf, peak, high shelf
    fx::Compressor compressor;
    // Threshold, ratio, attack, release, knee, makeup; 12 ms.
    std::array<Glide, 6> compressor_glides;
    std::uint64_t parameter_countdown = 0;  // frames until the next parameter step
    float rate_hz = 48000.0f;
    std::array<Glide, 3> gain_glides;  // low, middle, high gain (dB); 12 ms
    Glide compressor_on;               // 0..1; 8 ms
    Glide wet;                         // 0..1, 1 = processed; 8 ms
    TrackEffectsSettings applied;      // the last accepted settings
    TrackEffectsState state = TrackEffectsState::Absent;
};

// A chain at `rate_hz` for `settings`, or an absent chain when there are none.
// Checks in order: schema version, low shelf, middle and high shelf gains, the
// compressor settings, then the rate (finite, 8000..384000 Hz; the error
// carries |rate|). The chain is neutral when all gains are exactly 0 dB, the
// compressor is off and bypass is on. [control-thread]
[[nodiscard]] std::expected<TrackEffects, fx::TrackEffectsError> new_track_effects(
    float rate_hz, const std::optional<TrackEffectsSettings>& settings);

// New targets for the glides. The checks of new_track_effects (rate aside);
// a refused record changes nothing, and so does a record equal to the applied
// one or any record for an absent chain. A neutral chain stays neutral only
// for neutral settings; an active one never becomes neutral again.
// [audio-thread] no allocation, no lock.
[[nodiscard]] std::expected<void, fx::TrackEffectsError> update_track_effects(
    TrackEffects& chain, const TrackEffectsSettings& settings) noexcept;

// One stereo frame. Gains and compressor parameters move every 16th call
// (the first call included) and are designed again only when they moved; the
// compressor and wet crossfades move every call. Non-finite samples count as
// 0 inside the chain and non-finite results become 0; a fully bypassed chain
// returns its input as it came. [audio-thread] no allocation, no lock.
std::pair<float, float> process_track_effects(TrackEffects& chain, float left, float right) noexcept;

// On seeks and on entering a silent region: clears the filter and compressor
// state, designs bands and compressor from the applied settings and snaps
// every glide to them. [audio-thread] no allocation, no lock.
void reset_track_effect_state(TrackEffects& chain) noexcept;

// Zeroes a band's filter state.
void clear_track_fx_state(fx::EqBand& band) noexcept;

// The six compressor glides at `rate_hz`, each resting at its value.
std::array<Glide, 6> init_track_fx_smoothing(const fx::CompressorSettings& settings, float rate_hz) noexcept;

}  // namespace playback
