#pragma once
// The sung take the application starts on: a synthetic voice (glottal pulses
// through moving vowel formants) singing a short C-major melody, with the
// score it was sung from. Everything is computed in double precision from one
// seeded generator, with sines and exponentials of our own rather than the
// math library's, so every build on every system makes the same samples.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/export_error.hpp"
#include "pcm/audio_buffer.hpp"

namespace demo_take {

inline constexpr std::uint32_t kDemoTakeRate = 44100;  // Hz

// One sung note, in frames of the take: it starts at its onset (a glided note
// at the middle of the glide into it) and ends where its release starts (or
// at the middle of the glide out).
struct ScoreNote {
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 0;
    int midi_note = 0;
    double vibrato_rate_hz = 0.0;  // 0: sung without vibrato
    bool glide_in = false;

    bool vibrato() const { return vibrato_rate_hz > 0.0; }
};

struct DemoTake {
    pcm::AudioBuffer audio;        // mono, 44100 Hz
    std::vector<ScoreNote> notes;  // time order, disjoint
};

// [any-thread] The take and its score; the same on every call.
DemoTake synthesize_demo_take();

// Pretty JSON: {"sampleRate", "frames", "notes": [{"startFrame", "endFrame",
// "midiNote", "vibrato", "glideIn"}, ...]}.
std::string score_json(const DemoTake& take);

// The generator's two files in `folder`, which must exist: "demo-take.flac"
// (16-bit, no dither) and "score.json", each replacing an older one.
// Errors: those of the export writers (Io, Codec).
[[nodiscard]] std::expected<void, codec::ExportError> write_demo_take_files(const std::filesystem::path& folder,
                                                                            const DemoTake& take);

}  // namespace demo_take
