#pragma once
// Runs the note canvas headless, one show_note_canvas per frame, with a
// synthetic pointer, and returns what each frame produced.

#include <optional>
#include <vector>

#include "kavri/cursor_role.hpp"
#include "kavri/shapes.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri_pitch/canvas_events.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::testing {

// The pointer of one frame. Buttons are levels: a press is sent when a button
// goes down, a release when it comes up.
struct SyntheticPointer {
    std::optional<kavri::Point> position = std::nullopt;  // none: the pointer left
    bool primary = false;
    bool secondary = false;
    bool middle = false;
    bool double_click = false;  // the primary button's second press, this frame
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool command = false;
    float wheel_dx = 0.0f;  // points
    float wheel_dy = 0.0f;
    float pinch = 1.0f;
};

// The events that take the pointer from `last` to `now`.
std::vector<kavri::InputEvent> pointer_events(const SyntheticPointer& last, const SyntheticPointer& now);

struct CanvasFrame {
    CanvasOutput output;
    CanvasViewport viewport;  // after the frame
    kavri::testing::DrawnMesh drawn;
    kavri::CursorRole cursor = kavri::CursorRole::Default;  // the role the frame asked for
};

class CanvasDriver {
public:
    // The display in points; the canvas fills the headless window inside it.
    explicit CanvasDriver(float width = 1200.0f, float height = 700.0f);

    // One frame. A double click first runs a press and a release frame of its
    // own (their outputs are not returned), then the second press.
    CanvasFrame frame(const CanvasInput& input, const SyntheticPointer& pointer = {});

    // One frame `seconds` later without new input: clicks before it are no
    // longer part of a double click.
    void wait(const CanvasInput& input, double seconds);

    CanvasViewport& viewport() { return viewport_; }
    kavri::testing::HeadlessContext& context() { return context_; }
    // The canvas frame's top-left corner in the window.
    kavri::Point origin() const { return origin_; }

private:
    CanvasFrame run(const CanvasInput& input, const SyntheticPointer& pointer);

    kavri::testing::HeadlessContext context_;
    CanvasViewport viewport_ = new_canvas_viewport();
    SyntheticPointer last_;
    kavri::Point origin_;
};

}  // namespace kavri_pitch::testing
