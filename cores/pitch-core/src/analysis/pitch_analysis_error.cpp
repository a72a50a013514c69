/*
 * Renders an analysis error as text: cancellation and model identity ignore the detail, and
 * Resample passes its detail through without a prefix because it already holds the converter's own
 * message.
 */
#include "pitch/analysis/pitch_analysis_error.hpp"

namespace pitch {

std::string PitchAnalysisError::message() const {
    switch (kind) {
    case Kind::InvalidInput: return "invalid pitch analysis input: " + detail;
    case Kind::Cancelled: return "pitch analysis cancelled";
    case Kind::ModelUnavailable: return "pitch model unavailable: " + detail;
    case Kind::ModelIdentity: return "pitch model file has a different SHA-256 or length from SwiftF0 0.3.0";
    case Kind::Inference: return "pitch inference failed: " + detail;
    case Kind::Resample: return detail;
    }
    return detail;
}

}  // namespace pitch
