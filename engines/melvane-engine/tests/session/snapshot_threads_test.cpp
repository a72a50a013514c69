// Snapshots read on four threads while the session commits and undoes on
// its own: run under ThreadSanitizer by the test script.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/session/editing_session.hpp"
#include "engine/session/session_results.hpp"
#include "session/session_fixtures.hpp"

namespace engine {
namespace {

using namespace engine::testing;

TEST(EditingSessionThreads, SnapshotsAreReadWhileTheSessionChanges) {
    EditingSession session = open_session();
    session.history.max_entries = 4;  // evicts states the readers' snapshot still holds
    const SessionSnapshot snapshot = snapshot_project_session(session);
    const std::vector<std::string> expected = state_texts(RevisionState{snapshot.project, snapshot.analyses});

    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            int reads = 0;
            while (!done.load(std::memory_order_acquire) || reads < 3) {
                if (state_texts(RevisionState{snapshot.project, snapshot.analyses}) != expected) ++mismatches;
                if (snapshot_analysis_for_asset(snapshot, kTake) != snapshot.analyses.at(kTake)) ++mismatches;
                (void)snapshot.token.expired();
                ++reads;
            }
        });
    }
    // Failures are counted, not asserted: the readers must be joined.
    int failures = 0;
    for (int i = 0; i < 40; ++i) {
        if (!apply_edit_batch(session, gain_batch(-0.5f * static_cast<float>(i + 1)))) ++failures;
        if (i % 3 == 2 && !undo_edit(session)) ++failures;
        if (i % 7 == 6) {
            AnalysisResult analysis = session_analysis();
            analysis.notes.notes[0].center = 200.0f + static_cast<float>(i);
            if (!store_analysis_result(session, std::move(analysis))) ++failures;
        }
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_TRUE(snapshot.token.expired());
}

}  // namespace
}  // namespace engine
