// The conversions into EngineFault, in a source of their own: each builds a
// case of the whole variant, and together they are as heavy as the rest.

#include "engine/service/engine_fault.hpp"

#include "overloaded.hpp"

namespace engine {

using detail::Overloaded;

// These conversions take the error by value, so a caller moves it in and any text inside is handed
// on to the matching case rather than copied. The shared function name is what lets the visitors
// further down pass on whichever error they hold and leave the choice of case to overload
// resolution.
EngineFault to_engine_fault(codec::AudioError error) { return {EngineFault::Codec{std::move(error)}}; }
EngineFault to_engine_fault(pcm::PcmError error) { return {EngineFault::Audio{error}}; }
EngineFault to_engine_fault(fft::StftError error) { return {EngineFault::Spectrum{std::move(error)}}; }
EngineFault to_engine_fault(platform::IoError error) { return {EngineFault::Io{std::move(error)}}; }
// The second member stays empty because this overload receives only the JSON error and has nothing
// to fill it with.
EngineFault to_engine_fault(json::Error error) { return {EngineFault::Json{std::move(error), std::nullopt}}; }
EngineFault to_engine_fault(pitch::NoteAnalysisError error) { return {EngineFault::Notes{std::move(error)}}; }
EngineFault to_engine_fault(pitch::CorrectionError error) { return {EngineFault::Correction{std::move(error)}}; }
EngineFault to_engine_fault(pitch::SynthesisError error) { return {EngineFault::Synthesis{std::move(error)}}; }
EngineFault to_engine_fault(harmony::HarmonyError error) { return {EngineFault::Theory{std::move(error)}}; }
EngineFault to_engine_fault(tonality::KeyInferenceError error) { return {EngineFault::Tonality{error}}; }
EngineFault to_engine_fault(fx::FormantError error) { return {EngineFault::Formant{std::move(error)}}; }
EngineFault to_engine_fault(resample::StretchError error) { return {EngineFault::Stretch{error}}; }
EngineFault to_engine_fault(resample::ConversionError error) { return {EngineFault::Resample{std::move(error)}}; }
EngineFault to_engine_fault(pitch::AlignmentError error) { return {EngineFault::Alignment{std::move(error)}}; }
EngineFault to_engine_fault(midi::MidiReadError error) { return {EngineFault::MidiRead{std::move(error)}}; }
EngineFault to_engine_fault(midi::MidiWriteError error) { return {EngineFault::MidiWrite{std::move(error)}}; }
EngineFault to_engine_fault(mix::MixdownError error) { return {EngineFault::Mix{error}}; }
EngineFault to_engine_fault(pitch::HarmonyVoiceError error) { return {EngineFault::Harmony{std::move(error)}}; }
EngineFault to_engine_fault(SessionError error) { return {EngineFault::Project{std::move(error)}}; }
EngineFault to_engine_fault(playback::PlaybackError error) { return {EngineFault::Playback{std::move(error)}}; }
EngineFault to_engine_fault(audio_device::AudioDeviceError error) {
    return {EngineFault::Device{std::move(error)}};
}
// A failed render worker is reported under Io, as an IoError of the "other" kind. The message is
// copied into a string of its own because failure ends with this call.
EngineFault to_engine_fault(concurrency::RenderWorkerFailed failure) {
    return {EngineFault::Io{platform::IoError::other(std::string(failure.message()))}};
}

EngineFault to_engine_fault(pitch::PitchAnalysisError error) {
    // Cancellation leaves through the common cancelled fault, so a caller that tests for it need
    // not also look inside Analysis. The test stands before the move that empties error.
    if (error.kind == pitch::PitchAnalysisError::Kind::Cancelled) return EngineFault::cancelled();
    return {EngineFault::Analysis{std::move(error)}};
}

EngineFault to_engine_fault(tonality::KeyError error) {
    // The variant is this function's own copy, so the visitor takes a mutable reference and moves
    // the alternative out. An alternative without a matching overload stops the build here.
    return std::visit([](auto& inner) { return to_engine_fault(std::move(inner)); }, error);
}

EngineFault to_engine_fault(codec::ExportError error) {
    using X = codec::ExportError;
    // Nested errors go back through the overloads above, so an Io failure during export ends in
    // the same case as one raised directly. The handlers must agree on one return type, which is
    // why ImportLimit is wrapped in EngineFault by name.
    return std::visit(
        Overloaded{
            [](X::InvalidInput& e) { return EngineFault::invalid_input(std::move(e.text)); },
            [](X::Codec& e) { return to_engine_fault(std::move(e.error)); },
            [](X::Audio& e) { return to_engine_fault(e.error); },
            [](X::Io& e) { return to_engine_fault(std::move(e.error)); },
            [](X::Resample& e) { return to_engine_fault(std::move(e.error)); },
            [](X::Cancelled&) { return EngineFault::cancelled(); },
            [](X::ImportLimit& e) { return EngineFault{EngineFault::ImportLimit{e.required_bytes, e.limit_bytes}}; },
        },
        error.value);
}

EngineFault to_engine_fault(const pcm::SourcePassFault& fault) {
    using F = pcm::SourcePassFault;
    // The fault is only borrowed here, so the handlers read from it and move nothing.
    return std::visit(
        Overloaded{
            [](const F::InvalidInput& e) {
                // The fault owns a new string built from the text for this error code.
                return EngineFault::invalid_input(std::string(pcm::input_error_text(e.error)));
            },
            [](const F::Cancelled&) { return EngineFault::cancelled(); },
            [](const F::ImportLimit& e) {
                // Required bytes come first and the limit second, as in the export conversion.
                return EngineFault{EngineFault::ImportLimit{e.required_bytes, e.limit_bytes}};
            },
            [](const F::ImportAllocation& e) { return EngineFault{EngineFault::ImportAllocation{e.samples}}; },
        },
        fault.value);
}

}  // namespace engine
