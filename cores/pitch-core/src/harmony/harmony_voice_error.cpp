/*
 * Turns a harmony voice error into text by visiting its variant with one lambda per alternative.
 * Errors carried over from another stage pass on their own message, while the remaining kinds are
 * worded here.
 */
#include "pitch/harmony/harmony_voice_error.hpp"

namespace pitch {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string HarmonyVoiceError::message() const {
    using E = HarmonyVoiceError;
    // std::visit needs one return type from every lambda, so the fixed texts are wrapped in
    // std::string.
    return std::visit(
        Overloaded{
            [](const E::Correction& e) { return e.error.message(); },
            [](const E::Invalid& e) { return "invalid harmony voice: " + e.text; },
            [](const E::NoEligibleTarget& e) {
                return "harmony note " + e.note.debug_text() + " has no eligible target in range";
            },
            [](const E::Cancelled&) { return std::string("harmony cancelled"); },
            [](const E::Notes& e) { return e.error.message(); },
            [](const E::Harmony& e) { return e.error.message(); },
            [](const E::Synthesis& e) { return e.error.message(); },
            [](const E::Formant& e) { return e.error.message(); },
            [](const E::Stretch& e) { return resample::message(e.error); },
            [](const E::Mix&) { return std::string("stem fader must be in 0..=16 and pan in -1..=1"); },
        },
        value);
}

}  // namespace pitch
