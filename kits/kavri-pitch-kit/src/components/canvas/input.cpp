/*
 * Builds a canvas input with an empty selection and a duration of at least kMinimumDuration, and
 * returns inputs with a new playhead that is never negative or non-finite.
 */
#include <algorithm>
#include <cmath>

#include "kavri_pitch/canvas_input.hpp"

namespace kavri_pitch {

const NoteSelection& empty_selection() {
    static const NoteSelection empty;
    return empty;
}

CanvasInput new_canvas_input(std::string_view id_text, std::span<const NoteBlob> notes, double duration) {
    CanvasInput input;
    input.id = kavri::KitId::of(id_text);
    input.notes = notes;
    // The static selection outlives the inputs pointing at it.
    input.selection = &empty_selection();
    input.duration = std::isfinite(duration) ? std::max(duration, kMinimumDuration) : kMinimumDuration;
    return input;
}

CanvasInput with_playhead(CanvasInput input, double seconds) {
    input.playhead = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    return input;
}

}  // namespace kavri_pitch
