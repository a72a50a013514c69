#include "engine/edits/working_copy.hpp"

#include <utility>

namespace engine {

WorkingCopy::WorkingCopy(RevisionState state) : state_(std::move(state)) {}

Project& WorkingCopy::project_mut() {
    // owned_ and state_.project are two holders of our own clone; any further
    // holder got it through state().
    if (!owned_ || owned_.use_count() > 2) {
        owned_ = std::make_shared<Project>(*state_.project);
        state_.project = owned_;
    }
    return *owned_;
}

const AnalysisResult* WorkingCopy::analysis(AssetId asset) const {
    const auto it = state_.analyses.find(asset);
    return it == state_.analyses.end() ? nullptr : it->second.get();
}

}  // namespace engine
