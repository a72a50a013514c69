/*
 * Aligns a clip with a reference guide and packs the result for later use. The alignment comes
 * from the supplied aligner, and a time map is derived from it only if the settings ask for timing
 * and a match exists. The result carries the session id, revision and clip it was computed for,
 * and the session itself is not touched.
 */
#include "engine/session/guide_alignment.hpp"

#include <algorithm>
#include <utility>

#include "pitch/alignment/timing_warp.hpp"

namespace engine {

namespace {

bool wants_time_map(const pitch::AlignmentConfig& config, const pitch::SavedAlignment& alignment) {
    // Written as a negated comparison so that a NaN strength also turns the time map off.
    if (config.mode != pitch::ReferenceMode::PitchAndDuration || !(config.timing_strength > 0.0f)) return false;
    return std::ranges::any_of(alignment.matches, [](const pitch::ReferenceMatch& match) {
        return match.status == pitch::MatchStatus::Matched || match.status == pitch::MatchStatus::Manual;
    });
}

}  // namespace

std::expected<GuideAlignment, EngineFault> align_reference_guide(const SessionSnapshot& snapshot, ClipId clip,
                                                                 const ReferenceTrack& reference,
                                                                 const concurrency::CancelToken& token,
                                                                 const GuideAligner& aligner) {
    auto alignment = aligner(snapshot, clip, reference, token);
    if (!alignment) return std::unexpected(std::move(alignment.error()));

    std::optional<resample::TimeMap> time_map;
    if (wants_time_map(reference.settings, *alignment)) {
        auto map = pitch::whole_alignment_time_map(*alignment);
        if (!map) return std::unexpected(to_engine_fault(std::move(map.error())));
        // The identity over zero frames is the warp's "no time map".
        if (!(*map == resample::identity_time_map(0))) time_map = std::move(*map);
    }
    // Tested once more at the end, so a cancel that arrives during the warp does not hand out a
    // finished result.
    if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
    return GuideAlignment{reference,           std::move(*alignment), std::move(time_map),
                          snapshot.session_id, snapshot.revision,     clip};
}

}  // namespace engine
