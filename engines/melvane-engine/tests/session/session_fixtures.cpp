/*
 * Builds the sessions, edit batches and comparable images that the session tests share.
 * open_session turns the fixture project and the lead take's analysis into a session at revision
 * 0, and worked_session carries it on through real edits before setting the remaining fields by
 * hand. image_of flattens a session into plain values: JSON text for contents, raw addresses for
 * identity. Two images taken around a call therefore show both a changed value and a state
 * replaced by an equal copy. The addresses own nothing, so they mean something only while the
 * states they were taken from are alive.
 */
#include "session/session_fixtures.hpp"

namespace engine::testing {

Project session_project() {
    Project project = edit_project();
    project.assets[0].fingerprint = kTakePrint;
    project.assets[1].fingerprint = kOtherPrint;
    // Both takes are given the same analysis data by session_analysis, so the second take needs
    // the length of the first.
    project.assets[1].source_frames = project.assets[0].source_frames;
    project.render_settings = codec::new_render_settings(pitch::kAnalysisRate);
    project.export_settings = codec::new_export_settings(pitch::kAnalysisRate);
    return project;
}

AnalysisResult session_analysis(AssetId asset) {
    AnalysisResult analysis = take_analysis();
    analysis.asset = asset;
    // Any asset other than kTake gets the second take's fingerprint. It has to match the one in
    // session_project, or the session refuses the analysis.
    analysis.fingerprint = asset == kTake ? kTakePrint : kOtherPrint;
    return analysis;
}

EditingSession open_session() {
    auto session = new_project_session(session_project(), {session_analysis()});
    EXPECT_TRUE(session) << session.error().message();
    // Sessions can be moved but not copied, hence the move out of the result. After a failed
    // opening value() throws, so no test runs on without a session.
    return std::move(session.value());
}

EditBatch batch_of(std::vector<EditOp> edits, std::optional<GestureKey> gesture,
                   std::optional<std::uint64_t> expected_revision) {
    // The members of EditBatch come in a different order from the parameters, with the expected
    // revision first.
    return {expected_revision, std::move(edits), gesture};
}

EditBatch gain_batch(float gain_db, std::optional<GestureKey> gesture) {
    // The edit carries the whole mix of the track, so the other three values are set as well, not
    // left as they were.
    return batch_of({edit::SetTrackMix{kLead, gain_db, 0.0f, false, false}}, gesture);
}

std::string pretty_project(const Project& project) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { write_project(w, project); }).value();
}

std::string pretty_analysis(const AnalysisResult& analysis) {
    return json::write_string(json::Style::Pretty, [&](json::Writer& w) { write_analysis_result(w, analysis); })
        .value();
}

std::vector<std::string> state_texts(const RevisionState& state) {
    std::vector<std::string> texts{pretty_project(*state.project)};
    for (const auto& [asset, analysis] : state.analyses) texts.push_back(pretty_analysis(*analysis));
    return texts;
}

SessionImage image_of(const EditingSession& session, bool history_texts) {
    SessionImage image;
    image.state = state_texts(*session.state);
    image.state_identity = session.state.get();
    image.revision = session.revision;
    // The entries are taken in stack order, so a reordered history also makes two images differ.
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

// ASSERT_TRUE needs a function that returns void. It leaves just this helper, so the calling test
// carries on after a refusal.
void apply_ok(EditingSession& session, EditBatch batch) {
    const auto outcome = apply_edit_batch(session, std::move(batch));
    ASSERT_TRUE(outcome) << outcome.error().message();
}

EditingSession worked_session() {
    EditingSession session = open_session();
    // The gains are -1, -2, -3 and -4 dB. They must differ, since a batch that changes nothing
    // commits no revision. The undo that follows is a revision too, which gives 4 + 1 = 5.
    for (int i = 1; i <= 4; ++i) apply_ok(session, gain_batch(-1.0f * static_cast<float>(i)));
    EXPECT_TRUE(undo_edit(session));
    // These three fields are written directly, after the edits, so none of the calls above can
    // alter them. The saved revision 3 lies behind the current 5, and the path is only a record:
    // no such file is made.
    session.saved_file = SavedFile{"/songs/session.melvane", 3, std::string(64, 'e')};
    // The middle one of the three undo entries, so the baseline shares a state with the history.
    session.baseline = session.history.undo_stack[1].state;
    session.gesture = gesture_key(7);
    EXPECT_EQ(session.revision, 5u);
    return session;
}

}  // namespace engine::testing
