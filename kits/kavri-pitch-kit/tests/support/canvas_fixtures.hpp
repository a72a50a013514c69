#pragma once
// Small clips and slot stubs shared by the canvas tests.

#include <gtest/gtest.h>

#include <vector>

#include "components/canvas/slots.hpp"
#include "kavri_pitch/canvas_input.hpp"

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

// Puts the idle slots back after each test that stubs some.
class CanvasSlotsTest : public ::testing::Test {
protected:
    void TearDown() override { canvas::canvas_slots() = canvas::idle_canvas_slots(); }
    canvas::CanvasSlots& slots() { return canvas::canvas_slots(); }
};

}  // namespace kavri_pitch::testing
