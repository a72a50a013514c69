#pragma once
// An immutable view of an editing session at one revision, shared with job
// threads: the project and the analyses are the session's own shared records
// (no deep copy), so later edits replace the session's state and leave every
// snapshot as it was. [any-thread]

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "engine/model/project.hpp"
#include "engine/session/saved_file.hpp"
#include "json/uuid.hpp"

namespace engine {

// A marker without content, replaced at every published change of a session;
// snapshots hold it weakly, so it stops resolving once its revision is
// superseded or the session is gone.
struct RevisionToken {};

struct SessionSnapshot {
    std::shared_ptr<const Project> project;
    // Ordered by asset identifier.
    std::map<AssetId, std::shared_ptr<const AnalysisResult>> analyses;
    std::uint64_t revision = 0;
    std::optional<SavedFile> saved_file;
    bool dirty = false;  // differs from the state last opened or saved
    bool can_undo = false;
    bool can_redo = false;
    json::Uuid session_id;
    std::weak_ptr<const RevisionToken> token;

    SessionSnapshot();
    SessionSnapshot(const SessionSnapshot&);
    SessionSnapshot(SessionSnapshot&&) noexcept;
    SessionSnapshot& operator=(const SessionSnapshot&);
    SessionSnapshot& operator=(SessionSnapshot&&) noexcept;
    ~SessionSnapshot();
};

// The snapshot's analysis of `asset`, shared with the snapshot; null when it
// has none. [any-thread]
std::shared_ptr<const AnalysisResult> snapshot_analysis_for_asset(const SessionSnapshot& snapshot, AssetId asset);

}  // namespace engine
