#pragma once
// Small clips and slot stubs shared by the canvas tests.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "components/canvas/slots.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::testing {

// Notes of 0.5 s one after another at the given pitches.
inline std::vector<NoteBlob> notes_at(const std::vector<float>& pitches) {
    std::vector<NoteBlob> notes;
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        NoteBlob note;
        note.id = i + 1;
        note.start = 0.5 * static_cast<double>(i);
        note.end = note.start + 0.5;
        note.pitch = pitches[i];
        notes.push_back(note);
    }
    return notes;
}

// One note over start..end seconds at `pitch`.
inline NoteBlob note_at(NoteId id, double start, double end, float pitch) {
    NoteBlob note;
    note.id = id;
    note.start = start;
    note.end = end;
    note.pitch = pitch;
    return note;
}

// A layout of 100 points a second from x = 64, rows 22 points from y = 0.
inline CanvasLayout plain_layout() { return canvas_layout({0.0f, 0.0f, 1078.0f, 1606.0f}, {0.0, 10.0}, 22.0f); }

// A retime of `note` from `initial` (start, end) to `current`, without neighbours.
inline RetimeDrag retime_of(NoteId note, std::pair<double, double> initial, std::pair<double, double> current) {
    RetimeDrag drag;
    drag.note = note;
    drag.initial_start = initial.first;
    drag.initial_end = initial.second;
    drag.current_start = current.first;
    drag.current_end = current.second;
    return drag;
}

inline SnapMask c_major_mask() {
    SnapMask mask;
    mask.allowed = {true, false, true, false, true, true, false, true, false, true, false, true};
    return mask;
}

// Puts the idle slots back after each test that stubs some.
class CanvasSlotsTest : public ::testing::Test {
protected:
    void TearDown() override { canvas::canvas_slots() = canvas::idle_canvas_slots(); }
    canvas::CanvasSlots& slots() { return canvas::canvas_slots(); }
};

}  // namespace kavri_pitch::testing
