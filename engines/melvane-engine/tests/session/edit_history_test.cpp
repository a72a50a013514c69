// The edit history with explicit costs: the entry and byte limits, the order
// of clearing, adding and evicting, overflow, undo and redo round trips, a
// random run against the limits; then the cost estimate, item by item.

#include "engine/session/edit_history.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "edits/edit_fixtures.hpp"
#include "pitch/notes/note_sequence.hpp"

namespace engine {
namespace {

using State = std::shared_ptr<const RevisionState>;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMiB = 1 << 20;

// Each call allocates a new state, so the tests can tell entries apart by pointer. The number only
// shows up in the project name.
State state(int n) {
    Project project;
    project.name = "state " + std::to_string(n);
    return std::make_shared<const RevisionState>(RevisionState{std::make_shared<const Project>(project), {}});
}

// Lists a stack from front to back, that is from the entry evicted first to the one popped first.
// Raw pointers let a whole stack be compared with one expected vector.
std::vector<const RevisionState*> states_of(const std::deque<HistoryEntry>& stack) {
    std::vector<const RevisionState*> states;
    for (const HistoryEntry& entry : stack) states.push_back(entry.state.get());
    return states;
}

// Recounts the bytes from the entries themselves, as an independent check on the running total in
// used_bytes.
std::uint64_t summed_cost(const EditHistory& history) {
    std::uint64_t sum = 0;
    for (const auto* stack : {&history.undo_stack, &history.redo_stack}) {
        for (const HistoryEntry& entry : *stack) sum += entry.cost;
    }
    return sum;
}

TEST(EditHistory, StartsEmptyWithTheDefaultLimits) {
    const EditHistory history;
    EXPECT_TRUE(history.undo_stack.empty());
    EXPECT_TRUE(history.redo_stack.empty());
    EXPECT_EQ(history.max_entries, 64u);
    // This is 256 MiB: 256 * 1048576 = 268435456.
    EXPECT_EQ(history.max_bytes, 268435456u);
    EXPECT_EQ(history.used_bytes, 0u);
}

TEST(EditHistory, KeepsTheNewestSixtyFourStates) {
    EditHistory history;
    std::vector<State> states;
    // One record more than the limit: the 65th push drops state 0 from the front, which leaves
    // states 1 to 64 and 64 * 10 = 640 bytes.
    for (int i = 0; i < 65; ++i) {
        states.push_back(state(i));
        record_history(history, states.back(), 10);
    }
    ASSERT_EQ(history.undo_stack.size(), 64u);
    EXPECT_EQ(history.undo_stack.front().state, states[1]);
    EXPECT_EQ(history.undo_stack.back().state, states[64]);
    EXPECT_EQ(history.used_bytes, 640u);
}

TEST(EditHistory, RecordingAfterUndoEmptiesTheRedoStack) {
    EditHistory history;
    const State a = state(0), b = state(1), c = state(2), d = state(3);
    record_history(history, a, 10);
    record_history(history, b, 20);
    // The undo pops b and stores the current state c for redo, each with its own cost: 10 + 20 -
    // 20 + 30 = 40.
    ASSERT_EQ(history_undo(history, c, 30), b);
    ASSERT_EQ(history.redo_stack.size(), 1u);
    EXPECT_EQ(history.used_bytes, 40u);  // a and c

    // Recording starts a new branch, so c can no longer be reached and its 30 bytes are given back
    // before d is added: 40 - 30 + 5 = 15.
    record_history(history, d, 5);
    EXPECT_TRUE(history.redo_stack.empty());
    EXPECT_EQ(states_of(history.undo_stack), (std::vector<const RevisionState*>{a.get(), d.get()}));
    EXPECT_EQ(history.used_bytes, 15u);
}

// Before the big record the history holds 100 bytes for undo and 300 for redo. Clearing redo
// leaves 100, and a state of exactly 268435456 bytes then fits once the old undo entry is evicted.
// With one byte more the state can't fit even alone, so nothing is kept, not even the older
// entries.
TEST(EditHistory, AStateBeyondTheByteBudgetEmptiesBothStacks) {
    struct Case {
        const char* name;
        std::uint64_t cost;
        std::size_t undo_entries;
        std::uint64_t used_bytes;
    };
    const Case cases[] = {
        {"exactly the budget is kept alone", 268435456, 1, 268435456},
        {"one byte more empties the history", 268435457, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditHistory history;
        const State s1 = state(1);
        record_history(history, state(0), 100);
        record_history(history, s1, 200);
        ASSERT_EQ(history_undo(history, state(2), 300), s1);
        ASSERT_EQ(history.redo_stack.size(), 1u);
        const State big = state(3);
        record_history(history, big, c.cost);
        EXPECT_TRUE(history.redo_stack.empty());
        ASSERT_EQ(history.undo_stack.size(), c.undo_entries);
        if (c.undo_entries == 1) {
            EXPECT_EQ(history.undo_stack.back().state, big);
        }
        EXPECT_EQ(history.used_bytes, c.used_bytes);
    }
}

// A step must store the state it leaves. When that state alone exceeds the budget, the step
// returns null and both stacks are emptied.
TEST(EditHistory, SteppingAwayFromAStateBeyondTheBudgetEmptiesTheHistory) {
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        EditHistory history;
        record_history(history, state(0), 10);
        record_history(history, state(1), 10);
        // This leaves one entry on each stack, so both directions have a target and the null below
        // comes from the cost, not from an empty stack.
        ASSERT_NE(history_undo(history, state(2), 10), nullptr);
        const State result =
            undo ? history_undo(history, state(3), 268435457) : history_redo(history, state(3), 268435457);
        EXPECT_EQ(result, nullptr);
        EXPECT_TRUE(history.undo_stack.empty());
        EXPECT_TRUE(history.redo_stack.empty());
        EXPECT_EQ(history.used_bytes, 0u);
    }
}

// With an empty target stack the step returns null before it stores anything: the state passed in
// must not land on the opposite stack, nor its cost in used_bytes.
TEST(EditHistory, NothingToStepToLeavesTheHistoryAsItWas) {
    EditHistory history;
    const State a = state(0);
    record_history(history, a, 10);
    EXPECT_EQ(history_redo(history, state(1), 10), nullptr);
    EXPECT_EQ(states_of(history.undo_stack), (std::vector<const RevisionState*>{a.get()}));
    EXPECT_EQ(history.used_bytes, 10u);

    EditHistory empty;
    EXPECT_EQ(history_undo(empty, state(2), 10), nullptr);
    EXPECT_TRUE(empty.redo_stack.empty());
    EXPECT_EQ(empty.used_bytes, 0u);
}

TEST(EditHistory, UndoThenRedoReturnsTheSameStateAndCost) {
    EditHistory history;
    const State a = state(0), b = state(1), current = state(2);
    record_history(history, a, 10);
    record_history(history, b, 20);
    const std::uint64_t before = history.used_bytes;

    // The caller supplies the cost of the state being left, so the total moves from 30 to 30 - 20
    // + 40 = 50. The redo reverses it: 50 - 40 + 20 = 30.
    const State back = history_undo(history, current, 40);
    ASSERT_EQ(back, b);
    EXPECT_EQ(history.used_bytes, 50u);
    EXPECT_EQ(history_redo(history, back, 20), current);
    EXPECT_EQ(history.used_bytes, before);
    EXPECT_EQ(states_of(history.undo_stack), (std::vector<const RevisionState*>{a.get(), b.get()}));
    EXPECT_TRUE(history.redo_stack.empty());
}

// The set-up ends with s1 (100 MiB) on the undo stack and s4, s3 (10 MiB each) on the redo stack,
// 120 MiB in all. Two steps then go over the 256 MiB budget from this same point, one in each
// direction, which is why the first works on a copy.
TEST(EditHistory, EvictionDropsUndoEntriesBeforeRedoEntries) {
    EditHistory history;
    const State s1 = state(1), s2 = state(2), s3 = state(3), s4 = state(4);
    record_history(history, s1, 100 * kMiB);
    record_history(history, s2, 10 * kMiB);
    record_history(history, s3, 10 * kMiB);
    ASSERT_EQ(history_undo(history, s4, 10 * kMiB), s3);
    ASSERT_EQ(history_undo(history, s3, 10 * kMiB), s2);
    ASSERT_EQ(history.used_bytes, 120 * kMiB);

    // Over budget with redo entries held: the oldest undo entry goes, the redo entry stays.
    EditHistory forward = history;
    // Popping s3 and pushing s2 gives 120 - 10 + 200 = 310 MiB. Evicting s1 brings it to 210 MiB,
    // so s4 can stay.
    ASSERT_EQ(history_redo(forward, s2, 200 * kMiB), s3);
    EXPECT_EQ(states_of(forward.undo_stack), (std::vector<const RevisionState*>{s2.get()}));
    EXPECT_EQ(states_of(forward.redo_stack), (std::vector<const RevisionState*>{s4.get()}));
    EXPECT_EQ(forward.used_bytes, 210 * kMiB);

    // With the undo stack emptied by the pop, the redo front (farthest in the future) goes.
    ASSERT_EQ(history_undo(history, s2, 245 * kMiB), s1);
    // Popping s1 and storing s2 gives 120 - 100 + 245 = 265 MiB with no undo entry left to drop.
    // Evicting s4 from the redo front leaves 255 MiB.
    EXPECT_TRUE(history.undo_stack.empty());
    EXPECT_EQ(states_of(history.redo_stack), (std::vector<const RevisionState*>{s3.get(), s2.get()}));
    EXPECT_EQ(history.used_bytes, 255 * kMiB);
}

TEST(EditHistory, EvictionByCountKeepsTheRedoStackWhileUndoEntriesRemain) {
    EditHistory history;
    std::vector<State> states;
    for (int i = 0; i < 64; ++i) {
        states.push_back(state(i));
        record_history(history, states.back(), 1);
    }
    ASSERT_EQ(history_undo(history, state(100), 1), states[63]);
    ASSERT_EQ(history_undo(history, states[63], 1), states[62]);
    // Lower the entry limit below what is held: the next push evicts undo entries only.
    history.max_entries = 10;
    // The step pops state 61, which leaves 61 undo entries and 3 redo entries. Getting down to 10
    // takes 54 evictions from the undo front, so states 54 to 60 remain.
    ASSERT_EQ(history_undo(history, states[62], 1), states[61]);
    EXPECT_EQ(history.redo_stack.size(), 3u);
    EXPECT_EQ(history.undo_stack.size(), 7u);
    EXPECT_EQ(history.undo_stack.front().state, states[54]);
    EXPECT_EQ(history.used_bytes, 10u);
}

// In 64 bits, kMax - 5 + 10 wraps round to 4, which would look well within the budget. The
// overflow has to count as over the limit, so the older entry goes and the total is the new
// entry's 10.
TEST(EditHistory, AnOverflowingSumKeepsOnlyTheNewEntry) {
    EditHistory history;
    history.max_bytes = kMax;
    record_history(history, state(0), kMax - 5);
    const State b = state(1);
    record_history(history, b, 10);
    EXPECT_EQ(states_of(history.undo_stack), (std::vector<const RevisionState*>{b.get()}));
    EXPECT_EQ(history.used_bytes, 10u);
}

// With a limit of zero even the entry just pushed is evicted, and its cost must leave the total
// with it.
TEST(EditHistory, AHistoryOfNoEntriesKeepsNothing) {
    EditHistory history;
    history.max_entries = 0;
    record_history(history, state(0), 1);
    EXPECT_TRUE(history.undo_stack.empty());
    EXPECT_EQ(history.used_bytes, 0u);
}

// Runs a random mix of record, undo and redo, and checks after each step that both limits hold and
// that the running total equals a fresh recount. The recount catches a pop, eviction or clear that
// forgets to adjust used_bytes.
TEST(EditHistory, RandomOperationsStayWithinTheLimits) {
    const std::uint32_t seed = 20261217;
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> operation(0, 2);
    // Costs up to 12 MiB let the byte budget bind before the entry limit: 22 entries of that size
    // are already 264 MiB.
    std::uniform_int_distribution<std::uint64_t> cost(0, 12 * kMiB);
    EditHistory history;
    State current = state(0);
    for (int i = 1; i < 2000; ++i) {
        // At every 97th step the cost is one byte over the budget, so the path that empties the
        // whole history is taken again and again during the run.
        const std::uint64_t c = i % 97 == 0 ? history.max_bytes + 1 : cost(random);
        switch (operation(random)) {
            case 0:
                record_history(history, current, c);
                current = state(i);
                break;
            case 1:
                // A null result means there was no step to take or the current state was too big
                // to store; either way the run goes on from the same state.
                if (State s = history_undo(history, current, c)) current = s;
                break;
            default:
                if (State s = history_redo(history, current, c)) current = s;
                break;
        }
        ASSERT_LE(history.used_bytes, history.max_bytes) << "step " << i;
        ASSERT_LE(history.undo_stack.size() + history.redo_stack.size(), history.max_entries) << "step " << i;
        ASSERT_EQ(history.used_bytes, summed_cost(history)) << "step " << i;
    }
}

// ---- the cost estimate --------------------------------------------------------

using testing::edit_project;
using testing::take_analysis;

// Moved into the state, so that the capacities measured are the ones counted.
std::uint64_t cost_of(Project project, bool with_analysis = false) {
    RevisionState s{std::make_shared<const Project>(std::move(project)), {}};
    // The map stays empty unless asked for, so the difference between the two forms is the cost of
    // one analysis.
    if (with_analysis) s.analyses[testing::kTake] = std::make_shared<const AnalysisResult>(take_analysis());
    return revision_cost(s);
}

TEST(EditHistory, CostOfAnEmptyProject) {
    Project project;
    project.name = "A project name long enough for the heap";
    EXPECT_EQ(cost_of(project), 288 + project.name.capacity());
    // A default-constructed state costs the fixed 288 bytes alone, which separates that base from
    // the name's capacity above.
    EXPECT_EQ(revision_cost(RevisionState{}), 288u);
}

// Each case applies one change to a copy of the same base project and returns the growth it
// expects. Taking the difference from the base cost tests one item's estimate at a time, whatever
// the rest of the fixture costs.
TEST(EditHistory, CostGrowsByEachItemsEstimate) {
    using Change = std::function<std::uint64_t(Project&)>;  // makes the change, returns its expected cost
    struct Case {
        const char* name;
        Change change;
    };
    auto clip = [](Project& p) -> Clip& { return p.tracks[0].clips[0]; };
    auto voice = [](pitch::VoiceMode mode) {
        pitch::VoiceSpec v;
        v.mode = std::move(mode);
        return v;
    };
    const Case cases[] = {
        {"asset",
         [](Project& p) {
             p.assets.push_back({new_asset_id(),
                                 "/takes/a-rather-long-third-take-name.wav",
                                 {1, std::string(64, 'c')},
                                 16000,
                                 1,
                                 100});
             const AudioAsset& a = p.assets.back();
             // The list's own growth is not counted.
             return 96 + a.path.native().capacity() + a.fingerprint.sha256.capacity();
         }},
        {"track",
         [](Project& p) {
             Track t;
             t.name = "Harmony track with a long name";
             // The capacity is read before the move, because the moved-from track no longer holds
             // the name. The same order matters in the clip and MIDI reference cases.
             const std::uint64_t expected = 352 + t.name.capacity();
             p.tracks.push_back(std::move(t));
             return expected;
         }},
        {"clip",
         [](Project& p) {
             Clip c = create_clip(p.assets[0], "Second verse of the song", 0);
             // Markers are charged by the capacity of their vector, not by its size, since spare
             // room takes memory too.
             const std::uint64_t expected = 504 + c.name.capacity() + 16 * c.time_map.markers().capacity();
             p.tracks[1].clips.push_back(std::move(c));
             return expected;
         }},
        {"clip notes",
         [&](Project& p) {
             clip(p).notes = testing::take_notes();
             return pitch::note_sequence_heap_bytes(*clip(p).notes);
         }},
        {"note edit with three drawn points",
         [&](Project& p) {
             pitch::NoteEdit e;
             // Drawn points add to the edit's own cost: 192 + 3 * 16 = 240.
             e.curve = std::vector<pitch::DrawnPoint>(3);
             clip(p).note_edits.push_back(std::move(e));
             return 192 + 16 * 3;
         }},
        {"two selections",
         [&](Project& p) {
             clip(p).selections = std::vector<pitch::SelectionEdit>(2);
             return 2 * 160;
         }},
        {"three target regions",
         [&](Project& p) {
             clip(p).target_regions = std::vector<harmony::TargetRegion>(3);
             return 3 * 48;
         }},
        {"fixed voice",
         [&](Project& p) {
             clip(p).voices = {voice({pitch::VoiceMode::Fixed{3}})};
             return 104;
         }},
        {"chord voice of two regions of three intervals",
         [&](Project& p) {
             pitch::VoiceMode::Chord chord{std::vector<pitch::ChordRegion>(2), 4};
             // Each interval costs one byte, so the chord voice comes to 104 + 2 * 72 + 2 * 3 =
             // 254.
             for (auto& region : chord.progression) region.chord.intervals = {0, 4, 7};
             clip(p).voices = {voice({chord})};
             return 104 + 2 * 72 + 2 * 3;
         }},
        {"MIDI voice of four notes",
         [&](Project& p) {
             clip(p).voices = {voice({pitch::VoiceMode::Midi{std::vector<pitch::MidiGuideNote>(4)}})};
             return 104 + 4 * 24;
         }},
        {"vocal reference with two manual matches",
         [&](Project& p) {
             // A vocal source adds nothing by itself here; the expected growth is the manual
             // matches alone, 2 * 24 = 48.
             clip(p).reference =
                 ReferenceTrack{{ReferenceSource::Vocal{testing::kOtherTake}}, {}, std::vector<pitch::ManualMatch>(2)};
             return 2 * 24;
         }},
        {"MIDI reference",
         [&](Project& p) {
             ReferenceSource::Midi midi{"/guides/a-long-melody-file-name.mid", std::nullopt, {9, std::string(64, 'd')}};
             const std::uint64_t expected = midi.path.native().capacity() + midi.fingerprint.sha256.capacity();
             clip(p).reference = ReferenceTrack{{std::move(midi)}, {}, {}};
             return expected;
         }},
        {"alignment of three matches and two unmatched notes",
         [&](Project& p) {
             pitch::SavedAlignment alignment;
             // The two lists have different item costs: 3 * 88 for the matches and 2 * 8 for the
             // bare ids, 280 in all.
             alignment.matches = std::vector<pitch::ReferenceMatch>(3);
             alignment.unmatched_reference_ids = std::vector<pitch::NoteId>(2);
             clip(p).reference_alignment = std::move(alignment);
             return 3 * 88 + 2 * 8;
         }},
    };
    const Project base = edit_project();
    const std::uint64_t base_cost = cost_of(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project changed = base;
        const std::uint64_t expected = c.change(changed);
        // Moving the project keeps the capacities that the change measured; a copy could allocate
        // less. The subtraction is unsigned, so a cost below the base would wrap to a huge number
        // and fail the comparison.
        EXPECT_EQ(cost_of(std::move(changed)) - base_cost, expected);
    }
}

// The expected growth has a fixed part of 144 bytes, 56 for each pitch frame the vector has room
// for, and the heap bytes of the notes.
TEST(EditHistory, CostCountsEachAnalysis) {
    const Project project = edit_project();
    const AnalysisResult analysis = take_analysis();
    const std::uint64_t expected =
        144 + 56 * analysis.pitch_track.frames.capacity() + pitch::note_sequence_heap_bytes(analysis.notes);
    EXPECT_EQ(cost_of(project, true) - cost_of(project), expected);
}

}  // namespace
}  // namespace engine
