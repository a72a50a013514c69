#pragma once
// Aligning the notes of a clip's reference guide to its analysed lead on a
// session snapshot, with the time map that moves the clip toward the guide's
// timing when the reference asks for one. Nothing is written: the result is
// the reference match that attach_reference_match later commits, or refuses
// when the session or its revision has moved on. [any-thread on a snapshot]

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/session/session_snapshot.hpp"
#include "json/uuid.hpp"
#include "pitch/alignment/reference_alignment.hpp"
#include "resample/time_map.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// A reference match computed on a snapshot.
struct GuideAlignment {
    ReferenceTrack reference;  // as passed in
    pitch::SavedAlignment alignment;
    std::optional<resample::TimeMap> time_map;  // warps the clip toward the guide
    json::Uuid session_id;                      // of the snapshot
    std::uint64_t revision = 0;                 // of the snapshot
    ClipId clip_id;
};

// The guide-to-lead note alignment of one clip: (snapshot, clip, reference,
// token) to the alignment or its fault.
using GuideAligner = std::function<std::expected<pitch::SavedAlignment, EngineFault>(
    const SessionSnapshot&, ClipId, const ReferenceTrack&, const concurrency::CancelToken&)>;

// Runs `aligner`; its fault comes back unchanged. A time map is built over
// the whole source only for mode "pitch-and-duration" with a timing strength
// above 0 and at least one "matched" or "manual" match; a map that is the
// identity over zero frames counts as none, a failure is the Alignment
// fault. A token set by then gives Cancelled, whatever was computed.
[[nodiscard]] std::expected<GuideAlignment, EngineFault> align_reference_guide(const SessionSnapshot& snapshot,
                                                                               ClipId clip,
                                                                               const ReferenceTrack& reference,
                                                                               const concurrency::CancelToken& token,
                                                                               const GuideAligner& aligner);

}  // namespace engine
