/*
 * Turns a note and the drag in progress into what the canvas draws: a time span and pitch, a
 * loudness level, colours and a rectangle. Nothing is written back to the note; each result is
 * worked out afresh from the stored note and the CanvasDrag variant. note_blob_rect joins the
 * steps: preview_note_span places the blob, while lane_preview_value and note_level set its
 * height. A NaN pitch, gain or loudness gets a fixed fallback, because std::clamp lets NaN
 * through.
 */
#include "components/canvas/shapes.hpp"

#include <algorithm>
#include <cmath>

#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/lanes_values.hpp"
#include "kavri_pitch/expression_lanes.hpp"
#include "kavri_pitch/note_gain_colour.hpp"

namespace kavri_pitch::canvas {

namespace {

constexpr float kLow = static_cast<float>(kPitchLow);
constexpr float kHigh = static_cast<float>(kPitchHigh);

float finite_pitch(float pitch) { return std::isfinite(pitch) ? pitch : 60.0f; }

// Returns the first entry with this id, or null. The pointer aims into the vector, so it holds
// only while the vector is unchanged.
template <class Entry>
const Entry* entry_of(const std::vector<Entry>& entries, NoteId id) {
    const auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
    return it == entries.end() ? nullptr : &*it;
}

// Decibels to a factor: a divisor of 20 gives the amplitude ratio (12 dB is about 3.98), a larger
// one a flatter curve (12 dB over 28 is about 2.68). NaN passes through, so callers test for it
// first.
float gain_factor(float gain, float divisor) { return std::pow(10.0f, std::clamp(gain, -24.0f, 12.0f) / divisor); }

// The order of the cases matters: with ripple on, a next note that starts at the old end is
// shifted whole by the ripple case and does not reach the last one, which would move only its
// start.
NoteSpan retimed_span(const NoteBlob& note, const RetimeDrag& retime, NoteSpan span) {
    if (note.id == retime.note) {
        span.start = retime.current_start;
        span.end = retime.current_end;
    } else if (retime.prev && note.id == retime.prev->id) {
        span.end = retime.current_start;
    } else if (retime.ripple && note.start >= retime.initial_end - 0.005) {
        // Later notes keep their length and move with the dragged end: if it goes from 2.0 to 2.5,
        // a note at 3.0..3.4 shows at 3.5..3.9. The 0.005 s tolerance lets a note starting at
        // 1.996 count as following.
        const double shift = retime.current_end - retime.initial_end;
        span.start = std::max(note.start + shift, 0.0);
        span.end = std::max(note.end + shift, 0.0);
    } else if (retime.next && note.id == retime.next->id) {
        span.start = retime.current_end;
    }
    return span;
}

}  // namespace

float moved_pitch(float start_pitch, float delta, bool snap, const SnapMask& mask) {
    float pitch = std::clamp(finite_pitch(start_pitch) + delta, kLow, kHigh);
    // A NaN delta survives the clamp, as comparisons with NaN are false; an infinite one has
    // already become a range limit.
    if (std::isnan(pitch)) {
        pitch = 60.0f;
    }
    if (snap) {
        // Snapping can land outside the range, hence the second clamp.
        pitch = std::clamp(snap_pitch_to_scale(mask, pitch), kLow, kHigh);
    }
    return pitch;
}

// Gives a change, not a total: start 10, offset 25.4 and an own fine of 10 make 35 cents, less 10,
// so 0.25 semitones.
float fine_lane_delta(float start_value, float offset, float fine) {
    const float cents = std::clamp(std::round(start_value + offset), -100.0f, 100.0f);
    return (cents - (std::isfinite(fine) ? fine : 0.0f)) / 100.0f;
}

NoteSpan preview_note_span(const NoteBlob& note, const CanvasDrag& drag, const SnapMask& mask) {
    NoteSpan span{note.start, note.end, finite_pitch(note.pitch)};
    if (const auto* move = std::get_if<NoteMoveDrag>(&drag)) {
        if (const NotePitch* moved = entry_of(move->notes, note.id)) {
            // Starts from the pitch held in the drag, with the whole delta applied once, so
            // repeated frames do not add up.
            span.pitch = moved_pitch(moved->pitch, move->delta, move->snap, mask);
        }
    } else if (const auto* lane = std::get_if<LaneOffsetDrag>(&drag)) {
        if (lane->lane == LaneKind::Fine) {
            if (const NoteValue* value = entry_of(lane->notes, note.id)) {
                span.pitch = std::clamp(span.pitch + fine_lane_delta(value->value, lane->offset, note.fine), kLow,
                                        kHigh);
            }
        }
    } else if (const auto* retime = std::get_if<RetimeDrag>(&drag)) {
        span = retimed_span(note, *retime, span);
    }
    return span;
}

float lane_preview_value(const NoteBlob& note, LaneKind lane, const CanvasDrag& drag) {
    if (const auto* offset = std::get_if<LaneOffsetDrag>(&drag); offset && offset->lane == lane) {
        if (const NoteValue* value = entry_of(offset->notes, note.id)) {
            return clamp_lane_value(lane, value->value + offset->offset);
        }
    }
    // The stored value comes back unclamped and may be NaN, which is why note_level and
    // note_blob_rect check the gain they get.
    return lane_value(note, lane);
}

float note_level(const NoteBlob& note, const CanvasDrag& drag) {
    const float gain = lane_preview_value(note, LaneKind::Gain, drag);
    const float loudness = std::isnan(note.loudness) ? 0.08f : std::clamp(note.loudness, 0.08f, 1.0f);
    const float level = (std::isnan(gain) ? 1.0f : gain_factor(gain, 20.0f)) * loudness;
    return std::clamp(level, 0.04f, 1.55f);
}

NoteColours note_level_colours(float level, bool dark) {
    struct Stop {
        float at;
        Themed<std::uint32_t> colour;
    };
    static constexpr Stop kRamp[] = {{0.0f, {0xFFBC926E, 0xFFD09E6A}},
                                     {0.36f, {0xFFE89E4A, 0xFFE4882E}},
                                     {0.7f, {0xFFF27836, 0xFFE66026}},
                                     {1.0f, {0xFFEA524A, 0xFFD63C38}}};
    // Levels up to 0.16 take the first stop and levels from 1.04 the last. Level 0.6 gives t =
    // 0.5, which lies between the stops 0.36 and 0.7, about 41% of the way to the upper one.
    const float t = std::isnan(level) ? 0.0f : std::clamp((level - 0.16f) / 0.88f, 0.0f, 1.0f);
    // The first stop at or past t; the last one holds t = 1. Indexed from the
    // front: a step back from the found element is flagged by GCC's object-size check.
    const std::size_t at = static_cast<std::size_t>(
        std::find_if(std::begin(kRamp), std::end(kRamp) - 1, [t](const Stop& s) { return s.at >= t; }) -
        std::begin(kRamp));
    const Stop& upper = kRamp[at];
    kavri::Color fill = argb(upper.colour.in(dark));
    if (at > 0) {
        const Stop& lower = kRamp[at - 1];
        const float span = std::max(upper.at - lower.at, 0.00001f);
        fill = mix_colour(argb(lower.colour.in(dark)), fill, (t - lower.at) / span);
    }
    // The highlight goes towards near-white in both themes; the edge goes lighter on dark and
    // darker on light, to stand out from the background.
    if (dark) {
        return {fill, mix_colour(fill, argb(0xFFFFFAF2), 0.62f), mix_colour(fill, argb(0xFFFFF5E8), 0.36f)};
    }
    return {fill, mix_colour(fill, argb(0xFFFFFFFF), 0.5f), mix_colour(fill, argb(0xFF18181E), 0.24f)};
}

kavri::Rect note_blob_rect(const NoteBlob& note, const CanvasLayout& layout, const CanvasDrag& drag,
                           const SnapMask& mask) {
    const NoteSpan span = preview_note_span(note, drag, mask);
    const float row = layout.row_height;
    const float centre = row_centre_y(layout, span.pitch);
    const float left = x_at_time(layout, span.start);
    // The minimum width is added on the right, so the start stays at its true time; it also covers
    // an end at or before the start.
    const float right = std::max(x_at_time(layout, span.end), left + 10.0f);
    const float gain = lane_preview_value(note, LaneKind::Gain, drag);
    const float thickness = std::isnan(gain) ? 1.0f : std::clamp(gain_factor(gain, 28.0f), 0.45f, 1.42f);
    const float level = note_level(note, drag);
    // Gain counts twice, in thickness and in level. With a row of 22, gain 0 and loudness 0.5,
    // half is 22 * (0.5 * 0.22 + 0.42) = 11.66. The row must be about 8 points or more, as
    // std::clamp needs its lower limit not above the upper.
    const float half = std::clamp(thickness * row * (std::min(level, 1.15f) * 0.22f + 0.42f), 7.0f, 0.88f * row);
    return {left, centre - half, right, centre + half};
}

}  // namespace kavri_pitch::canvas

namespace kavri_pitch {

kavri::Color note_gain_colour(float level, bool dark) { return canvas::note_level_colours(level, dark).fill; }

}  // namespace kavri_pitch
