#pragma once
// The pitch the resynthesis must produce at each source position of a take.

#include <expected>
#include <optional>
#include <span>
#include <utility>

#include "pitch/correction/correction.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

using AutomaticTarget = std::pair<NoteId, Target>;

// The target curve from the detected contour, the take's notes and the
// correction layers. With `automatic` (one target per note, possibly empty)
// the edges of edited notes are evaluated too. Returns the contour itself when
// nothing changes. Errors: the layer checks, Invalid for mismatched sources,
// duplicate or unknown automatic targets and unrepresentable pitches, Analysis
// for a curve that breaks its invariant, Cancelled.
[[nodiscard]] std::expected<PitchCurve, CorrectionError> build_target_curve(
    const PitchCurve& contour, const NoteSequence& sequence,
    std::optional<std::span<const AutomaticTarget>> automatic, const CorrectionLayers& layers,
    const concurrency::CancelToken& token);

}  // namespace pitch
