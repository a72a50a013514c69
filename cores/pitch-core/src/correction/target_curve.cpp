/*
 * Works out the corrected pitch curve of a take from its contour, its notes, optional automatic
 * targets and the correction layers. After validation, build_target_curve prepares the vibrato of
 * each note, collects the positions where the result may bend, and walks them in ascending order.
 * At each position it settles the parameters and target, sums all movement in cents, limits the
 * sum and applies it to the source pitch. SungVibrato supplies the slow part of a note, which
 * separates the vibrato as sung from the rest of the movement.
 */
#include "pitch/correction/target_curve.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "pitch/notes/note_expression.hpp"

namespace pitch {

namespace {

constexpr double kMinPitch = 7.006492321624085e-46;  // 2^-150
constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::unexpected<CorrectionError> invalid(const char* text) { return std::unexpected(CorrectionError::invalid(text)); }

// Compares through the field table, so a parameter added there is covered without a change here.
bool params_equal(const CorrectionParams& a, const CorrectionParams& b) {
    return std::all_of(kCorrectionFields.begin(), kCorrectionFields.end(),
                       [&](const CorrectionField& f) { return a.*f.value == b.*f.value; });
}

// Edges of [s, e): s - 1, s, e - 1, e, within the contour.
void push_edges(std::vector<std::uint64_t>& positions, FrameRange range, std::uint64_t frames) {
    // Points on both sides of an edge keep a jump one frame wide. A range [100, 200) adds 99, 100,
    // 199 and 200; without them pitch_at would spread the change over the gap to the next contour
    // point.
    if (range.start > 0) positions.push_back(range.start - 1);
    positions.push_back(range.start);
    if (range.end > 0) positions.push_back(range.end - 1);
    if (range.end < frames) positions.push_back(range.end);
}

// Zero counts as positive, which is harmless as the magnitude it multiplies is then zero. NaN is
// passed on so that the range test on the final pitch catches it.
double sign_of(double k) {
    if (std::isnan(k)) return k;
    return k < 0.0 ? -1.0 : 1.0;
}

// A note's own vibrato as sung is its cents off its drift line less their
// mean over one vibrato period (a window inside the note, centred where it
// fits). Removing or scaling that follows the singer's own depth, onset and
// rate, which one fitted sine at a whole-frame rate does not: a flattened
// note kept wobbling by what the sine missed. This holds the slow part.
class SungVibrato {
public:
    // Collects the voiced points of the note as cents off its drift line, with a running trapezoid
    // integral. Points at 0 and 10 with 20 and 40 cents add 0.5 * 10 * 60 = 300. The integral
    // makes the mean over a window a difference of two lookups. The rate must be above zero, since
    // it divides the window length.
    SungVibrato(const PitchCurve& contour, const Note& note, double rate_hz) {
        const double length = static_cast<double>(note.range.end - note.range.start);
        const double center = note.center;
        const double drift = note.expression.drift_cents;
        const auto first = std::partition_point(contour.points.begin(), contour.points.end(),
                                                [&](const PitchPoint& p) { return p.position < note.range.start; });
        for (auto p = first; p != contour.points.end() && p->position < note.range.end; ++p) {
            // Unvoiced points are left out, so values across a gap inside the note are
            // interpolated from its two sides.
            if (!p->pitch) continue;
            const double x = static_cast<double>(p->position - note.range.start);
            x_.push_back(static_cast<double>(p->position));
            u_.push_back(1200.0 * std::log2(static_cast<double>(*p->pitch) / center) - drift * (x / length - 0.5));
            integral_.push_back(integral_.empty() ? 0.0
                                                  : integral_.back() + 0.5 * (x_.back() - x_[x_.size() - 2]) *
                                                                           (u_.back() + u_[u_.size() - 2]));
        }
        // One vibrato period in frames: at a rate of 44100 and 5 Hz it is 8820.
        window_ = static_cast<double>(contour.rate) / rate_hz;
    }

    // The mean of the drift-free cents over the period around `y`.
    double slow_at(double y) const {
        // One point has no segment to integrate over, so its own value is the mean; with no points
        // the mean is zero.
        if (x_.size() < 2) return u_.empty() ? 0.0 : u_.front();
        double lo = y - 0.5 * window_;
        double hi = y + 0.5 * window_;
        // Near an end the window is shifted instead of cut, because the vibrato averages out only
        // over a whole period. It gets shorter only when the voiced span itself is shorter than a
        // period.
        if (lo < x_.front()) {
            lo = x_.front();
            hi = std::min(lo + window_, x_.back());
        } else if (hi > x_.back()) {
            hi = x_.back();
            lo = std::max(hi - window_, x_.front());
        }
        if (!(hi > lo)) return value_at(y);
        return (integral_to(hi) - integral_to(lo)) / (hi - lo);
    }

private:
    // Index of the segment holding x, clamped to the first or last one. It needs at least two
    // points, which slow_at makes sure of before calling.
    std::size_t segment_of(double x) const {
        const auto after = std::upper_bound(x_.begin(), x_.end(), x);
        const std::size_t k = static_cast<std::size_t>(after - x_.begin());
        return std::clamp<std::size_t>(k, 1, x_.size() - 1) - 1;
    }
    double value_at(double x) const {
        const std::size_t k = segment_of(x);
        const double f = std::clamp((x - x_[k]) / (x_[k + 1] - x_[k]), 0.0, 1.0);
        return u_[k] + (u_[k + 1] - u_[k]) * f;
    }
    // Adds the partial trapezoid from the segment's start to x, which is exact for a curve of
    // straight segments.
    double integral_to(double x) const {
        const std::size_t k = segment_of(x);
        return integral_[k] + 0.5 * (x - x_[k]) * (u_[k] + value_at(x));
    }

    // Parallel arrays: frame position, cents off the drift line, and the integral up to that
    // point.
    std::vector<double> x_, u_, integral_;
    double window_ = 0.0;  // frames
};

}  // namespace

std::expected<PitchCurve, CorrectionError> build_target_curve(const PitchCurve& contour, const NoteSequence& sequence,
                                                              std::optional<std::span<const AutomaticTarget>> automatic,
                                                              const CorrectionLayers& layers,
                                                              const concurrency::CancelToken& token) {
    if (auto valid = validate_correction_layers(layers, sequence); !valid) return std::unexpected(valid.error());
    // Note ranges and contour positions are frame numbers, so they can be compared only when both
    // come from the same rate and length.
    if (contour.rate != sequence.rate || contour.frames != sequence.source_frames) {
        return invalid("note sequence and contour have different sources");
    }
    std::map<std::uint64_t, Target> auto_targets;
    if (automatic) {
        for (const auto& [id, target] : *automatic) {
            const bool known = std::any_of(sequence.notes.begin(), sequence.notes.end(),
                                           [&](const Note& n) { return n.id == id; });
            if (!known || !auto_targets.emplace(id.value, target).second) {
                return invalid("duplicate or unknown automatic target note");
            }
        }
    }
    // The pointers refer into layers.notes, which outlives the map. Validation has refused
    // duplicate ids, so emplace drops no edit.
    std::map<std::uint64_t, const NoteEdit*> edits;
    for (const NoteEdit& edit : layers.notes) edits.emplace(edit.id.value, &edit);

    // Both vectors run parallel to sequence.notes and are indexed by the note's place there, hence
    // an entry is added for each note. A note without a fitted vibrato rate gets an empty
    // SungVibrato.
    std::vector<VibratoPhase> phases;
    std::vector<std::optional<SungVibrato>> sung;
    phases.reserve(sequence.notes.size());
    sung.reserve(sequence.notes.size());
    for (const Note& note : sequence.notes) {
        phases.push_back(fit_vibrato_phase(note, contour.rate));
        sung.emplace_back();
        if (phases.back().rate_hz > 0.0) sung.back().emplace(contour, note, phases.back().rate_hz);
    }

    // Layers apply in the order global, track, note edit, selections, each overriding the fields
    // set below it.
    const CorrectionParams base = apply_parameter_patch(layers.global, layers.track);
    auto automatic_of = [&](const Note& note) {
        const auto found = auto_targets.find(note.id.value);
        return found == auto_targets.end() ? Target::keep() : found->second;
    };
    // Returns null for a note without an edit.
    auto edit_of = [&](const Note& note) -> const NoteEdit* {
        const auto found = edits.find(note.id.value);
        return found == edits.end() ? nullptr : found->second;
    };

    std::vector<std::uint64_t> positions;
    positions.reserve(contour.points.size());
    for (const PitchPoint& point : contour.points) positions.push_back(point.position);
    for (const NoteEdit& edit : layers.notes) {
        for (const DrawnPoint& point : edit.curve) positions.push_back(point.position);
    }
    // With automatic targets, a note gets edge points when its rule is bypass or when its edit
    // departs from that rule: another kind or frequency, a manual offset, parameters that change
    // the base, or a drawn curve that is not all zero. An edit that changes none of these adds no
    // points.
    if (automatic) {
        for (const Note& note : sequence.notes) {
            const Target rule = automatic_of(note);
            const NoteEdit* edit = edit_of(note);
            bool marked = rule.kind == Target::Kind::Bypass;
            if (edit) {
                const Target chosen = edit->target.value_or(rule);
                marked = marked || (edit->target && edit->target->kind != rule.kind) ||
                         (rule.kind == Target::Kind::Tune && chosen.frequency_hz != rule.frequency_hz) ||
                         edit->manual_cents != 0.0f || !params_equal(apply_parameter_patch(base, edit->parameters), base) ||
                         std::any_of(edit->curve.begin(), edit->curve.end(),
                                     [](const DrawnPoint& p) { return p.offset_cents != 0.0f; });
            }
            if (marked) push_edges(positions, note.range, contour.frames);
        }
    }
    for (const SelectionEdit& selection : layers.selections) push_edges(positions, selection.range, contour.frames);
    // Contour points, drawn points and edges may coincide. The cursor below needs ascending
    // positions, and make_pitch_curve refuses repeated ones.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    std::vector<PitchPoint> emitted;
    emitted.reserve(positions.size());
    bool changed = false;
    std::size_t cursor = 0;
    const double rate = contour.rate;
    for (const std::uint64_t y : positions) {
        // The cursor only moves forward, so notes must be in time order. It stops at the first
        // note ending after y; if that note starts later, y lies between notes.
        if (token.is_cancelled()) return std::unexpected(CorrectionError{CorrectionError::Cancelled{}});
        while (cursor < sequence.notes.size() && sequence.notes[cursor].range.end <= y) ++cursor;
        const Note* note = nullptr;
        if (cursor < sequence.notes.size() && sequence.notes[cursor].range.start <= y) note = &sequence.notes[cursor];

        Target rule = Target::keep();
        CorrectionParams params = base;
        const NoteEdit* edit = nullptr;
        if (note) {
            edit = edit_of(*note);
            // A target in the edit replaces the automatic one; with neither, the note is kept.
            rule = edit && edit->target ? *edit->target : automatic_of(*note);
            if (edit) params = apply_parameter_patch(base, edit->parameters);
        }
        // Selections apply in list order, so the later one wins where two overlap and set the same
        // field. They take effect between notes as well.
        for (const SelectionEdit& selection : layers.selections) {
            if (selection.range.start <= y && y < selection.range.end) {
                params = apply_parameter_patch(params, selection.parameters);
            }
        }

        const std::optional<float> src = pitch_at(contour, y);
        // An unvoiced position stays a gap, and a bypassed note keeps its source pitch, untouched
        // even by the global shift and offsets.
        if (!src || (note && rule.kind == Target::Kind::Bypass)) {
            emitted.push_back({y, src});
            continue;
        }
        // These offsets also move the pitch between notes. A shift of 2 semitones with -10 fine
        // cents makes 190 cents.
        double total = params.offset_cents + params.fine_cents + 100.0 * static_cast<double>(params.shift_semitones);
        if (note) {
            const std::size_t index = static_cast<std::size_t>(note - sequence.notes.data());
            const VibratoPhase& phase = phases[index];
            const double t = static_cast<double>(y - note->range.start) / rate;
            const double dur = static_cast<double>(note->range.end - note->range.start) / rate;
            const double pos = t / dur;
            const double onset = params.vibrato_onset_ms * 0.001;
            // The vibrato fades in over 40 ms after the onset: with an onset of 200 ms the factor
            // is 0.5 at 220 ms and 1 from 240 ms. An onset of zero means full vibrato from the
            // first frame.
            const double ramp = onset == 0.0 ? 1.0 : std::clamp((t - onset) / 0.04, 0.0, 1.0);
            // A rate of zero means the note's own. The added sine falls back to 5.5 Hz when the
            // note has no rate either.
            const double r = params.vibrato_rate_hz != 0.0f ? static_cast<double>(params.vibrato_rate_hz) : phase.rate_hz;
            const double r2 = r > 0.0 ? kTwoPi * r : kTwoPi * 5.5;
            const double d = 1200.0 * std::log2(static_cast<double>(*src) / static_cast<double>(note->center));
            // The drift runs as a straight line through the note's middle: 40 cents go from -20 at
            // the start towards +20 at the end.
            const double drift_line = static_cast<double>(note->expression.drift_cents) * (pos - 0.5);
            // The own vibrato as sung; re-timed to another rate it is the fitted sine.
            const double v_src = sung[index] ? (d - drift_line) - sung[index]->slow_at(static_cast<double>(y)) : 0.0;
            const double kept = params.vibrato_rate_hz != 0.0f ? phase.sin_cents * std::sin(kTwoPi * r * t) +
                                                                     phase.cos_cents * std::cos(kTwoPi * r * t)
                                                               : v_src;
            const double v_new = ramp * (params.vibrato_preserve * kept +
                                         params.vibrato_depth_cents * std::sin(r2 * (t - onset)));
            // What remains of the note's movement after its drift and vibrato.
            const double remainder = (d - drift_line) - v_src;
            const double n = (v_new - v_src) + remainder * (params.modulation - 1.0) + (d - params.drift * drift_line);
            // The movement is relative to the source, so d is taken off again. With tilt 0, scale
            // 1 and n equal to d, the note does not move.
            double x = params.tilt_cents * (pos - 0.5) + params.scale * n - d;
            if (rule.kind == Target::Kind::Tune) {
                const double k = 1200.0 * std::log2(static_cast<double>(rule.frequency_hz) / static_cast<double>(note->center));
                // Retune time is the time constant of an exponential approach: at 100 ms the pull
                // has reached about 63 percent after 100 ms. Zero gives the full pull at once and
                // avoids the division.
                const double approach = params.retune_ms > 0.0f ? 1.0 - std::exp(-1000.0 * t / params.retune_ms) : 1.0;
                // Humanizing does nothing for notes up to 150 ms and acts fully from 800 ms. It
                // loosens the pull towards the note's end: humanize 0.5 at pos 0.8 in a long note
                // leaves a factor of 0.6.
                const double weight = std::clamp((dur - 0.15) / 0.65, 0.0, 1.0);
                const double strength = (1.0 - pos * params.humanize * weight) * approach * params.center;
                // The centre moves the note to its target and holds the
                // remainder there too, each less the flex tolerance: at full
                // strength a note sung with wandering intonation is flat.
                const double kept = params.scale * params.modulation * remainder;
                // With k = 100, kept = -30 and a flex of 20, the pull at full strength is 80 + 10
                // = 90 cents. A deviation within the flex adds nothing.
                x += strength * (sign_of(k) * std::max(std::abs(k) - params.flex_cents, 0.0) -
                                 sign_of(kept) * std::max(std::abs(kept) - params.flex_cents, 0.0));
            }
            // A smoothstep fades the note's movement in and out at its edges. With 100 ms, a point
            // 25 ms from an edge has edge 0.25 and a factor of about 0.156.
            if (params.transition_ms > 0.0f) {
                const double edge = std::clamp(std::min(t, dur - t) * 1000.0 / params.transition_ms, 0.0, 1.0);
                x *= edge * edge * (3.0 - 2.0 * edge);
            }
            total += x;
            // Added after the fade, so manual and drawn offsets hold their full size up to the
            // note's edges.
            if (edit) total += edit->manual_cents + drawn_offset_at(edit->curve, y);
        }
        // The limit covers the whole sum, shifts and manual edits included; a limit of zero leaves
        // the source pitch as it is.
        total = std::clamp(total, -static_cast<double>(params.limit_cents), static_cast<double>(params.limit_cents));
        float pitch = *src;
        if (total != 0.0) {
            const double moved = static_cast<double>(*src) * std::exp2(total / 1200.0);
            pitch = static_cast<float>(moved);
            // Written as a negated comparison so that NaN is refused too. Tiny values and those
            // overflowing a float end the build with an error.
            if (!(moved > kMinPitch) || !std::isfinite(pitch)) return invalid("target pitch is outside numeric range");
            // A movement too small to alter the float does not count as a change.
            changed = changed || pitch != *src;
        }
        emitted.push_back({y, pitch});
    }
    // When no pitch moved, the contour itself is returned, without the extra points added for
    // edges and drawn curves.
    if (!changed) return contour;
    auto curve = make_pitch_curve(contour.rate, contour.frames, std::move(emitted));
    if (!curve) return std::unexpected(CorrectionError{curve.error()});
    return *curve;
}

}  // namespace pitch
