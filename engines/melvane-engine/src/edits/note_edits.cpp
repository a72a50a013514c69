/*
 * Applies two kinds of change to a clip's notes. A note operation edits a copy of the note
 * sequence; once it succeeds, the copy is stored in the clip and a visitor brings the data keyed
 * by note id into line with it. Retiming leaves the notes alone and rebuilds the clip's time map
 * from its old markers, the note's new render position and the nearest audible neighbours. Both
 * change the clip only after the last check that can refuse the request.
 */
#include "engine/edits/note_edits.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "edit_support.hpp"
#include "engine/edits/apply_edit.hpp"
#include "pitch/notes/note_editing.hpp"

namespace engine {

namespace {

using edits_detail::invalid;
using edits_detail::missing;
using edits_detail::missing_analysis;
using resample::WarpMarker;
using Result = std::expected<void, SessionError>;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kSnapOverlap = 64;  // frames of overlap removed by moving to the neighbour
constexpr std::uint64_t kSnapTouch = 4;     // frames of gap or overlap closed when the stretch allows

// Rounds up without computing x + 3, which could wrap near the maximum: 5 gives 2.
std::uint64_t ceil_quarter(std::uint64_t x) { return x / 4 + (x % 4 != 0 ? 1 : 0); }
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }
std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// A note of source length `length` rendered over [from, to), from < to,
// stays within four times either way.
bool touching_keeps_ratio(std::uint64_t length, std::uint64_t from, std::uint64_t to) {
    // Both limits are inclusive: a length of 100 may be rendered over 25 to 400 frames, while 24
    // and 401 fail.
    return to - from >= ceil_quarter(length) && length >= ceil_quarter(to - from);
}

std::vector<NoteFormant>::iterator formant_of(Clip& clip, pitch::NoteId id) {
    return std::find_if(clip.note_formants.begin(), clip.note_formants.end(),
                        [id](const NoteFormant& f) { return f.note == id; });
}

const pitch::Note& note_of(const pitch::NoteSequence& notes, pitch::NoteId id) {
    return *std::find_if(notes.notes.begin(), notes.notes.end(), [id](const pitch::Note& n) { return n.id == id; });
}

void trim_edit(pitch::NoteEdit& edit, pitch::FrameRange range) {
    edit.curve = trim_drawn_points(edit.curve, range.start, range.end);
}

// The clip data that follows the notes, after the sequence operation has succeeded.
struct Bookkeeper {
    Clip& clip;
    const pitch::NoteSequence& notes;  // after the operation
    pitch::NoteId second;              // the new second note of a split

    void operator()(const NoteOp::Insert&) const {}

    void operator()(const NoteOp::Remove& op) const {
        std::erase_if(clip.note_edits, [&](const pitch::NoteEdit& e) { return e.id == op.note; });
        std::erase_if(clip.note_formants, [&](const NoteFormant& f) { return f.note == op.note; });
        if (clip.reference) {
            std::erase_if(clip.reference->manual, [&](const pitch::ManualMatch& m) { return m.source_id == op.note; });
        }
    }

    // Both halves keep the settings of the split note: its edit and formant entry are duplicated
    // under the new id, and each curve is trimmed to its half. A manual match stays with op.note.
    void operator()(const NoteOp::Split& op) const {
        const auto edit = std::find_if(clip.note_edits.begin(), clip.note_edits.end(),
                                       [&](const pitch::NoteEdit& e) { return e.id == op.note; });
        if (edit != clip.note_edits.end()) {
            pitch::NoteEdit copy = *edit;
            copy.id = second;
            // Both trims come before push_back, which may reallocate note_edits and leave the
            // iterator dangling.
            trim_edit(*edit, note_of(notes, op.note).range);
            trim_edit(copy, note_of(notes, second).range);
            clip.note_edits.push_back(std::move(copy));
        }
        const auto formant = formant_of(clip, op.note);
        if (formant != clip.note_formants.end()) {
            NoteFormant entry{second, formant->settings};
            clip.note_formants.push_back(std::move(entry));
        }
    }

    // The merged note goes by op.first. The second note's data is used where the first has none,
    // except that two curves are joined.
    void operator()(const NoteOp::Merge& op) const {
        auto& edits = clip.note_edits;
        const auto absorbed =
            std::find_if(edits.begin(), edits.end(), [&](const auto& e) { return e.id == op.second; });
        if (absorbed != edits.end()) {
            pitch::NoteEdit moved = std::move(*absorbed);
            edits.erase(absorbed);
            const auto first =
                std::find_if(edits.begin(), edits.end(), [&](const auto& e) { return e.id == op.first; });
            if (first != edits.end()) {
                // Appending keeps the points in time order as long as op.first lies before
                // op.second. The rest of the second edit is dropped.
                first->curve.insert(first->curve.end(), moved.curve.begin(), moved.curve.end());
            } else {
                moved.id = op.first;
                edits.push_back(std::move(moved));
            }
        }
        const auto formant = formant_of(clip, op.second);
        if (formant != clip.note_formants.end()) {
            NoteFormant entry = *formant;
            clip.note_formants.erase(formant);
            if (formant_of(clip, op.first) == clip.note_formants.end()) {
                entry.note = op.first;
                clip.note_formants.push_back(std::move(entry));
            }
        }
        if (clip.reference) {
            auto& manual = clip.reference->manual;
            const bool first_matched =
                std::ranges::any_of(manual, [&](const auto& m) { return m.source_id == op.first; });
            if (first_matched) {
                std::erase_if(manual, [&](const pitch::ManualMatch& m) { return m.source_id == op.second; });
            } else {
                const auto match =
                    std::ranges::find_if(manual, [&](const auto& m) { return m.source_id == op.second; });
                if (match != manual.end()) match->source_id = op.first;
            }
        }
    }

    void operator()(const NoteOp::SetRange& op) const {
        for (pitch::NoteEdit& edit : clip.note_edits) {
            if (edit.id == op.note) trim_edit(edit, note_of(notes, op.note).range);
        }
    }
};

}  // namespace

void push_warp_marker(std::vector<WarpMarker>& markers, WarpMarker marker) {
    if (markers.empty() || markers.back() != marker) markers.push_back(marker);
}

// Joins a to b while keeping the moving part within a factor of four. The excess goes into a piece
// that advances on one axis only, either render time or source. The two early returns may leave b
// itself out, so a caller that needs it pushes it.
void push_warp_segment(std::vector<WarpMarker>& markers, WarpMarker a, WarpMarker b) {
    push_warp_marker(markers, a);
    if (a.source >= b.source) {
        if (a.render < b.render) push_warp_marker(markers, {a.source, b.render});
        return;
    }
    if (a.render >= b.render) {
        push_warp_marker(markers, {b.source, a.render});
        return;
    }
    const std::uint64_t length = b.source - a.source;
    const std::uint64_t render_length = b.render - a.render;
    if (render_length < ceil_quarter(length)) {
        // From {0, 0} to {1000, 100}, a quarter of the source is 250. The marker {100, 100} runs
        // the first part one to one, and the other 900 source frames get no render time.
        push_warp_marker(markers, {a.source + render_length, b.render});
    } else if (length < ceil_quarter(render_length)) {
        // The reverse case: from {0, 0} to {100, 1000}, the marker {100, 100} leaves 900 render
        // frames at source position 100.
        push_warp_marker(markers, {b.source, a.render + length});
    }
    push_warp_marker(markers, b);
}

// Places the note at [c, d) in render time. With ripple, the markers after the note shift by as
// much as its end does. Without it, the next audible note keeps its place, give or take two frames
// of rounding, and the gap before it absorbs the change.
Result retime_note(Clip& clip, const AnalysisResult* analysis, pitch::NoteId id, std::uint64_t c, std::uint64_t d,
                   bool ripple) {
    const pitch::NoteSequence* sequence = clip.notes ? &*clip.notes : analysis ? &analysis->notes : nullptr;
    if (sequence == nullptr) return missing_analysis(clip.asset);
    const auto& notes = sequence->notes;
    const auto found = std::find_if(notes.begin(), notes.end(), [id](const pitch::Note& n) { return n.id == id; });
    if (found == notes.end()) return missing("note " + id.debug_text());
    const std::size_t index = static_cast<std::size_t>(found - notes.begin());
    const resample::TimeMap& map = clip.time_map;
    const auto& old = map.markers();

    const std::uint64_t t = found->range.start;
    const std::uint64_t u = found->range.end;
    const std::uint64_t length = u > t ? u - t : 0;
    const auto spans = resample::map_source_span_to_render(map, found->range);
    if (spans.empty()) return invalid("note has no audible render span");
    const std::uint64_t r0 = spans.front().start;
    const std::uint64_t r1 = spans.back().end;

    std::uint64_t e = 0;  // render end and source end of the previous audible note
    std::uint64_t p = 0;
    for (std::size_t j = index; j-- > 0;) {
        const auto before = resample::map_source_span_to_render(map, notes[j].range);
        if (!before.empty()) {
            e = before.back().end;
            p = notes[j].range.end;
            break;
        }
    }
    const std::uint64_t source_end = resample::time_map_source_end(map);
    std::uint64_t h = source_end;  // source start and render start of the next audible note
    std::uint64_t g = resample::time_map_render_end(map);
    bool has_next = false;
    for (std::size_t j = index + 1; j < notes.size(); ++j) {
        const auto after = resample::map_source_span_to_render(map, notes[j].range);
        if (!after.empty()) {
            h = notes[j].range.start;
            g = after.front().start;
            has_next = true;
            break;
        }
    }

    // With e at 1000, a start at 960 moves to 1000, but 930 overlaps by more than 64 frames and is
    // refused below.
    if (c < e && e - c <= kSnapOverlap) {
        c = e;
    } else if (c != r0 && distance(c, e) <= kSnapTouch && e < d && t < u && touching_keeps_ratio(length, e, d)) {
        // Closes a gap of up to four frames. A start equal to r0 is kept, so changing just the end
        // does not shift it.
        c = e;
    }
    if (!ripple) {
        if (d > g && !has_next) {
            // The map grows instead of refusing, and the source after the note runs one to one:
            // with d at 5000, u at 900 and h at 1000, g becomes 5100.
            g = saturating_add(d, h >= u ? h - u : 0);
        } else if (d > g && d - g <= kSnapOverlap) {
            d = g;
        } else if (d != r1 && distance(d, g) <= kSnapTouch && c < g && t < u && touching_keeps_ratio(length, c, g)) {
            d = g;
        }
    }
    // Any overlap left after snapping was too large to close. Ripple may pass g because what
    // follows moves as well.
    if (c < e || c >= d || (!ripple && d > g)) return invalid("retimed note overlaps neighboring note");

    std::vector<WarpMarker> list;
    list.reserve(old.size() + 8);
    for (const WarpMarker& m : old) {
        if (m.source < p) push_warp_marker(list, m);
    }
    if (list.empty()) list.push_back({0, 0});

    std::uint64_t r = e;
    const WarpMarker last = list.back();
    if (last.source < p && last.render < e) {
        // Makes up for rounding before the previous note's end. With the last kept marker at {0,
        // 0}, p at 1001 and e at 250, a quarter rounds up to 251, so that end moves to 251 and an
        // earlier c follows it.
        const std::uint64_t n = saturating_add(last.render, ceil_quarter(p - last.source));
        if (e < n && n < d && n - e <= 2) {
            r = n;
            c = std::max(c, n);
        }
    }
    push_warp_segment(list, {p, r}, {t, c});
    push_warp_marker(list, {t, c});
    push_warp_marker(list, {u, d});

    if (ripple) {
        // Signed and 128 bits wide, because a note that now ends earlier gives a negative shift
        // and the sum may leave the 64-bit range.
        const __int128 shift = static_cast<__int128>(d) - static_cast<__int128>(r1);
        for (const WarpMarker& m : old) {
            if (m.source < u || (m.source == u && m.render <= r1)) continue;
            const __int128 moved = static_cast<__int128>(m.render) + shift;
            if (moved < 0 || moved > static_cast<__int128>(kMax)) return invalid("ripple timing overflow");
            push_warp_marker(list, {m.source, static_cast<std::uint64_t>(moved)});
        }
    } else {
        const auto beyond = std::find_if(old.begin(), old.end(), [h](const WarpMarker& m) { return m.source > h; });
        if (beyond != old.end() && beyond->render > g) {
            // Corrects a g that is one or two frames too late for the stretch up to the next old
            // marker. With h and g at 1000 and that marker at {1400, 1099}, step is 100 and g
            // moves to 999, provided d is not later.
            const std::uint64_t step = ceil_quarter(beyond->source - h);
            const std::uint64_t s = beyond->render > step ? beyond->render - step : 0;
            if (s < g && s >= d && g - s < 3) g = s;
        }
        push_warp_segment(list, {u, d}, {h, g});
        for (auto it = beyond; it != old.end(); ++it) push_warp_marker(list, *it);
        // With no old marker past h, the map must still reach its former source end without its
        // render end falling before g.
        if (list.back().source < source_end) {
            push_warp_marker(list, {source_end, std::max(g, resample::time_map_render_end(map))});
        }
    }

    auto retimed = resample::time_map_from_markers(std::move(list));
    if (!retimed) return invalid(resample::message(retimed.error()));
    if (const auto limits = resample::check_stretch_ratio_limits(*retimed); !limits) {
        return invalid(resample::message(limits.error()));
    }
    // Both map and old refer into clip.time_map, so replacing it has to be the last step.
    clip.time_map = std::move(*retimed);
    return {};
}

Result apply_note_op(Clip& clip, const AnalysisResult& analysis, const NoteOp& op) {
    // Worked on aside, so that a refused operation leaves the clip as it was.
    pitch::NoteSequence notes = clip.notes ? *clip.notes : analysis.notes;
    const auto& track = analysis.pitch_track;
    pitch::NoteId second;
    const auto done = std::visit(
        [&](const auto& o) -> std::expected<void, pitch::NoteAnalysisError> {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, NoteOp::Insert>) {
                const auto id = pitch::insert_note(notes, track, o.start, o.end, o.manual_center);
                if (!id) return std::unexpected(id.error());
                return {};
            } else if constexpr (std::is_same_v<O, NoteOp::Remove>) {
                return pitch::remove_note(notes, o.note);
            } else if constexpr (std::is_same_v<O, NoteOp::Split>) {
                const auto id = pitch::split_note(notes, track, o.note, o.position);
                if (!id) return std::unexpected(id.error());
                second = *id;
                return {};
            } else if constexpr (std::is_same_v<O, NoteOp::Merge>) {
                return pitch::merge_notes(notes, track, o.first, o.second);
            } else {
                return pitch::resize_note(notes, track, o.note, o.start, o.end);
            }
        },
        op.value);
    if (!done) return invalid(done.error().message());

    // Stored first, so that the bookkeeping refers to the clip's own sequence and not to the
    // moved-from local.
    clip.notes = std::move(notes);
    std::visit(Bookkeeper{clip, *clip.notes, second}, op.value);
    return {};
}

}  // namespace engine
