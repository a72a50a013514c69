/*
 * Turns a clip's edits into a render plan of gain segments, an optional formant part and an
 * optional pitch curve, and applies the gain part to PCM. Source loudness and note edits set one
 * gain per note, regions of removed notes get gain zero, and the clip context decides whether a
 * pitch curve is needed at all. Segments are half-open frame ranges in time order, and the gain
 * and formant lookups share one binary search that depends on that order.
 */
#include "engine/render/clip_render_plan.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "engine/correction/clip_correction.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/correction/target_curve.hpp"
#include "tonality/key_inference.hpp"

namespace engine {

namespace {

// A layout with no channels counts as zero frames, which also avoids a division by zero.
std::uint64_t frames_of(const pcm::AudioBuffer& buffer) {
    const std::uint64_t channels = buffer.layout.channel_count();
    return channels == 0 ? 0 : buffer.samples.size() / channels;
}

// The first segment whose end is after `frame`, when `frame` is at or after its start.
template <class Segment>
const Segment* segment_at(std::span<const Segment> segments, std::uint64_t frame) {
    // Binary search, so the ends must not decrease along the list. With segments 0..10 and 20..30,
    // frame 10 skips the first because its end is exclusive, reaches the second, and returns null
    // as 10 lies before 20.
    const auto it =
        std::partition_point(segments.begin(), segments.end(), [frame](const Segment& s) { return s.end <= frame; });
    if (it == segments.end() || frame < it->start) return nullptr;
    return &*it;
}

// One gain in dB per note from the source loudness: towards the median of
// the audible notes, with strength 0.85 x leveling within 8.5 x leveling dB.
std::vector<float> source_leveling_gains(const pcm::AudioBuffer& source, std::span<const pitch::Note> notes,
                                         float leveling) {
    std::vector<float> gains(notes.size(), 0.0f);
    // NaN is tested first because std::clamp would pass it through.
    const float amount = std::isnan(leveling) ? 0.0f : std::clamp(leveling, 0.0f, 1.0f);
    if (amount < 0.01f || notes.empty()) return gains;
    std::vector<float> loudness;
    loudness.reserve(notes.size());
    for (const pitch::Note& note : notes) loudness.push_back(source_rms(source, note.range));
    std::vector<float> audible;
    for (float l : loudness) {
        // The comparison also drops NaN, which would break the ordering std::sort needs.
        if (l > 0.0001f) audible.push_back(l);
    }
    if (audible.empty()) return gains;
    std::sort(audible.begin(), audible.end());
    // With an even count this takes the upper of the two middle values. The lower bound of 0.001
    // keeps the reference above zero for very quiet takes.
    const float m = std::max(audible[audible.size() / 2], 0.001f);
    // Notes quieter than 18 percent of the median are treated as if they were at that level, so
    // near-silence is not boosted without bound.
    const float floor = std::max(0.18f * m, 0.0001f);
    const float strength = 0.85f * amount;
    const float limit = std::clamp(8.5f * amount, 0.5f, 8.5f);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const float l = std::isnan(loudness[i]) ? floor : std::max(loudness[i], floor);
        // At leveling 1 with a median of 0.1, a note at 0.05 is 6.02 dB below and gets 6.02 x 0.85
        // = 5.12 dB; a note at 0.2 gets -5.12 dB.
        gains[i] = std::clamp(20.0f * std::log10(m / l) * strength, -limit, limit);
    }
    return gains;
}

bool is_unset(const pitch::ParameterPatch& patch) { return patch == pitch::ParameterPatch{}; }

}  // namespace

// Reference point for is_neutral_clip_context, which compares for exact equality. Changing a value
// here changes which clips skip the pitch part of the plan.
pitch::CorrectionParams identity_correction_params() {
    pitch::CorrectionParams params;
    params.center = 0.0f;
    params.modulation = 1.0f;
    params.drift = 0.0f;
    params.shift_semitones = 0.0f;
    params.fine_cents = 0.0f;
    params.retune_ms = 0.0f;
    params.humanize = 0.0f;
    params.flex_cents = 0.0f;
    params.vibrato_depth_cents = 0.0f;
    params.vibrato_rate_hz = 0.0f;
    params.vibrato_preserve = 1.0f;
    params.vibrato_onset_ms = 0.0f;
    params.transition_ms = 0.0f;
    params.tilt_cents = 0.0f;
    params.offset_cents = 0.0f;
    params.scale = 1.0f;
    params.limit_cents = 2400.0f;
    params.leveling = 0.0f;
    return params;
}

// Any entry in the note or selection lists makes the context non-neutral, even a note edit that
// only changes gain.
bool is_neutral_clip_context(const ClipContext& context) {
    // Float equality: a NaN equals nothing, so it counts as a difference.
    return context.global == identity_correction_params() && is_unset(context.track) && context.notes.empty() &&
           context.selections.empty();
}

std::expected<std::optional<pitch::PitchCurve>, EngineFault> build_clip_pitch_curve(
    const Clip& clip, const AnalysisResult& analysis, const pitch::PitchCurve& points, const ClipContext& context,
    const TuningSettings& tuning, const concurrency::CancelToken& token) {
    // The clip's own notes replace the analysed ones completely; the two lists are never merged.
    const pitch::NoteSequence& notes = clip.notes ? *clip.notes : analysis.notes;
    std::vector<NoteTarget> targets;
    if (tuning.automatic) {
        auto key = tonality::infer_key_from_notes(notes.notes, tuning.concert_pitch_hz);
        if (!key) return std::unexpected(to_engine_fault(std::move(key.error())));
        auto assigned = assign_note_targets(notes, *key, tuning.rules, clip.target_regions, tuning.concert_pitch_hz);
        if (!assigned) return std::unexpected(std::move(assigned.error()));
        targets = std::move(*assigned);
    }
    // With automatic tuning off, `targets` is still empty here, so the curve is built from the
    // points, the notes and the context layers alone.
    const auto automatic = to_automatic_targets(targets);
    auto curve = pitch::build_target_curve(points, notes, std::span(automatic), context, token);
    if (!curve) return std::unexpected(to_engine_fault(std::move(curve.error())));
    return std::optional<pitch::PitchCurve>(std::move(*curve));
}

// Builds the whole plan in order: gain, then formants, then pitch. The first fault ends the call,
// so no partly filled plan reaches the caller.
std::expected<ClipRenderPlan, EngineFault> apply_gain_edits(ClipRenderContext context,
                                                            const concurrency::CancelToken& token) {
    // Absent decoded audio is given rate zero and so ends in the same fault as a buffer with a
    // zero rate.
    const std::uint32_t source_rate = context.decoded ? context.decoded->sample_rate : 0;
    if (source_rate == 0) return std::unexpected(EngineFault::invalid_input("zero source rate"));

    ClipRenderPlan plan;
    plan.source_rate = source_rate;
    // An uncorrected clip keeps only its rate and context, and its edits are not looked at.
    if (!context.corrected) {
        plan.context = std::move(context);
        return plan;
    }

    const Clip& clip = context.clip;
    const AnalysisResult* analysis = context.analysis.get();
    const pitch::NoteSequence* notes = clip.notes ? &*clip.notes : (analysis ? &analysis->notes : nullptr);
    const std::span<const pitch::Note> note_list =
        notes ? std::span<const pitch::Note>(notes->notes) : std::span<const pitch::Note>{};
    const ClipContext& layers = context.clip_context;
    // The track patch is laid over the global parameters; only the resulting leveling is used
    // below.
    const pitch::CorrectionParams base = pitch::apply_parameter_patch(layers.global, layers.track);

    // Gain envelope.
    const std::vector<float> leveling = source_leveling_gains(*context.decoded, note_list, base.leveling);
    std::map<std::uint64_t, const pitch::NoteEdit*> edits;
    // emplace keeps the first entry, so a second edit for the same note id is ignored.
    for (const pitch::NoteEdit& edit : layers.notes) edits.emplace(edit.id.value, &edit);
    for (std::size_t i = 0; i < note_list.size(); ++i) {
        const pitch::Note& note = note_list[i];
        const auto it = edits.find(note.id.value);
        const float edit_db = it != edits.end() && std::isfinite(it->second->gain_db) ? it->second->gain_db : 0.0f;
        // Edit and leveling add up in dB before the clamp: 10 dB plus 5.12 dB ends at 12 dB, a
        // factor of about 3.98.
        const float db = std::clamp(edit_db + leveling[i], -24.0f, 12.0f);
        // Changes under 0.02 dB, about 0.2 percent, create no segment.
        if (std::isfinite(db) && std::abs(db) >= 0.02f) {
            plan.gain_segments.push_back({note.range.start, note.range.end, std::pow(10.0f, db / 20.0f)});
        }
    }
    const std::span<const pitch::Note> analysis_notes =
        analysis ? std::span<const pitch::Note>(analysis->notes.notes) : std::span<const pitch::Note>{};
    for (const pitch::FrameRange& region : removed_note_regions(clip.notes, analysis_notes)) {
        plan.gain_segments.push_back({region.start, region.end, 0.0f});
    }
    // Notes and removed regions were appended separately, so they need sorting before segment_at
    // can search them. Stability keeps a note's segment ahead of a removed region with the same
    // start.
    std::stable_sort(plan.gain_segments.begin(), plan.gain_segments.end(),
                     [](const GainSegment& a, const GainSegment& b) { return a.start < b.start; });

    // Formants.
    const auto shift = fx::resolve_formant_shift(context.formant_settings);
    if (!shift) return std::unexpected(to_engine_fault(shift.error()));
    // Note formants alone are enough to create the part, even when the clip-wide shift resolves to
    // zero.
    if (*shift != 0.0f || !clip.note_formants.empty()) {
        auto formant_plan = fx::new_formant_plan(source_rate);
        if (!formant_plan) return std::unexpected(to_engine_fault(std::move(formant_plan.error())));
        ClipFormantPart part{std::move(*formant_plan), context.formant_settings, {}};
        std::map<std::uint64_t, const fx::FormantSettings*> note_formants;
        for (const NoteFormant& formant : clip.note_formants)
            note_formants.emplace(formant.note.value, &formant.settings);
        for (const pitch::Note& note : note_list) {
            const auto it = note_formants.find(note.id.value);
            if (it == note_formants.end()) continue;
            const fx::FormantSettings& own = *it->second;
            // The note's shift adds to the clip's and is held within an octave, so 8 + 7 gives 12.
            // The other two values come from the note alone.
            part.segments.push_back(
                {note.range.start, note.range.end,
                 std::clamp(context.formant_settings.shift_semitones + own.shift_semitones, -12.0f, 12.0f),
                 own.preserve, own.pitch_envelope_shift_semitones});
        }
        plan.formant = std::move(part);
    }

    // Pitch.
    if (!is_neutral_clip_context(layers)) {
        // Analysis is required only for a non-neutral context; gain and formant edits above work
        // without it.
        if (!analysis) {
            return std::unexpected(EngineFault::invalid_input("analyze the clip asset before applying pitch edits"));
        }
        auto points = pitch::collect_pitch_points(analysis->pitch_track);
        if (!points) return std::unexpected(to_engine_fault(std::move(points.error())));
        auto shared_points = std::make_shared<const pitch::PitchCurve>(std::move(*points));
        const TuningSettings tuning{context.concert_pitch, context.tuning_rules, context.tuning_automatic};
        auto curve = build_clip_pitch_curve(clip, *analysis, *shared_points, layers, tuning, token);
        if (!curve) return std::unexpected(std::move(curve.error()));
        if (*curve) plan.pitch = ClipPitchPart{std::move(**curve), std::move(shared_points)};
    }

    // Must stay last: `clip` and `layers` are references into `context`.
    plan.context = std::move(context);
    return plan;
}

// `start_frame` is the position of the buffer's first frame on the segments' timeline, so a window
// cut from a longer render gets the gains of its own place. `sample_rate` only sets the fade
// length.
void apply_gain_envelope(std::span<const GainSegment> segments, pcm::AudioBuffer& buffer, std::uint64_t start_frame,
                         std::uint32_t sample_rate) {
    const std::uint64_t channels = buffer.layout.channel_count();
    if (segments.empty() || buffer.samples.empty() || channels == 0) return;
    const std::uint64_t frames = buffer.samples.size() / channels;
    // Fades last 6 ms, or 288 frames at 48000 Hz.
    const std::uint64_t ramp =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(static_cast<double>(sample_rate) * 0.006)));
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint64_t o = start_frame + i;
        const GainSegment* segment = segment_at(segments, o);
        if (segment == nullptr) continue;
        const std::uint64_t half = (segment->end - segment->start) / 2;
        float factor = segment->gain;
        if (half > 0) {
            // Distance to the nearer edge. Neither subtraction can wrap, because segment_at
            // returned a segment that contains `o`.
            const std::uint64_t d = std::min(segment->end - 1 - o, o - segment->start);
            // Short segments fade over half their length, so the two fades do not overlap.
            const std::uint64_t m = std::min(half, ramp);
            if (d < m) {
                const float phase = std::numbers::pi_v<float> * static_cast<float>(d) / static_cast<float>(m);
                // Raised cosine from unity at the edge to the full gain at distance `m`, which
                // prevents clicks. For gain 0 and m = 288, distance 0 gives 1.0 and distance 144
                // gives 0.5.
                factor = 1.0f + (segment->gain - 1.0f) * (0.5f - 0.5f * std::cos(phase));
            }
        }
        // Written as a negated comparison so that a NaN factor is skipped as well.
        if (!(std::abs(factor - 1.0f) > 0.00001f)) continue;
        for (std::uint64_t ch = 0; ch < channels; ++ch) {
            float& sample = buffer.planar ? buffer.samples[ch * frames + i] : buffer.samples[i * channels + ch];
            sample = std::clamp(sample * factor, -1.0f, 1.0f);
        }
    }
}

// Returns the segment's plain gain without the edge fades of apply_gain_envelope; frames outside
// the segments have unity gain.
float gain_at(std::span<const GainSegment> segments, std::uint64_t frame) {
    const GainSegment* segment = segment_at(segments, frame);
    return segment ? segment->gain : 1.0f;
}

bool same_formant_settings(const fx::FormantSettings& a, const fx::FormantSettings& b) {
    return a.shift_semitones == b.shift_semitones && a.preserve == b.preserve &&
           a.pitch_envelope_shift_semitones == b.pitch_envelope_shift_semitones;
}

// Inside a segment all three values come from it, as the clip-wide shift was already added when
// the segment was made.
fx::FormantSettings formant_at(std::span<const FormantSegment> segments, std::uint64_t frame,
                               const fx::FormantSettings& defaults) {
    const FormantSegment* segment = segment_at(segments, frame);
    if (segment == nullptr) return defaults;
    return {segment->shift_semitones, segment->preserve, segment->pitch_envelope_shift_semitones};
}

// Measures the first channel only. The range is cut to the buffer, and an empty result returns 0,
// which source_leveling_gains does not count as audible.
float source_rms(const pcm::AudioBuffer& buffer, pcm::FrameRange span) {
    const std::uint64_t frames = frames_of(buffer);
    const std::uint64_t a = std::min(span.start, frames);
    const std::uint64_t b = std::min(span.end, frames);
    if (b <= a) return 0.0f;
    const std::uint64_t channels = buffer.layout.channel_count();
    double sum = 0.0;
    for (std::uint64_t i = a; i < b; ++i) {
        const double x = buffer.planar ? buffer.samples[i] : buffer.samples[i * channels];
        sum += x * x;
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(b - a)));
}

}  // namespace engine
