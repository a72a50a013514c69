/*
 * Builds a time map that moves the notes of a recording range towards the timing of their matched
 * reference notes. alignment_time_map selects the matches inside the range, walks them in order,
 * and blends each gap and each note length between recording and reference by timing_strength. The
 * running ends of the last note used carry the position from one step to the next, and each note
 * adds markers that pair a source frame with a render frame. The matches must be ordered and
 * disjoint on both sides, as check_saved_alignment requires.
 */
#include "pitch/alignment/timing_warp.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "alignment/reference_alignment_math.hpp"

namespace pitch {

namespace {

using U128 = unsigned __int128;
using resample::StretchError;
using resample::WarpMarker;

// The value 1.0 in 32.32 fixed point.
constexpr std::uint64_t kOne = std::uint64_t{1} << 32;

std::unexpected<AlignmentError> invalid(const char* text) { return std::unexpected(AlignmentError::invalid(text)); }
// Reports a frame position that does not fit in 64 bits.
std::unexpected<AlignmentError> capacity() {
    return std::unexpected(AlignmentError{AlignmentError::Stretch{StretchError::of(StretchError::Kind::Capacity)}});
}

// timing_strength in 32.32 fixed point, within 0..=1.
std::uint64_t fixed_strength(float strength) {
    return std::min(detail::round_saturating<std::uint64_t>(static_cast<double>(strength) * 4294967296.0), kOne);
}

// x at strength 0 to y at strength 1, halves rounded up.
std::uint64_t blend(std::uint64_t x, std::uint64_t y, std::uint64_t s) {
    // The products need up to 96 bits, hence U128. The result lies between x and y, so the cast
    // back loses nothing: 100 and 200 at half strength give 150.
    return static_cast<std::uint64_t>((static_cast<U128>(x) * (kOne - s) + static_cast<U128>(y) * s + (kOne >> 1)) >>
                                      32);
}

std::optional<std::uint64_t> checked_add(std::uint64_t x, std::uint64_t y) {
    if (x > UINT64_MAX - y) return std::nullopt;
    return x + y;
}

// Reference frames since `origin` at the recording rate, rounded half up.
std::optional<std::uint64_t> to_recording_frames(std::uint64_t frames, std::uint64_t origin,
                                                 const SavedAlignment& alignment) {
    // `frames` must not be below `origin`, or the unsigned difference wraps. For example, 441
    // frames at 44100 Hz become 480 at 48000 Hz.
    const U128 scaled = static_cast<U128>(frames - origin) * alignment.source_rate + alignment.reference_rate / 2;
    const U128 quotient = scaled / alignment.reference_rate;
    if (quotient > UINT64_MAX) return std::nullopt;
    return static_cast<std::uint64_t>(quotient);
}

// LowConfidence matches have a reference too, but do not influence the timing.
bool takes_part(const ReferenceMatch& m) {
    return m.reference && (m.status == MatchStatus::Matched || m.status == MatchStatus::Manual);
}

void append(std::vector<WarpMarker>& markers, WarpMarker marker) {
    // Needs a non-empty list, which the initial {0, 0} marker provides. A note that starts where
    // the last one ended would otherwise repeat its marker.
    if (markers.back() != marker) markers.push_back(marker);
}

}  // namespace

std::expected<resample::TimeMap, AlignmentError> alignment_time_map(const SavedAlignment& alignment, std::uint64_t a,
                                                                    std::uint64_t b) {
    if (b > alignment.source_frames) return invalid("timing range exceeds the recording");
    if (a > b) return invalid("timing range is reversed");
    if (alignment.reference_rate == 0) return invalid("reference sample rate must be nonzero");
    const std::uint64_t length = b - a;
    const AlignmentConfig& config = alignment.config;
    if (length == 0 || config.mode == ReferenceMode::PitchOnly || config.timing_strength == 0.0f) {
        return resample::identity_time_map(length);
    }

    const auto& matches = alignment.matches;
    // Both searches rely on ordered spans. Notes that only touch the range, ending at `a` or
    // starting at `b`, stay out.
    const auto first = std::partition_point(matches.begin(), matches.end(),
                                            [a](const ReferenceMatch& m) { return m.recording.span.end <= a; });
    const auto last =
        std::partition_point(first, matches.end(), [b](const ReferenceMatch& m) { return m.recording.span.start < b; });
    // Spans are disjoint, so only the first and last entries can cross the edges. Unmatched notes
    // count here as well.
    if (first != last && (first->recording.span.start < a || std::prev(last)->recording.span.end > b)) {
        return invalid("timing range cuts through a matched note");
    }

    const std::uint64_t s = fixed_strength(config.timing_strength);
    std::vector<WarpMarker> markers{{0, 0}};
    markers.reserve(2 * static_cast<std::size_t>(last - first) + 2);
    std::uint64_t source_end = 0;
    std::uint64_t render_end = 0;
    std::uint64_t reference_end = 0;
    std::optional<std::size_t> previous;
    std::optional<std::uint64_t> origin;
    for (auto it = first; it != last; ++it) {
        const ReferenceMatch& m = *it;
        if (!takes_part(m)) continue;
        const std::size_t j = static_cast<std::size_t>(it - first);
        // Reference times are measured from the first note that takes part, so the offset between
        // the two melodies does not matter.
        if (!origin) origin = m.reference->span.start;
        const auto t_start = to_recording_frames(m.reference->span.start, *origin, alignment);
        const auto t_end = to_recording_frames(m.reference->span.end, *origin, alignment);
        if (!t_start || !t_end) return capacity();
        const std::uint64_t s_start = m.recording.span.start - a;
        const std::uint64_t s_end = m.recording.span.end - a;

        const std::uint64_t g_rec = s_start - source_end;
        // The reference gap is used only between directly neighbouring entries. If an entry in
        // between was left out, or this is the first note, the recorded gap stays.
        const std::uint64_t g_ref = previous && *previous + 1 == j ? *t_start - reference_end : g_rec;
        // A zero gap on either side keeps the recorded gap, so touching notes stay touching and an
        // existing pause is not shrunk towards nothing.
        const std::uint64_t gap = g_rec == 0 || g_ref == 0 ? g_rec : blend(g_rec, g_ref, s);
        const auto r_start = checked_add(render_end, gap);
        if (!r_start) return capacity();
        append(markers, {s_start, *r_start});

        const std::uint64_t d_rec = s_end - s_start;
        // A very short reference note can round to zero frames. Using 1 keeps the rendered note at
        // least one frame long. With 480 recorded and 960 reference frames, half strength gives
        // 720.
        const std::uint64_t d_ref = *t_end > *t_start ? *t_end - *t_start : 1;
        const auto r_end = checked_add(*r_start, blend(d_rec, d_ref, s));
        if (!r_end) return capacity();
        append(markers, {s_end, *r_end});

        source_end = s_end;
        render_end = *r_end;
        reference_end = *t_end;
        previous = j;
    }
    // The audio after the last note used keeps its recorded length.
    const auto tail = checked_add(render_end, length - source_end);
    if (!tail) return capacity();
    append(markers, {length, *tail});

    // When no marker moves a frame, the result is the same identity map as in the early return.
    if (std::all_of(markers.begin(), markers.end(), [](const WarpMarker& m) { return m.source == m.render; })) {
        return resample::identity_time_map(length);
    }
    auto map = resample::time_map_from_markers(std::move(markers));
    if (!map) return std::unexpected(AlignmentError{AlignmentError::Stretch{map.error()}});
    return std::move(*map);
}

std::expected<resample::TimeMap, AlignmentError> whole_alignment_time_map(const SavedAlignment& alignment) {
    return alignment_time_map(alignment, 0, alignment.source_frames);
}

}  // namespace pitch
