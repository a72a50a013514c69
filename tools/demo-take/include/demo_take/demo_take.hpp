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

// Vowels of the melody; each note's formants are those of its vowel.
enum class Vowel : std::uint8_t { A, E, I, O, U };

// One note of a melody to sing.
struct SungNote {
    int midi_note = 0;
    double seconds = 0.0;  // onset (or glide middle) to release (or glide middle)
    Vowel vowel = Vowel::A;
    double vibrato_hz = 0.0;  // 0: none
    bool glide_out = false;   // legato into the next note, no gap
    double detune_cents = 0.0;  // sung this far off the note (the score keeps the note)
};

struct SungPhrase {
    bool breath_before = false;
    std::vector<SungNote> notes;
};

// What the voice sings and how.
struct VoiceSpec {
    std::vector<SungPhrase> phrases;
    std::uint64_t seed = 0;
    double vibrato_depth_cents = 28.0;  // peak deviation
    // Aspiration before and into every fresh onset, against the pulses'
    // level (0: clean onsets).
    double onset_breath = 0.0;
};

// The demo take's melody and voice.
VoiceSpec demo_voice_spec();

// A soprano's upper middle register (about 600 to 800 Hz) with 5.5 Hz vibrato
// of +-30 cents on every note and breathy onsets; the second note is sung 35
// cents flat.
VoiceSpec high_voice_spec();

// `spec` with every note moved by `semitones`.
VoiceSpec transposed(VoiceSpec spec, int semitones);

// [any-thread] The take `spec` sings and its score; the same on every call.
DemoTake synthesize_voice(const VoiceSpec& spec);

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
