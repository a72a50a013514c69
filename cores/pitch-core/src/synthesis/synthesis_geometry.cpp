/*
 * Turns pitch edits into frame ranges: which source and output frames a render needs, and which
 * source frames a change of target pitch affects. For a render, a selection is checked, mapped to
 * output frames by rounding, and given extra source context when the rate changes. For a change,
 * the old and the new target are each compared with a clock curve, the two region lists are merged
 * window by window, and the result is widened into neighbouring unvoiced gaps. The steps pass on
 * ranges sorted by start, and the searches need curve points sorted by position. Nothing is shared
 * between calls, and bad input comes back as an error value.
 */
#include "pitch/synthesis/synthesis_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pitch {

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

std::unexpected<SynthesisError> invalid(const char* text) {
    return std::unexpected(SynthesisError::invalid_input(text));
}

std::unexpected<SynthesisError> capacity() { return std::unexpected(SynthesisError::of(SynthesisError::Kind::Capacity)); }

// Compares in cents with a tolerance of 0.005, so float rounding does not count as an edit: 440
// against 440.001 Hz is about 0.004 cents and equal, 440.002 Hz is about 0.008 and different.
// Testing a != b first also keeps two zeros from reaching the division.
bool pitches_differ(float a, float b) {
    return a != b && std::abs(1200.0 * std::log2(static_cast<double>(a) / static_cast<double>(b))) > 0.005;
}

// Exact comparison without the cents tolerance. A voiced point never equals an unvoiced one, and
// two unvoiced points at one position are equal.
bool points_equal(const PitchPoint& a, const PitchPoint& b) {
    if (a.position != b.position || a.pitch.has_value() != b.pitch.has_value()) return false;
    return !a.pitch || *a.pitch == *b.pitch;
}

bool curves_have_equal_points(const PitchCurve& a, const PitchCurve& b) {
    return std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end(), points_equal);
}

// Points of `curve` that govern [range.start, range.end): from the last point at
// or before the start (the first when none) through the first at or after the
// end (the last when none).
std::span<const PitchPoint> governing_points(const PitchCurve& curve, FrameRange range) {
    const auto& points = curve.points;
    if (points.empty()) return {};
    // Finds the first point strictly after the start, so the one before it is the point in force
    // there. With points at 0, 100 and 200, the range [150, 160) yields the points at 100 and 200.
    auto after_start = std::upper_bound(points.begin(), points.end(), range.start,
                                        [](std::uint64_t p, const PitchPoint& q) { return p < q.position; });
    const auto first = after_start == points.begin() ? points.begin() : after_start - 1;
    auto at_end = std::lower_bound(points.begin(), points.end(), range.end,
                                   [](const PitchPoint& q, std::uint64_t p) { return q.position < p; });
    const auto last = at_end == points.end() ? points.end() - 1 : at_end;
    // With sorted points a range that holds frames does not get here; the test keeps an inverted
    // range from forming a span of negative length.
    if (last < first) return {};
    return std::span(first, last + 1);
}

// Appends a range, or extends the last one when they touch or overlap: [0, 10) then [10, 20) gives
// [0, 20). Only the end is ever moved, so callers must pass ranges in ascending order of start; an
// earlier start would be lost.
void emit(PitchChangeIntervals& out, FrameRange range) {
    if (out.empty() || out.back().end < range.start) {
        out.push_back(range);
    } else {
        out.back().end = std::max(out.back().end, range.end);
    }
}

// Ranges of `list` cut to `window`.
PitchChangeIntervals clip(const PitchChangeIntervals& list, FrameRange window) {
    PitchChangeIntervals clipped;
    for (FrameRange r : list) {
        if (r.end <= window.start) continue;
        // Stopping here relies on the list being sorted by start.
        if (r.start >= window.end) break;
        clipped.push_back({std::max(r.start, window.start), std::min(r.end, window.end)});
    }
    return clipped;
}

// Walks both clipped lists in step, by start. A range found in one list only, or with different
// bounds, counts as changed: old [100, 200) and new [100, 300) give [100, 300). A range with the
// same bounds in both is dropped when the two targets have the same governing points there, since
// the edit was already in place.
void merge_in_window(PitchChangeIntervals& out, const PitchChangeIntervals& old_regions,
                     const PitchChangeIntervals& new_regions, const PitchCurve& old_target,
                     const PitchCurve& new_target, FrameRange window) {
    const PitchChangeIntervals a = clip(old_regions, window);
    const PitchChangeIntervals b = clip(new_regions, window);
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            const auto from_old = governing_points(old_target, a[i]);
            const auto from_new = governing_points(new_target, a[i]);
            if (!std::equal(from_old.begin(), from_old.end(), from_new.begin(), from_new.end(), points_equal)) {
                emit(out, a[i]);
            }
            ++i;
            ++j;
        } else if (j >= b.size() || (i < a.size() && a[i].start <= b[j].start)) {
            emit(out, a[i++]);
        } else {
            emit(out, b[j++]);
        }
    }
}

// Each range widened to the epoch carry window on a side where the clock is
// unvoiced beside it (the epochs carried there follow the change), merged.
PitchChangeIntervals widen_for_carried_epochs(PitchChangeIntervals ranges, const PitchCurve& clock) {
    const auto& points = clock.points;
    auto governing = [&](std::uint64_t frame) {
        return std::upper_bound(points.begin(), points.end(), frame,
                                [](std::uint64_t p, const PitchPoint& q) { return p < q.position; });
    };
    for (FrameRange& r : ranges) {
        std::uint64_t before = r.start, after = r.end;
        // A side with voiced clock beside it keeps before or after at the range's own edge, which
        // makes the carry window add nothing there. The test for a start above 0 keeps the
        // subtraction from wrapping.
        if (r.start > 0 && !pitch_at(clock, r.start - 1)) {
            // Back to the point that closed the run before, or the take's start.
            auto it = governing(r.start - 1);
            while (it != points.begin() && !(it - 1)->pitch) --it;
            before = it == points.begin() ? 0 : it->position;
        }
        if (r.end < clock.frames && !pitch_at(clock, r.end)) {
            const auto it = std::find_if(governing(r.end), points.end(), [](const PitchPoint& q) { return q.pitch; });
            after = it == points.end() ? clock.frames : std::min(it->position, clock.frames);
        }
        const FrameRange window = epoch_carry_window(r, before, after, clock.rate);
        r = {std::min(r.start, window.start), std::max(r.end, window.end)};
    }
    // Widening moves starts by different amounts, and emit needs them in ascending order.
    std::ranges::sort(ranges, {}, &FrameRange::start);
    PitchChangeIntervals merged;
    for (FrameRange r : ranges) emit(merged, r);
    return merged;
}

std::expected<void, SynthesisError> check_clocks(const PitchCurve& clock, const PitchCurve& old_target,
                                                 const PitchCurve& new_target) {
    for (const PitchCurve* target : {&old_target, &new_target}) {
        if (target->rate != clock.rate || target->frames != clock.frames) {
            return invalid("mismatched pitch change clocks");
        }
    }
    return {};
}

}  // namespace

std::string SynthesisError::message() const {
    switch (kind) {
    case Kind::Audio: return std::string(pcm::message(audio));
    case Kind::InvalidInput: return "invalid synthesis input: " + detail;
    case Kind::Cancelled: return "synthesis cancelled";
    case Kind::Capacity: return "synthesis result is too large to allocate";
    case Kind::NonFinite: return "synthesis produced nonfinite PCM";
    }
    return detail;
}

// Extends a run by at most a fortieth of a second on each side, and by no more than half the gap
// to its neighbour, so two runs sharing a gap do not overlap. At 48000 Hz the limit is 1200
// frames: run [10000, 20000) with before 9000 and after 30000 gives [9500, 21200). Needs before <=
// run.start and after >= run.end, or the unsigned differences wrap.
FrameRange epoch_carry_window(FrameRange run, std::uint64_t before, std::uint64_t after, std::uint32_t rate) {
    const std::uint64_t carry = static_cast<std::uint64_t>(rate) / 40;
    return {std::max(run.start - std::min(run.start, carry), before + (run.start - before) / 2),
            std::min(run.end + carry, run.end + (after - run.end) / 2)};
}

// Scales to the output rate and rounds to the nearest frame, halves upwards: frame 100 from 44100
// to 48000 Hz is 108.84, so 109. The product is taken in 128 bits because it can exceed 64.
// source_rate must not be zero.
std::expected<std::uint64_t, SynthesisError> output_frame_of(std::uint64_t source_frame, std::uint32_t source_rate,
                                                             std::uint32_t output_rate) {
    const unsigned __int128 scaled =
        (static_cast<unsigned __int128>(source_frame) * output_rate + source_rate / 2) / source_rate;
    if (scaled > kMaxU64) return capacity();
    return static_cast<std::uint64_t>(scaled);
}

std::expected<RenderGeometry, SynthesisError> resolve_render_geometry(std::uint32_t source_rate,
                                                                      std::uint64_t source_frames,
                                                                      std::optional<FrameRange> selection,
                                                                      std::uint32_t output_rate) {
    const FrameRange chosen = selection.value_or(FrameRange{0, source_frames});
    if (chosen.end > source_frames) return invalid("render selection is outside the source");
    const std::uint32_t rate = output_rate == 0 ? source_rate : output_rate;
    if (rate < 8000 || rate > 192000) return invalid("output sample rate must be 8000 to 192000 Hz");
    // Must come before output_frame_of, which divides by the source rate.
    if (source_rate == 0) return invalid("sample rate must be 8000 to 192000 Hz");
    const auto out_start = output_frame_of(chosen.start, source_rate, rate);
    if (!out_start) return std::unexpected(out_start.error());
    const auto out_end = output_frame_of(chosen.end, source_rate, rate);
    if (!out_end) return std::unexpected(out_end.error());
    // Rounding keeps order, so this catches a selection whose start lies after its end.
    if (*out_start > *out_end) return capacity();

    RenderGeometry geometry{chosen.start, chosen.end, chosen.start, chosen.end, *out_start, *out_end, rate};
    // Resampling reads source frames around each output position, so the context becomes 15 frames
    // before the first position and up to 16 after the last, the end being exclusive, cut to the
    // source. Going from 48000 to 24000 Hz, selection [1000, 2000) becomes output [500, 1000),
    // whose positions run from 1000 to 1998, giving context [985, 2015).
    if (rate != source_rate && *out_start != *out_end) {
        const unsigned __int128 lo = static_cast<unsigned __int128>(*out_start) * source_rate / rate;
        const unsigned __int128 hi = static_cast<unsigned __int128>(*out_end - 1) * source_rate / rate;
        if (lo > kMaxU64 || hi > kMaxU64) return capacity();
        const auto lo64 = static_cast<std::uint64_t>(lo);
        const auto hi64 = static_cast<std::uint64_t>(hi);
        geometry.context_start = std::min(lo64 >= 15 ? lo64 - 15 : 0, source_frames);
        geometry.context_end = std::min(hi64 > kMaxU64 - 17 ? kMaxU64 : hi64 + 17, source_frames);
    }
    return geometry;
}

// Steps through the segments between the points of either curve and marks a whole segment when the
// pitches differ at its first or last frame. Frames where either curve is unvoiced do not count as
// different. Touching segments are joined, so the result is sorted with gaps between regions,
// which clip and merge_in_window rely on.
PitchChangeIntervals edited_pitch_regions(const PitchCurve& reference, const PitchCurve& target) {
    PitchChangeIntervals regions;
    auto next_after = [](const PitchCurve& curve, std::uint64_t c) -> std::optional<std::uint64_t> {
        const auto it = std::upper_bound(curve.points.begin(), curve.points.end(), c,
                                         [](std::uint64_t p, const PitchPoint& q) { return p < q.position; });
        if (it == curve.points.end()) return std::nullopt;
        return it->position;
    };
    auto differ_at = [&](std::uint64_t y) {
        const auto a = pitch_at(reference, y);
        const auto b = pitch_at(target, y);
        return a && b && pitches_differ(*a, *b);
    };
    std::uint64_t c = 0;
    while (c < reference.frames) {
        std::uint64_t m = reference.frames;
        for (const auto next : {next_after(reference, c), next_after(target, c)}) {
            if (next) m = std::min(m, *next);
        }
        // Guarantees progress of at least one frame per pass, so the loop ends.
        m = std::max(m, c + 1);
        if (differ_at(c) || differ_at(m - 1)) {
            if (!regions.empty() && regions.back().end == c) {
                regions.back().end = m;
            } else {
                regions.push_back({c, m});
            }
        }
        c = m;
    }
    return regions;
}

std::expected<PitchChangeIntervals, SynthesisError> merge_pitch_changes(const PitchCurve& clock,
                                                                        const PitchCurve& old_target,
                                                                        const PitchCurve& new_target) {
    const FrameRange whole{0, clock.frames};
    return merge_pitch_changes_with_regions(clock, old_target, new_target, std::span(&whole, 1));
}

// Windows must come in ascending order, because emit compares a range only with the last one
// written. The returned ranges can reach outside the windows, since widening comes after clipping.
std::expected<PitchChangeIntervals, SynthesisError> merge_pitch_changes_with_regions(
    const PitchCurve& clock, const PitchCurve& old_target, const PitchCurve& new_target,
    std::span<const FrameRange> windows) {
    if (auto checked = check_clocks(clock, old_target, new_target); !checked) return std::unexpected(checked.error());
    PitchChangeIntervals out;
    if (curves_have_equal_points(old_target, new_target)) return out;
    // Both targets are measured against the clock and not against each other, so an edit that was
    // removed still shows up through the old list.
    const PitchChangeIntervals old_regions = edited_pitch_regions(clock, old_target);
    const PitchChangeIntervals new_regions = edited_pitch_regions(clock, new_target);
    for (FrameRange window : windows) merge_in_window(out, old_regions, new_regions, old_target, new_target, window);
    return widen_for_carried_epochs(std::move(out), clock);
}

// Tests the cheap geometry first, so the per-frame consistency check runs on a track with frames,
// a hop and a source length.
std::expected<void, PitchAnalysisError> validate_pitch_frames(const PitchTrack& track) {
    if (track.analysis_hop == 0 || track.source_frames == 0 || track.frames.empty()) {
        return std::unexpected(PitchAnalysisError::invalid_input("invalid pitch track geometry"));
    }
    if (!pitch_frames_are_consistent(track)) {
        return std::unexpected(PitchAnalysisError::invalid_input("invalid pitch frame, level or sample position"));
    }
    return {};
}

}  // namespace pitch
