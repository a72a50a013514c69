#pragma once
// A valid session project: the editing fixture's two 16000 Hz takes of
// 51200 frames with immutable fingerprints, the lead take analysed, one clip
// of it on the lead track; and an image of every field of a session, for
// checking that a refused call left it exactly as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edits/edit_fixtures.hpp"
#include "engine/model/project_json.hpp"
#include "engine/session/editing_session.hpp"
#include "json/writer.hpp"

namespace engine::testing {

inline const AssetFingerprint kTakePrint{102444, std::string(64, 'a')};
inline const AssetFingerprint kOtherPrint{102444, std::string(64, 'b')};

Project session_project();

// The three-note analysis of the lead take, or of the other take.
AnalysisResult session_analysis(AssetId asset = kTake);

EditingSession open_session();

EditBatch batch_of(std::vector<EditOp> edits, std::optional<GestureKey> gesture = std::nullopt,
                   std::optional<std::uint64_t> expected_revision = std::nullopt);

// A one-edit batch that changes the lead track's gain.
EditBatch gain_batch(float gain_db, std::optional<GestureKey> gesture = std::nullopt);

std::string pretty_project(const Project& project);

std::string pretty_analysis(const AnalysisResult& analysis);

// The project and each analysis as pretty JSON, in asset order.
std::vector<std::string> state_texts(const RevisionState& state);

struct SessionImage {
    std::vector<std::string> state;
    const void* state_identity = nullptr;
    std::uint64_t revision = 0;
    std::vector<std::vector<std::string>> undo_states, redo_states;  // left empty without texts
    std::vector<const void*> undo_identities, redo_identities;
    std::vector<std::uint64_t> undo_costs, redo_costs;
    std::uint64_t used_bytes = 0, max_bytes = 0;
    std::size_t max_entries = 0;
    std::optional<GestureKey> gesture;
    std::optional<SavedFile> saved_file;
    const void* baseline = nullptr;
    const void* token = nullptr;
    json::Uuid session_id;

    friend bool operator==(const SessionImage&, const SessionImage&) = default;
};

// With `history_texts` false the history's states are compared by identity
// only (they are immutable, so that suffices), which keeps long runs fast.
SessionImage image_of(const EditingSession& session, bool history_texts = true);

// Applies `batch`, failing the test when it is refused.
void apply_ok(EditingSession& session, EditBatch batch);

// Revision 5 after four commits and an undo: three undo entries, one redo
// entry, a saved file, a baseline and a gesture key.
EditingSession worked_session();

inline constexpr GestureKey gesture_key(std::uint8_t n) {
    GestureKey key;
    key.bytes[0] = n;
    key.bytes[6] = 0x40;
    return key;
}

}  // namespace engine::testing
