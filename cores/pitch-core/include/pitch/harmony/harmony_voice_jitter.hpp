#pragma once
// The deterministic noise of harmony voices and the timing-jitter time map.
// Every jitter draw is seeded_jitter(voice id, voice seed, note id, tag), so
// renders repeat bit for bit.

#include <cstdint>
#include <expected>

#include "pitch/harmony/harmony_voice.hpp"
#include "pitch/harmony/harmony_voice_error.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "resample/time_map.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

// "PITCH" and "TIMING" as big-endian ASCII.
inline constexpr std::uint64_t kPitchJitterTag = 0x5049544348;
inline constexpr std::uint64_t kTimingJitterTag = 0x54494d494e47;

// A mixed hash of three words as a value in [0, 1) with 53 random bits. [any-thread]
double hash_to_unit_interval(std::uint64_t a, std::uint64_t b, std::uint64_t c);

// The sum of two hashes minus 1: triangular on [-1, 1) around 0. [any-thread]
double seeded_jitter(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t tag);

// Moves each lead note onset c (except one at frame 0) to c + h, with
// h = round(x r), x = seeded_jitter(id, seed, note id, kTimingJitterTag) and
// r = min(next onset - c, c - previous onset) / 4 capped at
// timing_jitter_frames, so each segment keeps at least half and at most one
// and a half times its length. The identity map when the jitter or the
// source length is 0. Errors: Cancelled (tested before each note),
// Invalid "timing offset outside the sample clock", Stretch from building
// the map. [any-thread]
[[nodiscard]] std::expected<resample::TimeMap, HarmonyVoiceError> jitter_time_map(
    const VoiceSpec& spec, const NoteSequence& lead, const concurrency::CancelToken& token);

}  // namespace pitch
