#pragma once
// The state an edit batch changes: a revision state whose project is cloned
// the first time it is changed while anybody else still holds it. The
// analyses map is copied as handles; its records are never copied or changed.

#include <memory>

#include "engine/model/project.hpp"

namespace engine {

class WorkingCopy {
public:
    using AnalysisMap = decltype(RevisionState::analyses);

    // `state.project` must not be null.
    explicit WorkingCopy(RevisionState state);

    const Project& project() const { return *state_.project; }
    // The project for changing, cloned first while it is shared.
    Project& project_mut();

    const AnalysisMap& analyses() const { return state_.analyses; }
    AnalysisMap& analyses_mut() { return state_.analyses; }
    // The analysis of `asset`, or nullptr.
    const AnalysisResult* analysis(AssetId asset) const;

    // The state as it stands; later changes clone the project again.
    const RevisionState& state() const { return state_; }

private:
    RevisionState state_;
    std::shared_ptr<Project> owned_;  // the clone this copy made, aliasing state_.project
};

}  // namespace engine
