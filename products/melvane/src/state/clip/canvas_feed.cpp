/*
 * Turns the correction result of a clip into the lists the pitch canvas draws, and turns those
 * lists into a canvas input. canvas_feed_from_correction copies notes, contours, voices, guide
 * notes and warp markers into a CanvasFeed, and canvas_input_of then hands the feed's lists to a
 * CanvasInput. The snap mask comes from the project scale, or from the key estimate when the
 * project has no scale that limits pitches.
 */
#include "app/state/clip/canvas_feed.hpp"

#include <algorithm>
#include <iterator>

#include "app/state/analysis/take_session.hpp"
#include "engine/model/project.hpp"
#include "harmony/scale.hpp"

namespace app {

namespace {

// Any nonzero voiced value becomes 1, so the canvas sees just 0 or 1.
kavri_pitch::ContourFrame contour_frame(const engine::ContourPoint& point) {
    return {static_cast<std::uint8_t>(point.voiced != 0 ? 1 : 0), point.pitch, point.time};
}

std::vector<kavri_pitch::ContourFrame> contour_frames(const std::vector<engine::ContourPoint>& points) {
    std::vector<kavri_pitch::ContourFrame> frames;
    frames.reserve(points.size());
    for (const engine::ContourPoint& p : points) {
        frames.push_back(contour_frame(p));
    }
    return frames;
}

// Writes the marker index into the first eight bytes, lowest byte first: index 258 gives 2, 1 and
// then zeros. The MoveHandle edit reads the index back in the same byte order, so both must change
// together.
kavri_pitch::HandleKey handle_key(std::uint64_t index) {
    kavri_pitch::HandleKey key{};
    for (std::size_t i = 0; i < 8; ++i) {
        key[i] = static_cast<std::uint8_t>(index >> (8 * i));
    }
    return key;
}

kavri_pitch::SnapMask snap_mask_of(const harmony::Scale& scale) {
    const ScalePitchMask classes = scale_pitch_mask(scale);
    kavri_pitch::SnapMask mask;
    mask.allowed = classes.pitch_classes;
    mask.tonic = classes.tonic;
    return mask;
}

}  // namespace

// Smaller numbers mean a better match: 0 for matched or set by hand, 1 for low confidence, 2 for
// no match or a skip. The last return gives a value outside the enum the same 2.
std::uint8_t guide_kind(pitch::MatchStatus status) {
    switch (status) {
        case pitch::MatchStatus::Matched:
        case pitch::MatchStatus::Manual: return 0;
        case pitch::MatchStatus::LowConfidence: return 1;
        case pitch::MatchStatus::Unmatched:
        case pitch::MatchStatus::ManualSkip: return 2;
    }
    return 2;
}

// A chromatic project scale allows every pitch, so it counts as no choice and the scale is chosen
// from the key estimate instead.
harmony::Scale active_scale(const tonality::KeyEstimate& key, const std::optional<harmony::Scale>& project_scale) {
    if (project_scale && project_scale->kind.tag != harmony::ScaleKind::Tag::Chromatic) return *project_scale;
    return choose_clip_scale_target(key);
}

CanvasFeed canvas_feed_from_correction(const engine::ClipCorrection& correction,
                                       const std::optional<harmony::Scale>& project_scale) {
    CanvasFeed feed;
    // Room for all notes is reserved first, so the stored envelopes do not move while the loop
    // adds more.
    feed.envelopes.reserve(correction.notes.size());
    feed.notes.reserve(correction.notes.size());
    for (const engine::NoteView& n : correction.notes) {
        const std::vector<float>& envelope = feed.envelopes.emplace_back(n.envelope);
        kavri_pitch::NoteBlob blob;
        blob.id = n.id;
        blob.start = n.start_seconds;
        blob.end = n.end_seconds;
        blob.pitch = n.target_pitch;
        blob.detected_pitch = n.detected_pitch;
        blob.vibrato = n.vibrato_preserve;
        blob.drift = n.drift;
        blob.formant = n.formant_semitones;
        // The canvas shows the note's own gain and the leveling as one value. A gain of 10 dB with
        // 5 dB of leveling makes 15, which is held at 12.
        blob.gain = std::clamp(n.gain_db + n.leveling_db, -24.0f, 12.0f);
        blob.fine = n.fine_cents;
        blob.envelope = envelope;
        blob.loudness = n.loudness;
        feed.notes.push_back(blob);
    }
    feed.detected_contour = contour_frames(correction.detected_contour);
    feed.corrected_contour = contour_frames(correction.target_contour);

    feed.voice_segments.reserve(correction.voices.size());
    feed.harmony_ghosts.reserve(correction.voices.size());
    for (const engine::VoiceView& voice : correction.voices) {
        std::vector<kavri_pitch::HarmonySegment>& segments = feed.voice_segments.emplace_back();
        segments.reserve(voice.segments.size());
        for (const engine::VoiceSegment& s : voice.segments) {
            segments.push_back({s.start, s.end, s.pitch});
        }
        // The size before the push is the position of this voice, so colours go by voice order and
        // start again once the table is used up.
        const std::size_t i = feed.harmony_ghosts.size() % std::size(kVoiceColours);
        feed.harmony_ghosts.push_back({true, segments, kavri::Color::rgb(kVoiceColours[i]), voice.audible});
    }

    feed.guide_notes.reserve(correction.reference.size());
    for (const engine::ReferenceSegment& r : correction.reference) {
        feed.guide_notes.push_back({r.start, r.end, r.pitch, guide_kind(r.status)});
    }
    feed.handles.reserve(correction.warp_markers.size());
    for (const engine::WarpMarkerView& m : correction.warp_markers) {
        feed.handles.push_back({handle_key(m.index), m.render_time});
    }
    feed.duration = correction.duration_seconds;
    feed.snap_mask = snap_mask_of(active_scale(correction.key, project_scale));
    return feed;
}

// Envelopes and voice segments are not assigned here, since they reach the canvas through the note
// blobs and harmony ghosts built from them.
kavri_pitch::CanvasInput canvas_input_of(const CanvasFeed& feed) {
    kavri_pitch::CanvasInput input = kavri_pitch::new_canvas_input(kavri_pitch::kCanvasIdText, feed.notes, feed.duration);
    input.detected_contour = feed.detected_contour;
    input.corrected_contour = feed.corrected_contour;
    input.harmony_ghosts = feed.harmony_ghosts;
    input.guide_notes = feed.guide_notes;
    input.handles = feed.handles;
    input.snap_mask = feed.snap_mask;
    return input;
}

// Without a scale all twelve pitch classes are allowed and the tonic keeps its default. With one,
// the index is the absolute pitch class, not a step counted from the tonic.
ScalePitchMask scale_pitch_mask(const std::optional<harmony::Scale>& scale) {
    ScalePitchMask mask;
    if (!scale) {
        mask.pitch_classes.fill(true);
        return mask;
    }
    for (std::uint8_t i = 0; i < 12; ++i) mask.pitch_classes[i] = harmony::scale_contains_pitch_class(*scale, i);
    mask.tonic = static_cast<std::uint8_t>(scale->tonic);
    return mask;
}

// Empty only when the project has no tuning rules. Rules with a chromatic scale still return that
// scale, and active_scale is what treats it as no choice.
std::optional<harmony::Scale> project_scale_of(const engine::Project& project) {
    if (!project.tuning.rules) return std::nullopt;
    return project.tuning.rules->scale;
}

}  // namespace app
