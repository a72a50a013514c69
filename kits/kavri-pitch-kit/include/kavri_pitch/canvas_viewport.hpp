#pragma once
// The canvas state that survives between frames: zoom, scroll, tool, toggles
// and the gesture in progress. The caller owns it; zoom and scroll rules here.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "kavri/shapes.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"

namespace kavri {
class KitContext;
}

namespace kavri_pitch {

enum class CanvasTool : std::uint8_t { Select, Draw, Formant, Gain, Vibrato, Split, Glue, Warp, Pan };

// Lane kinds: 0 gain, 1 formant, 2 vibrato, 3 drift, 4 fine.
enum class LaneKind : std::uint8_t { Gain, Formant, Vibrato, Drift, Fine };

// A note with a pitch or a lane value: a drag's start values, an edit's new ones.
struct NotePitch {
    NoteId id = 0;
    float pitch = 0.0f;
};
struct NoteValue {
    NoteId id = 0;
    float value = 0.0f;
};

struct NoteMoveDrag {
    std::vector<NotePitch> notes;  // start pitches
    NoteId grabbed = 0;
    float delta = 0.0f;  // semitones
    float last_y = 0.0f;
    bool snap = false;
    bool fine = false;
};

struct LaneOffsetDrag {
    std::vector<NoteValue> notes;  // start values
    NoteId grabbed = 0;
    float offset = 0.0f;
    float last_y = 0.0f;
    bool quick = false;
    LaneKind lane = LaneKind::Formant;
};

struct RetimeNeighbour {
    NoteId id = 0;
    double start = 0.0;
    double end = 0.0;
    double length_reference = 0.0;
};

struct RetimeDrag {
    std::optional<RetimeNeighbour> prev;
    std::optional<RetimeNeighbour> next;
    double left_limit = 0.0;
    std::optional<double> right_limit;
    std::vector<NotePitch> notes;  // select tool only, with start pitches
    NoteId note = 0;
    double length_reference = 0.0;
    kavri::Point press;
    double initial_start = 0.0;
    double initial_end = 0.0;
    double current_start = 0.0;
    double current_end = 0.0;
    bool left_edge = false;
    bool whole_note = false;
    bool ripple = false;
    bool time_locked = false;
};

struct HandleMoveDrag {
    HandleKey key{};
    double time = 0.0;
};

struct RulerRangeDrag {
    double anchor = 0.0;  // seconds
    double current = 0.0;
};

struct RulerZoomDrag {
    double anchor_fraction = 0.0;
    double zoom_at_press = 1.0;
    float press_y = 0.0f;
};

struct PanDrag {
    kavri::Point last;
};

struct ZoomDrag {
    double anchor_fraction = 0.0;
    double zoom_at_press = 1.0;
    kavri::Point press;
    float anchor_y = 0.0f;
    float row_height_at_press = 22.0f;
};

// The drag slot: empty (monostate) when no drag runs.
using CanvasDrag = std::variant<std::monostate, NoteMoveDrag, LaneOffsetDrag, RetimeDrag, HandleMoveDrag,
                                RulerRangeDrag, RulerZoomDrag, PanDrag, ZoomDrag>;

struct Marquee {
    enum class State : std::uint8_t { None, Active };
    kavri::Point start;
    kavri::Point current;
    State state = State::None;
    bool additive = false;
};

struct PitchStroke {
    NoteId note = 0;
    std::vector<PitchPoint> points;
};

struct ContextTarget {
    bool open = false;
    NoteId note = 0;
    double time = 0.0;
};

// The closest time zoom, whatever the clip's length: one second over at most
// this many points of the note area.
inline constexpr double kMaxPointsPerSecond = 4000.0;

struct CanvasViewport {
    // View.
    double time_zoom = 1.0;     // 1..max_time_zoom
    double scroll_start = 0.0;  // seconds at the note area's left edge
    float row_height = 22.0f;   // points per semitone row, 12..44
    float view_width = 1000.0f;  // points of the note area in the last frame
    // Vertical scroll hand-over.
    std::optional<float> pending_offset;
    float offset = 0.0f;
    float view_height = 360.0f;
    // Fit hand-over.
    std::optional<float> pending_centre;
    bool initial_scrolled = false;
    // Toggles.
    bool snap = false;
    bool ripple = false;
    bool show_spectrum = true;
    bool show_curves = true;
    bool show_harmony_ghosts = false;
    bool show_guide_notes = true;
    LaneKind quick_lane = LaneKind::Formant;
    CanvasTool tool = CanvasTool::Select;
    // Gestures.
    CanvasDrag drag;
    Marquee marquee;
    std::optional<PitchStroke> stroke;
    ContextTarget context_target;
};

CanvasViewport new_canvas_viewport();

// The largest time zoom of a clip of `duration` seconds (at least 0.5) over
// the last frame's note area: kMaxPointsPerSecond, and never below 1.
double max_time_zoom(const CanvasViewport& viewport, double duration);
// `zoom` within 1..max_time_zoom; a value that is not finite gives 1.
double clamp_time_zoom(const CanvasViewport& viewport, double duration, double zoom);

// Start and span of the visible window (duration taken as at least 0.5 s).
TimeWindow visible_time_window(const CanvasViewport& viewport, double duration);

struct ScrollFraction {
    float fraction = 0.0f;
    double max_scroll = 0.0;
};
ScrollFraction scroll_fraction(const CanvasViewport& viewport, double duration);
void update_canvas_scroll_offset(CanvasViewport& viewport, double duration, float fraction);

// Zooms time by `factor` keeping the time under the anchor fraction in place.
void zoom_time_axis(CanvasViewport& viewport, double duration, double factor, double anchor);
// Zooms the rows about `anchor_y` (points from the body's top); returns the new row height.
float zoom_pitch_rows(CanvasViewport& viewport, float factor, float anchor_y);
float zoom_pitch_rows_centered(CanvasViewport& viewport, float factor);
// Back to the whole clip at the default row height: zoom 1, scroll 0, 22-pt
// rows, no pending vertical scroll, the first scroll to the notes still to come.
void reset_canvas_view(CanvasViewport& viewport);
// Frames the selected notes (all when none is selected); false when nothing
// could be framed, and then the view is reset.
bool fit_view_to_notes(CanvasViewport& viewport, std::span<const NoteBlob> notes, const NoteSelection& selection,
                       double duration);

// Pans the window by `delta` points of the note area.
void pan_time_axis(CanvasViewport& viewport, const CanvasLayout& layout, double duration, float delta);

bool is_interacting(const CanvasViewport& viewport);

// The frame's wheel and pinch input, in points; the handler consumes it.
struct CanvasWheel {
    std::optional<kavri::Point> pointer;
    float dx = 0.0f;
    float dy = 0.0f;  // positive scrolls up
    float pinch = 1.0f;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool command = false;
};

// This pass's wheel, pinch, pointer and modifiers from the kit context.
CanvasWheel read_canvas_wheel(kavri::KitContext& ui);

// Wheel and pinch zoom and pan over `frame`; deltas it uses are set to 0.
void handle_viewport_zoom_pan(kavri::KitContext& ui, CanvasWheel& wheel, const kavri::Rect& frame,
                              const CanvasLayout& layout, double duration, CanvasViewport& viewport);

}  // namespace kavri_pitch
