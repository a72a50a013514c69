#pragma once
// A canvas with notes to edit through the driver: rows fixed at 22 points
// with no automatic fit, the real pointer handling, the body's layout caught
// each frame, and scripts of pointer frames.

#include <vector>

#include "components/canvas/slots.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "support/canvas_driver.hpp"
#include "support/canvas_fixtures.hpp"

namespace kavri_pitch::testing {

// Pointer frames of a script.
SyntheticPointer hover(kavri::Point p, SyntheticPointer mods = {});
SyntheticPointer press(kavri::Point p, SyntheticPointer mods = {});
SyntheticPointer release(kavri::Point p, SyntheticPointer mods = {});
// A primary drag: press at `from`, one frame at each of `through`, release at the last.
std::vector<SyntheticPointer> primary_drag(kavri::Point from, const std::vector<kavri::Point>& through,
                                           SyntheticPointer mods = {});

// Six notes in a 10 s clip, 109.3 points a second (the driver's note area is
// 1093 points wide): 1 to 3 meet at seams, 5 is a 23-point blob, 6 sits at 95.
std::vector<NoteBlob> editing_notes();

class EditingCanvas : public CanvasSlotsTest {
protected:
    void SetUp() override;

    CanvasInput input() const;
    // Runs the frames; one event list per frame.
    std::vector<CanvasEventList> run(const std::vector<SyntheticPointer>& script);
    CanvasFrame step(const SyntheticPointer& pointer);
    // Half a second without input, so that the next press starts afresh.
    void pause();

    // The whole point at `time` on the row of `pitch` (the toolkit floors positions).
    kavri::Point at(double time, float pitch);
    const CanvasLayout& layout();
    const NoteBlob& note(NoteId id) const;

    std::vector<NoteBlob> notes = editing_notes();
    NoteSelection selection;
    std::vector<TimeHandle> handles;
    std::vector<TimeStretch> pending_audio;
    SnapMask mask;
    double duration = 10.0;
    bool menu_enabled = true;
    CanvasDriver driver;
    CanvasFrame last;
    float body_top = 0.0f;

private:
    std::optional<CanvasLayout> layout_;
};

}  // namespace kavri_pitch::testing
