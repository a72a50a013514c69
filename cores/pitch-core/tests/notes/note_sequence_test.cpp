/*
 * Checks the rules that keep a list of notes usable: failure texts, validation, heap accounting,
 * equality and the issue of new ids. The sequences are built from notes that are valid as the
 * helper makes them, so a refusal can be traced to the edit a case applies. Validation and id
 * issue share one rule: an id lies below the sequence's next id, and a next id of 0 means that
 * none are left.
 */
#include "pitch/notes/note_sequence.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <cmath>
#include <limits>

namespace pitch {
namespace {

constexpr const char* kInvalid = "invalid vocal note input: invalid note, analysis data or identifier";

// Fields not set here keep their defaults, which must also pass validation: the unedited sequence
// in the validation table expects success.
Note note(std::uint64_t id, std::uint64_t start, std::uint64_t end) {
    Note n;
    n.id = NoteId{id};
    n.range = {start, end};
    n.center = 220.0f;
    n.confidence = 0.8f;
    return n;
}

TEST(NoteAnalysisError, Texts) {
    using K = NoteAnalysisError::Kind;
    // The first and last rows carry a detail that must follow the colon; the rows between have
    // fixed texts.
    const struct {
        NoteAnalysisError error;
        const char* text;
    } cases[] = {
        {NoteAnalysisError::invalid_input("x"), "invalid vocal note input: x"},
        {NoteAnalysisError::of(K::UnknownNote), "note ID or range does not exist"},
        {NoteAnalysisError::of(K::Overlap), "vocal notes overlap"},
        {NoteAnalysisError::of(K::IdsExhausted), "vocal note ID range exhausted"},
        {NoteAnalysisError::of(K::Cancelled), "note analysis cancelled"},
        {{K::Spectrum, "y"}, "note spectrum analysis failed: y"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
    EXPECT_EQ(NoteId{7}.debug_text(), "NoteId(7)");
}

TEST(NoteSequence, Validation) {
    using Edit = std::function<void(NoteSequence&)>;
    // Ranges are half open, so [0, 100) and [100, 300) touch without overlapping, while a start of
    // 99 shares frame 99. The last row breaks two rules at once and pins down which error wins.
    const struct {
        const char* name;
        Edit edit;
        const char* error;  // nullptr: valid
    } cases[] = {
        {"two touching notes", [](NoteSequence&) {}, nullptr},
        {"empty with next id 1", [](NoteSequence& s) { s.notes.clear(); }, nullptr},
        {"empty with next id 0", [](NoteSequence& s) { s.notes.clear(); s.next_id = 0; }, "vocal note ID range exhausted"},
        {"one frame of overlap", [](NoteSequence& s) { s.notes[1].range.start = 99; }, "vocal notes overlap"},
        {"id equal to next id", [](NoteSequence& s) { s.notes[1].id = NoteId{3}; }, kInvalid},
        {"repeated id", [](NoteSequence& s) { s.notes[1].id = NoteId{1}; }, kInvalid},
        {"empty range", [](NoteSequence& s) { s.notes[0].range.end = 0; }, kInvalid},
        {"reversed range", [](NoteSequence& s) { s.notes[0].range = {50, 10}; }, kInvalid},
        {"past the take", [](NoteSequence& s) { s.notes[1].range.end = 1001; }, kInvalid},
        {"confidence 0 and 1", [](NoteSequence& s) { s.notes[0].confidence = 0; s.notes[1].confidence = 1; }, nullptr},
        {"confidence NaN", [](NoteSequence& s) { s.notes[0].confidence = std::nanf(""); }, kInvalid},
        {"infinite drift", [](NoteSequence& s) { s.notes[0].expression.drift_cents = std::numeric_limits<float>::infinity(); }, kInvalid},
        {"NaN center", [](NoteSequence& s) { s.notes[0].center = std::nanf(""); }, kInvalid},
        {"zero center", [](NoteSequence& s) { s.notes[0].center = 0.0f; }, kInvalid},
        {"curve point at the note's end", [](NoteSequence& s) { s.notes[0].source_curve = {{100, 1.0f}}; }, kInvalid},
        {"curve points at one position",
         [](NoteSequence& s) { s.notes[0].source_curve = {{5, 1.0f}, {5, std::nullopt}}; }, kInvalid},
        {"malformed and overlapping reports the malformation",
         [](NoteSequence& s) { s.notes[1].range.start = 50; s.notes[1].confidence = 2; }, kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no edit reaches the next one. With 1000 frames in the take
        // an end of 1001 is one too far, and 3 is the smallest next id that ids 1 and 2 allow.
        NoteSequence sequence{48000, 1000, {note(1, 0, 100), note(2, 100, 300)}, 3};
        c.edit(sequence);
        const auto result = validate_note_sequence(sequence);
        if (c.error == nullptr) {
            EXPECT_TRUE(result);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), c.error);
        }
    }
}

TEST(NoteSequence, HeapBytesCountAllocatedSlots) {
    NoteSequence sequence;
    sequence.notes.reserve(10);
    sequence.notes.push_back(note(1, 0, 10));
    sequence.notes[0].source_curve.reserve(8);
    // reserve may allocate more than asked, so the exact capacities are confirmed before the sum
    // relies on them.
    ASSERT_EQ(sequence.notes.capacity(), 10u);
    ASSERT_EQ(sequence.notes[0].source_curve.capacity(), 8u);
    // Capacity counts, not size: one note and no curve points exist, yet the result is 1040 + 128
    // = 1168 bytes.
    EXPECT_EQ(note_sequence_heap_bytes(sequence), 104u * 10 + 16u * 8);
}

TEST(NoteSequence, NotesEqual) {
    std::vector<Note> a = {note(1, 0, 10)};
    a[0].expression.vibrato = Vibrato{2, 5.5f, 40.0f};
    std::vector<Note> b = a;
    EXPECT_TRUE(notes_equal(a, b));
    b[0].expression.vibrato.reset();
    EXPECT_FALSE(notes_equal(a, b));
    b = a;
    b[0].center = std::nanf("");
    // NaN differs from itself, so even a list compared with itself is unequal; a shortcut on
    // identical addresses would break this.
    EXPECT_FALSE(notes_equal(b, b));
    EXPECT_FALSE(notes_equal(a, {}));
}

TEST(NoteSequence, FreshIds) {
    EXPECT_EQ(fresh_note_id(4).value(), NoteId{4});
    EXPECT_EQ(fresh_note_id(0).error().kind, NoteAnalysisError::Kind::IdsExhausted);
    // The largest id is never issued, because the next id after it would wrap to 0.
    EXPECT_EQ(fresh_note_id(std::numeric_limits<std::uint64_t>::max()).error().kind,
              NoteAnalysisError::Kind::IdsExhausted);
}

}  // namespace
}  // namespace pitch
