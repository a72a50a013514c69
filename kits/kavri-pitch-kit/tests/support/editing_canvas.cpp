/*
 * Builds pointer scripts and runs them against a canvas with a fixed set of notes, collecting each
 * frame's events. Every step makes a fresh input from the fixture's members, so a test changes a
 * member and the next frame sees it. The events go back to the test and are not applied to the
 * notes. layout() and at() rely on the pointer slot installed in SetUp, which catches the layout
 * during a frame.
 */
#include "support/editing_canvas.hpp"

#include <algorithm>
#include <cmath>

namespace kavri_pitch::testing {

SyntheticPointer hover(kavri::Point p, SyntheticPointer mods) {
    mods.position = p;
    return mods;
}

SyntheticPointer press(kavri::Point p, SyntheticPointer mods) {
    mods.position = p;
    mods.primary = true;
    return mods;
}

// Lifts all three buttons, whichever were held in mods, but keeps the modifier keys for the frame
// of the release.
SyntheticPointer release(kavri::Point p, SyntheticPointer mods) {
    mods.position = p;
    mods.primary = false;
    mods.secondary = false;
    mods.middle = false;
    return mods;
}

std::vector<SyntheticPointer> primary_drag(kavri::Point from, const std::vector<kavri::Point>& through,
                                           SyntheticPointer mods) {
    std::vector<SyntheticPointer> script{press(from, mods)};
    for (const kavri::Point& p : through) {
        script.push_back(press(p, mods));
    }
    // Without points in between, the release falls on the press position and the script is a plain
    // click of two frames.
    script.push_back(release(through.empty() ? from : through.back(), mods));
    return script;
}

std::vector<NoteBlob> editing_notes() {
    return {note_at(1, 0.5, 1.0, 74.0f),
            note_at(2, 1.0, 1.5, 76.0f),
            note_at(3, 1.5, 2.0, 79.0f),
            note_at(4, 3.0, 3.5, 72.0f),
            note_at(5, 5.0, 5.0 + 23.0 / 109.3, 84.0f),
            note_at(6, 7.0, 7.5, 95.0f)};
}

void EditingCanvas::SetUp() {
    // Set before the first frame, so that no automatic fit replaces the row height below.
    driver.viewport().initial_scrolled = true;
    driver.viewport().row_height = 22.0f;
    // Records the layout, then hands the body to the canvas's own pointer handling. The lambda
    // holds this fixture, and the base class's TearDown removes it from the shared slots.
    slots().pointer = [this](canvas::BodyArgs& body) {
        layout_ = body.layout;
        body_top = body.visible.top;
        return canvas::canvas_pointer_slot(body);
    };
}

CanvasInput EditingCanvas::input() const {
    CanvasInput in = new_canvas_input(kCanvasIdText, notes, duration);
    // Passed by address, so the input must not outlive the fixture.
    in.selection = &selection;
    in.handles = handles;
    in.snap_mask = mask;
    in.menu_enabled = menu_enabled;
    in.pending_audio = pending_audio;
    return in;
}

CanvasFrame EditingCanvas::step(const SyntheticPointer& pointer) {
    last = driver.frame(input(), pointer);
    return last;
}

void EditingCanvas::pause() { driver.wait(input(), 0.5); }

std::vector<CanvasEventList> EditingCanvas::run(const std::vector<SyntheticPointer>& script) {
    std::vector<CanvasEventList> frames;
    for (const SyntheticPointer& pointer : script) {
        frames.push_back(step(pointer).output.events);
    }
    return frames;
}

const CanvasLayout& EditingCanvas::layout() {
    if (!layout_) {
        // No layout exists until a frame has run, so the first call runs one without a pointer,
        // which also replaces last.
        step({});
    }
    return *layout_;
}

kavri::Point EditingCanvas::at(double time, float pitch) {
    const CanvasLayout& l = layout();
    return {std::floor(x_at_time(l, time)), std::floor(row_centre_y(l, pitch))};
}

const NoteBlob& EditingCanvas::note(NoteId id) const {
    // The id must be among the notes, since the result of the search is dereferenced unchecked.
    return *std::find_if(notes.begin(), notes.end(), [id](const NoteBlob& n) { return n.id == id; });
}

}  // namespace kavri_pitch::testing
