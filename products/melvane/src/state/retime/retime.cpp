/*
 * Turns a requested start and end of a note, in timeline seconds, into edits in clip frames.
 * retime_edits looks up the note and its neighbours, then either shifts the borders shared with
 * linked neighbours or retimes the note alone. Both ways work with length limits taken from the
 * source length, and an empty list means that nothing changes or the request cannot be met.
 * Timeline seconds become clip frames by taking off the clip offset, cutting at zero, multiplying
 * by the rate and rounding; the warp marker move uses the same steps.
 */
#include "app/state/retime/retime.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "resample/time_map.hpp"

namespace app {

namespace {

constexpr std::uint64_t kMinNoteFrames = 16;
constexpr double kSecondsChange = 0.0001;
// Lower bound for rates, which also keeps a rate of 0 out of the divisions.
constexpr std::uint32_t kMinRate = 8000;

// Compares before adding, because the unsigned sum itself would wrap round.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Length limits of a note in frames: a quarter (at least 16) to four times
// its source length (taken as at least 16).
struct LengthLimits {
    std::uint64_t min = kMinNoteFrames;
    std::uint64_t max = 4 * kMinNoteFrames;
};
LengthLimits length_limits(const engine::NoteView& note) {
    // The quarter is rounded up: 1000 source frames allow 250 to 4000, and 1001 allow at least
    // 251. A 10-frame note counts as 16, whose quarter of 4 is raised to 16, so it may have 16 to
    // 64.
    const std::uint64_t base = std::max(sub_sat(note.end, note.start), kMinNoteFrames);
    return {std::max((base + 3) / 4, kMinNoteFrames), base > std::numeric_limits<std::uint64_t>::max() / 4
                                                          ? std::numeric_limits<std::uint64_t>::max()
                                                          : 4 * base};
}

engine::EditOp timing_edit(const engine::NoteView& note, engine::ClipId clip, std::uint64_t start, std::uint64_t end,
                           bool ripple) {
    return engine::edit::RetimeNote{pitch::NoteId{note.id}, clip, start, end, ripple};
}

// The pointers lead into the model's note list and hold only while that list is unchanged. All are
// null if the id is not found; at either end of the list the neighbour on that side is null.
struct Neighbours {
    const engine::NoteView* moved = nullptr;
    const engine::NoteView* previous = nullptr;  // the note before in the model
    const engine::NoteView* next = nullptr;      // the note after
};
Neighbours neighbours_of(const engine::ClipCorrection& model, kavri_pitch::NoteId id) {
    const auto& notes = model.notes;
    const auto it = std::find_if(notes.begin(), notes.end(), [&](const engine::NoteView& n) { return n.id == id; });
    if (it == notes.end()) return {};
    Neighbours n;
    n.moved = &*it;
    if (it != notes.begin()) n.previous = &*(it - 1);
    if (it + 1 != notes.end()) n.next = &*(it + 1);
    return n;
}

// Holds references to the caller's clip and request, so it must not outlive the retime_edits call
// that builds it.
struct Move {
    const engine::Clip& clip;
    engine::ClipId clip_id;
    double offset;
    std::uint32_t rate;
    const RetimeRequest& request;
    Neighbours near;

    TimelineRange range(const engine::NoteView& note) const { return note_timeline_range(clip, note, offset, rate); }
};

// Moves the note along with its linked neighbours: the previous note ends where the moved one
// starts, the next one starts where it ends, and their far sides stay put.
std::vector<engine::EditOp> linked_move(const Move& m, bool previous_linked, bool next_linked) {
    const TimelineRange current = m.range(*m.near.moved);
    // `t` is the new start and `w` the new end in clip frames. With an offset of 2 s and a rate of
    // 48000, a start at 2.5 s gives frame 24000.
    std::uint64_t t = round_frames(std::max(m.request.new_start - m.offset, 0.0) * m.rate);
    std::uint64_t w = round_frames(std::max(m.request.new_end - m.offset, 0.0) * m.rate);
    TimelineRange previous;
    TimelineRange next;
    if (previous_linked) {
        previous = m.range(*m.near.previous);
        const LengthLimits limits = length_limits(*m.near.previous);
        // The border may go only as far as the previous note's own limits allow. If that note
        // starts at 1000 and may have 250 to 4000 frames, `t` stays within 1250 to 5000.
        const std::uint64_t lo = add_sat(previous.start, limits.min);
        const std::uint64_t hi = add_sat(previous.start, limits.max);
        if (lo > hi) return {};
        t = std::clamp(t, lo, hi);
    } else if (m.near.previous != nullptr) {
        // An unlinked previous note is not changed, so the start stops at its end.
        t = std::max(t, m.range(*m.near.previous).end);
    }
    if (next_linked) {
        next = m.range(*m.near.next);
        const LengthLimits limits = length_limits(*m.near.next);
        // The same seen from the fixed end: a next note that ends at 10000 with limits 250 to 4000
        // keeps `w` within 6000 to 9750.
        const std::uint64_t lo = sub_sat(next.end, limits.max);
        const std::uint64_t hi = sub_sat(next.end, limits.min);
        if (lo > hi) return {};
        w = std::clamp(w, lo, hi);
    } else if (!m.request.ripple && m.near.next != nullptr) {
        w = std::min(w, m.range(*m.near.next).start);
    }
    const LengthLimits own = length_limits(*m.near.moved);
    // The two borders were clamped independently, so the moved note's own length is checked last,
    // and a misfit drops the whole move. `w < t` comes first because the unsigned difference would
    // wrap.
    if (w < t || w - t < own.min || w - t > own.max) return {};

    std::optional<engine::EditOp> moved;
    std::optional<engine::EditOp> before;
    std::optional<engine::EditOp> after;
    if (t != current.start || w != current.end) moved = timing_edit(*m.near.moved, m.clip_id, t, w, m.request.ripple);
    if (previous_linked && previous.end != t && t >= previous.start)
        before = timing_edit(*m.near.previous, m.clip_id, previous.start, t, false);
    if (next_linked && next.start != w && next.end >= w)
        after = timing_edit(*m.near.next, m.clip_id, w, next.end, false);

    // The order lets a neighbour give way before the moved note takes its room. If the whole note
    // moves from 1000 to 900, the previous note is first cut to 900, then the note moves, then the
    // next one is extended. For a later move the order is reversed.
    const bool earlier = t < current.start || (t == current.start && w < current.end);
    std::vector<engine::EditOp> edits;
    for (std::optional<engine::EditOp>* e :
         earlier ? std::array{&before, &moved, &after} : std::array{&after, &moved, &before})
        if (*e) edits.push_back(std::move(**e));
    return edits;
}

// Retimes a note without linked neighbours. If one side moved, the other stays fixed and the
// limits apply to the moved side; otherwise the length is settled first and then placed between
// the neighbours.
std::vector<engine::EditOp> single_move(const Move& m) {
    const TimelineRange current = m.range(*m.near.moved);
    const double rate = m.rate;
    const double s = std::max(m.request.new_start - m.offset, 0.0);
    const double e = std::max(m.request.new_end - m.offset, 0.0);
    const double s0 = current.start / rate;
    const double e0 = current.end / rate;
    const bool start_changed = std::abs(s - s0) > kSecondsChange;
    const bool end_changed = std::abs(e - e0) > kSecondsChange;
    const double lo = m.near.previous != nullptr ? m.range(*m.near.previous).end / rate : 0.0;
    const bool bounded = !m.request.ripple && m.near.next != nullptr;
    // Infinity stands for no bound on the right, so the minimums below leave their other operand
    // as it is.
    const double hi = bounded ? m.range(*m.near.next).start / rate : std::numeric_limits<double>::infinity();
    const LengthLimits limits = length_limits(*m.near.moved);
    const double mn = limits.min / rate;
    const double mx = limits.max / rate;

    double start = s0;
    double end = e0;
    if (start_changed && !end_changed) {
        const double fixed_end = std::min(e0, hi);
        // With the end fixed at 2.0 s, lengths of 0.1 to 1.6 s and a previous note ending at 1.0
        // s, the start may lie within 1.0 to 1.9 s; a request for 0.5 s gives 1.0 s.
        const double a = std::max(fixed_end - mx, lo);
        const double b = std::max(fixed_end - mn, lo);
        if (a > b) return {};
        start = std::clamp(s, a, b);
    } else if (end_changed && !start_changed) {
        const double fixed_start = std::max(s0, lo);
        const double b = std::min(fixed_start + mx, hi);
        // Cut to `b` to keep the clamp range in order when the next note is nearer than the
        // minimum length: start 1.0, minimum 0.5 and next note at 1.3 make both bounds 1.3.
        const double a = std::min(fixed_start + mn, b);
        end = std::clamp(e, a, b);
    } else {
        double length = std::clamp(e - s, mn, mx);
        if (bounded) length = std::min(length, std::max(mn, hi - lo));
        // The note slides back into the gap rather than being cut. In a gap from 1.0 to 3.0 s, a
        // one-second note asked to start at 2.8 s starts at 2.0 s.
        start = bounded ? std::clamp(s, lo, std::max(lo, hi - length)) : std::max(s, lo);
        end = start + length;
    }

    // An unmoved side takes its frame directly, so that the way through seconds cannot shift it.
    std::uint64_t start_frame = start_changed ? round_frames(start * rate) : current.start;
    std::uint64_t end_frame =
        end_changed ? std::max(round_frames(end * rate), add_sat(start_frame, kMinNoteFrames)) : current.end;
    // Length repair: the side that did not move keeps its place.
    const bool move_end = !start_changed || end_changed;
    const std::uint64_t length = sub_sat(end_frame, start_frame);
    // The limits are applied once more in frames, since rounding can take the length just past
    // them. If both sides moved, the end is the one corrected.
    if (end_frame < start_frame || length < limits.min) {
        if (move_end)
            end_frame = add_sat(start_frame, limits.min);
        else
            start_frame = sub_sat(end_frame, limits.min);
    } else if (length > limits.max) {
        if (move_end)
            end_frame = add_sat(start_frame, limits.max);
        else
            start_frame = sub_sat(end_frame, limits.max);
    }
    if (start_frame > end_frame) return {};
    // A move that clamps back to the present place yields no edit.
    if (start_frame == current.start && end_frame == current.end) return {};
    std::vector<engine::EditOp> edits;
    edits.push_back(timing_edit(*m.near.moved, m.clip_id, start_frame, end_frame, m.request.ripple));
    return edits;
}

}  // namespace

std::uint64_t round_frames(double value) {
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0.0)) return 0;
    const double rounded = std::round(value);
    // The literal is 2 to the power of 64, the first value that no longer fits; casting it would
    // be undefined.
    if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

double clip_offset_seconds(const engine::Clip& clip, std::uint32_t project_rate) {
    // At a project rate of 0, which counts as 8000, position 16000 gives 2 seconds.
    return static_cast<double>(clip.position) / std::max(project_rate, kMinRate);
}

TimelineRange note_timeline_range(const engine::Clip& clip, const engine::NoteView& note, double clip_offset,
                                  std::uint32_t rate) {
    const std::vector<pcm::FrameRange> spans =
        resample::map_source_span_to_render(clip.time_map, pcm::FrameRange{note.start, note.end});
    // The source span may map to several pieces; the range runs from the start of the first to the
    // end of the last and includes gaps between them.
    if (!spans.empty()) return {spans.front().start, spans.back().end};
    // Without a mapped piece the note's own seconds are used, taken relative to the clip.
    return {round_frames(std::max(note.start_seconds - clip_offset, 0.0) * rate),
            round_frames(std::max(note.end_seconds - clip_offset, 0.0) * rate)};
}

std::vector<engine::EditOp> retime_edits(const engine::Clip& clip, engine::ClipId clip_id, double clip_offset,
                                         const engine::ClipCorrection& model, const RetimeRequest& request) {
    const Neighbours near = neighbours_of(model, request.note);
    if (near.moved == nullptr) return {};
    const Move move{clip, clip_id, clip_offset, std::max(model.asset_rate, kMinRate), request, near};
    // A link counts only if the requested id is still the direct neighbour in the model. Otherwise
    // that side is treated as unlinked.
    const bool previous_linked = request.previous && near.previous != nullptr && near.previous->id == *request.previous;
    // Ripple rules out a link to the next note, and single_move then also ignores that note as a
    // bound.
    const bool next_linked = !request.ripple && request.next && near.next != nullptr && near.next->id == *request.next;
    if (previous_linked || next_linked) return linked_move(move, previous_linked, next_linked);
    return single_move(move);
}

EditOutcome retime_note(engine::EditingSession& session, const engine::Clip& clip, engine::ClipId clip_id,
                        double clip_offset, const engine::ClipCorrection& model, const RetimeRequest& request) {
    return commit_edits(session, retime_edits(clip, clip_id, clip_offset, model, request), clip_id, std::nullopt);
}

engine::edit::MoveWarpMarker warp_marker_move(const engine::Clip& clip, engine::ClipId clip_id, double clip_offset,
                                              std::uint32_t rate, std::uint64_t index, double time) {
    const std::uint64_t target = round_frames(std::max(time - clip_offset, 0.0) * std::max(rate, kMinRate));
    const auto& markers = clip.time_map.markers();
    // The marker keeps its source frame and gets a new target. An index past the list has no
    // source, so the target frame is used for both.
    const std::uint64_t source = index < markers.size() ? markers[index].source : target;
    return engine::edit::MoveWarpMarker{clip_id, source, target, index};
}

}  // namespace app
