/*
 * Turns a clip's notes into flat NoteView records holding times, pitches, loudness, correction
 * amounts and edit flags. build_note_views works in two passes: the first measures a level per
 * note so that the median loudness is known, and the second builds the views with the gains
 * derived from it. Settings are layered from global to track to note edit, and a target set on a
 * note edit wins over an automatic one. Note ranges count source frames, while seconds come from
 * the clip's time map plus its start on the project clock. Notes that are empty, too short once
 * mapped or without a usable centre pitch get no view, so the result can be shorter than the
 * input.
 */
#include "engine/correction/note_views.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "fx/formant_shift_settings.hpp"
#include "harmony/scale.hpp"

namespace engine {

namespace {

// Must stay at 2 or more, because note_level divides by this count minus one when it spreads the
// samples over a note.
constexpr std::size_t kEnvelopeSamples = 24;

// std::clamp, with a NaN taken as the low end.
float clamp_low(float value, float lo, float hi) {
    // std::clamp would hand a NaN straight back, since both of its comparisons are false.
    if (std::isnan(value)) return lo;
    return std::clamp(value, lo, hi);
}

// Element count / 2 of the values sorted ascending; none when empty.
std::optional<float> upper_median(std::vector<float> values) {
    // The values must hold no NaN, which would break the ordering std::sort relies on; the callers
    // filter or clamp first. With an even count the higher of the two middle values wins: 1, 2, 3,
    // 4 gives index 2, so 3.
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Stands in for a measured level when no overview bin covers the note, using the note's confidence
// as its loudness. The envelope then has four points, not kEnvelopeSamples, so readers must go by
// its size. A confidence of 0.5 gives loudness 0.5 and the envelope 0.3, 0.5, 0.425, 0.3.
NoteLevel fallback_level(const pitch::Note& note) {
    const float e = clamp_low(note.confidence, 0.25f, 0.95f);
    return {e, {0.6f * e, e, 0.85f * e, 0.6f * e}};
}

// Points into the overview, so the result lives only as long as that does. A level that exists but
// has no bins is still returned, which is why note_level tests for empty as well.
const std::vector<pcm::WaveformLevel>* finest_level(const WaveformOverview* overview) {
    if (overview == nullptr || overview->levels.empty()) return nullptr;
    return &overview->levels.front();
}

float detected_pitch_of(const pitch::Note& note, const pitch::PitchCurve& curve, double concert_pitch_hz,
                        float center_pitch) {
    std::vector<float> all;
    std::vector<float> interior;
    // The binary search needs the curve points in ascending position order.
    const auto first = std::lower_bound(curve.points.begin(), curve.points.end(), note.range.start,
                                        [](const pitch::PitchPoint& p, std::uint64_t x) { return p.position < x; });
    for (auto it = first; it != curve.points.end() && it->position < note.range.end; ++it) {
        if (!it->pitch) continue;
        const auto midi = midi_pitch_of(concert_pitch_hz, *it->pitch);
        if (!midi) continue;
        all.push_back(*midi);
        // Interior points lie at least two frames after the start and at least three before the
        // exclusive end. For a range of 100 to 200 that is 102 to 197.
        if (note.range.start + 1 < it->position && it->position + 2 < note.range.end) interior.push_back(*midi);
    }
    // With fewer than three interior points the edge points count too. If no point in the range
    // has a usable pitch, the note's centre pitch is the answer.
    const auto median = upper_median(interior.size() >= 3 ? std::move(interior) : std::move(all));
    return median.value_or(center_pitch);
}

// Works from the note edit alone. An automatic target does not move this value; it shows up in
// correction_cents_of instead.
float target_pitch_of(const pitch::NoteEdit* edit, float detected, float center_pitch, double concert_pitch_hz) {
    if (edit == nullptr) return detected;
    if (edit->target && edit->target->kind == pitch::Target::Kind::Tune) {
        // Pitches here are in semitones and manual offsets in cents, hence the division by 100: a
        // target at 69 with 25 manual cents gives 69.25.
        const float tuned = midi_pitch_of(concert_pitch_hz, edit->target->frequency_hz).value_or(center_pitch);
        return tuned + edit->manual_cents / 100.0f;
    }
    if (!edit->curve.empty()) {
        std::vector<float> offsets;
        for (const pitch::DrawnPoint& point : edit->curve) {
            if (std::isfinite(point.offset_cents)) offsets.push_back(point.offset_cents);
        }
        // The median offset of the drawn curve is taken away from the detected pitch: 60.3 with a
        // median of 30 cents gives 60.0. If no offset is finite, the detected pitch stays as it
        // is.
        return detected - upper_median(std::move(offsets)).value_or(0.0f) / 100.0f;
    }
    return detected;
}

float correction_cents_of(const pitch::Note& note, const std::optional<pitch::Target>& target,
                          const pitch::CorrectionParams& params, std::uint32_t asset_rate) {
    // The negated comparison also turns away a NaN strength, which a plain less-than test would
    // let through.
    if (!target || target->kind != pitch::Target::Kind::Tune || !(params.center >= 0.0001f)) return 0.0f;
    // Signed distance in cents from the note's centre to the target; 430 Hz to 440 Hz is about
    // +39.8. The centre is positive here because build_note_views has already dropped notes whose
    // centre has no MIDI pitch.
    const double c = 1200.0 * std::log2(static_cast<double>(target->frequency_hz) / note.center);
    const double d = asset_rate == 0 ? 0.0 : static_cast<double>(note.range.end - note.range.start) / asset_rate;
    // Compares half the note's length in milliseconds with the retune time, so short notes get
    // less of the correction. A 0.2 s note with a 100 ms retune reaches 1 - exp(-1), about 0.63. A
    // retune time of zero or below applies it in full.
    const double speed = params.retune_ms > 0.0f ? 1.0 - std::exp(-500.0 * d / params.retune_ms) : 1.0;
    // Rises from 0 at 0.15 s to 1 at 0.8 s, so humanize eases off long notes only, and by half at
    // most when it is 1.
    const double k = std::clamp((d - 0.15) / 0.65, 0.0, 1.0);
    const double sign = c > 0.0 ? 1.0 : (c < 0.0 ? -1.0 : 0.0);
    // flex_cents is a dead zone taken off the distance before scaling, and the sign is put back
    // afterwards. With a distance of 40, flex 10, centre strength 1, speed 0.63, humanize 0.5 and
    // a 0.2 s note, the result is about 18.6 cents.
    const double amount = sign * std::max(std::abs(c) - params.flex_cents, 0.0) * params.center * speed *
                          (1.0 - 0.5 * params.humanize * k);
    return static_cast<float>(amount);
}

bool edit_changes_note(const pitch::NoteEdit& edit) {
    if (edit.target && edit.target->kind != pitch::Target::Kind::Keep) return true;
    return std::abs(edit.manual_cents) > 0.05f || std::abs(edit.gain_db) > 0.05f || !edit.curve.empty() ||
           edit.parameters != pitch::ParameterPatch{};
}

}  // namespace

ProjectClockPlacement project_clock_placement(const Clip& clip, std::uint32_t project_rate, std::uint32_t asset_rate) {
    // The clip position counts frames at the project rate, while note ranges count frames at the
    // asset rate, so the two are joined in seconds. Position 96000 at 48000 gives 2 s.
    const double start = project_rate == 0 ? 0.0 : static_cast<double>(clip.position) / project_rate;
    return {clip.time_map, start, asset_rate};
}

std::vector<std::pair<pitch::NoteId, pitch::Target>> to_automatic_targets(std::span<const NoteTarget> targets) {
    std::vector<std::pair<pitch::NoteId, pitch::Target>> pairs;
    pairs.reserve(targets.size());
    for (const NoteTarget& t : targets) pairs.emplace_back(t.note, t.target);
    return pairs;
}

std::optional<float> midi_pitch_of(double concert_pitch_hz, double frequency_hz) {
    // Turned away before the conversion because zero, negative and non-finite frequencies have no
    // pitch.
    if (!(std::isfinite(frequency_hz) && frequency_hz > 0.0)) return std::nullopt;
    const auto midi = harmony::frequency_to_midi_pitch(concert_pitch_hz, frequency_hz);
    if (!midi) return std::nullopt;
    const float pitch = static_cast<float>(*midi);
    if (!std::isfinite(pitch)) return std::nullopt;  // a concert pitch that is not positive and finite
    return pitch;
}

std::optional<std::pair<double, double>> map_span_seconds(const ProjectClockPlacement& placement, std::uint64_t start,
                                                          std::uint64_t end) {
    if (placement.asset_rate == 0) return std::nullopt;
    const auto ranges = resample::map_source_span_to_render(placement.time_map, {start, end});
    if (ranges.empty()) return std::nullopt;
    const double rate = placement.asset_rate;
    // The time map may split the span into several render ranges; the result runs from the start
    // of the first to the end of the last. Render frames are counted at the asset rate, so 44100
    // to 88200 at 44100 with a clip start of 2 s gives 3 s to 4 s.
    return std::pair{static_cast<double>(ranges.front().start) / rate + placement.start_seconds,
                     static_cast<double>(ranges.back().end) / rate + placement.start_seconds};
}

float overview_peak(const WaveformOverview* overview) {
    const auto* level = finest_level(overview);
    if (level == nullptr) return 1.0f;
    float peak = 0.0f;
    for (const pcm::WaveformLevel& bin : *level) peak = std::max(peak, std::abs(bin.peak));
    // The floor keeps a silent overview from giving a zero divisor in note_level. Without an
    // overview the peak is taken as full scale, 1.0.
    return std::max(peak, 0.05f);
}

std::optional<NoteLevel> note_level(const pitch::Note& note, const WaveformOverview* overview, float peak) {
    // The one case with no level at all. build_note_views relies on this when it reads the levels
    // of the notes it keeps.
    if (note.range.end <= note.range.start) return std::nullopt;
    const auto* level = finest_level(overview);
    if (level == nullptr || level->empty()) return fallback_level(note);
    const std::uint64_t c = level->size();
    // Source frames per bin, rounded down and at least 1 so the divisions below are defined.
    // Because of the rounding, frames near the end can land past the last bin, which the next
    // checks handle.
    const std::uint64_t e = std::max<std::uint64_t>(1, overview->frames_measured / c);
    const std::uint64_t f = note.range.start / e;
    if (f >= c) return fallback_level(note);
    // The end is exclusive, so the last frame is end - 1. With 1000 frames per bin, a note from
    // 2500 to 4000 covers bins 2 and 3.
    const std::uint64_t g = std::min(c - 1, (note.range.end - 1) / e);
    const std::span<const pcm::WaveformLevel> bins(level->data() + f, g - f + 1);

    float rms_sum = 0.0f;
    float largest = 0.0f;
    for (const pcm::WaveformLevel& bin : bins) {
        rms_sum += std::abs(bin.rms);
        largest = std::max(largest, std::abs(bin.peak));
    }
    const float h = peak;
    const float l = std::max(rms_sum / static_cast<float>(bins.size()) / std::max(0.65f * h, 0.05f), 0.0f);
    const float m = std::max(largest / std::max(h, 0.05f), 0.0f);
    NoteLevel result;
    // Mixes average and peak level, each capped at 1. With a peak of 0.8, a mean RMS of 0.26 gives
    // 0.5 and a largest bin of 0.8 gives 1, so the mix is 0.775 and the loudness about 0.81. A NaN
    // from the bins ends up as 0.1.
    result.loudness = clamp_low(std::pow(0.45f * std::min(l, 1.0f) + 0.55f * std::min(m, 1.0f), 0.82f), 0.1f, 1.0f);

    const std::size_t n = bins.size();
    result.envelope.reserve(kEnvelopeSamples);
    for (std::size_t i = 0; i < kEnvelopeSamples; ++i) {
        if (!(h > 0.0001f)) {
            result.envelope.push_back(0.45f);
            continue;
        }
        // Spreads the samples evenly from the first bin to the last, both included. A note with
        // one bin puts every sample at 0 and so repeats that bin.
        const float v = static_cast<float>(i) / static_cast<float>(kEnvelopeSamples - 1) * static_cast<float>(n - 1);
        const std::size_t lo = std::min(static_cast<std::size_t>(v), n - 1);
        // At the last bin there is no right neighbour, so the bin is blended with itself.
        const std::size_t hi = std::min(lo + 1, n - 1);
        const float frac = v - static_cast<float>(lo);
        const float a = std::abs(bins[lo].peak);
        const float b = std::abs(bins[hi].peak);
        result.envelope.push_back(clamp_low((a + (b - a) * frac) / h, 0.08f, 1.0f));
    }
    return result;
}

// Gives one gain in dB per loudness, in the same order, pulling each towards the median. At full
// leveling, loudness 0.2, 0.4 and 0.8 has the median 0.4, and the gains are about +5.1, 0 and
// -5.1.
std::vector<float> leveling_gains(std::span<const float> loudness, float leveling) {
    std::vector<float> gains(loudness.size(), 0.0f);
    const float amount = clamp_low(leveling, 0.0f, 1.0f);
    if (amount < 0.01f || loudness.empty()) return gains;
    std::vector<float> clamped;
    clamped.reserve(loudness.size());
    // The low end keeps the division and logarithm below finite and stops very quiet notes from
    // asking for huge gains.
    for (float l : loudness) clamped.push_back(clamp_low(l, 0.12f, 1.0f));
    const float target = std::clamp(*upper_median(clamped), 0.25f, 0.85f);
    const float strength = 0.85f * amount;
    // The bound shrinks with the amount: half leveling allows 4.25 dB either way, and it does not
    // fall below 0.5.
    const float limit = std::clamp(8.5f * amount, 0.5f, 8.5f);
    for (std::size_t i = 0; i < clamped.size(); ++i) {
        gains[i] = std::clamp(20.0f * std::log10(target / clamped[i]) * strength, -limit, limit);
    }
    return gains;
}

std::vector<NoteView> build_note_views(std::span<const pitch::Note> notes, const Clip& clip,
                                       std::span<const NoteTarget> targets, const ClipContext& context,
                                       const pitch::PitchCurve& curve, const WaveformOverview* overview,
                                       float formant_shift, const ProjectClockPlacement& placement,
                                       double concert_pitch_hz) {
    const pitch::CorrectionParams base = pitch::apply_parameter_patch(context.global, context.track);

    std::map<std::uint64_t, const pitch::NoteEdit*> edits;
    // emplace keeps the first entry when an id occurs twice, here and in the two maps below. The
    // stored pointers refer to context.notes, which must stay unchanged during the call.
    for (const pitch::NoteEdit& edit : context.notes) edits.emplace(edit.id.value, &edit);
    std::map<std::uint64_t, pitch::Target> automatic;
    for (const NoteTarget& t : targets) automatic.emplace(t.note.value, t.target);
    std::map<std::uint64_t, float> note_formants;
    for (const NoteFormant& formant : clip.note_formants) {
        note_formants.emplace(formant.note.value, fx::resolve_formant_shift(formant.settings).value_or(0.0f));
    }

    // Levels per note index; the leveling median counts only the notes that have one.
    const float peak = overview_peak(overview);
    std::vector<std::optional<NoteLevel>> levels;
    levels.reserve(notes.size());
    std::vector<float> loudness;
    // Runs over all notes, so a note that later gets no view because of its time span or pitch
    // still counts towards the median.
    for (const pitch::Note& note : notes) {
        levels.push_back(note_level(note, overview, peak));
        if (levels.back()) loudness.push_back(levels.back()->loudness);
    }
    const std::vector<float> gains = leveling_gains(loudness, base.leveling);

    std::vector<NoteView> views;
    std::size_t leveled = 0;  // index into `gains` of the next note with a level
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const pitch::Note& note = notes[i];
        // gains has no slot for notes without a level, so it needs its own index. If note 1 of
        // three has no level, note 2 reads gains[1]. The index has to advance before any continue
        // below, or later notes would take the wrong gain.
        const float leveling_db = levels[i] && leveled < gains.size() ? gains[leveled] : 0.0f;
        if (levels[i]) ++leveled;

        if (note.range.end <= note.range.start) continue;
        const auto span = map_span_seconds(placement, note.range.start, note.range.end);
        // Written as a negation so that a NaN length is dropped along with spans of 2 ms or less.
        if (!span || !(span->second - span->first > 0.002)) continue;
        const auto center_pitch = midi_pitch_of(concert_pitch_hz, note.center);
        if (!center_pitch) continue;

        const auto edit_it = edits.find(note.id.value);
        const pitch::NoteEdit* edit = edit_it == edits.end() ? nullptr : edit_it->second;
        const float detected = detected_pitch_of(note, curve, concert_pitch_hz, *center_pitch);
        const pitch::CorrectionParams params = edit ? pitch::apply_parameter_patch(base, edit->parameters) : base;

        std::optional<pitch::Target> target;
        // A Keep target on the edit also blocks the automatic one, and correction_cents_of then
        // returns 0.
        if (edit && edit->target) {
            target = edit->target;
        } else if (const auto it = automatic.find(note.id.value); it != automatic.end()) {
            target = it->second;
        }

        const auto formant_it = note_formants.find(note.id.value);
        const float note_formant = formant_it == note_formants.end() ? 0.0f : formant_it->second;

        NoteView view;
        // The level is present here: note_level returns none only for an empty range, and those
        // notes were skipped above.
        view.envelope = levels[i]->envelope;
        view.id = note.id.value;
        view.key = note.id.value;
        view.start = note.range.start;
        view.end = note.range.end;
        view.start_seconds = span->first;
        view.end_seconds = span->second;
        view.center_pitch = *center_pitch;
        view.detected_pitch = detected;
        view.target_pitch = target_pitch_of(edit, detected, *center_pitch, concert_pitch_hz);
        view.manual_cents = edit ? edit->manual_cents : 0.0f;
        view.correction_cents = correction_cents_of(note, target, params, placement.asset_rate);
        view.loudness = levels[i]->loudness;
        if (note.expression.vibrato) {
            view.vibrato_depth_cents = note.expression.vibrato->depth_cents;
            view.vibrato_rate_hz = note.expression.vibrato->rate_hz;
        }
        view.vibrato_preserve = params.vibrato_preserve;
        view.drift = params.drift;
        // Only the sum is limited: 10 from the caller plus 5 from the note gives 12, while the
        // next field still reports 5.
        view.formant_semitones = std::clamp(formant_shift + note_formant, -12.0f, 12.0f);
        view.note_formant_semitones = note_formant;
        view.gain_db = edit ? edit->gain_db : 0.0f;
        view.leveling_db = leveling_db;
        view.fine_cents = params.fine_cents;
        // Tells a value set on the note itself from one inherited from track or global settings,
        // which the merged params can no longer show.
        view.edit_sets_vibrato_preserve = edit && edit->parameters.vibrato_preserve ? 1 : 0;
        view.edit_sets_drift = edit && edit->parameters.drift ? 1 : 0;
        // Automatic correction and leveling do not mark a note as edited.
        view.edited = (edit && edit_changes_note(*edit)) || std::abs(note_formant) > 0.05f;
        views.push_back(std::move(view));
    }
    return views;
}

}  // namespace engine
