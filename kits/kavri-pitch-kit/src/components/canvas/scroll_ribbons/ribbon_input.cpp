// The ribbons' pointer handling and painting, one design for both axes.
//   1. The shared ribbon   2. Vertical   3. Horizontal
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/pointer.hpp"
#include "components/canvas/scroll_ribbons/scroll_ribbons.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"

namespace kavri_pitch::canvas {

namespace {

// ---- 1. The shared ribbon -------------------------------------------------

constexpr float kEndReach = 7.0f;

// Handles and paints both scroll ribbons through one shared routine. Each slot function works out
// its geometry, fills a Ribbon with callbacks that write to the viewport, and hands it to
// run_ribbon. That routine reads the pointer, keeps the drag's record in UI memory between frames,
// and calls the callback that fits the gesture. The geometry is taken before the input is handled,
// so a change made in one call shows in the thumb from the next one on.
struct Ribbon {
    kavri::KitId id;
    kavri::Rect strip;
    RibbonGeometry geometry;
    bool vertical = false;
    bool grab_allowed = true;  // the thumb body can be grabbed
    bool zoomed = false;       // the horizontal thumb shows the accent
    std::function<void()> reset;
    std::function<double(RibbonMode)> value_at_press;
    std::function<void(const RibbonDrag&, float)> drag;
    std::function<void(float)> centre;  // a track click at this fraction
};

// The reach counts on both sides of an end, so a press just outside the thumb still zooms. A
// 22-point thumb keeps 8 points of body between its ends. Anything farther away is Body too, even
// bare track, so a drag that starts there scrolls. If the reaches overlap, the first end wins.
RibbonMode mode_at(const RibbonGeometry& g, float c) {
    if (std::abs(c - g.thumb_start) <= kEndReach) {
        return RibbonMode::FirstEnd;
    }
    if (std::abs(c - g.thumb_end) <= kEndReach) {
        return RibbonMode::SecondEnd;
    }
    return RibbonMode::Body;
}

kavri::CursorRole resize_cursor(bool vertical) {
    return vertical ? kavri::CursorRole::VerticalResize : kavri::CursorRole::HorizontalResize;
}

void paint_ribbon(const Ribbon& ribbon, const kavri::ThemePalette& p, bool hot) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::Rect& s = ribbon.strip;
    const bool dark = p.dark;
    painter.fill_rect(s, {}, dark ? argb(0xFF101218) : p.raised);
    const kavri::Stroke facing{1.0f, scaled(p.edge, 0.65f)};
    if (ribbon.vertical) {
        painter.line({s.left + 0.5f, s.top}, {s.left + 0.5f, s.bottom}, facing);
    } else {
        painter.line({s.left, s.top + 0.5f}, {s.right, s.top + 0.5f}, facing);
    }
    const RibbonGeometry& g = ribbon.geometry;
    // The vertical groove fills the whole strip, while the horizontal one follows the track and
    // leaves the space beside it bare.
    const kavri::Rect groove =
        ribbon.vertical ? kavri::Rect{s.left + 3.0f, s.top, s.right - 3.0f, s.bottom}
                        : kavri::Rect{g.track_start, s.top + 3.0f, g.track_start + g.track_length, s.bottom - 3.0f};
    painter.fill_rect(groove, kavri::CornerRadius::same(3), scaled(p.edge, 0.28f));

    // The resting colour; a hovered or dragged thumb takes the stronger accent instead.
    const kavri::Color rest = ribbon.vertical ? scaled(p.weak_text, 0.45f)
                              : ribbon.zoomed ? scaled(p.accent, dark ? 0.48f : 0.42f)
                                              : scaled(p.weak_text, 0.36f);
    const kavri::Color thumb = hot ? scaled(p.accent, dark ? 0.76f : 0.66f) : rest;
    painter.fill_rect(g.thumb, kavri::CornerRadius::same(4), thumb);
    painter.stroke_rect(g.thumb, kavri::CornerRadius::same(4), {1.0f, scaled(p.edge, 0.7f)},
                        kavri::StrokeSide::Middle);
    // Shorter thumbs get no grip lines, as the two would crowd together; this includes thumbs at
    // their minimum length.
    if (g.thumb_end - g.thumb_start >= 28.0f) {
        const kavri::Stroke grip{1.1f, scaled(p.text, 0.48f)};
        for (const float at : {g.thumb_start + 4.0f, g.thumb_end - 4.0f}) {
            if (ribbon.vertical) {
                painter.line({g.thumb.left + 2.0f, at}, {g.thumb.right - 2.0f, at}, grip);
            } else {
                painter.line({at, g.thumb.top + 2.0f}, {at, g.thumb.bottom - 2.0f}, grip);
            }
        }
    }
}

// The order matters: a double click clears the record before the drag step can use it, and a new
// drag is recorded and applied in the same call.
void run_ribbon(kavri::KitContext& ui, const Ribbon& ribbon) {
    const GridResponse r = interact_over(ui, ribbon.id, ribbon.strip);
    const RibbonGeometry& g = ribbon.geometry;
    const auto along = [&](kavri::Point p) { return ribbon.vertical ? p.y : p.x; };
    kavri::KitMemory& memory = ui.memory();
    std::optional<RibbonDrag> record = memory.read<RibbonDrag>(ribbon.id);

    bool over_thumb = false;
    // While a drag is recorded, the drag step below sets the cursor, so hovering must not override
    // it.
    if (r.hovered && r.pointer && !record) {
        const float c = along(*r.pointer);
        over_thumb = c >= g.thumb_start && c <= g.thumb_end;
        // The ends are tested before the body, in line with mode_at, so that the cursor announces
        // what a press would do.
        if (std::abs(c - g.thumb_start) <= kEndReach || std::abs(c - g.thumb_end) <= kEndReach) {
            ui.set_cursor_role(resize_cursor(ribbon.vertical));
        } else if (over_thumb && ribbon.grab_allowed) {
            ui.set_cursor_role(kavri::CursorRole::Grab);
        }
    }

    if (r.double_clicked) {
        ribbon.reset();
        memory.clear<RibbonDrag>(ribbon.id);
        record.reset();
    } else if (r.primary.drag_started && r.press) {
        // The mode comes from where the button went down, because by the time a drag is recognised
        // the pointer may have left that end.
        const RibbonMode mode = mode_at(g, along(*r.press));
        record = RibbonDrag{mode, along(*r.press), ribbon.value_at_press(mode)};
        memory.write(ribbon.id, *record);
    }
    if (record && r.primary.dragged && r.pointer) {
        ui.set_cursor_role(record->mode == RibbonMode::Body ? kavri::CursorRole::Grabbing
                                                            : resize_cursor(ribbon.vertical));
        ribbon.drag(*record, along(*r.pointer));
        ui.request_repaint();
    }
    // The button state is checked as well as the stop event, so a record cannot outlive the press
    // if that event does not arrive here. The local copy remains, which keeps the thumb
    // highlighted for this last frame.
    if (record && (r.primary.drag_stopped || !ImGui::GetIO().MouseDown[ImGuiMouseButton_Left])) {
        memory.clear<RibbonDrag>(ribbon.id);
    }
    // The second click of a double click is left out, or it would centre the view right after the
    // reset.
    if (r.primary.clicked && r.pointer && !r.double_clicked) {
        const float c = along(*r.pointer);
        const bool in_track = c >= g.track_start && c <= g.track_start + g.track_length;
        // Clicks on the thumb itself do nothing; only bare track on either side of it centres.
        if (in_track && (c < g.thumb_start || c > g.thumb_end)) {
            const float f = std::clamp((c - g.track_start) / std::max(g.track_length, 1.0f), 0.0f, 1.0f);
            ribbon.centre(f);
        }
    }
    paint_ribbon(ribbon, kavri::resolve_ui_theme(ui), over_thumb || record.has_value());
}

}  // namespace

// ---- 2. Vertical ------------------------------------------------------------

void show_vertical_ribbon(ScrollBarArgs& args) {
    CanvasViewport& v = args.viewport;
    const VerticalRibbon geometry = vertical_ribbon(args.rect, v);
    const float thumb = geometry.geometry.thumb_end - geometry.geometry.thumb_start;
    // The same free length as in the geometry, floor of 1 included, so the thumb keeps pace with
    // the pointer.
    const float travel = std::max(geometry.geometry.track_length - thumb, 1.0f);
    Ribbon ribbon;
    ribbon.id = canvas_ids(args.input.id).vscroll;
    ribbon.strip = args.rect;
    ribbon.geometry = geometry.geometry;
    ribbon.vertical = true;
    ribbon.reset = [&v] {
        v.row_height = 22.0f;
        v.initial_scrolled = false;
        // A waiting offset was reckoned for the old row height, so it is dropped with it.
        v.pending_offset.reset();
    };
    ribbon.value_at_press = [&v](RibbonMode mode) {
        return static_cast<double>(mode == RibbonMode::Body ? v.offset : v.row_height);
    };
    ribbon.drag = [&v, geometry, travel](const RibbonDrag& d, float c) {
        if (d.mode == RibbonMode::Body) {
            // Content that fits the view does not scroll.
            if (geometry.max_scroll <= 0.01f) {
                return;
            }
            // Reckoned from the press, not from the last frame, so rounding does not add up. With
            // 300 points of travel and 1206 of scroll, moving 30 points scrolls by 120.6.
            const double wanted = d.value + (c - d.press) / travel * geometry.max_scroll;
            v.pending_offset = static_cast<float>(std::clamp(wanted, 0.0, static_cast<double>(geometry.max_scroll)));
            return;
        }
        // The sign is chosen so that pulling either end inwards, which shortens the thumb, makes
        // the rows taller.
        const float moved = d.mode == RibbonMode::FirstEnd ? c - d.press : d.press - c;
        // Every 75 points double or halve the height held at the press: 22 becomes 44, the upper
        // limit.
        const double wanted = std::clamp(d.value * std::exp2(moved / 75.0), 12.0, 44.0);
        // Passed as a ratio to the present height, so repeated calls settle on the wanted height
        // instead of compounding; the middle of the view is the anchor.
        zoom_pitch_rows(v, static_cast<float>(wanted / std::max(static_cast<double>(v.row_height), 1.0)),
                        v.view_height * 0.5f);
    };
    ribbon.centre = [&v, geometry](float f) {
        const float view = v.view_height;
        // Puts the clicked point in the middle of the view: half of 1606 less half of a 400-point
        // view gives 603.
        v.pending_offset = std::clamp(f * geometry.content - view / 2.0f, 0.0f, std::max(geometry.content - view, 0.0f));
    };
    run_ribbon(args.ui, ribbon);
}

// ---- 3. Horizontal ----------------------------------------------------------

void show_horizontal_ribbon(ScrollBarArgs& args) {
    CanvasViewport& v = args.viewport;
    const HorizontalRibbon h = horizontal_ribbon(args.rect, v, args.input.duration);
    // The small margin over 1 keeps a zoom that is nearly whole from counting as zoomed, which
    // would offer a grab with almost nothing to scroll.
    const bool zoomed = v.time_zoom > 1.02;
    Ribbon ribbon;
    ribbon.id = canvas_ids(args.input.id).hscroll;
    ribbon.strip = args.rect;
    ribbon.geometry = h.geometry;
    ribbon.grab_allowed = zoomed;
    ribbon.zoomed = zoomed;
    const double max_start = std::max(h.duration - h.visible, 0.0);
    ribbon.reset = [&v] {
        v.time_zoom = 1.0;
        v.scroll_start = 0.0;
    };
    ribbon.value_at_press = [h](RibbonMode mode) {
        return mode == RibbonMode::FirstEnd ? h.start + h.visible : h.start;
    };
    ribbon.drag = [&v, h, max_start](const RibbonDrag& d, float c) {
        const double track = std::max(static_cast<double>(h.geometry.track_length), 1.0);
        // The end drags follow the pointer's place on the track, whereas the body drag uses the
        // distance moved since the press.
        const double f = std::clamp((c - h.geometry.track_start) / track, 0.0, 1.0);
        const double D = h.duration;
        switch (d.mode) {
            case RibbonMode::FirstEnd: {
                // The right end stays at the time held in d.value, and the start stops 0.25 s
                // before it. In a 60 s clip with the end at 45 s, a pointer at a quarter of the
                // track gives start 15 s and zoom 60 / 30 = 2.
                const double start = std::clamp(f * D, 0.0, std::max(d.value - 0.25, 0.0));
                v.time_zoom = clamp_time_zoom(v, D, D / std::max(d.value - start, 0.25));
                v.scroll_start = start;
                break;
            }
            case RibbonMode::SecondEnd: {
                // The mirror case with the start held. The inner minimum keeps the clamp's bounds
                // in order when the start lies within 0.25 s of the clip's end.
                const double end = std::clamp(f * D, std::min(d.value + 0.25, D), D);
                v.time_zoom = clamp_time_zoom(v, D, D / std::max(end - d.value, 0.25));
                v.scroll_start = d.value;
                break;
            }
            case RibbonMode::Body: {
                // On a 400-point track over 60 s, 40 points move the start by 6 s. At zoom 1
                // max_start is 0, so the drag leaves the view at the beginning.
                const double start = d.value + (c - d.press) / track * D;
                v.scroll_start = std::isfinite(start) ? std::clamp(start, 0.0, max_start) : 0.0;
                break;
            }
            case RibbonMode::None:
                break;
        }
    };
    ribbon.centre = [&v, h, max_start, zoomed](float f) {
        if (zoomed) {
            // A click at half of a 60 s clip with 15 s visible starts the view at 30 - 7.5 = 22.5
            // s.
            v.scroll_start = std::clamp(f * h.duration - h.visible / 2.0, 0.0, max_start);
        }
    };
    run_ribbon(args.ui, ribbon);
}

}  // namespace kavri_pitch::canvas
