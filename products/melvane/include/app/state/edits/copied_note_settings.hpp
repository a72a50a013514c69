#pragma once
// One copied note's settings in the note-settings clipboard: what pasting
// puts on another note. [UI thread]

#include <optional>
#include <utility>
#include <vector>

namespace app {

struct CopiedNoteSettings {
    // Drawn curve as (position in the note 0..0.999, offset in cents).
    std::vector<std::pair<double, float>> curve;
    std::optional<float> formant_semitones;  // the note's own formant shift
    std::optional<float> vibrato_keep;
    std::optional<float> drift;
    std::optional<float> fine_cents;
    float manual_cents = 0.0f;
    float gain_db = 0.0f;
    friend bool operator==(const CopiedNoteSettings&, const CopiedNoteSettings&) = default;
};

}  // namespace app
