/*
 * Turns the variant inside a formant error into text: message gives a sentence and name a short
 * identifier. Both read the same value, and a Transform error also brings in the text of the error
 * nested in it.
 */
#include "fx/formant_shift_error.hpp"

namespace fx {

namespace {

// Merges the lambdas into one visitor by importing each call operator. std::visit needs a match
// for each alternative of value, so an alternative added without a lambda stops the build.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string FormantError::message() const {
    return std::visit(
        Overloaded{
            [](const SampleRate&) -> std::string {
                return "formant processing uses a sample rate between 8000 and 192000 Hz";
            },
            [](const SourceFormat&) -> std::string {
                return "formant processing requires complete mono or stereo frames at the prepared rate";
            },
            [](const SignalAmplitude&) -> std::string {
                return "sample is nonfinite or too large for the prepared transform";
            },
            [](const Range&) -> std::string { return "formant selection extends past the source PCM"; },
            [](const Settings&) -> std::string {
                return "formant shift, preservation or source envelope movement is outside its supported range";
            },
            [](const EnvelopeOptions&) -> std::string {
                return "invalid formant frequency limits, cepstral smoothing or gain limit";
            },
            [](const Capacity&) -> std::string { return std::string(pcm::message(pcm::SilentBufferError::Capacity)); },
            [](const Cancelled&) -> std::string { return "formant processing cancelled"; },
            [](const Transform& e) { return e.error.message(); },
        },
        value);
}

std::string FormantError::name() const {
    // Indexed by value.index(), so the order here must be that of the variant's alternatives; a
    // swap would still compile but return wrong names.
    static constexpr const char* kNames[] = {"SampleRate", "SourceFormat", "SignalAmplitude",
                                             "Range",      "Settings",     "EnvelopeOptions",
                                             "Capacity",   "Cancelled",    "Transform"};
    std::string text = kNames[value.index()];
    if (const auto* t = std::get_if<Transform>(&value)) text += std::string("(") + t->error.name() + ")";
    return text;
}

}  // namespace fx
