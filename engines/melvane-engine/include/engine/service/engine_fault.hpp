#pragma once
// The engine's one error value. The alternatives keep the engine's numbering
// of its cases (InvalidInput 0 … JobResultLimit 28). A wrapping case prints
// the wrapped error's text unchanged; the application shows `message()` as it
// is.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "audio_device/audio_device_error.hpp"
#include "codec/audio_error.hpp"
#include "codec/export_error.hpp"
#include "engine/model/session_error.hpp"
#include "fft/stft_error.hpp"
#include "fx/formant_shift_error.hpp"
#include "harmony/harmony_error.hpp"
#include "json/error.hpp"
#include "midi/midi_read_error.hpp"
#include "midi/midi_write_error.hpp"
#include "mix/mixdown_error.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/source_pass_error.hpp"
#include "pitch/alignment/reference_alignment.hpp"
#include "pitch/analysis/pitch_analysis_error.hpp"
#include "pitch/correction/correction.hpp"
#include "pitch/harmony/harmony_voice_error.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/synthesis/synthesis_error.hpp"
#include "platform/io_error.hpp"
#include "playback/errors/playback_error.hpp"
#include "resample/conversion_error.hpp"
#include "resample/stretch_error.hpp"
#include "sync/render_block_guard.hpp"
#include "tonality/key_inference.hpp"

namespace engine {

struct EngineFault {
    // "invalid input: <text>".
    struct InvalidInput {
        std::string text;
    };
    struct Codec {
        codec::AudioError error;
    };
    struct Audio {
        pcm::PcmError error;
    };
    struct Spectrum {
        fft::StftError error;
    };
    struct Io {
        platform::IoError error;
    };
    // The error's text, then " at line <line> column <column>" when a position is known.
    struct Json {
        struct Position {
            std::uint64_t line = 0;
            std::uint64_t column = 0;
        };
        json::Error error;
        std::optional<Position> position;
    };
    struct Analysis {
        pitch::PitchAnalysisError error;
    };
    struct Notes {
        pitch::NoteAnalysisError error;
    };
    struct Correction {
        pitch::CorrectionError error;
    };
    struct Synthesis {
        pitch::SynthesisError error;
    };
    // The scale, chord and melody-target rules.
    struct Theory {
        harmony::HarmonyError error;
    };
    struct Tonality {
        tonality::KeyInferenceError error;
    };
    struct Formant {
        fx::FormantError error;
    };
    struct Stretch {
        resample::StretchError error;
    };
    // Conversion of a whole buffer.
    struct Resample {
        resample::ConversionError error;
    };
    // Planning and converting a window of a render.
    struct ResampleWindow {
        resample::ConversionError error;
    };
    struct Alignment {
        pitch::AlignmentError error;
    };
    struct MidiRead {
        midi::MidiReadError error;
    };
    struct MidiWrite {
        midi::MidiWriteError error;
    };
    struct Mix {
        mix::MixdownError error;
    };
    // "invalid evaluation observations: <detail>".
    struct Quality {
        std::string detail;
    };
    struct Harmony {
        pitch::HarmonyVoiceError error;
    };
    struct Project {
        SessionError error;
    };
    struct Playback {
        playback::PlaybackError error;
    };
    struct Device {
        audio_device::AudioDeviceError error;
    };
    // "operation cancelled": an engine operation saw its token set.
    struct Cancelled {};
    // "decoded audio needs <required_bytes> PCM bytes, configured import limit is <limit_bytes>".
    struct ImportLimit {
        unsigned __int128 required_bytes = 0;
        std::uint64_t limit_bytes = 0;
    };
    // "cannot allocate <samples> PCM samples".
    struct ImportAllocation {
        std::uint64_t samples = 0;
    };
    // "job result needs <required_bytes> retained bytes, configured result limit is <limit_bytes>".
    struct JobResultLimit {
        std::uint64_t required_bytes = 0;
        std::uint64_t limit_bytes = 0;
    };
    // A preview channel at the project's sample rate above the PCM import
    // limit (a project rendering above its take's rate): the take's length
    // rounded up and the longest that fits rounded down, in whole seconds.
    // "this take lasts <take>, longer than the <longest> that play at the
    // project's sample rate of <sample_rate> Hz".
    struct PreviewTooLong {
        std::uint64_t take_seconds = 0;
        std::uint64_t longest_seconds = 0;
        std::uint32_t sample_rate = 0;
    };

    using Value = std::variant<InvalidInput, Codec, Audio, Spectrum, Io, Json, Analysis, Notes, Correction, Synthesis,
                               Theory, Tonality, Formant, Stretch, Resample, ResampleWindow, Alignment, MidiRead,
                               MidiWrite, Mix, Quality, Harmony, Project, Playback, Device, Cancelled, ImportLimit,
                               ImportAllocation, JobResultLimit, PreviewTooLong>;
    Value value;

    EngineFault() = default;
    // From one case: `return {EngineFault::Io{...}}`.
    template <class Case>
        requires(!std::is_same_v<std::remove_cvref_t<Case>, EngineFault> && std::is_constructible_v<Value, Case>)
    EngineFault(Case&& error) : value(std::forward<Case>(error)) {}
    // Copying and moving the nested alternatives is heavy code: it is built
    // once, in the engine's source, instead of in every caller.
    EngineFault(const EngineFault& other);
    EngineFault(EngineFault&& other) noexcept(std::is_nothrow_move_constructible_v<Value>);
    EngineFault& operator=(const EngineFault& other);
    EngineFault& operator=(EngineFault&& other) noexcept(std::is_nothrow_move_assignable_v<Value>);
    ~EngineFault();

    // [any-thread]
    std::string message() const;

    static EngineFault invalid_input(std::string text);
    static EngineFault cancelled();
};

// One conversion per wrapped error type, into the case that wraps it.
EngineFault to_engine_fault(codec::AudioError error);
EngineFault to_engine_fault(pcm::PcmError error);
EngineFault to_engine_fault(fft::StftError error);
EngineFault to_engine_fault(platform::IoError error);
// Without a position; a reader that knows one builds the case itself.
EngineFault to_engine_fault(json::Error error);
// A cancelled analysis is final for the engine: Cancelled, not Analysis.
EngineFault to_engine_fault(pitch::PitchAnalysisError error);
EngineFault to_engine_fault(pitch::NoteAnalysisError error);
EngineFault to_engine_fault(pitch::CorrectionError error);
EngineFault to_engine_fault(pitch::SynthesisError error);
EngineFault to_engine_fault(harmony::HarmonyError error);
EngineFault to_engine_fault(tonality::KeyInferenceError error);
// The harmony side to Theory, the inference side to Tonality.
EngineFault to_engine_fault(tonality::KeyError error);
EngineFault to_engine_fault(fx::FormantError error);
EngineFault to_engine_fault(resample::StretchError error);
// Whole-buffer conversion; window planning and conversion build ResampleWindow.
EngineFault to_engine_fault(resample::ConversionError error);
EngineFault to_engine_fault(pitch::AlignmentError error);
EngineFault to_engine_fault(midi::MidiReadError error);
EngineFault to_engine_fault(midi::MidiWriteError error);
EngineFault to_engine_fault(mix::MixdownError error);
EngineFault to_engine_fault(pitch::HarmonyVoiceError error);
EngineFault to_engine_fault(SessionError error);
EngineFault to_engine_fault(playback::PlaybackError error);
EngineFault to_engine_fault(audio_device::AudioDeviceError error);
// Each export failure to the engine case of the same name.
EngineFault to_engine_fault(codec::ExportError error);
// A panicking render block: Io "audio rendering worker failed".
EngineFault to_engine_fault(concurrency::RenderWorkerFailed failure);
EngineFault to_engine_fault(const pcm::SourcePassFault& fault);

// A source's own error is returned as it is when it already is an
// EngineFault, else through its own conversion.
template <class SourceError>
EngineFault to_engine_fault(pcm::SourcePassError<SourceError> error) {
    if (const auto* fault = std::get_if<pcm::SourcePassFault>(&error)) return to_engine_fault(*fault);
    SourceError& source_error = std::get<1>(error);
    if constexpr (std::is_same_v<SourceError, EngineFault>) {
        return std::move(source_error);
    } else {
        return to_engine_fault(std::move(source_error));
    }
}

}  // namespace engine
