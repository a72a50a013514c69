#pragma once
// Failures of harmony voice planning and stem rendering.

#include <string>
#include <utility>
#include <variant>

#include "fx/formant_shift_error.hpp"
#include "harmony/harmony_error.hpp"
#include "pitch/correction/correction.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/synthesis/synthesis_error.hpp"
#include "resample/stretch_error.hpp"

namespace pitch {

struct HarmonyVoiceError {
    struct Correction {
        CorrectionError error;
    };
    // "invalid harmony voice: " + text.
    struct Invalid {
        std::string text;
    };
    // "harmony note NoteId(n) has no eligible target in range".
    struct NoEligibleTarget {
        NoteId note;
    };
    struct Cancelled {};
    struct Notes {
        NoteAnalysisError error;
    };
    struct Harmony {
        harmony::HarmonyError error;
    };
    struct Synthesis {
        SynthesisError error;
    };
    struct Formant {
        fx::FormantError error;
    };
    struct Stretch {
        resample::StretchError error;
    };
    // A stem's fader or pan outside the mixdown's limits.
    struct Mix {};

    std::variant<Correction, Invalid, NoEligibleTarget, Cancelled, Notes, Harmony, Synthesis, Formant, Stretch, Mix>
        value;

    // Wrapping cases print the wrapped error's text unchanged. [any-thread]
    std::string message() const;

    static HarmonyVoiceError invalid(std::string text) { return {Invalid{std::move(text)}}; }
    static HarmonyVoiceError no_eligible_target(NoteId note) { return {NoEligibleTarget{note}}; }
    static HarmonyVoiceError cancelled() { return {Cancelled{}}; }
};

}  // namespace pitch
