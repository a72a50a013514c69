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

inline Project session_project() {
    Project project = edit_project();
    project.assets[0].fingerprint = kTakePrint;
    project.assets[1].fingerprint = kOtherPrint;
    project.assets[1].source_frames = project.assets[0].source_frames;
    project.render_settings = codec::new_render_settings(pitch::kAnalysisRate);
    project.export_settings = codec::new_export_settings(pitch::kAnalysisRate);
    return project;
}

// The three-note analysis of the lead take, or of the other take.
inline AnalysisResult session_analysis(AssetId asset = kTake) {
    AnalysisResult analysis = take_analysis();
    analysis.asset = asset;
    analysis.fingerprint = asset == kTake ? kTakePrint : kOtherPrint;
    return analysis;
}

inline EditingSession open_session() {
    auto session = new_project_session(session_project(), {session_analysis()});
    EXPECT_TRUE(session) << session.error().message();
    return std::move(session.value());
}

inline EditBatch batch_of(std::vector<EditOp> edits, std::optional<GestureKey> gesture = std::nullopt,
                          std::optional<std::uint64_t> expected_revision = std::nullopt) {
    return {expected_revision, std::move(edits), gesture};
}

// A one-edit batch that changes the lead track's gain.
inline EditBatch gain_batch(float gain_db, std::optional<GestureKey> gesture = std::nullopt) {
    return batch_of({edit::SetTrackMix{kLead, gain_db, 0.0f, false, false}}, gesture);
}

inline std::string pretty_project(const Project& project) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { write_project(w, project); }).value();
}

inline std::string pretty_analysis(const AnalysisResult& analysis) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { write_analysis_result(w, analysis); })
        .value();
}

// The project and each analysis as pretty JSON, in asset order.
inline std::vector<std::string> state_texts(const RevisionState& state) {
    std::vector<std::string> texts{pretty_project(*state.project)};
    for (const auto& [asset, analysis] : state.analyses) texts.push_back(pretty_analysis(*analysis));
    return texts;
}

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
inline SessionImage image_of(const EditingSession& session, bool history_texts = true) {
    SessionImage image;
    image.state = state_texts(*session.state);
    image.state_identity = session.state.get();
    image.revision = session.revision;
    for (const HistoryEntry& entry : session.history.undo_stack) {
        if (history_texts) image.undo_states.push_back(state_texts(*entry.state));
        image.undo_identities.push_back(entry.state.get());
        image.undo_costs.push_back(entry.cost);
    }
    for (const HistoryEntry& entry : session.history.redo_stack) {
        if (history_texts) image.redo_states.push_back(state_texts(*entry.state));
        image.redo_identities.push_back(entry.state.get());
        image.redo_costs.push_back(entry.cost);
    }
    image.used_bytes = session.history.used_bytes;
    image.max_bytes = session.history.max_bytes;
    image.max_entries = session.history.max_entries;
    image.gesture = session.gesture;
    image.saved_file = session.saved_file;
    image.baseline = session.baseline.get();
    image.token = session.revision_token.get();
    image.session_id = session.session_id;
    return image;
}

inline constexpr GestureKey gesture_key(std::uint8_t n) {
    GestureKey key;
    key.bytes[0] = n;
    key.bytes[6] = 0x40;
    return key;
}

}  // namespace engine::testing
