/*
 * Turns one clip of a project snapshot into contours, note views, harmony voices, reference
 * segments, warp markers, a key and a duration. prepare_clip_correction finds the clip and its
 * stored analysis; build_clip_correction then derives the key, note targets, clip context, target
 * curve and extent, in that order where one feeds the next, before it builds the views. Contours,
 * notes, voices and reference share one ProjectClockPlacement, so they line up in project seconds.
 * The first stage that fails ends the run with its error.
 */
#include "engine/correction/clip_correction.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "engine/clip/clip_placement.hpp"
#include "engine/correction/automatic_note_targets.hpp"
#include "engine/model/project_lookup.hpp"
#include "fx/formant_shift_settings.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/correction/target_curve.hpp"
#include "pitch/harmony/harmony_voice.hpp"

namespace engine {

namespace {

// The source positions s of consecutive markers that share s, ascending.
std::vector<std::uint64_t> cut_positions(const resample::TimeMap& map) {
    std::vector<std::uint64_t> cuts;
    const auto& markers = map.markers();
    for (std::size_t k = 0; k + 1 < markers.size(); ++k) {
        // Sources 0, 500, 500, 900 yield the single cut 500. The result ascends as long as the
        // markers do, which the binary search in cut_between depends on.
        if (markers[k].source == markers[k + 1].source) cuts.push_back(markers[k].source);
    }
    return cuts;
}

// Whether a cut s lies with previous < s <= current.
bool cut_between(std::span<const std::uint64_t> cuts, std::uint64_t previous, std::uint64_t current) {
    // Finds the first cut after previous, so a cut at previous itself belongs to the step before.
    // With a cut at 500, the step from 499 to 500 crosses it and the step from 500 to 510 does
    // not.
    const auto it = std::upper_bound(cuts.begin(), cuts.end(), previous);
    return it != cuts.end() && *it <= current;
}

bool inside_removed(std::span<const pitch::FrameRange> removed, std::uint64_t position) {
    // The binary search needs disjoint ranges in ascending order, which removed_note_regions
    // yields when the analysed notes are ordered and disjoint. Ends are exclusive: for 100 to 600,
    // position 600 is outside.
    const auto it = std::partition_point(removed.begin(), removed.end(),
                                         [position](const pitch::FrameRange& r) { return r.end <= position; });
    return it != removed.end() && it->start <= position;
}

}  // namespace

ClipCorrection::ClipCorrection() = default;
ClipCorrection::ClipCorrection(const ClipCorrection&) = default;
ClipCorrection::ClipCorrection(ClipCorrection&&) noexcept = default;
ClipCorrection& ClipCorrection::operator=(const ClipCorrection&) = default;
ClipCorrection& ClipCorrection::operator=(ClipCorrection&&) noexcept = default;
ClipCorrection::~ClipCorrection() = default;

std::expected<std::vector<NoteTarget>, EngineFault> assign_note_targets(
    const pitch::NoteSequence& notes, const tonality::KeyEstimate& key,
    const std::optional<harmony::TargetRules>& rules, std::span<const harmony::TargetRegion> regions,
    double concert_pitch_hz) {
    // The list can be empty although there are notes, namely when there are no rules, no key and
    // no regions.
    auto targets = automatic_note_targets(notes, key, rules, regions, concert_pitch_hz);
    if (!targets) return std::unexpected(std::move(targets.error()));
    std::vector<NoteTarget> result;
    result.reserve(targets->size());
    for (const auto& [note, target] : *targets) result.push_back({note, target});
    return result;
}

std::vector<pitch::FrameRange> removed_note_regions(const std::optional<pitch::NoteSequence>& own,
                                                    std::span<const pitch::Note> analysis) {
    // A cursor sweeps through each analysed note and records the stretches that own notes leave
    // uncovered. An analysed note from 0 to 10000 with one own note from 2000 to 5000 gives 0 to
    // 2000 and 5000 to 10000.
    std::vector<pitch::FrameRange> removed;
    // Without an own list the clip uses the analysed notes, so nothing counts as removed. A list
    // that is present but empty is different: analysed notes longer than the minimum below are
    // then removed whole.
    if (!own || analysis.empty()) return removed;
    const std::vector<pitch::Note>& kept = own->notes;
    const auto add = [&removed](std::uint64_t start, std::uint64_t end) {
        // Gaps of up to 439 frames are ignored: 1000 to 1439 is dropped, 1000 to 1440 is kept. The
        // order test comes first because the unsigned difference would wrap.
        if (end > start && end - start > 439) removed.push_back({start, end});
    };
    for (const pitch::Note& note : analysis) {
        std::uint64_t cursor = note.range.start;
        // Own notes are ordered and disjoint: skip those that end before this note.
        auto it = std::partition_point(kept.begin(), kept.end(),
                                       [cursor](const pitch::Note& k) { return k.range.end <= cursor; });
        for (; it != kept.end() && it->range.start < note.range.end && cursor < note.range.end; ++it) {
            if (it->range.end <= cursor) continue;
            if (it->range.start > cursor) add(cursor, it->range.start);
            cursor = std::max(cursor, it->range.end);
        }
        // Covers the tail after the last own note, or the whole analysed note when no own note
        // overlaps it.
        if (cursor < note.range.end) add(cursor, note.range.end);
    }
    return removed;
}

std::vector<ContourPoint> build_pitch_contour(std::span<const pitch::PitchPoint> points,
                                              std::span<const pitch::FrameRange> removed,
                                              const ProjectClockPlacement& placement, double concert_pitch_hz) {
    std::vector<ContourPoint> contour;
    if (points.empty() || placement.asset_rate == 0) return contour;
    const std::size_t count = points.size();
    // Thins long input: 5600 points give a stride of 4, so 1400 points and the final one are
    // visited. Integer division leaves up to 2799 points unthinned.
    const std::size_t stride = std::max<std::size_t>(1, count / 1400);
    const std::uint64_t source_end = resample::time_map_source_end(placement.time_map);
    const std::vector<std::uint64_t> cuts = cut_positions(placement.time_map);
    contour.reserve(count / stride + 2);

    bool produced = false;
    bool gap = false;
    double previous_time = 0.0;
    std::uint64_t previous_position = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The last point is visited whatever the stride, so the thinned contour still reaches the
        // end of the input.
        if (i % stride != 0 && i + 1 != count) continue;
        const pitch::PitchPoint& point = points[i];
        const std::uint64_t position = std::min(point.position, source_end);
        const resample::MappedFrame mapped = resample::map_source_to_render(placement.time_map, position);
        if (!mapped.inside) {
            // Remembered until the next point that maps inside, where a break is inserted so that
            // the contour does not bridge the hole.
            gap = true;
            continue;
        }
        const double time = static_cast<double>(mapped.render) / placement.asset_rate + placement.start_seconds;
        if (produced && (gap || cut_between(cuts, previous_position, position))) {
            // A pitchless record just after the previous point separates the two stretches. The
            // min keeps times from running backwards when the next point follows within 0.0001
            // seconds.
            contour.push_back({0, 0.0f, std::min(previous_time + 0.0001, time), 0.0f});
        }
        gap = false;

        // Starts out without a pitch and stays so in a removed region, at a point with no pitch,
        // or when the pitch has no MIDI value. It is pushed all the same, so these places show as
        // blanks and not as a line across.
        ContourPoint record{0, 0.0f, time, 0.0f};
        if (!inside_removed(removed, position) && point.pitch) {
            if (const auto midi = midi_pitch_of(concert_pitch_hz, *point.pitch)) record = {1, *midi, time, 1.0f};
        }
        contour.push_back(record);
        previous_time = time;
        previous_position = position;
        produced = true;
    }
    return contour;
}

std::expected<std::vector<VoiceView>, EngineFault> build_voice_views(const Clip& clip, const pitch::NoteSequence& notes,
                                                                     const pitch::PitchCurve& contour,
                                                                     const ProjectClockPlacement& placement,
                                                                     double concert_pitch_hz,
                                                                     const concurrency::CancelToken& token) {
    // Needed before the loop, because one soloed voice makes the voices without solo inaudible,
    // including those that come earlier.
    const bool any_solo = std::any_of(clip.voices.begin(), clip.voices.end(),
                                      [](const pitch::VoiceSpec& v) { return v.settings.mix.solo; });
    std::vector<VoiceView> views;
    views.reserve(clip.voices.size());
    std::size_t counter = 0;
    for (const pitch::VoiceSpec& spec : clip.voices) {
        ++counter;
        // Offsets count asset frames and do not pass through the time map: 22050 frames at 44100
        // Hz shift the voice by 0.5 seconds.
        const double offset =
            placement.asset_rate == 0 ? 0.0 : static_cast<double>(spec.settings.offset_frames) / placement.asset_rate;
        auto plan = pitch::plan_harmony_voices(spec, notes, contour, concert_pitch_hz, token);
        if (!plan) return std::unexpected(to_engine_fault(std::move(plan.error())));

        VoiceView view;
        view.label = "Voice " + std::to_string(counter);
        view.voice_id = spec.id;
        // Mute wins over solo. An inaudible voice is still planned and returned, so the views
        // match clip.voices one for one and in order.
        view.audible = !spec.settings.mix.mute && (!any_solo || spec.settings.mix.solo);
        for (const pitch::VoiceNote& note : plan->notes) {
            const auto pitch = midi_pitch_of(concert_pitch_hz, note.frequency_hz);
            const auto span = map_span_seconds(placement, note.start, note.end);
            if (!pitch || !span) continue;
            // Clamping both ends at zero cuts off what an early offset moves before the project
            // start. A segment from -0.5 to 0.3 becomes 0 to 0.3; one that lies wholly before zero
            // collapses and fails the length test below.
            const double start = std::max(span->first + offset, 0.0);
            const double end = std::max(span->second + offset, 0.0);
            if (end > start + 0.002) view.segments.push_back({start, end, *pitch});
        }
        views.push_back(std::move(view));
    }
    return views;
}

std::vector<ReferenceSegment> build_reference_view(const Clip& clip, std::span<const pitch::Note> notes,
                                                   const ProjectClockPlacement& placement, double concert_pitch_hz) {
    std::vector<ReferenceSegment> segments;
    if (!clip.reference_alignment) return segments;
    std::set<std::uint64_t> ids;
    for (const pitch::Note& note : notes) ids.insert(note.id.value);
    for (const pitch::ReferenceMatch& match : clip.reference_alignment->matches) {
        // Stored matches may name notes that are not in the given list; the id test keeps those
        // from producing segments.
        if (!ids.contains(match.recording.id.value) || !match.reference) continue;
        const auto midi = midi_pitch_of(concert_pitch_hz, match.reference->pitch);
        if (!midi) continue;
        // Time comes from the recorded note and pitch from the reference, so a segment lies at the
        // place of the note it belongs to.
        const auto span = map_span_seconds(placement, match.recording.span.start, match.recording.span.end);
        if (!span || !(span->first < span->second)) continue;
        // One octave is 12 semitones: a reference pitch of 57 with a shift of 1 is shown at 69.
        const float shift = match.octave_shift ? 12.0f * static_cast<float>(*match.octave_shift) : 0.0f;
        segments.push_back({span->first, span->second, *midi + shift, match.status});
    }
    return segments;
}

std::vector<WarpMarkerView> warp_marker_views(const resample::TimeMap& map, std::uint32_t asset_rate,
                                              double clip_start_seconds) {
    std::vector<WarpMarkerView> views;
    const auto& markers = map.markers();
    // The first and last markers are left out below, so two or fewer leave nothing to show.
    if (markers.size() <= 2 || asset_rate == 0) return views;
    const double rate = asset_rate;
    for (std::size_t i = 1; i + 1 < markers.size(); ++i) {
        // The index refers to the full marker list, so the first view carries 1. Both times count
        // asset frames from the clip start, and their difference is how far the warp moves that
        // marker.
        views.push_back({i, static_cast<double>(markers[i].source) / rate + clip_start_seconds,
                         static_cast<double>(markers[i].render) / rate + clip_start_seconds});
    }
    return views;
}

std::expected<ClipCorrection, EngineFault> build_clip_correction(const Project& project, const Track& track,
                                                                 const Clip& clip,
                                                                 const std::shared_ptr<const AnalysisResult>& analysis,
                                                                 const WaveformOverview* overview,
                                                                 const concurrency::CancelToken& token) {
    // Checked once before the work begins; after that the token is handed to the target curve and
    // the voice planning.
    if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
    const AudioAsset* asset = find_entry_by_id(project, clip.asset);
    if (asset == nullptr) return std::unexpected(EngineFault::invalid_input("clip references missing audio asset"));
    if (!analysis) return std::unexpected(EngineFault::invalid_input("clip asset has not been analyzed yet"));
    const std::uint32_t asset_rate = asset->sample_rate;
    const std::uint32_t project_rate = project.render_settings.sample_rate;
    const double concert = project.tuning.concert_pitch_hz;

    // The clip's own notes, even an empty list, replace the analysed ones. Key, targets, curve and
    // views are built from this one list, so targets stay in step with the notes.
    const pitch::NoteSequence& notes = clip.notes ? *clip.notes : analysis->notes;
    auto key = tonality::infer_key_from_notes(notes.notes, concert);
    if (!key) return std::unexpected(to_engine_fault(std::move(key.error())));
    auto targets = assign_note_targets(notes, *key, project.tuning.rules, clip.target_regions, concert);
    if (!targets) return std::unexpected(std::move(targets.error()));
    auto points = pitch::collect_pitch_points(analysis->pitch_track);
    if (!points) return std::unexpected(to_engine_fault(std::move(points.error())));
    // Looks up the track and clip again by id, so both must belong to project; otherwise the run
    // ends with a missing-entry error.
    auto context = resolve_clip_context(project, track.id, clip.id);
    if (!context) return std::unexpected(to_engine_fault(std::move(context.error())));
    const auto automatic = to_automatic_targets(*targets);
    auto curve = pitch::build_target_curve(*points, notes, std::span(automatic), *context, token);
    if (!curve) return std::unexpected(to_engine_fault(std::move(curve.error())));
    auto extent = compute_clip_extent(clip, asset_rate, project_rate);
    if (!extent) return std::unexpected(to_engine_fault(std::move(extent.error())));

    const ProjectClockPlacement placement = project_clock_placement(clip, project_rate, asset_rate);
    // Takes clip.notes and not the notes chosen above: after falling back to the analysis there
    // would be no difference to find.
    const std::vector<pitch::FrameRange> removed = removed_note_regions(clip.notes, analysis->notes.notes);

    ClipCorrection result;
    // Both contours get the same removed regions and placement, so a stretch whose note was
    // removed is blank in both.
    result.detected_contour = build_pitch_contour(points->points, removed, placement, concert);
    result.target_contour = build_pitch_contour(curve->points, removed, placement, concert);
    const float formant_shift = fx::resolve_formant_shift(project.formant).value_or(0.0f);
    result.notes =
        build_note_views(notes.notes, clip, *targets, *context, *curve, overview, formant_shift, placement, concert);
    auto voices = build_voice_views(clip, notes, *points, placement, concert, token);
    if (!voices) return std::unexpected(std::move(voices.error()));
    result.voices = std::move(*voices);
    result.reference = build_reference_view(clip, notes.notes, placement, concert);
    result.warp_markers = warp_marker_views(clip.time_map, asset_rate, placement.start_seconds);
    result.key = std::move(*key);
    // The extent lies on the project clock, so the duration runs from project frame 0 and not from
    // the clip start: an end at frame 96000 and 48000 Hz gives 2 seconds. The floor of 0.25 keeps
    // an empty clip at frame 0 from having no duration.
    const double end_seconds = project_rate == 0 ? 0.0 : static_cast<double>(extent->end) / project_rate;
    result.duration_seconds = std::max(end_seconds, 0.25);
    result.project_rate = project_rate;
    result.asset_rate = asset_rate;
    return result;
}

std::expected<ClipCorrection, EngineFault> prepare_clip_correction([[maybe_unused]] const EngineService& engine,
                                                                   const SessionSnapshot& snapshot, ClipId clip_id,
                                                                   const WaveformOverview* overview,
                                                                   const concurrency::CancelToken& token) {
    // A null project ends in the same error as an unknown clip id.
    const Project* project = snapshot.project.get();
    if (project != nullptr) {
        for (const Track& track : project->tracks) {
            for (const Clip& clip : track.clips) {
                if (clip.id != clip_id) continue;
                const auto found = snapshot.analyses.find(clip.asset);
                // An entry holding a null pointer is treated like an absent one.
                if (found == snapshot.analyses.end() || !found->second) {
                    return std::unexpected(EngineFault::invalid_input("clip asset has not been analyzed yet"));
                }
                // The first clip with this id decides the result, so the search relies on ids
                // being unique across tracks.
                return build_clip_correction(*project, track, clip, found->second, overview, token);
            }
        }
    }
    return std::unexpected(EngineFault::invalid_input("clip not found in project"));
}

}  // namespace engine
