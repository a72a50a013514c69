#pragma once
// Helpers the edit operations share.

#include <expected>
#include <string>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"

namespace engine::edits_detail {

inline std::unexpected<SessionError> missing(std::string text) {
    return std::unexpected(SessionError{SessionError::Missing{std::move(text)}});
}

inline std::unexpected<SessionError> invalid(std::string text) {
    return std::unexpected(SessionError{SessionError::Invalid{std::move(text)}});
}

inline std::unexpected<SessionError> missing_analysis(AssetId asset) {
    return missing("analysis for " + format_id_hyphenated(asset));
}

// A clip without notes of its own takes a copy of its asset's analysis
// notes; without an analysis it stays without notes.
inline void materialise_notes(Clip& clip, const AnalysisResult* analysis) {
    if (!clip.notes && analysis != nullptr) clip.notes = analysis->notes;
}

}  // namespace engine::edits_detail
