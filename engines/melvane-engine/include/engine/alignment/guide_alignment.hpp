#pragma once
// Matches a clip's guide (another sung take of the project, or the melody of
// a MIDI file) to the clip's lead notes. Reads the snapshot and the source
// files, writes nothing. [any-thread]

#include <expected>

#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/session/session_snapshot.hpp"
#include "pitch/alignment/reference_alignment.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// The lead notes are the clip's own notes when it has them, else its asset's
// analysis notes; a vocal guide's notes come from its asset's analysis, a
// MIDI guide's from the file's melody track at the lead's rate and the
// project's concert pitch. Both sources are verified against their recorded
// identity first, and a MIDI guide's bytes are checked again as read.
// Errors: InvalidInput "unknown clip", "analyze the lead before aligning a
// guide", "analyze the guide asset before aligning it", "project guide has
// inconsistent media type"; Project for the reference check and a failed
// verification or read; MidiRead for a file that does not parse; the melody
// track's InvalidInput, MidiRead and Theory; Alignment; Cancelled.
[[nodiscard]] std::expected<pitch::SavedAlignment, EngineFault> align_guide_to_lead(
    const SessionSnapshot& snapshot, ClipId clip, const ReferenceTrack& reference,
    const concurrency::CancelToken& token);

}  // namespace engine
