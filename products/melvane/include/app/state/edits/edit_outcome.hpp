#pragma once
// The result of one user edit and the one call that commits an edit list to
// the editing session as a batch. [UI thread]

#include <optional>
#include <string>
#include <vector>

#include "engine/edits/edit_op.hpp"
#include "engine/model/project.hpp"
#include "engine/session/editing_session.hpp"

namespace app {

// Changed, unchanged, or the engine's English error text.
struct EditOutcome {
    bool changed = false;
    std::optional<std::string> error;
    friend bool operator==(const EditOutcome&, const EditOutcome&) = default;
};

// Applies `edits` as one batch on the session's current revision under
// `gesture` (commits that share a key one after another form one undo step).
// An empty list changes nothing and leaves the session alone; an engine
// error becomes its message and leaves the session at its revision. `clip`
// names the clip the edits address (the edits carry it themselves).
EditOutcome commit_edits(engine::EditingSession& session, std::vector<engine::EditOp> edits, engine::ClipId clip,
                         std::optional<engine::GestureKey> gesture);

}  // namespace app
